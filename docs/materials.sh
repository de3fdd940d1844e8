#!/bin/sh
# Draws docs/materials.png: three glTF models of the shared test data lit by
# the metallic-roughness model in their starting views (the neutral sun and
# environment, PBR Neutral tone mapping), side by side:
# MetalRoughSpheresNoTextures, Suzanne and NormalTangentTest. The models
# are looked for in ../shared/testdata beside the checkout.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
models="$root/../shared/testdata/gltf"
. "$root/scripts/headless.sh"

shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
for model in khronos/MetalRoughSpheresNoTextures/glTF/MetalRoughSpheresNoTextures.gltf \
             Suzanne/glTF/Suzanne.gltf \
             khronos/NormalTangentTest/glTF/NormalTangentTest.gltf; do
  [ -f "$models/$model" ] || { echo "missing $models/$model"; exit 1; }
  in_xvfb ./deferred --screenshot "$shots/$(basename "$model" .gltf).png" "$models/$model" 2>/dev/null
done
./tools/side_by_side "$root/docs/materials.png" 2 "$shots/MetalRoughSpheresNoTextures.png" \
  "$shots/Suzanne.png" "$shots/NormalTangentTest.png"
echo "Wrote $root/docs/materials.png"
