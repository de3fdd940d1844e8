#!/bin/sh
# Draws docs/gbuffer-views.png: the demo scene in the lit view and the four
# G-buffer views (keys 1 to 5), side by side. Builds what is missing, runs the
# program under Xvfb, presses each key through XTest and photographs the
# window after it.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/headless.sh"

shots="$(mktemp -d)"
export shots
trap 'rm -rf "$shots"' EXIT
drive '
  sleep 3
  for view in 1 2 3 4 5; do
    ./tools/xctl key "$win" "$view"
    sleep 2
    ./tools/xctl shot "$win" "$shots/view-$view.png"
  done
'
./tools/side_by_side "$root/docs/gbuffer-views.png" 3 "$shots"/view-1.png "$shots"/view-2.png \
  "$shots"/view-3.png "$shots"/view-4.png "$shots"/view-5.png
echo "Wrote $root/docs/gbuffer-views.png"
