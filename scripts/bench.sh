#!/bin/sh
# Runs the benchmarks and writes bench/RESULTS.md: installs what is missing,
# builds into build-bench/ (beside resources/, as the renderer's relative
# paths expect), then runs the import and frame benchmarks and the callgrind
# profiles of a frame under Xvfb on Mesa's llvmpipe, all in this one run.
# Takes a few minutes; nothing here is part of the test suite.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" --bench

dir="$root/build-bench"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEFERRED_BENCH=ON -DDEFERRED_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target bench_import bench_frame bench_report

export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
out="$dir/bench-out"
mkdir -p "$out"
cd "$dir"
rm -f "$out"/*.json "$out"/callgrind-*

# One display for the whole run. Each benchmark is repeated and the
# repetitions interleaved at random, so that the report's medians share the
# machine's load. Callgrind collects only inside the frames (after start-up
# and warm-up, which run uninstrumented).
xvfb-run -a -s "-screen 0 1024x768x24" sh -eu -c '
  out="$1"
  repeat="--benchmark_repetitions=3 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=false"
  echo "== import" >&2
  bench/bench_import $repeat --benchmark_out="$out/import.json" --benchmark_out_format=json
  echo "== frame" >&2
  bench/bench_frame $repeat --benchmark_out="$out/frame.json" --benchmark_out_format=json
  echo "== frame, one rasteriser thread" >&2
  LP_NUM_THREADS=1 bench/bench_frame --benchmark_filter=FramePasses $repeat \
    --benchmark_out="$out/frame-1thread.json" --benchmark_out_format=json
  # The lighting shader with its former plain light loop, side by side.
  if [ -f bench-plain-loop/run/shaders/lighting.frag ]; then
    echo "== frame, former plain light loop" >&2
    (cd bench-plain-loop/run && ../../bench/bench_frame --benchmark_filter=FramePasses $repeat \
      --benchmark_out="$out/frame-plain.json" --benchmark_out_format=json)
    echo "== frame, former plain light loop, one rasteriser thread" >&2
    (cd bench-plain-loop/run && LP_NUM_THREADS=1 ../../bench/bench_frame --benchmark_filter=FramePasses $repeat \
      --benchmark_out="$out/frame-plain-1thread.json" --benchmark_out_format=json)
  fi
  # The lighting shader testing every light at every fragment, as before the
  # tile lists, side by side; and the tile lists with two rasteriser threads.
  if [ -f bench-full-loop/run/shaders/lighting.frag ]; then
    for threads in "" 2; do
      echo "== frame, full light loop${threads:+, $threads rasteriser threads}" >&2
      (cd bench-full-loop/run && env ${threads:+LP_NUM_THREADS=$threads} ../../bench/bench_frame \
        --benchmark_filter=FramePasses $repeat \
        --benchmark_out="$out/frame-full${threads:+-${threads}threads}.json" --benchmark_out_format=json)
    done
    echo "== frame, 2 rasteriser threads" >&2
    LP_NUM_THREADS=2 bench/bench_frame --benchmark_filter=FramePasses $repeat \
      --benchmark_out="$out/frame-2threads.json" --benchmark_out_format=json
  fi
  for lights in 2 300; do
    echo "== callgrind, $lights lights" >&2
    valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no \
      --toggle-collect="*measuredFrames*" --callgrind-out-file="$out/callgrind-$lights.out" \
      bench/bench_frame --callgrind "$lights" 2 >"$out/callgrind-$lights.log" 2>&1
  done
' sh "$out"

bench/bench_report out="$root/bench/RESULTS.md" import="$out/import.json" frame="$out/frame.json" \
  frame1="$out/frame-1thread.json" notes="$root/bench/NOTES.md" \
  plain="$out/frame-plain.json" plain1="$out/frame-plain-1thread.json" \
  callgrind="2:2:$out/callgrind-2.out" callgrind="300:2:$out/callgrind-300.out"
echo "Wrote $root/bench/RESULTS.md"
