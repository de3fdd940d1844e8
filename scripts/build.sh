#!/bin/sh
# Configures and builds into build/ (beside resources/, as the program's
# relative paths expect). Extra arguments go to CMake's configure step.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
