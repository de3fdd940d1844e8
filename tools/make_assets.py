#!/usr/bin/env python3
"""Writes the demo assets: the blob scene, the light bulb and the blob's textures.

    python3 tools/make_assets.py [checkout root]

Output goes to resources/models/ and resources/textures/ and is committed; the
script needs nothing beyond the standard library and always writes the same
bytes.
"""

import math
import os
import struct
import sys
import zlib


# --- meshes ---------------------------------------------------------------

class Mesh:
    """Triangles over shared positions, with smooth normals per position."""

    def __init__(self):
        self.positions = []
        self.texcoords = []
        self.faces = []  # (material, ((position, texcoord or None), ...))

    def position(self, p):
        self.positions.append(p)
        return len(self.positions) - 1

    def texcoord(self, t):
        self.texcoords.append(t)
        return len(self.texcoords) - 1

    def triangle(self, material, corners, outward):
        """Adds a triangle, wound counter-clockwise as seen along `outward`."""
        a, b, c = (self.positions[p] for p, _ in corners)
        n = cross(sub(b, a), sub(c, a))
        if dot(n, n) == 0.0:
            return
        if dot(n, outward) < 0.0:
            corners = (corners[0], corners[2], corners[1])
        self.faces.append((material, corners))

    def normals(self):
        """Area-weighted average of the face normals around each position."""
        acc = [(0.0, 0.0, 0.0)] * len(self.positions)
        for _, corners in self.faces:
            a, b, c = (self.positions[p] for p, _ in corners)
            n = cross(sub(b, a), sub(c, a))
            for p, _ in corners:
                acc[p] = add(acc[p], n)
        return [normalize(n) for n in acc]


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalize(a):
    length = math.sqrt(dot(a, a))
    return (a[0] / length, a[1] / length, a[2] / length)


def grid(mesh, rows, columns, point, material, outward, texcoord=None):
    """A closed-around surface of rows x columns quads.

    point(row, column) gives a position for row 0..rows and column
    0..columns-1 (the last column wraps to the first); rows 0 and `rows` may
    collapse to a pole, which then becomes a single position. texcoord(row,
    column), if given, is asked for column 0..columns, so the seam gets
    texture coordinates of its own.
    """
    index = {}
    for r in range(rows + 1):
        pole = r in (0, rows) and all(point(r, 0) == point(r, c) for c in range(columns))
        shared = mesh.position(point(r, 0)) if pole else None
        for c in range(columns):
            index[r, c] = shared if pole else mesh.position(point(r, c))
        index[r, columns] = index[r, 0]
    tex = {}
    if texcoord:
        for r in range(rows + 1):
            for c in range(columns + 1):
                tex[r, c] = mesh.texcoord(texcoord(r, c))
    for r in range(rows):
        for c in range(columns):
            quad = [(r, c), (r, c + 1), (r + 1, c + 1), (r + 1, c)]
            corners = [(index[k], tex.get(k)) for k in quad]
            out = outward(r + 0.5, c + 0.5)
            m = material(r, c)
            mesh.triangle(m, (corners[0], corners[1], corners[2]), out)
            mesh.triangle(m, (corners[0], corners[2], corners[3]), out)


def write_obj(path, mesh, mtllib, header):
    normals = mesh.normals()
    lines = ["# " + line for line in header] + ["mtllib " + mtllib]
    lines += ["v %.4f %.4f %.4f" % p for p in mesh.positions]
    lines += ["vn %.4f %.4f %.4f" % n for n in normals]
    lines += ["vt %.4f %.4f" % t for t in mesh.texcoords]
    current = None
    for material, corners in mesh.faces:
        if material != current:
            lines.append("usemtl " + material)
            current = material
        if corners[0][1] is None:
            lines.append("f " + " ".join("%d//%d" % (p + 1, p + 1) for p, _ in corners))
        else:
            lines.append("f " + " ".join("%d/%d/%d" % (p + 1, t + 1, p + 1) for p, t in corners))
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


# --- the blob -------------------------------------------------------------

BLOB_ROWS, BLOB_COLUMNS = 28, 56


def blob_point(row, column):
    """A sphere squashed to 100 x 100 x 50 with slow bumps; its poles lie on y.

    u runs from +x towards -z: the camera looks along +z with -x on its
    right, so the side it sees (u = 0.25) shows the texture unmirrored.
    """
    theta = math.pi * row / BLOB_ROWS
    phi = 2.0 * math.pi * column / BLOB_COLUMNS
    bump = (1.0 + 0.10 * math.sin(3.0 * phi) * math.sin(2.0 * theta)
            + 0.07 * math.cos(2.0 * theta + phi) * math.sin(theta)
            + 0.05 * math.sin(5.0 * phi + 1.3) * math.sin(theta) ** 2)
    s = math.sin(theta)
    if row in (0, BLOB_ROWS):
        s = 0.0
    return (round(46.0 * bump * s * math.cos(phi), 4),
            round(46.0 * bump * math.cos(theta), 4),
            round(-23.0 * bump * s * math.sin(phi), 4))


def blob_material(row, column):
    # A band a little above the middle, so the skin comes back below it.
    return "band" if 10 <= row < 13 else "skin"


def make_blob(models):
    mesh = Mesh()
    grid(mesh, BLOB_ROWS, BLOB_COLUMNS, blob_point, blob_material,
         outward=blob_point,
         texcoord=lambda r, c: (c / BLOB_COLUMNS, 1.0 - r / BLOB_ROWS))
    write_obj(os.path.join(models, "blob.obj"), mesh, "blob.mtl",
              ["Demo scene: a squashed, bumpy sphere about 100 x 100 x 50 around the origin.",
               "Written by tools/make_assets.py."])
    with open(os.path.join(models, "blob.mtl"), "w", newline="\n") as f:
        f.write("# The blob's skin, textured, and a plain glossy band.\n"
                "newmtl skin\n"
                "Ka 0.25 0.2 0.2\n"
                "Kd 0.9 0.75 0.65\n"
                "Ks 0.6 0.6 0.6\n"
                "Ns 40\n"
                "map_Kd blob_diffuse.png\n"
                "map_Ks blob_specular.png\n"
                "\n"
                "newmtl band\n"
                "Ka 0.05 0.1 0.2\n"
                "Kd 0.15 0.35 0.8\n"
                "Ks 0.9 0.9 0.9\n"
                "Ns 250\n")


# --- the bulb -------------------------------------------------------------

def revolve(mesh, profile, material, columns):
    """Turns a (radius, y) profile, top to bottom, around the y axis."""
    def point(row, column):
        r, y = profile[row]
        phi = 2.0 * math.pi * column / columns
        return (round(r * math.cos(phi), 6), round(y, 6), round(-r * math.sin(phi), 6))

    def outward(row, column):
        i = int(row)
        (r0, y0), (r1, y1) = profile[i], profile[i + 1]
        phi = 2.0 * math.pi * column / columns
        # The profile's own normal, turned with the column.
        nr, ny = (y0 - y1), (r1 - r0)
        return (nr * math.cos(phi), ny, -nr * math.sin(phi))

    grid(mesh, len(profile) - 1, columns, point, lambda r, c: material, outward)


# The bulb's levels of detail, full first: the file, the columns around the
# axis, the steps down the glass's arc and whether the base shows its thread.
# The lighter levels keep the outline (the arc's ends, the neck, the base's
# width and foot) so that a far bulb keeps its shape at a few pixels.
BULB_LEVELS = [
    ("bulb.obj", 20, 10, True, "Light bulb about 0.03 units tall: the glass first, then the screw base."),
    ("bulb_medium.obj", 10, 5, False, "The light bulb with fewer faces, for bulbs of about 14 to 28 pixels."),
    ("bulb_far.obj", 6, 3, False, "The light bulb in a few dozen triangles, for bulbs below about 14 pixels."),
]


def make_bulb_level(path, columns, arc_steps, thread, header):
    glass = []
    for k in range(arc_steps + 1):  # a sphere of radius 0.01 down to 130 degrees
        a = math.radians(130.0 * k / arc_steps)
        glass.append((0.01 * math.sin(a), 0.01 * math.cos(a)))
    glass.append((0.0045, -0.0115))
    base = [(0.0045, -0.0115)]
    if thread:
        for k in range(1, 9):  # a threaded shell
            base.append((0.0045 + (0.0006 if k % 2 else 0.0), -0.0115 - 0.001 * k))
    else:
        base.append((0.0045, -0.0195))
    base += [(0.0025, -0.0205), (0.0, -0.021)]
    mesh = Mesh()
    revolve(mesh, glass, "glass", columns)
    revolve(mesh, base, "base", columns)
    write_obj(path, mesh, "bulb.mtl", [header, "Written by tools/make_assets.py."])


def make_bulb(models):
    for name, columns, arc_steps, thread, header in BULB_LEVELS:
        make_bulb_level(os.path.join(models, name), columns, arc_steps, thread, header)
    with open(os.path.join(models, "bulb.mtl"), "w", newline="\n") as f:
        f.write("# The glass's Ka is replaced by the light's colour when it is drawn.\n"
                "newmtl glass\n"
                "Ka 1 1 1\n"
                "Kd 1 1 0.95\n"
                "Ks 1 1 1\n"
                "Ns 200\n"
                "\n"
                "newmtl base\n"
                "Ka 0.1 0.09 0.07\n"
                "Kd 0.55 0.48 0.3\n"
                "Ks 0.8 0.7 0.45\n"
                "Ns 60\n")


# --- textures -------------------------------------------------------------

def write_png(path, width, height, pixel):
    """An 8-bit RGB PNG; pixel(x, y) gives the colour with y = 0 the top row."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def clamp(v):
    return max(0, min(255, int(round(v))))


def diffuse(x, y):
    """Warm skin with dark spots, a grid every 32 texels and a blue 'F'.

    The 'F' sits above the band on the side that faces the camera (u = 0.25
    is -z) and reads correctly only if the image is neither flipped nor
    mirrored on the model; the grid lines show seams and stretching.
    """
    u, v = x / 256.0, y / 128.0
    r = 220 - 50 * v + 12 * math.sin(2 * math.pi * 7 * u)
    g = 170 - 60 * v + 10 * math.sin(2 * math.pi * 5 * (u + v))
    b = 140 - 40 * v
    spot = math.sin(2 * math.pi * 9 * u) * math.sin(2 * math.pi * 5 * v)
    if spot > 0.8:
        r, g, b = r * 0.55, g * 0.45, b * 0.5
    if x % 32 == 0 or y % 32 == 0:
        r, g, b = r * 0.7, g * 0.7, b * 0.7
    fx, fy = x - 58, y - 22
    if 0 <= fx < 14 and 0 <= fy < 20 and (fx < 4 or fy < 4 or (8 <= fy < 12 and fx < 10)):
        r, g, b = 30, 60, 200
    return (clamp(r), clamp(g), clamp(b))


def specular(x, y):
    """Shiny rings on a dull ground, off-centre so that a mirrored map shows."""
    d = math.hypot(x - 40, y - 50)
    s = 60 + 150 * (0.5 + 0.5 * math.cos(d / 5.0)) * math.exp(-d / 60.0)
    if (x // 16 + y // 16) % 2 == 0:
        s *= 0.8
    s = clamp(s)
    return (s, s, s)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    models = os.path.join(root, "resources", "models")
    textures = os.path.join(root, "resources", "textures")
    os.makedirs(models, exist_ok=True)
    os.makedirs(textures, exist_ok=True)
    make_blob(models)
    make_bulb(models)
    write_png(os.path.join(textures, "blob_diffuse.png"), 256, 128, diffuse)
    write_png(os.path.join(textures, "blob_specular.png"), 128, 128, specular)


if __name__ == "__main__":
    main()
