#!/bin/sh
# Fills a working corpus for the OBJ fuzzer (by default build-fuzz/corpus,
# which git ignores) from the committed corpus, the test fixtures and, when
# it is there, the shared real-file collection beside the checkout. Each OBJ
# becomes one input with its material library appended after "\n#MTL\n",
# the separator the fuzzer splits at. Files over 64 KiB are left out.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$root/build-fuzz/corpus}"
shared="${SHARED_TESTDATA:-$root/../shared/testdata}/obj"
mkdir -p "$work"

add() { # obj file
    tmp="$work/.new"
    cp "$1" "$tmp"
    mtl=$(sed -n 's/^mtllib[[:space:]]*//p' "$1" | head -n 1 | tr -d '\r')
    dir=$(dirname "$1")
    if [ -n "$mtl" ] && [ -f "$dir/$mtl" ]; then
        printf '\n#MTL\n' >>"$tmp"
        cat "$dir/$mtl" >>"$tmp"
    fi
    mv "$tmp" "$work/$(sha1sum "$tmp" | cut -c1-40)"
}

cp "$root"/fuzz/corpus/* "$work"/
for f in "$root"/tests/fixtures/obj/*.obj "$root"/tests/fixtures/bad/*.obj; do
    [ -f "$f" ] && add "$f"
done
if [ -d "$shared" ]; then
    find "$shared" -name '*.obj' -size -64k | while read -r f; do add "$f"; done
fi
echo "$(ls "$work" | wc -l) inputs in $work"
