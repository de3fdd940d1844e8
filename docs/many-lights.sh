#!/bin/sh
# Draws docs/many-lights.png: the demo scene at `--lights 298` as it opens,
# the bulbs and range spheres hidden, stopped with Space a few seconds in.
# Builds what is missing, runs the program under Xvfb, presses the key
# through XTest and photographs the window.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/headless.sh"

shoot_after_key "$root/docs/many-lights.png" 5 space 2 --lights 298
echo "Wrote $root/docs/many-lights.png"
