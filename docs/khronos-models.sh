#!/bin/sh
# Draws docs/khronos-models.png: three of the Khronos sample models beside
# the checkout (../shared/testdata/gltf/khronos) as the program first shows
# them, side by side. Builds what is missing and runs the program under Xvfb
# once for each, writing the first frame's picture.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
models="$root/../shared/testdata/gltf/khronos"
[ -d "$models" ] || { echo "no sample models at $models"; exit 1; }
. "$root/scripts/headless.sh"

shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
for model in OrientationTest TextureCoordinateTest NegativeScaleTest; do
  in_xvfb ./deferred --screenshot "$shots/$model.png" "$models/$model/glTF/$model.gltf"
done
./tools/side_by_side "$root/docs/khronos-models.png" 2 "$shots/OrientationTest.png" \
  "$shots/TextureCoordinateTest.png" "$shots/NegativeScaleTest.png"
echo "Wrote $root/docs/khronos-models.png"
