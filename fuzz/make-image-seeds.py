#!/usr/bin/env python3
"""Writes the image fuzzer's seeds into fuzz/image-corpus/ (or the folder
given): small files of every format stb_image reads, in the variants its
decoders take different paths for. All but JPEG are written here by hand;
JPEG comes from cjpeg (Debian's libjpeg-turbo-progs, installed when
missing). The seeds are committed, so neither is needed to run the tests.

Every image shows the same pattern of bytes that differ from texel to
texel, row to row and channel to channel, so that a missing or misplaced
byte shows in the pixels."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def value(x, y, c):
    return (x * 37 + y * 101 + c * 53 + 11) & 0xFF


def pixels(w, h, channels):
    """Rows from the top, each a list of texels, each a list of channels."""
    return [[[value(x, y, c) for c in range(channels)] for x in range(w)] for y in range(h)]


def packed(rows):
    return bytes(v for row in rows for texel in row for v in texel)


# --- PNG ----------------------------------------------------------------------


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def filtered(raw_rows, bpp):
    """Each row behind a filter byte, cycling through all five filters."""
    out = bytearray()
    previous = bytes(len(raw_rows[0])) if raw_rows else b""
    for y, row in enumerate(raw_rows):
        kind = y % 5
        out.append(kind)
        for i, v in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
            out.append((v - predictor) & 0xFF)
        previous = row
    return bytes(out)


def png_rows(samples_rows, depth):
    """Rows of samples packed at `depth` bits (1, 2, 4, 8 or 16)."""
    rows = []
    for samples in samples_rows:
        if depth == 16:
            rows.append(b"".join(struct.pack(">H", s * 257) for s in samples))
        elif depth == 8:
            rows.append(bytes(samples))
        else:
            row, acc, bits = bytearray(), 0, 0
            for s in samples:
                acc = (acc << depth) | (s & ((1 << depth) - 1))
                bits += depth
                if bits == 8:
                    row.append(acc)
                    acc, bits = 0, 0
            if bits:
                row.append(acc << (8 - bits))
            rows.append(bytes(row))
    return rows


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(w, h, colour, depth, samples_at, palette=None, trns=None, interlaced=False):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bpp = max(1, channels * depth // 8)

    def image(xs, ys):
        return png_rows([[s for x in xs for s in samples_at(x, y)] for y in ys], depth)

    if interlaced:
        data = b""
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, w, dx), range(y0, h, dy)
            if len(xs) and len(ys):
                data += filtered(image(xs, ys), bpp)
    else:
        data = filtered(image(range(w), range(h)), bpp)
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, 1 if interlaced else 0))
    if palette:
        out += png_chunk(b"PLTE", bytes(v for entry in palette for v in entry))
    if trns:
        out += png_chunk(b"tRNS", trns)
    out += png_chunk(b"tEXt", b"Comment\x00a chunk the decoder skips")
    compressed = zlib.compress(data, 9)
    # Two data chunks, so that the decoder joins them.
    half = len(compressed) // 2
    out += png_chunk(b"IDAT", compressed[:half]) + png_chunk(b"IDAT", compressed[half:])
    return out + png_chunk(b"IEND", b"")


def pngs():
    rgb = pixels(9, 7, 4)
    palette = [(value(i, 0, 0), value(i, 1, 1), value(i, 2, 2)) for i in range(16)]
    yield "png-rgb8", png(9, 7, 2, 8, lambda x, y: rgb[y][x][:3])
    yield "png-rgba8", png(9, 7, 6, 8, lambda x, y: rgb[y][x])
    yield "png-grey8", png(9, 7, 0, 8, lambda x, y: rgb[y][x][:1])
    yield "png-grey-alpha8", png(9, 7, 4, 8, lambda x, y: rgb[y][x][:2])
    yield "png-rgb16", png(5, 4, 2, 16, lambda x, y: rgb[y][x][:3])
    yield "png-grey1", png(13, 5, 0, 1, lambda x, y: [(x + y) & 1])
    yield "png-palette4-trns", png(9, 7, 3, 4, lambda x, y: [(x + 3 * y) & 15], palette, bytes(range(0, 255, 32)))
    yield "png-rgb8-interlaced", png(11, 9, 2, 8, lambda x, y: rgb[y % 7][x % 9][:3], interlaced=True)


# --- JPEG (cjpeg) -------------------------------------------------------------


def pnm(w, h, channels, maxval=255, comment=b""):
    rows = pixels(w, h, channels)
    head = b"P6" if channels == 3 else b"P5"
    head += b"\n" + (b"# " + comment + b"\n" if comment else b"") + b"%d %d\n%d\n" % (w, h, maxval)
    if maxval > 255:
        return head + b"".join(struct.pack(">H", v * 257) for row in rows for t in row for v in t)
    return head + packed(rows)


def cjpeg():
    if shutil.which("cjpeg") is None:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", "libjpeg-turbo-progs"],
                       check=True)
    return "cjpeg"


def jpegs():
    tool = cjpeg()
    variants = [
        ("jpeg-baseline-420", 16, 16, 3, []),
        ("jpeg-baseline-444-odd", 13, 11, 3, ["-sample", "1x1"]),
        ("jpeg-grey", 12, 9, 1, []),
        ("jpeg-progressive", 16, 16, 3, ["-progressive"]),
        ("jpeg-progressive-grey", 12, 9, 1, ["-progressive"]),
        ("jpeg-restart-optimised", 24, 16, 3, ["-restart", "1B", "-optimize"]),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        for name, w, h, channels, options in variants:
            source = os.path.join(tmp, name + ".pnm")
            with open(source, "wb") as f:
                f.write(pnm(w, h, channels))
            result = subprocess.run([tool, "-quality", "90"] + options + [source], check=True, stdout=subprocess.PIPE)
            yield name, result.stdout


# --- BMP ----------------------------------------------------------------------


def bmp(w, h, bits, rows_bytes, palette=b"", compression=0, masks=b"", top_down=False, core=False):
    """`rows_bytes`: the pixel array as stored (bottom row first unless top_down).
    Three masks follow a 40-byte header; four make a version 4 header."""
    v4 = len(masks) == 16
    if core:
        info = struct.pack("<IHHHH", 12, w, h, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", 108 if v4 else 40, w, -h if top_down else h, 1, bits, compression,
                           len(rows_bytes), 2835, 2835, len(palette) // 4, 0) + masks
        if v4:
            info += b"BGRs" + bytes(48)
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(rows_bytes), 0, 0, offset) + info + palette + rows_bytes


def bmp_rows(w, h, texel_bytes, bits, top_down=False):
    """Rows padded to four bytes, from the bottom unless top_down."""
    out = b""
    for y in (range(h) if top_down else reversed(range(h))):
        row = texel_bytes(y)
        out += row + bytes(-len(row) % 4)
    return out


def index_rows(w, h, bits):
    def row(y):
        indices = [(x + 2 * y) % (1 << bits) for x in range(w)]
        return png_rows([indices], bits)[0]
    return row


def bmp_palette(entries):
    return b"".join(bytes((value(i, 0, 2), value(i, 0, 1), value(i, 0, 0), 0)) for i in range(entries))


def rle8(w, h):
    """Runs and absolute runs per row, bottom row first, then end of bitmap."""
    out = b""
    for y in reversed(range(h)):
        out += bytes((3, y % 8))  # a run of 3
        literal = [(x + y) % 8 for x in range(3, w)]
        out += bytes((0, len(literal))) + bytes(literal) + bytes(len(literal) % 2)
        out += b"\x00\x00"  # end of line
    return out + b"\x00\x01"


def bmps():
    rgb = pixels(7, 5, 4)
    bgr = lambda y: bytes(v for t in rgb[y] for v in (t[2], t[1], t[0]))
    yield "bmp-1bit", bmp(13, 5, 1, bmp_rows(13, 5, index_rows(13, 5, 1), 1), bmp_palette(2))
    yield "bmp-4bit", bmp(7, 5, 4, bmp_rows(7, 5, index_rows(7, 5, 4), 4), bmp_palette(16))
    yield "bmp-8bit", bmp(7, 5, 8, bmp_rows(7, 5, index_rows(7, 5, 8), 8), bmp_palette(24))
    yield "bmp-rle8", bmp(7, 5, 8, rle8(7, 5), bmp_palette(8), compression=1)
    yield "bmp-rle4", bmp(8, 4, 4, b"\x04\x12\x04\x34\x00\x00" * 4 + b"\x00\x01", bmp_palette(16), compression=2)
    rgb555 = lambda y: b"".join(struct.pack("<H", (t[0] >> 3) << 10 | (t[1] >> 3) << 5 | t[2] >> 3) for t in rgb[y])
    yield "bmp-16bit-555", bmp(7, 5, 16, bmp_rows(7, 5, rgb555, 16))
    rgb565 = lambda y: b"".join(struct.pack("<H", (t[0] >> 3) << 11 | (t[1] >> 2) << 5 | t[2] >> 3) for t in rgb[y])
    yield "bmp-16bit-565-bitfields", bmp(7, 5, 16, bmp_rows(7, 5, rgb565, 16), compression=3,
                                         masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F))
    yield "bmp-24bit", bmp(7, 5, 24, bmp_rows(7, 5, bgr, 24))
    yield "bmp-24bit-top-down", bmp(7, 5, 24, bmp_rows(7, 5, bgr, 24, top_down=True), top_down=True)
    yield "bmp-24bit-os2-core", bmp(7, 5, 24, bmp_rows(7, 5, bgr, 24), core=True)
    bgra = lambda y: bytes(v for t in rgb[y] for v in (t[2], t[1], t[0], t[3]))
    yield "bmp-32bit-alpha-bitfields", bmp(7, 5, 32, bmp_rows(7, 5, bgra, 32), compression=3,
                                           masks=struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000))


# --- TGA ----------------------------------------------------------------------


def tga(kind, w, h, bits, data, colour_map=b"", map_bits=0, map_entries=0, top_left=False, alpha_bits=0):
    descriptor = alpha_bits | (0x20 if top_left else 0)
    head = struct.pack("<BBBHHBHHHHBB", 0, 1 if colour_map else 0, kind, 0, map_entries, map_bits, 0, 0, w, h, bits,
                       descriptor)
    return head + colour_map + data


def tga_rle(texels, w):
    """Per row: a run packet for the first two texels, a raw packet for the rest."""
    out = b""
    for start in range(0, len(texels), w):
        row = texels[start:start + w]
        out += bytes((0x80 | 1,)) + row[0]
        out += bytes((len(row) - 3,)) + b"".join(row[2:])
    return out


def tgas():
    w, h = 7, 5
    rgb = pixels(w, h, 4)
    bottom_up = list(reversed(rgb))
    bgr = [bytes((t[2], t[1], t[0])) for row in bottom_up for t in row]
    bgra = [bytes((t[2], t[1], t[0], t[3])) for row in rgb for t in row]
    grey = [bytes((t[0],)) for row in bottom_up for t in row]
    index = [bytes(((x + 2 * y) % 12,)) for y in reversed(range(h)) for x in range(w)]
    colour_map = b"".join(bytes((value(i, 0, 2), value(i, 0, 1), value(i, 0, 0))) for i in range(12))
    rgb16 = [struct.pack("<H", (t[0] >> 3) << 10 | (t[1] >> 3) << 5 | t[2] >> 3) for row in bottom_up for t in row]
    yield "tga-rgb24", tga(2, w, h, 24, b"".join(bgr))
    yield "tga-rgba32-top-left", tga(2, w, h, 32, b"".join(bgra), top_left=True, alpha_bits=8)
    yield "tga-rgb16", tga(2, w, h, 16, b"".join(rgb16))
    yield "tga-grey", tga(3, w, h, 8, b"".join(grey))
    yield "tga-colour-mapped", tga(1, w, h, 8, b"".join(index), colour_map, 24, 12)
    yield "tga-rle-rgb24", tga(10, w, h, 24, tga_rle(bgr, w))
    yield "tga-rle-grey", tga(11, w, h, 8, tga_rle(grey, w))
    yield "tga-rle-colour-mapped", tga(9, w, h, 8, tga_rle(index, w), colour_map, 24, 12)


# --- GIF ----------------------------------------------------------------------


def lzw(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    size, next_code = min_size + 1, end + 1
    table = {(i,): i for i in range(clear)}
    codes = [(clear, size)]
    word = ()
    for k in indices:
        if word + (k,) in table:
            word += (k,)
            continue
        codes.append((table[word], size))
        table[word + (k,)] = next_code
        next_code += 1
        # The decoder learns each entry one code later, so it widens its
        # codes when the entry after this one would not fit.
        if next_code - 1 == 1 << size and size < 12:
            size += 1
        word = (k,)
    codes += [(table[word], size), (end, size)]
    acc, bits, out = 0, 0, bytearray()
    for code, width in codes:
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc)
    blocks = b"".join(bytes((len(out[i:i + 255]),)) + out[i:i + 255] for i in range(0, len(out), 255))
    return bytes((min_size,)) + blocks + b"\x00"


def gif(w, h, indices, colours, interlaced=False, transparent=None, local_table=False):
    depth = max(1, (colours - 1).bit_length())
    table = b"".join(bytes((value(i, 0, 0), value(i, 1, 1), value(i, 2, 2))) for i in range(1 << depth))
    flags = 0x80 | (depth - 1)
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0 if local_table else flags, 0, 0)
    if not local_table:
        out += table
    if transparent is not None:
        out += b"\x21\xf9\x04" + struct.pack("<BHB", 1, 0, transparent) + b"\x00"
    out += b"\x21\xfe" + bytes((9,)) + b"a comment" + b"\x00"
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, (0x40 if interlaced else 0) | (flags if local_table else 0))
    if local_table:
        out += table
    if interlaced:
        order = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
        indices = [i for y in order for i in indices[y * w:(y + 1) * w]]
    return out + lzw(indices, max(2, depth)) + b"\x3b"


def gifs():
    w, h = 12, 9
    indices = [(x // 2 + y) % 6 for y in range(h) for x in range(w)]
    yield "gif-global-table", gif(w, h, indices, 8)
    yield "gif-interlaced-transparent", gif(w, h, indices, 8, interlaced=True, transparent=3)
    yield "gif-local-table", gif(w, h, [(x + y) % 64 for y in range(h) for x in range(w)], 64, local_table=True)


# --- PSD ----------------------------------------------------------------------


def packbits(row):
    """A run packet for the first two bytes, a literal packet for the rest."""
    return bytes((257 - 2, row[0])) + bytes((len(row) - 3,)) + bytes(row[2:])


def psd(w, h, channels, depth, rle):
    rows = pixels(w, h, channels)
    planes = [[[t[c] for t in row] for row in rows] for c in range(channels)]
    head = b"8BPS" + struct.pack(">H6sHIIHH", 1, bytes(6), channels, h, w, depth, 3)
    head += struct.pack(">I", 0) + struct.pack(">I", 0) + struct.pack(">I", 0)
    if rle:
        packed_rows = [packbits(row) for plane in planes for row in plane]
        counts = b"".join(struct.pack(">H", len(r)) for r in packed_rows)
        return head + struct.pack(">H", 1) + counts + b"".join(packed_rows)
    sample = (lambda v: struct.pack(">H", v * 257)) if depth == 16 else (lambda v: bytes((v,)))
    return head + struct.pack(">H", 0) + b"".join(sample(v) for plane in planes for row in plane for v in row)


def psds():
    yield "psd-rgb8-raw", psd(7, 5, 3, 8, False)
    yield "psd-rgba8-rle", psd(7, 5, 4, 8, True)
    yield "psd-rgb16-raw", psd(5, 4, 3, 16, False)


# --- Radiance HDR ---------------------------------------------------------------


def rgbe(t):
    return bytes((t[0] >> 1 | 1, t[1] >> 1 | 1, t[2] >> 1 | 1, 129))


def hdr(w, h, rle):
    rows = pixels(w, h, 3)
    out = b"#?RADIANCE\n# a comment\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n-Y %d +X %d\n" % (h, w)
    for row in rows:
        texels = [rgbe(t) for t in row]
        if not rle:
            out += b"".join(texels)
            continue
        out += bytes((2, 2, w >> 8, w & 0xFF))
        for c in range(4):
            component = [t[c] for t in texels]
            # A run of the first four, then the rest as one literal.
            out += bytes((128 + 4, component[0])) + bytes((w - 4,)) + bytes(component[4:])
    return out


def hdrs():
    yield "hdr-flat", hdr(5, 4, False)
    yield "hdr-rle", hdr(16, 4, True)


# --- Softimage PIC ----------------------------------------------------------------


def pic(w, h, packets, rows_data):
    head = b"\x53\x80\xf6\x34" + struct.pack(">f", 3.71) + b"a comment".ljust(80, b"\x00") + b"PICT"
    head += struct.pack(">HHfHH", w, h, 1.0, 3, 0)
    chain = b""
    for i, (kind, mask) in enumerate(packets):
        chain += bytes((1 if i + 1 < len(packets) else 0, 8, kind, mask))
    return head + chain + rows_data


def pics():
    w, h = 7, 5
    rows = pixels(w, h, 4)
    rgb = 0x80 | 0x40 | 0x20
    alpha = 0x10
    raw = b"".join(bytes(v for t in row for v in t[:3]) for row in rows)
    yield "pic-uncompressed-rgb", pic(w, h, [(0, rgb)], raw)
    mixed = b""
    for row in rows:
        # Colour: a repeat of the first two texels, then the rest raw.
        mixed += bytes((127 + 2,)) + bytes(row[0][:3]) + bytes((w - 2 - 1,)) + bytes(v for t in row[2:] for v in t[:3])
        # Alpha, pure run-length: runs of three.
        for x in range(0, w, 3):
            mixed += bytes((min(3, w - x), row[x][3]))
    yield "pic-mixed-rle-rgb-and-pure-rle-alpha", pic(w, h, [(2, rgb), (1, alpha)], mixed)


# --- PNM ----------------------------------------------------------------------


def pnms():
    yield "pnm-p5-grey", pnm(7, 5, 1, comment=b"a comment")
    yield "pnm-p6-rgb", pnm(7, 5, 3)
    yield "pnm-p5-grey16", pnm(5, 4, 1, maxval=65535)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                 "image-corpus")
    os.makedirs(folder, exist_ok=True)
    for family in (pngs, jpegs, bmps, tgas, gifs, psds, hdrs, pics, pnms):
        for name, data in family():
            with open(os.path.join(folder, "seed-" + name), "wb") as f:
                f.write(data)
    print(folder)


if __name__ == "__main__":
    main()
