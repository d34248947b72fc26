# svgkit.py: small helpers for writing the game's SVG sprites by code.
# Palette, outline widths and the shapes every drawing shares live here.
"""Shared palette and shape helpers for the sprite generator."""

import math

# --- palette (see assets/README.md) -------------------------------------
INK = "#1b1030"          # every outline
INK_SOFT = "#2d2150"     # inner detail lines
SKY_TOP = "#070b24"
SKY_MID = "#15225a"
SKY_LOW = "#2d2f72"
SKY_GLOW = "#5b3f86"
MOON = "#fff3c4"
MOON_SHADE = "#e9cf86"
CLOUD = "#43518a"
CLOUD_LIT = "#7e90cf"
CLOUD_SHADE = "#2b3466"
WOOD = "#c98a44"
WOOD_LIT = "#eab26a"
WOOD_SHADE = "#8e5626"
STONE = "#9a9cb0"
STONE_LIT = "#c9cbda"
STONE_SHADE = "#62647c"
YELLOW = "#ffd23f"
YELLOW_SHADE = "#e59a16"
ORANGE = "#ff8c2a"
RED = "#e8413c"
RED_SHADE = "#a82430"
GREEN = "#59c43a"
BLUE = "#3b8fe8"
BLUE_SHADE = "#225aa8"
TEAL = "#35c6c0"
PURPLE = "#9a55d6"
WHITE = "#ffffff"
CAT = "#f39a2b"
CAT_LIT = "#ffc061"
CAT_SHADE = "#c46a14"

# Six parachute colours, frame order 0..5.
CHUTES = [("#e8413c", "#ffd9d0"), ("#3b8fe8", "#d7ecff"), ("#59c43a", "#e3ffd2"),
          ("#ffd23f", "#fff6c9"), ("#9a55d6", "#efdcff"), ("#ff8c2a", "#ffe3c6")]

# Zombie looks, body frames 0..4: skin, skin shade, shirt, shirt shade, hair.
ZOMBIE_LOOKS = [
    ("#93d45a", "#5f9a33", "#5a7bd6", "#3a4f99", "#3a2a1a"),
    ("#7fcfa8", "#4b9573", "#c2453f", "#86282a", "#1e1e2a"),
    ("#b6cf5a", "#7d9232", "#8d5bc2", "#5e3a88", "#6b3b1a"),
    ("#8fc9c0", "#568e86", "#e0a030", "#a5701a", "#24203a"),
    ("#a3d97a", "#6aa048", "#3fa89a", "#27706a", "#7a1f2a"),
]

OUT = 4      # outline width of big shapes (units)
OUT_S = 3    # outline width of small shapes


def svg(w, h, body, defs=""):
    """A whole SVG document of w x h pixels."""
    d = f"<defs>{defs}</defs>" if defs else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">{d}{body}</svg>\n')


def padded(doc, pad):
    """The SVG document doc on a canvas grown by pad units on every side, the drawing left
    where it is: for drawings whose outline runs past their first canvas (the origin then
    moves by pad on both axes)."""
    import re
    m = re.match(r'<svg xmlns="http://www.w3.org/2000/svg" width="([\d.]+)" height="([\d.]+)" '
                 r'viewBox="0 0 [\d.]+ [\d.]+">', doc)
    if not m:
        raise ValueError("padded: not a document made by svg()")
    w, h = float(m.group(1)) + 2 * pad, float(m.group(2)) + 2 * pad
    head = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w:g}" height="{h:g}" '
            f'viewBox="{-pad:g} {-pad:g} {w:g} {h:g}">')
    return head + doc[m.end():]


def shrunk(doc, k, cx, cy):
    """The SVG document doc with its drawing scaled by k about (cx, cy), canvas unchanged: for
    sprites whose frame size the game measures (so it cannot grow) but whose outline would
    be cut at the canvas edge."""
    import re
    m = re.match(r'(<svg [^>]*>)(<defs>.*?</defs>)?', doc)
    if not m or not doc.rstrip().endswith("</svg>"):
        raise ValueError("shrunk: not a document made by svg()")
    head, defs = m.group(1), m.group(2) or ""
    body = doc[m.end():doc.rstrip().rindex("</svg>")]
    return (f'{head}{defs}<g transform="translate({cx:g} {cy:g}) scale({k:g}) '
            f'translate({-cx:g} {-cy:g})">{body}</g></svg>\n')


def turned(body, origin, degrees, size, defs=""):
    """A size x size document holding body (drawn upright about origin) turned by degrees
    clockwise on screen about its origin, which lands on the canvas centre.

    For a sprite the game always draws at a steady angle: pre-turning the picture by the
    opposite amount makes it show upright in play. Give the sprite origin (size/2, size/2)."""
    c = size / 2
    ox, oy = origin
    g = f'<g transform="translate({c:g} {c:g}) rotate({degrees:g}) translate({-ox:g} {-oy:g})">{body}</g>'
    return svg(size, size, g, defs)


def stroke(width=OUT, color=INK):
    return (f'stroke="{color}" stroke-width="{width}" stroke-linejoin="round" '
            f'stroke-linecap="round"')


def lingrad(gid, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return (f'<linearGradient id="{gid}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">'
            f'{s}</linearGradient>')


def radgrad(gid, stops, cx=0.35, cy=0.3, r=0.8):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return f'<radialGradient id="{gid}" cx="{cx}" cy="{cy}" r="{r}">{s}</radialGradient>'


def text(x, y, s, size, fill=WHITE, family="League Spartan", weight=900, anchor="middle",
         outline=INK, ow=None, extra=""):
    """Text with a dark outline under its fill (stroke painted first)."""
    ow = ow if ow is not None else max(2, size / 8)
    return (f'<text x="{x}" y="{y}" font-family="{family}" font-weight="{weight}" '
            f'font-size="{size}" text-anchor="{anchor}" fill="{fill}" stroke="{outline}" '
            f'stroke-width="{ow}" stroke-linejoin="round" paint-order="stroke" {extra}>{s}</text>')


def star(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append(f"{cx + r * math.cos(a):.1f},{cy + r * math.sin(a):.1f}")
    return " ".join(pts)


def heart_path(cx, cy, s):
    """A heart centred on (cx, cy), about 2s wide."""
    return (f"M{cx},{cy + s * 0.9} C{cx - s * 1.3},{cy + s * 0.1} {cx - s * 1.1},{cy - s * 1.0} "
            f"{cx},{cy - s * 0.45} C{cx + s * 1.1},{cy - s * 1.0} {cx + s * 1.3},{cy + s * 0.1} "
            f"{cx},{cy + s * 0.9} Z")


def blob(circles, fill, ow=OUT, rects=(), color=INK):
    """A merged outline of circles (cx, cy, r) and rounded rects (x, y, w, h, rx):
    every piece stroked first, then every piece filled over it."""
    under = "".join(f'<circle cx="{c[0]}" cy="{c[1]}" r="{c[2]}" fill="{color}" '
                    f'stroke="{color}" stroke-width="{ow * 2}"/>' for c in circles)
    under += "".join(f'<rect x="{r[0]}" y="{r[1]}" width="{r[2]}" height="{r[3]}" rx="{r[4]}" '
                     f'fill="{color}" stroke="{color}" stroke-width="{ow * 2}"/>' for r in rects)
    over = "".join(f'<circle cx="{c[0]}" cy="{c[1]}" r="{c[2]}" fill="{fill}"/>' for c in circles)
    over += "".join(f'<rect x="{r[0]}" y="{r[1]}" width="{r[2]}" height="{r[3]}" rx="{r[4]}" '
                    f'fill="{fill}"/>' for r in rects)
    return under + over
