#!/bin/sh
# Draws docs/gbuffer-views.png: the demo scene in the lit view and the four
# G-buffer views (keys 1 to 5), side by side. Builds what is missing, runs the
# program under Xvfb, presses each key through XTest and photographs the
# window after it.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
cd "$root/build"
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460

shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
xvfb-run -a -s "-screen 0 1024x768x24" sh -eu -c '
  ./deferred & pid=$!
  win=$(./tools/xctl wait deferred 30) || { echo "no window appeared"; kill $pid; exit 1; }
  sleep 3
  for view in 1 2 3 4 5; do
    ./tools/xctl key "$win" "$view"
    sleep 2
    ./tools/xctl shot "$win" "$1/view-$view.png"
  done
  ./tools/xctl key "$win" Escape
  wait $pid
' sh "$shots"
./tools/side_by_side "$root/docs/gbuffer-views.png" 3 "$shots"/view-1.png "$shots"/view-2.png \
  "$shots"/view-3.png "$shots"/view-4.png "$shots"/view-5.png
echo "Wrote $root/docs/gbuffer-views.png"
