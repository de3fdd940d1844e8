#!/bin/sh
# Start-up against f3d, Debian's minimalist viewer, on the same files: from
# process start to the first picture written (`deferred --screenshot` and
# `f3d --output`, both 800 x 600 under one Xvfb), the two alternated in one
# run, RUNS times each (5 unless given), medians in seconds and their ratio.
#   bench/startup.sh [--json FILE] [--generated] [RUNS] [MODEL...]
# --generated adds a scene written for the run into its temporary folder:
# positions-only-190k.obj, a wavy torus of 189,728 triangles in `v` and `f`
# lines alone, the same bytes every time, so that both programs make their
# own normals.
# --json also writes the medians as Google Benchmark's JSON for
# bench/report.py: Startup/deferred/NAME and Startup/f3d/NAME, NAME the
# model's file name without its extension. With LP_NUM_THREADS set, both
# run on that many llvmpipe threads. Builds what is missing; nothing here is
# part of the test suite.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
json=""
if [ "${1:-}" = --json ]; then
  json="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
  shift 2
fi
generated=0
if [ "${1:-}" = --generated ]; then
  generated=1
  shift
fi
runs=5
case "${1:-}" in [0-9]*) runs=$1; shift ;; esac
[ $# -gt 0 ] || [ $generated = 1 ] || { echo "usage: bench/startup.sh [--json FILE] [--generated] [RUNS] [MODEL...]"; exit 2; }
# The runs start in build/, so each model is named by its absolute path.
given=$#
for model in "$@"; do
  [ -f "$model" ] || { echo "bench/startup.sh: no such model: $model" >&2; exit 2; }
  set -- "$@" "$(cd "$(dirname "$model")" && pwd)/$(basename "$model")"
done
shift "$given"
"$root/scripts/deps.sh" --bench
"$root/scripts/build.sh"
cd "$root/build"
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460

xvfb-run -a -s "-screen 0 1024x768x24" sh -eu -c '
  json=$1 runs=$2 generated=$3
  shift 3
  out="$(mktemp -d)"
  trap "rm -rf \"$out\"" EXIT
  if [ "$generated" = 1 ]; then
    # 616 rings of 154 corners; the tube wobbles nine times around.
    awk "BEGIN {
      n = 616; m = 154; pi = atan2(0, -1)
      for (i = 0; i < n; i++) for (j = 0; j < m; j++) {
        u = 2 * pi * i / n; v = 2 * pi * j / m; r = 1 + 0.35 * cos(v) + 0.05 * sin(9 * u)
        printf \"v %.6f %.6f %.6f\\n\", r * cos(u), 0.35 * sin(v), r * sin(u)
      }
      for (i = 0; i < n; i++) for (j = 0; j < m; j++) {
        a = i * m + j + 1; b = ((i + 1) % n) * m + j + 1; c = ((i + 1) % n) * m + (j + 1) % m + 1; d = i * m + (j + 1) % m + 1
        printf \"f %d %d %d\\nf %d %d %d\\n\", a, b, c, a, c, d
      }
    }" >"$out/positions-only-190k.obj"
    set -- "$@" "$out/positions-only-190k.obj"
  fi
  seconds() { start=$(date +%s%N); "$@" >/dev/null 2>&1 || true; echo "$(( $(date +%s%N) - start ))"; }
  median() { sort -n | awk "{ v[NR] = \$1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1e9 }"; }
  entry() {
    printf "{\"name\": \"Startup/%s/%s\", \"run_name\": \"Startup/%s/%s\", \"run_type\": \"iteration\", " "$1" "$2" "$1" "$2"
    printf "\"repetitions\": %s, \"real_time\": %s, \"time_unit\": \"s\"}" "$runs" "$3"
  }
  entries=""
  printf "%-40s %10s %10s %7s\n" model deferred f3d ratio
  for model in "$@"; do
    # A start that fails would be timed as a fast one; this one also warms
    # the shader cache for the timed runs.
    ./deferred --screenshot "$out/ours.png" "$model" >/dev/null 2>&1 ||
      { echo "bench/startup.sh: deferred fails on $model" >&2; exit 1; }
    : >"$out/ours"
    : >"$out/theirs"
    i=0
    while [ $i -lt "$runs" ]; do
      seconds ./deferred --screenshot "$out/ours.png" "$model" >>"$out/ours"
      seconds f3d --resolution=800,600 --output="$out/theirs.png" "$model" >>"$out/theirs"
      i=$((i + 1))
    done
    ours=$(median <"$out/ours")
    theirs=$(median <"$out/theirs")
    printf "%-40s %10.3f %10.3f %7.2f\n" "$(basename "$model")" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
    name="$(basename "$model")"
    entries="$entries${entries:+, }$(entry deferred "${name%.*}" "$ours"), $(entry f3d "${name%.*}" "$theirs")"
  done
  if [ -n "$json" ]; then
    printf "{\"context\": {\"date\": \"%s\", \"rasteriser_threads\": \"%s\"}, \"benchmarks\": [%s]}\n" \
      "$(date -Iseconds)" "${LP_NUM_THREADS:-all}" "$entries" >"$json"
  fi
' sh "$json" "$runs" "$generated" "$@"
