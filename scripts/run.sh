#!/bin/sh
# Builds the renderer and runs it on its demo scene. With a display it opens
# the window and runs until you close it. Without one it hosts the window in
# Xvfb, has the program write the picture of its first frame and end, and
# prints where the picture is.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/headless.sh"

if ./tools/xctl display; then
  exec ./deferred
fi

shot="$root/build/screenshot.png"
in_xvfb ./deferred --screenshot "$shot"
echo "Screenshot of the window: $shot"
