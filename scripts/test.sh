#!/bin/sh
# Builds everything and runs the whole test suite three ways: the normal
# build (build/), the OBJ, glTF and image fuzzers over their committed
# regression corpora (build-fuzz/), and the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/). GL tests and the real program
# run under Xvfb on Mesa's llvmpipe.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460

stage() { echo "== $1 ($(date +%T))"; }

stage "normal build"
"$root/scripts/build.sh"
(cd "$root/build" && xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure)

stage "fuzz corpus regression"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build-fuzz" -DDEFERRED_FUZZ=ON -DDEFERRED_TESTS=OFF >/dev/null
cmake --build "$root/build-fuzz" --target obj_fuzzer image_fuzzer gltf_fuzzer -j"$(nproc)"
"$root/build-fuzz/fuzz/obj_fuzzer" -runs=0 "$root/fuzz/corpus"
"$root/build-fuzz/fuzz/gltf_fuzzer" -runs=0 "$root/fuzz/gltf-corpus"
"$root/build-fuzz/fuzz/image_fuzzer" -runs=0 "$root/fuzz/image-corpus"

stage "sanitizer build"
BUILD_DIR="$root/build-asan" "$root/scripts/build.sh" -DDEFERRED_SANITIZE=ON
# Mesa unloads its driver when the display closes, so whatever the driver
# still held at exit would be reported against an unknown module, beyond the
# reach of any suppression. Preloading it keeps it mapped: its memory stays
# reachable and any report names the library it came from.
preload="$(gcc -print-file-name=libasan.so)"
for driver in /usr/lib/*/dri/swrast_dri.so; do
    if [ -f "$driver" ]; then preload="$preload $driver"; break; fi
done
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
cd "$root/build-asan"
xvfb-run -a -s "-screen 0 1024x768x24" env LD_PRELOAD="$preload" ctest --output-on-failure
