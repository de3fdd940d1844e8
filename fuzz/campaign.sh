#!/bin/sh
# Runs one fuzzing campaign with its cost held to a budget per input byte,
# so that an input that allocates or runs out of proportion to its length is
# saved as a finding, as a crash is.
#
#   fuzz/campaign.sh obj|image MINUTES [WORKERS]
#
# Needs the fuzzers built in build-fuzz/ and the working corpora made (see
# fuzz/README.md). Findings land in build-fuzz/crashes/TARGET/, the
# campaign's lines in build-fuzz/TARGET-campaign.log.
#
# libFuzzer's limits are one number per campaign, so they are set for the
# longest input the campaign makes (-max_len): a single allocation
# (-malloc_limit_mb) may take the memory budget of that many bytes, the
# process (-rss_limit_mb) that plus what the sanitizers keep
# (AddressSanitizer holds up to 256 MiB of freed memory in quarantine), and
# one input (-timeout, whole seconds, at least 1) the time budget of that
# many bytes. The image fuzzer holds every input to its own length as well.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-fuzz}"
target="$1"
minutes="$2"
workers="${3:-3}"

# Budgets per input byte, under the sanitizers. Memory: the image decoder's
# bound (decodeAllocationBound in src/ImageCost.h, 64 KiB a byte over
# 1 MiB); the OBJ import keeps a few dozen bytes per byte of text, so 4 KiB a
# byte leaves it a hundred times that. Time: for an OBJ input 100
# microseconds a byte, some 700 times the rate of the largest OBJ seeds
# (0.15 microseconds a byte); for an image 1 millisecond a byte, as a byte
# may declare up to 512 texels of JPEG, which the instrumented decoder takes
# about 0.6 microseconds each.
case "$target" in
obj)
    max_len=8192 memory_per_byte=4096 microseconds_per_byte=100 corpus=corpus dict=obj.dict ;;
image)
    max_len=4096 memory_per_byte=65536 microseconds_per_byte=1000 corpus=image-work dict=image.dict ;;
*)
    echo "usage: $0 obj|image MINUTES [WORKERS]" >&2
    exit 2 ;;
esac
fixed_memory=1048576
sanitizer_rss_mb=512

mib=1048576
malloc_limit_mb=$(((fixed_memory + memory_per_byte * max_len + mib - 1) / mib))
rss_limit_mb=$((malloc_limit_mb + sanitizer_rss_mb))
timeout=$(((microseconds_per_byte * max_len + 999999) / 1000000))
[ "$timeout" -ge 1 ] || timeout=1

mkdir -p "$build/crashes/$target"
cd "$build"
echo "$target: -max_len=$max_len -malloc_limit_mb=$malloc_limit_mb -rss_limit_mb=$rss_limit_mb -timeout=$timeout," \
    "$workers workers, $minutes min" | tee "$target-campaign.log"
exec "./fuzz/${target}_fuzzer" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_len="$max_len" -malloc_limit_mb="$malloc_limit_mb" -rss_limit_mb="$rss_limit_mb" -timeout="$timeout" \
    -max_total_time=$((minutes * 60)) -dict="$root/fuzz/$dict" -artifact_prefix="crashes/$target/" \
    "$corpus" >>"$target-campaign.log" 2>&1
