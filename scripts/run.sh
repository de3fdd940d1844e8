#!/bin/sh
# Builds the renderer and runs it on its demo scene. With a display it opens
# the window and runs until you close it. Without one it hosts the window in
# Xvfb, has the program write the picture of its first frame and end, and
# prints where the picture is.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
cd "$root/build"

# llvmpipe offers GL 4.5 unless told otherwise; a real 4.6 driver ignores these.
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460

if ./tools/xctl display; then
  exec ./deferred
fi

shot="$root/build/screenshot.png"
xvfb-run -a -s "-screen 0 1024x768x24" ./deferred --screenshot "$shot"
echo "Screenshot of the window: $shot"
