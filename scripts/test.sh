#!/bin/sh
# Builds everything and runs the whole test suite. GL tests and the real
# program run under Xvfb on Mesa's llvmpipe.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
cd "$root/build"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure
