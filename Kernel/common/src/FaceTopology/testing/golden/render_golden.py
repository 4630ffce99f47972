#!/usr/bin/env python3
"""Golden images of the face renderer, drawn by this independent, plain
reimplementation of its rules (no code shared with the C++ renderer).

Scene "surface" (grey, 32 x 24): three triangles of a mesh drawn as a
flat-shaded surface: one facing the viewer at depth 10, one tilted and
nearer over part of it, one seen from behind.

Scene "texture" (RGB, 32 x 16): a strip of three quads over a two-colour
texture: the left and right quads textured, the middle one reversed in the
texture (drawn flat, mask 2, then blended between its neighbours), and the
face's row ends faded into the background.

The coordinates keep every edge and sample position exact in binary, so
single and double precision agree. Run from this directory:
    python3 render_golden.py
"""
import math
import struct

BACKGROUND = (128, 128, 128)
FALLBACK = (96, 96, 96)
LIGHT_COLOUR = (255, 255, 255)
AMBIENT = 0.2
LIGHT = (1.0, 1.0, 3.0)


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def nearest_even(v):
    return int(round(v))  # Python rounds ties to even


def nearest_away(v):
    return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))


def luminance(c):
    r, g, b = (x & 255 for x in c)
    return (19596 * r + 38469 * g + 7471 * b + 32768) >> 16


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
            a[0] * b[1] - a[1] * b[0])


def unit(v):
    n = math.sqrt(v[0] ** 2 + v[1] ** 2 + v[2] ** 2)
    return (v[0] / n, v[1] / n, v[2] / n)


def normal(p):
    # (p2 - p1) x (p3 - p2)
    return cross(sub(p[1], p[0]), sub(p[2], p[1]))


def lit(n):
    l = unit(LIGHT)
    d = n[0] * l[0] + n[1] * l[1] + n[2] * l[2]
    f = max(AMBIENT, d)
    return tuple(min(255, nearest_away(f * c)) for c in LIGHT_COLOUR)


def spans(p, width, height):
    """Rows sampled at their centres; span ends rounded, ties to even."""
    ys = [q[1] for q in p]
    y0 = min(max(nearest_even(min(ys)), 0), height)
    y1 = min(max(nearest_even(max(ys)), 0), height)
    for y in range(y0, y1):
        s = y + 0.5
        xs = []
        for a, b in ((p[0], p[1]), (p[1], p[2]), (p[2], p[0])):
            lo, hi = sorted((a, b), key=lambda q: q[1])
            if lo[1] <= s <= hi[1] and hi[1] != lo[1]:
                xs.append(lo[0] + (s - lo[1]) * (hi[0] - lo[0]) / (hi[1] - lo[1]))
        if not xs:
            continue
        x0 = min(max(nearest_even(min(xs)), 0), width)
        x1 = min(max(nearest_even(max(xs)), 0), width)
        for x in range(x0, x1):
            yield x, y


def depth(p, n, x, y):
    if n[2] == 0:
        return p[0][2]
    return p[0][2] - (n[0] * (x + 0.5 - p[0][0]) + n[1] * (y + 0.5 - p[0][1])) / n[2]


def surface():
    w, h = 32, 24
    tris = [((2, 2, 10), (18, 2, 10), (2, 18, 10)),
            ((10, 4, 5), (26, 4, 7), (10, 20, 9)),
            ((20, 6, 1), (20, 22, 1), (28, 22, 1))]
    img = [[luminance(BACKGROUND)] * w for _ in range(h)]
    zbuf = [[float("inf")] * w for _ in range(h)]
    for p in tris:
        n = unit(normal(p))
        colour = FALLBACK if n[2] <= 0 else lit(n)
        for x, y in spans(p, w, h):
            z = depth(p, n, x, y)
            if z < zbuf[y][x]:
                zbuf[y][x] = z
                img[y][x] = luminance(colour)
    return w, h, img


def texture_scene():
    w, h = 32, 16
    tex_w, tex_h = 16, 8
    a, b = (200, 40, 10), (10, 90, 250)

    def texel(x, y):
        return a if x < 8 else b

    def sample(q):
        out = []
        for ch in range(3):
            def axis(v, side):
                c = max(min(v, side - 0.51), 0.51)
                i = min(nearest_even(c), side - 1)
                return i, c - i + 0.5
            xi, fx = axis(q[0], tex_w)
            yi, fy = axis(q[1], tex_h)
            v = (fy * (fx * texel(xi, yi)[ch] + (1 - fx) * texel(xi - 1, yi)[ch]) +
                 (1 - fy) * (fx * texel(xi, yi - 1)[ch] +
                             (1 - fx) * texel(xi - 1, yi - 1)[ch]))
            out.append(nearest_away(v) & 255)
        return tuple(out)

    def affine(src, dst):
        # The map of the source triangle's x/y onto the destination's.
        (x1, y1), (x2, y2), (x3, y3) = [(q[0], q[1]) for q in src]
        det = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1)

        def apply(q):
            u = ((q[0] - x1) * (y3 - y1) - (x3 - x1) * (q[1] - y1)) / det
            v = ((x2 - x1) * (q[1] - y1) - (q[0] - x1) * (y2 - y1)) / det
            return (dst[0][0] + u * (dst[1][0] - dst[0][0]) + v * (dst[2][0] - dst[0][0]),
                    dst[0][1] + u * (dst[1][1] - dst[0][1]) + v * (dst[2][1] - dst[0][1]))
        return apply

    quads = [((2, 10), [(1, 1), (6, 1), (6, 6), (1, 6)]),
             ((10, 18), [(6, 1), (1, 1), (1, 6), (6, 6)]),  # reversed
             ((18, 26), [(9, 1), (14, 1), (14, 6), (9, 6)])]
    img = [[BACKGROUND] * w for _ in range(h)]
    mask = [[0] * w for _ in range(h)]
    zbuf = [[float("inf")] * w for _ in range(h)]
    for (x0, x1), refs in quads:
        corners = [(x0, 2, 0), (x1, 2, 0), (x1, 10, 0), (x0, 10, 0)]
        for i, j, k in ((0, 1, 2), (0, 2, 3)):
            p = (corners[i], corners[j], corners[k])
            t = tuple((refs[m][0], refs[m][1], 0) for m in (i, j, k))
            n = unit(normal(p))
            flat = normal(t)[2] < 0
            colour = lit(n)
            to_texture = affine(p, t)
            for x, y in spans(p, w, h):
                z = depth(p, n, x, y)
                if z < zbuf[y][x]:
                    zbuf[y][x] = z
                    if flat:
                        img[y][x], mask[y][x] = colour, 2
                    else:
                        img[y][x], mask[y][x] = sample(to_texture((x + 0.5, y + 0.5))), 1
    for y in range(h):
        row, m = img[y], mask[y]
        j = 0
        while j < w:  # runs of mask 2 between their neighbours
            if m[j] != 2:
                j += 1
                continue
            end = j
            while end < w and m[end] == 2:
                end += 1
            left, right = j >= 1, end < w
            if left and not right:
                e = c = row[j - 1]
            elif right and not left:
                e = c = row[end]
            elif not left and not right:
                e = c = BACKGROUND
            elif m[j - 1] == 1:
                e = row[j - 1]
                c = row[end] if m[end] == 1 else e
            else:
                e = c = row[end] if m[end] == 1 else BACKGROUND
            k = end - j
            for i in range(k):
                row[j + i] = tuple(nearest_away(e[ch] + (c[ch] - e[ch]) * (i + 0.5) / k)
                                   for ch in range(3))
            j = end
        if m[0] == 0:  # the row's ends fade into the background
            f = next((i for i in range(w) if m[i] != 0), None)
            if f is None:
                continue

            def fade(positions, colour):
                weight = f32(0.99)
                for p in positions:
                    row[p] = tuple(nearest_away(BACKGROUND[ch] +
                                                (colour[ch] - BACKGROUND[ch]) * weight)
                                   for ch in range(3))
                    weight = f32(weight * f32(0.99))
            fade(range(f - 1, -1, -1), row[f])
            g = next((i for i in range(f, w) if m[i] == 0), None)
            if g is not None:
                fade(range(g, w), row[g - 1])
    return w, h, img


def write_pgm(name, w, h, img):
    with open(name, "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (w, h))
        out.write(bytes(v for row in img for v in row))


def write_ppm(name, w, h, img):
    with open(name, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (w, h))
        out.write(bytes(c for row in img for p in row for c in p))


if __name__ == "__main__":
    write_pgm("surface.pgm", *surface())
    write_ppm("texture.ppm", *texture_scene())
