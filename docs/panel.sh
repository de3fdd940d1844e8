#!/bin/sh
# Draws docs/panel.png: the panel (F1) over the demo scene, after some
# seconds of frames for its plot. Builds what is missing,
# runs the program under Xvfb, presses F1 through XTest and photographs the
# window.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
cd "$root/build"
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460

xvfb-run -a -s "-screen 0 1024x768x24" sh -eu -c '
  ./deferred & pid=$!
  win=$(./tools/xctl wait deferred 30) || { echo "no window appeared"; kill $pid; exit 1; }
  sleep 2
  ./tools/xctl key "$win" F1
  sleep 6
  ./tools/xctl shot "$win" "$1"
  ./tools/xctl key "$win" Escape
  wait $pid
' sh "$root/docs/panel.png"
echo "Wrote $root/docs/panel.png"
