#!/bin/sh
# Runs the benchmarks and writes bench/RESULTS.md (bench/report.py turns
# their JSON into its tables and verdicts): installs what is missing,
# builds into build-bench/ (beside resources/, as the renderer's relative
# paths expect), then runs the OBJ and glTF import benchmarks, the frame
# benchmark and its baselines, the frame of a glTF scene by both shading
# models, the environment's prefiltering, start-up against f3d
# (bench/startup.sh, which builds build/ as well), and the callgrind
# profiles of a frame under Xvfb on Mesa's llvmpipe, all in this one run.
# Takes about a quarter of an hour; nothing here is part of the test suite. The moving-lights benchmark writes
# bench/MOVING-LIGHTS.md; `scripts/bench.sh moving-lights` runs it alone
# (about two minutes).
set -eu
only="${1:-}"
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" --bench

dir="$root/build-bench"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEFERRED_BENCH=ON -DDEFERRED_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target bench_import bench_gltf_import bench_frame bench_frame_gpu_tile_lists \
  bench_frame_screen_spheres bench_moving_lights bench_moving_lights_flat_tile_lists \
  bench_moving_lights_exact_tile_lists bench_environment
report="$root/bench/report.py"

export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
out="$dir/bench-out"
mkdir -p "$out"

# The program's 298 extra lights drifting against standing still, the two
# interleaved in one process per thread setting.
cd "$dir"
xvfb-run -a -s "-screen 0 1024x768x24" sh -eu -c '
  for t in all 2; do
    echo "== moving lights, threads $t" >&2
    threadsEnv=""
    [ "$t" = all ] || threadsEnv="LP_NUM_THREADS=$t"
    env $threadsEnv bench/bench_moving_lights --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
      --benchmark_min_time=1 --benchmark_out="$1/moving-lights.$t.json" --benchmark_out_format=json </dev/null >/dev/null
    # The same without the depth step of the tile lists, the baseline of the kept lists.
    env $threadsEnv bench/bench_moving_lights_flat_tile_lists --benchmark_repetitions=5 \
      --benchmark_enable_random_interleaving=true --benchmark_min_time=1 \
      --benchmark_out="$1/moving-lights-flat.$t.json" --benchmark_out_format=json </dev/null >/dev/null
    # The still lights with exact lists, the floor of any tile culling (its moving frames search on the CPU).
    env $threadsEnv bench/bench_moving_lights_exact_tile_lists --benchmark_filter=Still --benchmark_repetitions=5 \
      --benchmark_enable_random_interleaving=true --benchmark_min_time=1 \
      --benchmark_out="$1/moving-lights-exact.$t.json" --benchmark_out_format=json </dev/null >/dev/null
  done
' sh "$out"
moving=""
for t in all 2; do
  moving="$moving --bench=moving-lights:$out/moving-lights.$t.json --bench=moving-lights-flat:$out/moving-lights-flat.$t.json"
  moving="$moving --bench=moving-lights-exact:$out/moving-lights-exact.$t.json"
done
# shellcheck disable=SC2086 # the list splits into arguments on purpose
python3 "$report" moving "$root/bench/MOVING-LIGHTS.md" $moving
echo "Wrote $root/bench/MOVING-LIGHTS.md"
[ "$only" = moving-lights ] && exit 0

# A glTF scene's 300-light frame by each shading model, the two interleaved
# in one process, and its tone mapping beside its lighting pass at 2
# lights (a difference of two passes, so given more frames to settle); the
# prefiltering of a 1024 x 512 .hdr. Each in both thread settings.
scene="$root/../shared/testdata/gltf/Suzanne/glTF/Suzanne.gltf"
rm -rf "$out/others"
mkdir -p "$out/others"
xvfb-run -a -s "-screen 0 1024x768x24" sh -eu -c '
  out="$1" scene="$2"
  for t in all 2; do
    threadsEnv=""
    [ "$t" = all ] || threadsEnv="LP_NUM_THREADS=$t"
    if [ -f "$scene" ]; then
      echo "== glTF scene, threads $t" >&2
      env $threadsEnv bench/bench_frame --lights=300 --model="$scene" --benchmark_filter=FrameShadedAs \
        --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true --benchmark_min_time=1 \
        --benchmark_out="$out/gltf-scene.$t.300.json" --benchmark_out_format=json </dev/null >/dev/null
      env $threadsEnv bench/bench_frame --lights=2 --model="$scene" --benchmark_filter=ToneMapShare \
        --benchmark_repetitions=3 --benchmark_min_time=3 \
        --benchmark_out="$out/gltf-scene.$t.2.json" --benchmark_out_format=json </dev/null >/dev/null
    else
      echo "== glTF scene absent ($scene): its frames are left out" >&2
    fi
    echo "== environment, threads $t" >&2
    env $threadsEnv bench/bench_environment --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
      --benchmark_out="$out/environment.$t.json" --benchmark_out_format=json </dev/null >/dev/null
  done
' sh "$out/others" "$scene"

# Start-up against f3d on the same files (bench/startup.sh), a model of a
# million triangles without textures beside the script's positions-only
# scene, and the shared textured ones, each in both thread settings; a file
# absent from the shared data is left out.
testdata="$root/../shared/testdata/gltf"
for source in startup startup-textured; do
  if [ "$source" = startup ]; then
    models="khronos/MetalRoughSpheresNoTextures/glTF/MetalRoughSpheresNoTextures.gltf"
    generated=--generated
  else
    models="Duck/glTF/Duck.gltf BoomBox/glTF-pbrSpecularGlossiness/BoomBox.gltf Suzanne/glTF/Suzanne.gltf"
    generated=""
  fi
  present=""
  for model in $models; do
    if [ -f "$testdata/$model" ]; then present="$present $testdata/$model"; fi
  done
  [ -n "$present$generated" ] || continue
  for t in all 2; do
    echo "== start-up against f3d, $source, threads $t" >&2
    threadsEnv=""
    [ "$t" = all ] || threadsEnv="LP_NUM_THREADS=$t"
    # shellcheck disable=SC2086 # the lists split into arguments on purpose
    env $threadsEnv "$root/bench/startup.sh" --json "$out/others/$source.$t.json" $generated 5 $present >&2
  done
done
others="$moving"
for file in "$out"/others/*.json; do others="$others --bench=$(basename "$file" | cut -d. -f1):$file"; done

rm -rf "$out/frames" "$out/pictures"
mkdir -p "$out/frames" "$out/pictures"

# The frame benchmark's variants, one a line: name, binary and the directory
# it starts in (both relative to build-bench/), its own options ("-" for
# none) and the benchmarks it runs. "now" is the program as it stands; the
# others are baselines measured beside it in this same run.
variants="now bench/bench_frame . - .
no-range-spheres bench/bench_frame . --no-range-spheres ^Frame(Passes)?/
gpu-tile-lists bench/bench_frame_gpu_tile_lists bench-gpu-tile-lists/run - FramePasses|TileLists
screen-spheres bench/bench_frame_screen_spheres bench-screen-spheres/run - ^Frame(Passes)?/
no-light-terms bench/bench_frame bench-no-light-terms/run - FramePasses|TileLists"
# A shader baseline whose rewrite no longer applies is left out of the run.
for baseline in no-light-terms; do
  [ -f "bench-$baseline/run/shaders/lighting.frag" ] || variants="$(echo "$variants" | grep -v "^$baseline ")"
done
# The baselines that must draw the program's picture byte for byte, and
# those that draw other markers, whose frames must be the program's byte for
# byte up to the bulb pass ("a|b" names several).
samePicture="gpu-tile-lists"
sameBeforeBulbs="screen-spheres"
threads="all 2"
lights="2 32 300"
rounds=3

# One display for the whole run. Every frame figure comes from a process of
# its own that builds one renderer, as the program does. Each round runs
# every variant, thread setting and light count once, in a random order, so
# that the report's medians share the machine's load. Callgrind collects
# only inside the frames (after start-up and warm-up, which run
# uninstrumented).
xvfb-run -a -s "-screen 0 1024x768x24" sh -eu -c '
  out="$1" dir="$2" variants="$3" threads="$4" lights="$5" rounds="$6" samePicture="$7" sameBeforeBulbs="$8"
  echo "== import" >&2
  bench/bench_import --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=false --benchmark_out="$out/import.json" --benchmark_out_format=json
  for t in $threads; do
    echo "== glTF import, threads $t" >&2
    threadsEnv=""
    [ "$t" = all ] || threadsEnv="LP_NUM_THREADS=$t"
    env $threadsEnv bench/bench_gltf_import --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
      --benchmark_out="$out/gltf-import.$t.json" --benchmark_out_format=json </dev/null >/dev/null
  done
  round=1
  while [ "$round" -le "$rounds" ]; do
    echo "$variants" | while read -r name binary start options filter; do
      for t in $threads; do
        for n in $lights; do echo "$name $binary $start $options $filter $t $n"; done
      done
    done | shuf | while read -r name binary start options filter t n; do
      echo "== frame, round $round: $name, $n lights, threads $t" >&2
      [ "$options" = - ] && options=""
      threadsEnv=""
      [ "$t" = all ] || threadsEnv="LP_NUM_THREADS=$t"
      (cd "$start" && env $threadsEnv "$dir/$binary" --lights="$n" --variant="$name" $options \
        --benchmark_filter="$filter" --benchmark_min_time=1 \
        --benchmark_out="$out/frames/$name.$t.$n.$round.json" --benchmark_out_format=json </dev/null >/dev/null)
    done
    round=$((round + 1))
  done
  for n in $lights; do
    echo "== pictures, $n lights" >&2
    bench/bench_frame --picture "$n" "$out/pictures/now-$n.ppm"
    echo "$variants" | grep -E "^($samePicture) " | while read -r name binary start options filter; do
      (cd "$start" && "$dir/$binary" --picture "$n" "$out/pictures/$name-$n.ppm")
    done
    [ -n "$sameBeforeBulbs" ] || continue
    bench/bench_frame --picture-before-bulbs "$n" "$out/pictures/now-before-bulbs-$n.ppm"
    echo "$variants" | grep -E "^($sameBeforeBulbs) " | while read -r name binary start options filter; do
      (cd "$start" && "$dir/$binary" --picture-before-bulbs "$n" "$out/pictures/$name-before-bulbs-$n.ppm")
    done
  done
  for n in 2 300; do
    echo "== callgrind, $n lights" >&2
    valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no \
      --toggle-collect="*measuredFrames*" --callgrind-out-file="$out/callgrind-now-$n.out" \
      bench/bench_frame --callgrind "$n" 2 >"$out/callgrind-now-$n.log" 2>&1
  done
' sh "$out" "$dir" "$variants" "$threads" "$lights" "$rounds" "$samePicture" "$sameBeforeBulbs"

pictures=""
for baseline in $(echo "$samePicture" | tr "|" " "); do
  for n in $lights; do
    if [ -f "$out/pictures/$baseline-$n.ppm" ]; then
      pictures="$pictures --picture=$baseline:$n:$out/pictures/now-$n.ppm:$out/pictures/$baseline-$n.ppm"
    fi
  done
done
for baseline in $(echo "$sameBeforeBulbs" | tr "|" " "); do
  for n in $lights; do
    before="$out/pictures/$baseline-before-bulbs-$n.ppm"
    if [ -f "$before" ]; then
      pictures="$pictures --picture=$baseline@before-bulbs:$n:$out/pictures/now-before-bulbs-$n.ppm:$before"
    fi
  done
done
gltf=""
for t in $threads; do gltf="$gltf --gltf-import=$t:$out/gltf-import.$t.json"; done
callgrind=""
for n in 2 300; do callgrind="$callgrind --callgrind=now:$n:2:$out/callgrind-now-$n.out"; done
# shellcheck disable=SC2086 # the lists split into arguments on purpose
python3 "$report" results "$root/bench/RESULTS.md" --import="$out/import.json" --frames="$out/frames" \
  --notes="$root/bench/NOTES.md" $gltf $pictures $callgrind $others
echo "Wrote $root/bench/RESULTS.md"
