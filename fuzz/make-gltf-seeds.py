#!/usr/bin/env python3
"""Fills a working corpus for the glTF fuzzer (by default
build-fuzz/gltf-corpus, which git ignores): the committed regressions in
fuzz/gltf-corpus/, a few small files written here (every primitive mode,
index width and attribute type, sparse and normalised accessors, data URIs),
and from the shared real-file collection beside the checkout each .gltf as it
is and, where its buffer is small, packed with it into one .glb."""

import base64
import json
import os
import pathlib
import shutil
import struct
import sys
import hashlib

root = pathlib.Path(__file__).resolve().parent.parent
work = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "build-fuzz" / "gltf-corpus"
shared = pathlib.Path(os.environ.get("SHARED_TESTDATA", root.parent / "shared" / "testdata")) / "gltf"
largest_buffer = 256 * 1024
work.mkdir(parents=True, exist_ok=True)


def put(data: bytes, name: str = ""):
    (work / (name or hashlib.sha1(data).hexdigest())).write_bytes(data)


def glb(document: dict, binary: bytes) -> bytes:
    text = json.dumps(document, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    chunks = struct.pack("<II", len(text), 0x4E4F534A) + text
    if binary:
        chunks += struct.pack("<II", len(binary), 0x004E4942) + binary
    return struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks


def triangle(mode=4, index_type=None, position_type=5126, sparse=False, uri=True):
    positions = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    if position_type == 5122:
        positions = struct.pack("<12h", 0, 0, 0, 0, 32767, 0, 0, 0, 0, 32767, 0, 0)
    data = positions
    accessors = [{"bufferView": 0, "componentType": position_type, "count": 3, "type": "VEC3",
                  "normalized": position_type != 5126}]
    views = [{"buffer": 0, "byteOffset": 0, "byteLength": len(positions)}]
    if position_type == 5122:
        views[0]["byteStride"] = 8
    primitive = {"attributes": {"POSITION": 0}, "mode": mode}
    if index_type:
        fmt = {5121: "<3B", 5123: "<3H", 5125: "<3I"}[index_type]
        indices = struct.pack(fmt, 0, 1, 2)
        indices += b"\0" * (-len(indices) % 4)
        views.append({"buffer": 0, "byteOffset": len(data), "byteLength": len(indices)})
        accessors.append({"bufferView": 1, "componentType": index_type, "count": 3, "type": "SCALAR"})
        primitive["indices"] = 1
        data += indices
    if sparse:
        values = struct.pack("<3f", 0, 0, 1)
        views.append({"buffer": 0, "byteOffset": len(data), "byteLength": 4})
        views.append({"buffer": 0, "byteOffset": len(data) + 4, "byteLength": 12})
        data += struct.pack("<I", 2) + values
        accessors[0]["sparse"] = {"count": 1, "indices": {"bufferView": len(views) - 2, "componentType": 5125},
                                  "values": {"bufferView": len(views) - 1}}
    document = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
                "nodes": [{"mesh": 0, "translation": [1, 2, 3]}], "meshes": [{"primitives": [primitive]}],
                "accessors": accessors, "bufferViews": views, "buffers": [{"byteLength": len(data)}]}
    if uri:
        document["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64.b64encode(data).decode()
        return json.dumps(document).encode()
    return glb(document, data)


for f in (root / "fuzz" / "gltf-corpus").glob("*"):
    if f.parent != work:
        shutil.copy(f, work / f.name)
for mode in (0, 1, 4, 5, 6):
    put(triangle(mode=mode), f"seed-mode{mode}")
for index_type in (5121, 5123, 5125):
    put(triangle(index_type=index_type), f"seed-indices{index_type}")
    put(triangle(index_type=index_type, uri=False), f"seed-indices{index_type}-glb")
put(triangle(position_type=5122), "seed-normalised-short-positions")
put(triangle(sparse=True), "seed-sparse")
put(triangle(sparse=True, uri=False), "seed-sparse-glb")

if shared.is_dir():
    for path in sorted(shared.rglob("*.gltf")):
        text = path.read_bytes()
        put(text)
        document = json.loads(text)
        buffers = document.get("buffers", [])
        if len(buffers) == 1 and "uri" in buffers[0]:
            binary = path.parent / buffers[0]["uri"]
            if binary.is_file() and binary.stat().st_size <= largest_buffer:
                del buffers[0]["uri"]
                put(glb(document, binary.read_bytes()))
print(f"{len(list(work.iterdir()))} inputs in {work}")
