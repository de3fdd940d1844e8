#!/bin/sh
# Installs, from Debian's archive, whatever the build, the tests and the
# headless run need and this machine lacks. Needs root (or sudo) only when
# something is missing.
set -eu

packages="cmake make g++ pkg-config
  libglfw3-dev libglm-dev libstb-dev libtinyobjloader-dev libtinygltf-dev libepoxy-dev
  libimgui-dev zlib1g-dev libx11-dev libxtst-dev libgtest-dev libgmock-dev nlohmann-json3-dev glslang-tools
  xvfb xauth libgl1-mesa-dri libglx-mesa0
  clang-14 libclang-rt-14-dev"
if [ "${1:-}" = "--bench" ]; then
  packages="$packages libbenchmark-dev libassimp-dev valgrind python3 f3d bc"
fi

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
