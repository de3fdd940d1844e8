#!/bin/sh
# Draws docs/many-lights.png: the demo scene at `--lights 298` as it opens,
# the bulbs and range spheres hidden, stopped with Space a few seconds in.
# Builds what is missing, runs the program under Xvfb, presses the key
# through XTest and photographs the window.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
cd "$root/build"
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460

xvfb-run -a -s "-screen 0 1024x768x24" sh -eu -c '
  ./deferred --lights 298 & pid=$!
  win=$(./tools/xctl wait deferred 30) || { echo "no window appeared"; kill $pid; exit 1; }
  sleep 5
  ./tools/xctl key "$win" space
  sleep 2
  ./tools/xctl shot "$win" "$1"
  ./tools/xctl key "$win" Escape
  wait $pid
' sh "$root/docs/many-lights.png"
echo "Wrote $root/docs/many-lights.png"
