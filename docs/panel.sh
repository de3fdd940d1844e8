#!/bin/sh
# Draws docs/panel.png: the panel (F1) over the demo scene, after some
# seconds of frames for its plot. Builds what is missing,
# runs the program under Xvfb, presses F1 through XTest and photographs the
# window.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/headless.sh"

shoot_after_key "$root/docs/panel.png" 2 F1 6
echo "Wrote $root/docs/panel.png"
