# drawings.py: the playfield's drawings (sky, clouds, slingshot, cat, zombies, crates, logo).
# Each function returns one SVG frame; gen_art.py names them and sets their origins.
"""Scene and character drawings."""

import math
import random

from svgkit import *  # noqa: F401,F403


# ---------------------------------------------------------------- sky ----
def sky():
    w, h = 640, 1136
    rnd = random.Random(7)
    defs = lingrad("sky", [(0, SKY_TOP), (0.45, SKY_MID), (0.78, SKY_LOW), (1, SKY_GLOW)])
    defs += radgrad("halo", [(0, "#fff3c4"), (0.25, "#fff3c455"), (1, "#fff3c400")],
                    cx=0.5, cy=0.5, r=0.5)
    # The leftmost columns hold the whole gradient squeezed into the top 390 rows: a drawing
    # that stretches only that corner of the image (200 x 3 from (-300, -20)) still shows the
    # full night sky from top to horizon.
    defs += lingrad("strip", [(0, SKY_TOP), (0.45, SKY_MID), (0.78, SKY_LOW), (1, SKY_GLOW)])
    body = f'<rect width="{w}" height="{h}" fill="url(#sky)"/>'
    body += f'<rect width="8" height="390" fill="url(#strip)"/>'
    # stars: none in the leftmost columns, so a stretched narrow slice stays a clean gradient
    for _ in range(150):
        x = rnd.uniform(16, w - 4)
        y = rnd.uniform(4, 860) ** 1.0
        if (x - 500) ** 2 + (y - 170) ** 2 < 110 ** 2:
            continue
        r = rnd.choice([0.8, 1.0, 1.2, 1.5, 2.0])
        a = rnd.uniform(0.45, 1.0) * (1 - y / 1300)
        body += f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r}" fill="#ffffff" opacity="{a:.2f}"/>'
    for _ in range(9):
        x = rnd.uniform(40, w - 30)
        y = rnd.uniform(30, 620)
        if (x - 500) ** 2 + (y - 170) ** 2 < 130 ** 2:
            continue
        s = rnd.uniform(5, 9)
        body += (f'<polygon points="{star(x, y, s, s * 0.22, 4)}" fill="#fff8dc" '
                 f'opacity="0.9"/>')
    # moon with halo and craters, lit from the upper left
    body += '<circle cx="500" cy="170" r="150" fill="url(#halo)" opacity="0.55"/>'
    body += f'<circle cx="500" cy="170" r="58" fill="{MOON}" {stroke(4, "#c9a85a")}/>'
    body += f'<path d="M526,120 A58,58 0 0 1 500,228 A64,64 0 0 0 526,120 Z" fill="{MOON_SHADE}"/>'
    for cx, cy, r in [(482, 150, 11), (516, 190, 8), (478, 196, 6), (522, 146, 5)]:
        body += f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{MOON_SHADE}" opacity="0.8"/>'
    # far hills with a graveyard, behind the barricade
    body += ('<path d="M0,930 C90,880 170,900 250,925 C330,950 420,880 520,890 '
             'C580,896 620,910 640,920 L640,1136 L0,1136 Z" fill="#231a52"/>')
    body += ('<path d="M0,985 C120,950 220,975 320,990 C430,1005 540,960 640,975 '
             'L640,1136 L0,1136 Z" fill="#181038"/>')
    # tombstones and crosses on the far hill
    for x, y, kind in [(70, 905, 0), (120, 897, 1), (300, 936, 0), (372, 928, 1), (560, 900, 0),
                       (606, 908, 1)]:
        if kind == 0:
            body += (f'<path d="M{x - 9},{y + 16} L{x - 9},{y} A9,9 0 0 1 {x + 9},{y} '
                     f'L{x + 9},{y + 16} Z" fill="#2f2668"/>')
        else:
            body += (f'<rect x="{x - 2.5}" y="{y - 8}" width="5" height="24" fill="#2f2668"/>'
                     f'<rect x="{x - 8}" y="{y - 2}" width="16" height="5" fill="#2f2668"/>')
    # a dead tree on the left hill
    body += ('<path d="M190,912 L194,850 L178,822 M194,850 L214,826 L226,830 M193,872 '
             'L170,858" fill="none" stroke="#2f2668" stroke-width="6" stroke-linecap="round"/>')
    return svg(w, h, body, defs)


# -------------------------------------------------------------- clouds ----
def cloud(i):
    w, h = 340, 170
    rnd = random.Random(100 + i)
    n = rnd.randint(4, 6)
    circles = []
    base_y = 112
    span = rnd.uniform(220, 280)
    x0 = (w - span) / 2
    for k in range(n):
        t = k / (n - 1)
        cx = x0 + span * t
        r = 28 + 34 * math.sin(math.pi * t) * rnd.uniform(0.75, 1.15)
        cy = base_y - r * rnd.uniform(0.35, 0.7)
        circles.append((round(cx, 1), round(cy, 1), round(r, 1)))
    rects = [(x0 - 18, base_y - 30, span + 36, 46, 23)]
    cid = f"cl{i}"
    clip_shapes = "".join(f'<circle cx="{c[0]}" cy="{c[1]}" r="{c[2]}"/>' for c in circles)
    clip_shapes += "".join(f'<rect x="{r[0]}" y="{r[1]}" width="{r[2]}" height="{r[3]}" '
                           f'rx="{r[4]}"/>' for r in rects)
    defs = f'<clipPath id="{cid}">{clip_shapes}</clipPath>'
    body = blob(circles, CLOUD_LIT, 5, rects)
    inner = "".join(f'<circle cx="{c[0] + 6}" cy="{c[1] + 9}" r="{c[2]}" fill="{CLOUD}"/>'
                    for c in circles)
    inner += (f'<rect x="{rects[0][0] + 6}" y="{rects[0][1] + 9}" width="{rects[0][2]}" '
              f'height="{rects[0][3]}" rx="23" fill="{CLOUD}"/>')
    inner += f'<rect x="0" y="{base_y + 2}" width="{w}" height="40" fill="{CLOUD_SHADE}"/>'
    body += f'<g clip-path="url(#{cid})">{inner}</g>'
    # a few soft moonlit sparkles on the top bumps
    c = max(circles, key=lambda c: c[2])
    body += (f'<ellipse cx="{c[0] - c[2] * 0.35:.1f}" cy="{c[1] - c[2] * 0.55:.1f}" '
             f'rx="{c[2] * 0.3:.1f}" ry="{c[2] * 0.12:.1f}" fill="#c9d5ff" opacity="0.8" '
             f'transform="rotate(-20 {c[0] - c[2] * 0.35:.1f} {c[1] - c[2] * 0.55:.1f})"/>')
    return svg(w, h, body, defs)


# -------------------------------------------------------------- splash ----
def logo_mark():
    s = 160
    defs = radgrad("lm", [(0, "#2c3c8a"), (1, "#0e1440")])
    body = f'<circle cx="80" cy="80" r="74" fill="url(#lm)" {stroke(6)}/>'
    body += f'<circle cx="80" cy="80" r="64" fill="none" stroke="{YELLOW}" stroke-width="5"/>'
    # crescent moon
    body += (f'<path d="M98,34 A44,44 0 1 0 126,96 A36,36 0 1 1 98,34 Z" fill="{MOON}" '
             f'{stroke(3)}/>')
    # slingshot silhouette in front of the moon
    body += ('<path d="M72,132 L72,98 L56,64 M72,98 L90,66" fill="none" stroke="#1b1030" '
             'stroke-width="14" stroke-linecap="round" stroke-linejoin="round"/>')
    body += (f'<path d="M72,132 L72,98 L56,64 M72,98 L90,66" fill="none" stroke="{WOOD}" '
             'stroke-width="7" stroke-linecap="round" stroke-linejoin="round"/>')
    body += f'<path d="M56,64 Q70,86 90,66" fill="none" stroke="{YELLOW}" stroke-width="3"/>'
    return svg(s, s, body, defs)


def logo_text():
    body = text(200, 50, "GRAVANTA", 54, YELLOW, ow=8)
    body += text(200, 74, "S T U D I O", 18, WHITE, ow=4, weight=700)
    return svg(400, 80, body)


def logo_dot(go):
    if go:
        body = (f'<polygon points="{star(16, 16, 14, 6, 4)}" fill="{WHITE}" {stroke(2)}/>'
                f'<circle cx="16" cy="16" r="4" fill="{YELLOW}"/>')
        return svg(32, 32, body)
    body = (f'<circle cx="12" cy="12" r="9" fill="{YELLOW}" {stroke(3)}/>'
            f'<circle cx="9" cy="9" r="3" fill="#fff6c9"/>')
    return svg(24, 24, body)


# ----------------------------------------------------------- slingshot ----
def slingshot():
    w, h = 120, 172
    fork = "M60,158 L60,96 M60,98 L33,16 M60,98 L85,16"
    body = f'<path d="{fork}" fill="none" stroke="{INK}" stroke-width="24" stroke-linecap="round" stroke-linejoin="round"/>'
    body += f'<path d="{fork}" fill="none" stroke="{WOOD_SHADE}" stroke-width="16" stroke-linecap="round" stroke-linejoin="round"/>'
    body += (f'<path d="M57,158 L57,96 M57,98 L31,18 M57,98 L82,18" fill="none" stroke="{WOOD}" '
             'stroke-width="9" stroke-linecap="round" stroke-linejoin="round"/>')
    body += (f'<path d="M55,160 L55,104 M54,92 L34,30 M63,90 L80,36" fill="none" '
             f'stroke="{WOOD_LIT}" stroke-width="3" stroke-linecap="round"/>')
    # grip tape on the handle
    for y in (124, 136, 148):
        body += (f'<path d="M50,{y} L70,{y - 6}" stroke="{INK}" stroke-width="9" '
                 f'stroke-linecap="round"/><path d="M50,{y} L70,{y - 6}" stroke="{RED}" '
                 f'stroke-width="5" stroke-linecap="round"/>')
    # band knots at the fork tips
    for x in (33, 85):
        body += f'<circle cx="{x}" cy="16" r="7" fill="{YELLOW}" {stroke(3)}/>'
    return svg(w, h, body)


def pouch():
    body = (f'<path d="M4,8 Q22,2 40,8 L37,20 Q22,26 7,20 Z" fill="#7a4422" {stroke(3)}/>'
            '<path d="M9,11 Q22,7 35,11" fill="none" stroke="#b7723e" stroke-width="2" '
            'stroke-dasharray="3 3"/>')
    return svg(44, 26, body)


# ----------------------------------------------------------------- cat ----
def cat(pose):
    """A cat flying to the right (its nose on +x), 64 x 52."""
    w, h = 64, 52
    b = ""
    # scarf streaming behind in the flying pose
    if pose == 3:
        b += (f'<path d="M40,22 Q24,10 8,16 Q14,20 6,26 Q22,22 38,30 Z" fill="{RED}" '
              f'{stroke(2.5)}/>')
    # tail
    tail = {0: "M14,30 Q4,30 4,20 Q4,12 10,12", 1: "M14,28 Q6,18 10,8",
            2: "M14,30 Q2,36 3,26", 3: "M14,30 Q6,34 2,28 Q0,24 4,22"}[pose]
    b += f'<path d="{tail}" fill="none" stroke="{INK}" stroke-width="9" stroke-linecap="round"/>'
    b += f'<path d="{tail}" fill="none" stroke="{CAT}" stroke-width="5" stroke-linecap="round"/>'
    # legs: stretched forward and back
    legs = [((30, 36), (48, 42)), ((22, 36), (8, 44)), ((36, 36), (52, 38)), ((18, 34), (6, 38))]
    if pose in (0, 1):
        legs = [((28, 36), (30, 46)), ((20, 36), (18, 46)), ((34, 36), (38, 45)),
                ((14, 34), (12, 44))]
    for (x1, y1), (x2, y2) in legs:
        b += (f'<path d="M{x1},{y1} L{x2},{y2}" stroke="{INK}" stroke-width="9" '
              f'stroke-linecap="round"/><path d="M{x1},{y1} L{x2},{y2}" stroke="{CAT}" '
              f'stroke-width="5" stroke-linecap="round"/>'
              f'<circle cx="{x2}" cy="{y2}" r="2.2" fill="{WHITE}"/>')
    # body
    b += f'<ellipse cx="26" cy="30" rx="17" ry="10" fill="{CAT}" {stroke(3)}/>'
    b += f'<ellipse cx="27" cy="35" rx="11" ry="4" fill="#ffe2b8"/>'
    for x in (18, 25, 32):
        b += f'<path d="M{x},21 Q{x + 2},25 {x},28" fill="none" stroke="{CAT_SHADE}" stroke-width="2.5" stroke-linecap="round"/>'
    # head
    b += (f'<path d="M36,14 L37,2 L45,10 Z M50,10 L58,3 L57,15 Z" fill="{CAT}" {stroke(2.5)}/>'
          f'<path d="M38,11 L38.5,5 L43,10 Z M52,10 L56,6 L55.5,12 Z" fill="#ffb3b3"/>')
    b += f'<circle cx="47" cy="21" r="12" fill="{CAT}" {stroke(3)}/>'
    b += f'<ellipse cx="52" cy="25" rx="7" ry="5" fill="#ffe2b8"/>'
    # face
    if pose == 0:   # content, eyes closed
        b += ('<path d="M43,18 Q46,21 49,18 M52,17 Q55,20 57,17" fill="none" stroke="#1b1030" '
              'stroke-width="2" stroke-linecap="round"/>')
    elif pose == 1:  # surprised
        b += (f'<circle cx="46" cy="18" r="4" fill="{WHITE}" {stroke(1.5)}/><circle cx="55" cy="17" '
              f'r="3.5" fill="{WHITE}" {stroke(1.5)}/><circle cx="47" cy="18" r="1.6" fill="{INK}"/>'
              f'<circle cx="55.6" cy="17" r="1.4" fill="{INK}"/>'
              f'<ellipse cx="55" cy="27" rx="2.2" ry="2.8" fill="{INK}"/>')
    else:            # determined: brows down, grin
        b += (f'<ellipse cx="47" cy="19" rx="3" ry="3.5" fill="{WHITE}" {stroke(1.5)}/>'
              f'<ellipse cx="55" cy="18" rx="2.6" ry="3.2" fill="{WHITE}" {stroke(1.5)}/>'
              f'<circle cx="48" cy="19.5" r="1.6" fill="{INK}"/><circle cx="56" cy="18.5" r="1.4" fill="{INK}"/>'
              '<path d="M43,14 L50,16 M53,15 L58,13" stroke="#1b1030" stroke-width="2" stroke-linecap="round"/>'
              '<path d="M50,26 Q54,30 59,25" fill="none" stroke="#1b1030" stroke-width="2" stroke-linecap="round"/>')
    b += f'<path d="M57,22 l3,-1.5 l-0.5,3 Z" fill="#ff7c9c" {stroke(1)}/>'
    b += ('<path d="M58,25 L64,24 M58,27 L64,28" stroke="#1b1030" stroke-width="1" '
          'stroke-linecap="round"/>')
    if pose == 3:  # scarf knot at the neck
        b += f'<circle cx="39" cy="27" r="4" fill="{RED}" {stroke(2)}/>'
    return svg(w, h, b)


def track_dot():
    return svg(12, 12, f'<circle cx="6" cy="6" r="4.5" fill="#fff6c9" {stroke(1.5, "#8a7fd0")}/>')


COMBO_POINTS = [1, 10, 25, 50, 100]
COMBO_COLOURS = ["#ffffff", "#00ff00", "#ff0000", "#ffff00", "#c0c0c0"]


def combo_popup(n):
    w, h = 200, 120
    k = min(n, 5) - 1
    pts = COMBO_POINTS[k]
    col = COMBO_COLOURS[k]
    b = text(100, 66, f"+{pts}", 64, col, ow=10)
    if n >= 2:
        b += (f'<rect x="40" y="78" width="120" height="34" rx="17" fill="{PURPLE}" '
              f'{stroke(4)}/>')
        b += text(100, 104, f"COMBO x{n}", 22, WHITE, ow=0, outline="none")
    return svg(w, h, b)


# ------------------------------------------------------------- zombies ----
def zombie_figure(cx, hy, look, arms, fat=1.0, mood=0, k=1.0):
    """A zombie hanging with its head centred on (cx, hy), drawn k times its unit size.

    arms: list of hand positions (canvas units) the arms reach up to."""
    local = [(cx + (x - cx) / k, hy + (y - hy) / k) for x, y in arms]
    inner = _zombie_unit(cx, hy, look, local, fat, mood)
    return (f'<g transform="translate({cx} {hy}) scale({k}) translate({-cx} {-hy})">'
            f'{inner}</g>')


def _zombie_unit(cx, hy, look, arms, fat, mood):
    skin, skin_d, shirt, shirt_d, hair = look
    b = ""
    hr = 13 * (1 + (fat - 1) * 0.5)
    ty = hy + hr - 2          # torso top
    tw = 18 * fat
    th = 17 * (1 + (fat - 1) * 0.5)
    # legs
    for dx in (-tw * 0.3, tw * 0.3):
        b += (f'<path d="M{cx + dx:.1f},{ty + th - 2:.1f} L{cx + dx * 1.2:.1f},{ty + th + 9:.1f}" '
              f'stroke="{INK}" stroke-width="9" stroke-linecap="round"/>'
              f'<path d="M{cx + dx:.1f},{ty + th - 2:.1f} L{cx + dx * 1.2:.1f},{ty + th + 9:.1f}" '
              f'stroke="#3a3550" stroke-width="5" stroke-linecap="round"/>')
    # arms up to the hands
    shoulders = [(cx - tw / 2 + 2, ty + 4), (cx + tw / 2 - 2, ty + 4)]
    for (sx, sy), (hx, hy2) in zip(shoulders, arms):
        b += (f'<path d="M{sx:.1f},{sy:.1f} L{hx:.1f},{hy2:.1f}" stroke="{INK}" stroke-width="9" '
              f'stroke-linecap="round"/><path d="M{sx:.1f},{sy:.1f} L{hx:.1f},{hy2:.1f}" '
              f'stroke="{skin}" stroke-width="5" stroke-linecap="round"/>')
        b += f'<circle cx="{hx:.1f}" cy="{hy2:.1f}" r="4" fill="{skin}" {stroke(2.5)}/>'
    # torso: a torn shirt
    x0, x1 = cx - tw / 2, cx + tw / 2
    yb = ty + th
    b += (f'<path d="M{x0:.1f},{ty + 3:.1f} Q{cx:.1f},{ty - 3:.1f} {x1:.1f},{ty + 3:.1f} '
          f'L{x1 + 1:.1f},{yb:.1f} L{x1 - tw * 0.25:.1f},{yb - 4:.1f} L{cx:.1f},{yb + 1:.1f} '
          f'L{x0 + tw * 0.25:.1f},{yb - 4:.1f} L{x0 - 1:.1f},{yb:.1f} Z" fill="{shirt}" {stroke(3)}/>')
    b += (f'<path d="M{x1 - 4:.1f},{ty + 5:.1f} L{x1 - 3:.1f},{yb - 3:.1f}" stroke="{shirt_d}" '
          f'stroke-width="3" stroke-linecap="round"/>')
    # head, lit from the upper left
    b += f'<circle cx="{cx}" cy="{hy}" r="{hr:.1f}" fill="{skin}" {stroke(3)}/>'
    b += (f'<path d="M{cx + hr * 0.2:.1f},{hy + hr * 0.95:.1f} A{hr:.1f},{hr:.1f} 0 0 0 '
          f'{cx + hr * 0.95:.1f},{hy + hr * 0.2:.1f} A{hr * 1.1:.1f},{hr * 1.1:.1f} 0 0 1 '
          f'{cx + hr * 0.2:.1f},{hy + hr * 0.95:.1f} Z" fill="{skin_d}"/>')
    # hair tuft
    b += (f'<path d="M{cx - hr * 0.6:.1f},{hy - hr * 0.75:.1f} L{cx - hr * 0.3:.1f},{hy - hr * 1.25:.1f} '
          f'L{cx:.1f},{hy - hr * 0.85:.1f} L{cx + hr * 0.25:.1f},{hy - hr * 1.3:.1f} '
          f'L{cx + hr * 0.5:.1f},{hy - hr * 0.8:.1f} Z" fill="{hair}" {stroke(2)}/>')
    # eyes: one big and staring, one small
    b += (f'<circle cx="{cx - hr * 0.38:.1f}" cy="{hy - hr * 0.12:.1f}" r="{hr * 0.36:.1f}" '
          f'fill="#fffbe0" {stroke(2)}/><circle cx="{cx - hr * 0.3:.1f}" cy="{hy - hr * 0.05:.1f}" '
          f'r="{hr * 0.13:.1f}" fill="{RED_SHADE}"/>')
    b += (f'<circle cx="{cx + hr * 0.42:.1f}" cy="{hy - hr * 0.18:.1f}" r="{hr * 0.22:.1f}" '
          f'fill="#fffbe0" {stroke(1.8)}/><circle cx="{cx + hr * 0.45:.1f}" cy="{hy - hr * 0.14:.1f}" '
          f'r="{hr * 0.09:.1f}" fill="{INK}"/>')
    # mouth with stitches
    my = hy + hr * 0.45
    if mood == 1:   # open, moaning
        b += (f'<ellipse cx="{cx + 1:.1f}" cy="{my:.1f}" rx="{hr * 0.3:.1f}" ry="{hr * 0.22:.1f}" '
              f'fill="#4a1020" {stroke(1.8)}/>')
    else:
        b += (f'<path d="M{cx - hr * 0.45:.1f},{my:.1f} Q{cx:.1f},{my + hr * 0.15:.1f} '
              f'{cx + hr * 0.5:.1f},{my - hr * 0.05:.1f}" fill="none" stroke="{INK}" stroke-width="2"/>')
        for t in (-0.25, 0.05, 0.32):
            b += (f'<path d="M{cx + hr * t:.1f},{my - hr * 0.12:.1f} L{cx + hr * t:.1f},'
                  f'{my + hr * 0.2:.1f}" stroke="{INK}" stroke-width="1.5"/>')
    return b


def canopy(x0, x1, top, bottom, main, light, gores=4, patches=False, pattern=None):
    """A parachute canopy with a scalloped hem; gores alternate main and light, unless a
    pattern (a drawing clipped to the canopy, see canopy_pattern) takes their place."""
    w = x1 - x0
    cx = (x0 + x1) / 2
    n = gores
    hem = f"M{x1},{bottom} "
    for k in range(n):
        xa = x1 - w * (k + 1) / n
        hem += f"Q{x1 - w * (k + 0.5) / n:.1f},{bottom - 7:.1f} {xa:.1f},{bottom} "
    dome = f"M{x0},{bottom} Q{x0},{top} {cx},{top} Q{x1},{top} {x1},{bottom} "
    shape = dome + hem[hem.index('Q'):] + "Z"
    cid = f"cp{x0}_{x1}_{main[1:]}"
    b = f'<clipPath id="{cid}"><path d="{shape}"/></clipPath>'
    b += f'<path d="{shape}" fill="{main}"/>'
    inner = pattern or ""
    for k in range(n if pattern is None else 0):
        if k % 2 == 1:
            xa, xb = x0 + w * k / n, x0 + w * (k + 1) / n
            inner += (f'<path d="M{cx:.1f},{top - 2} L{xa - 4:.1f},{bottom + 4} '
                      f'L{xb + 4:.1f},{bottom + 4} Z" fill="{light}"/>')
    if patches:
        inner += (f'<rect x="{x0 + w * 0.18:.1f}" y="{top + 12}" width="14" height="11" '
                  f'fill="#b9a27a" {stroke(1.5)} transform="rotate(-12 {x0 + w * 0.18:.1f} {top + 12})"/>'
                  f'<rect x="{x0 + w * 0.68:.1f}" y="{top + 18}" width="12" height="10" '
                  f'fill="#8a9a6a" {stroke(1.5)} transform="rotate(10 {x0 + w * 0.68:.1f} {top + 18})"/>')
    # shading on the lower right, highlight on the upper left
    inner += (f'<ellipse cx="{x1 - w * 0.1:.1f}" cy="{bottom:.1f}" rx="{w * 0.45:.1f}" ry="{(bottom - top) * 0.4:.1f}" '
              f'fill="#000000" opacity="0.18"/>')
    inner += (f'<ellipse cx="{x0 + w * 0.3:.1f}" cy="{top + (bottom - top) * 0.28:.1f}" rx="{w * 0.16:.1f}" '
              f'ry="{(bottom - top) * 0.12:.1f}" fill="#ffffff" opacity="0.55" '
              f'transform="rotate(-25 {x0 + w * 0.3:.1f} {top + (bottom - top) * 0.28:.1f})"/>')
    b += f'<g clip-path="url(#{cid})">{inner}</g>'
    b += f'<path d="{shape}" fill="none" {stroke(OUT)}/>'
    for k in range(1, n):
        xk = x0 + w * k / n
        b += (f'<path d="M{cx:.1f},{top + 2} Q{xk:.1f},{top + 4} {xk:.1f},{bottom - 5}" fill="none" '
              f'stroke="{INK}" stroke-width="2" opacity="0.6"/>')
    return b


ZW1, ZH1 = 96, 112          # the upright kind-1 drawing (units), torso at Z1_ORIGIN
Z1_ORIGIN = (48, 76)
# The game draws kind 1 (parachute and body) turned about 231 degrees counter-clockwise while
# it falls (198-264 while it drifts), so both frames are stored turned 231 clockwise about the
# torso and show upright in play. The canvas is a square about the torso big enough for every
# corner of the upright drawing at any angle (radius 90).
Z1_DRAWN_ANGLE = 231
Z1_CANVAS = 184             # origin (92, 92)


Z1_HANDS = [(33, 48), (63, 48)]


# Each parachute frame carries a pattern of its own besides its colour, so that a
# player who cannot tell the colours apart can still tell the parachutes (and so
# plan a combo): stripes, dots, chevrons, rings, checks and wide gores. Each is
# drawn in the canopy's upright frame (6..90 across, 2..36 down) and clipped to it.
CHUTE_PATTERNS = ["stripes", "dots", "chevrons", "rings", "checks", "gores"]
# The pattern's colour: the canopy's light tint, or a dark one where the canopy is light.
CHUTE_PATTERN_FILLS = [CHUTES[0][1], CHUTES[1][1], CHUTES[2][1], WOOD_SHADE, CHUTES[4][1], CHUTES[5][1]]


def canopy_pattern(kind, ink, fill, x0=6, x1=90, top=2, bottom=36):
    """The pattern `kind` in colour `fill`, edged in `ink`, over the canopy's box."""
    w = x1 - x0
    cx = (x0 + x1) / 2
    edge = f'stroke="{ink}" stroke-width="1.5" stroke-linejoin="round"'
    b = ""
    if kind == "stripes":      # two bands across the canopy
        for y in (top + 8, top + 20):
            b += f'<rect x="{x0 - 4}" y="{y}" width="{w + 8}" height="7" fill="{fill}" {edge}/>'
    elif kind == "dots":       # staggered polka dots
        for row, y in enumerate((top + 8, top + 18, top + 28)):
            for k in range(-1, 8):
                x = x0 + 6 + k * 13 + (6.5 if row % 2 else 0)
                b += f'<circle cx="{x:.1f}" cy="{y}" r="4.2" fill="{fill}" {edge}/>'
    elif kind == "chevrons":   # two zigzag bands
        for y in (top + 9, top + 23):
            pts = " ".join(f"{x0 - 6 + k * 8},{y + (5 if k % 2 else -3)}" for k in range(14))
            b += (f'<polyline points="{pts}" fill="none" stroke="{ink}" stroke-width="8" '
                  'stroke-linejoin="round"/>')
            b += (f'<polyline points="{pts}" fill="none" stroke="{fill}" stroke-width="5" '
                  'stroke-linejoin="round"/>')
    elif kind == "rings":      # rings about the apex
        for r in (12, 24, 36):
            b += (f'<circle cx="{cx}" cy="{bottom + 4}" r="{r}" fill="none" stroke="{ink}" '
                  'stroke-width="7"/>')
            b += (f'<circle cx="{cx}" cy="{bottom + 4}" r="{r}" fill="none" stroke="{fill}" '
                  'stroke-width="4.5"/>')
    elif kind == "checks":     # a checkerboard of squares
        size = 9
        for j, y in enumerate(range(top - 2, bottom + 2, size)):
            for k, x in enumerate(range(x0 - 2, x1 + 2, size)):
                if (j + k) % 2 == 0:
                    b += f'<rect x="{x}" y="{y}" width="{size}" height="{size}" fill="{fill}" {edge}/>'
    elif kind == "gores":      # wide wedges from the apex, every other gore
        n = 4
        for k in range(n):
            if k % 2 == 1:
                xa, xb = x0 + w * k / n, x0 + w * (k + 1) / n
                b += (f'<path d="M{cx:.1f},{top - 2} L{xa - 4:.1f},{bottom + 4} '
                      f'L{xb + 4:.1f},{bottom + 4} Z" fill="{fill}" {edge}/>')
    return b


def parachute(p):
    main, light = CHUTES[p]
    pattern = canopy_pattern(CHUTE_PATTERNS[p], INK, CHUTE_PATTERN_FILLS[p])
    b = ""
    hands = Z1_HANDS
    for ax in (9, 30):
        b += f'<path d="M{ax},36 L{hands[0][0]},{hands[0][1]}" stroke="{INK}" stroke-width="2"/>'
    for ax in (66, 87):
        b += f'<path d="M{ax},36 L{hands[1][0]},{hands[1][1]}" stroke="{INK}" stroke-width="2"/>'
    b += canopy(6, 90, 2, 36, main, light, gores=4, pattern=pattern)
    return turned(b, Z1_ORIGIN, Z1_DRAWN_ANGLE, Z1_CANVAS)


def zombie1(z):
    look = ZOMBIE_LOOKS[z]
    b = zombie_figure(48, 66, look, Z1_HANDS, mood=z % 2, k=1.35)
    return turned(b, Z1_ORIGIN, Z1_DRAWN_ANGLE, Z1_CANVAS)


UMBRELLAS = [("#2d2150", "#5b4a8a"), ("#a82430", "#e8413c"), ("#225aa8", "#3b8fe8"),
             ("#3a6a2a", "#59c43a"), ("#6b3a8a", "#9a55d6")]


def zombie2(z):
    """A zombie gliding down under a tattered umbrella (falls faster than a parachute)."""
    w, h = 92, 112
    look = ZOMBIE_LOOKS[(z + 2) % 5]
    dark, main = UMBRELLAS[z]
    b = ""
    # shaft with a hook handle down to the right hand
    b += ('<path d="M44,6 L44,48 Q44,54 50,54" fill="none" stroke="#1b1030" stroke-width="6" '
          'stroke-linecap="round"/><path d="M44,6 L44,48 Q44,54 50,54" fill="none" '
          'stroke="#8c8aa0" stroke-width="2.5" stroke-linecap="round"/>')
    b += zombie_figure(46, 68, look, [(22, 80), (46, 50)], mood=(z + 1) % 2, k=1.35)
    # umbrella canopy: ribs and a torn gap
    shape = ("M6,34 Q10,6 44,4 Q78,6 82,34 Q73,28 64,34 Q54,28 44,34 Q34,28 24,34 Q15,28 6,34 Z")
    b += f'<path d="{shape}" fill="{main}" {stroke(OUT)}/>'
    b += f'<path d="M44,4 Q62,8 64,34 Q54,28 44,34 Z" fill="{dark}" opacity="0.7"/>'
    b += '<path d="M44,5 L24,33 M44,5 L44,33 M44,5 L64,33" stroke="#1b1030" stroke-width="2"/>'
    b += f'<path d="M14,22 Q22,12 34,10" fill="none" stroke="#ffffff" stroke-width="3" opacity="0.5" stroke-linecap="round"/>'
    b += f'<path d="M66,20 l6,8 l-8,1 Z" fill="#15225a" {stroke(1.5)}/>'
    b += f'<circle cx="44" cy="4" r="3" fill="{YELLOW}" {stroke(1.5)}/>'
    return svg(w, h, b)


def zombie3(z):
    """A big, slow zombie under a wide patched parachute."""
    w, h = 112, 120
    look = ZOMBIE_LOOKS[(z + 4) % 5]
    hands = [(34, 56), (78, 56)]
    b = ""
    for ax in (8, 28, 44):
        b += f'<path d="M{ax},42 L{hands[0][0]},{hands[0][1]}" stroke="{INK}" stroke-width="1.8"/>'
    for ax in (68, 84, 104):
        b += f'<path d="M{ax},42 L{hands[1][0]},{hands[1][1]}" stroke="{INK}" stroke-width="1.8"/>'
    b += canopy(4, 108, 2, 42, "#8a8170", "#b3a98f", gores=5, patches=True)
    b += zombie_figure(56, 72, look, hands, fat=1.5, mood=z % 2, k=1.25)
    # a bandage across the big one's head
    b += ('<path d="M40,64 L72,59" stroke="#f3ead2" stroke-width="6" stroke-linecap="round"/>'
          '<path d="M40,64 L72,59" stroke="#1b1030" stroke-width="1" stroke-dasharray="2 3"/>')
    return svg(w, h, b)


# -------------------------------------------------------------- crates ----
def crate():
    b = f'<rect x="5" y="5" width="50" height="50" rx="4" fill="{WOOD}" {stroke(4)}/>'
    for y in (19, 33, 47):
        b += f'<path d="M7,{y} L53,{y}" stroke="{WOOD_SHADE}" stroke-width="2.5"/>'
    b += f'<path d="M9,9 L51,51 M51,9 L9,51" stroke="{INK}" stroke-width="9" stroke-linecap="round"/>'
    b += f'<path d="M9,9 L51,51 M51,9 L9,51" stroke="{WOOD_LIT}" stroke-width="5" stroke-linecap="round"/>'
    b += f'<circle cx="30" cy="30" r="12" fill="{WHITE}" {stroke(3)}/>'
    b += f'<path d="{heart_path(30, 31, 7)}" fill="{RED}"/>'
    for x, y in [(9, 9), (51, 9), (9, 51), (51, 51)]:
        b += f'<circle cx="{x}" cy="{y}" r="2.5" fill="#d0d0e0" {stroke(1.2)}/>'
    return svg(60, 60, b)


def crate_pick():
    b = f'<path d="{heart_path(24, 28, 18)}" fill="{RED}" {stroke(4)}/>'
    b += f'<path d="M14,18 Q18,13 24,17" fill="none" stroke="#ffb0b0" stroke-width="3" stroke-linecap="round"/>'
    b += text(48, 42, "+1", 24, YELLOW, ow=5)
    return svg(64, 56, b)


def attention():
    b = (f'<path d="M32,5 L60,54 L4,54 Z" fill="{YELLOW}" stroke="{INK}" stroke-width="5" '
         'stroke-linejoin="round"/>')
    b += f'<path d="M32,14 L52,49 L12,49 Z" fill="none" stroke="{YELLOW_SHADE}" stroke-width="3" stroke-linejoin="round"/>'
    b += '<rect x="28.5" y="20" width="7" height="19" rx="3.5" fill="#1b1030"/>'
    b += '<circle cx="32" cy="45" r="4" fill="#1b1030"/>'
    return svg(64, 60, b)


# ---------------------------------------------------------- title logo ----
def title_logo():
    w, h = 500, 300
    defs = lingrad("lt", [(0, "#fff27a"), (0.55, YELLOW), (1, ORANGE)])
    defs += lingrad("board", [(0, WOOD_LIT), (1, WOOD)])
    b = ""
    # ropes up out of view
    for x in (110, 390):
        b += (f'<path d="M{x},0 L{x},90" stroke="{INK}" stroke-width="10"/>'
              f'<path d="M{x},0 L{x},90" stroke="#d9c08a" stroke-width="5" stroke-dasharray="6 4"/>')
    # the board
    b += f'<path d="M26,88 L468,80 L476,238 L20,248 Z" fill="url(#board)" {stroke(6)}/>'
    for y in (140, 192):
        b += f'<path d="M40,{y} L464,{y - 6}" stroke="{WOOD_SHADE}" stroke-width="3"/>'
    for x, y in [(42, 100), (454, 94), (40, 232), (458, 226)]:
        b += f'<circle cx="{x}" cy="{y}" r="5" fill="#c9cbda" {stroke(2)}/>'
    # green slime over the top edge
    b += ('<path d="M150,86 Q160,86 162,104 Q166,116 172,104 Q176,86 200,85 Q214,85 216,98 '
          'Q220,124 228,98 Q230,84 250,84 L250,84 Q236,84 200,85 Z" fill="#7ed957" '
          'stroke="#1b1030" stroke-width="3" stroke-linejoin="round"/>')
    # the title
    b += text(250, 196, "GRAVANTA", 80, "url(#lt)", ow=13,
              extra='letter-spacing="1" transform="rotate(-2 250 170)"')
    # a zombie hand gripping the board's right side
    b += (f'<path d="M474,150 Q494,146 496,162 L492,176 Q486,186 476,182 Z" fill="#93d45a" {stroke(3)}/>'
          f'<path d="M472,156 L490,154 M472,166 L488,166 M472,176 L484,178" stroke="{INK}" '
          f'stroke-width="2.5" stroke-linecap="round"/>')
    # cat ears peeking over the board's top left
    b += (f'<path d="M70,92 L80,64 L96,86 Z M100,86 L116,62 L122,92 Z" fill="{CAT}" {stroke(3)}/>'
          f'<path d="M78,88 L82,72 L90,86 Z M106,86 L114,70 L116,88 Z" fill="#ffb3b3"/>')
    # a strapline
    b += (f'<rect x="130" y="236" width="240" height="40" rx="20" fill="{PURPLE}" {stroke(4)}/>')
    b += text(250, 264, "ZOMBIE SLINGSHOT", 22, WHITE, ow=0, outline="none")
    return svg(w, h, b, defs)


def finger(i):
    """A gloved hand showing the pull: press, drag down, let go (8 frames)."""
    w, h = 80, 160
    drag = [0, 0, 12, 26, 40, 54, 30, 6][i]
    fade = 0.55 if i >= 6 else 1.0
    b = ""
    if i in (0, 1):
        r = 10 + i * 8
        b += (f'<circle cx="40" cy="12" r="{r}" fill="none" stroke="{YELLOW}" stroke-width="4" '
              f'opacity="{1 - i * 0.35}"/>')
    if 2 <= i <= 5:
        b += (f'<path d="M40,14 L40,{10 + drag}" stroke="{YELLOW}" stroke-width="5" '
              f'stroke-dasharray="5 5" stroke-linecap="round" opacity="0.9"/>')
    g = f'<g transform="translate(0 {drag})" opacity="{fade}">'
    g += (f'<path d="M34,14 Q34,4 40,4 Q46,4 46,14 L46,44 Q58,40 64,50 Q70,62 62,84 '
          f'Q56,100 40,100 Q22,100 18,84 L14,62 Q12,54 20,54 Q26,54 28,64 L34,44 Z" '
          f'fill="{WHITE}" {stroke(4)}/>')
    g += ('<path d="M46,50 L46,62 M56,52 L55,64 M28,64 L30,70" stroke="#1b1030" '
          'stroke-width="2.5" stroke-linecap="round"/>')
    g += f'<rect x="20" y="96" width="40" height="14" rx="5" fill="{RED}" {stroke(3)}/>'
    g += '</g>'
    return svg(w, h, b + g)


# ----------------------------------------------------------- barricade ----
# The barricade reaches past both sides of the 640-unit room, because a view wider than
# the room (a 3:4 window, a 16:9 full screen: up to 1820 units, centred) shows it there too.
BARRICADE_REACH = 640        # units of barricade left of the room's x 0, and right of 640
BARRICADE_W = 640 + 2 * BARRICADE_REACH


def barricade():
    w, h = BARRICADE_W, 248
    rnd = random.Random(3)
    defs = lingrad("dirt", [(0, "#4a3326"), (1, "#2a1c18")])
    b = f'<rect x="0" y="96" width="{w}" height="{h - 96}" fill="url(#dirt)"/>'
    # pointed stakes behind the sandbags
    x = 6
    while x < w:
        hgt = rnd.uniform(0, 26)
        tilt = rnd.uniform(-8, 8)
        b += (f'<path d="M{x},110 L{x + tilt + 10:.1f},{6 + hgt:.1f} L{x + 20},110 Z" fill="{WOOD}" '
              f'{stroke(3)}/><path d="M{x + 4},106 L{x + tilt + 10:.1f},{16 + hgt:.1f}" '
              f'stroke="{WOOD_LIT}" stroke-width="2"/>')
        x += 26
    # planks nailed across the stakes, one per 640 units, tilted one way and the other
    for k, x0 in enumerate(range(0, w, 640)):
        y0, y1 = (52, 66) if k % 2 == 1 else (66, 52)
        b += (f'<path d="M{x0},{y0} L{x0 + 640},{y1} L{x0 + 640},{y1 + 18} L{x0},{y0 + 20} Z" '
              f'fill="{WOOD_SHADE}" {stroke(4)}/>')
        for nx in range(30, 640, 90):
            b += (f'<circle cx="{x0 + nx}" cy="{y0 + 10 + nx * (y1 - y0) / 640:.1f}" r="3" '
                  f'fill="#c9cbda" {stroke(1.5)}/>')
    # two rows of sandbags
    for row, y in enumerate((86, 120)):
        off = 0 if row == 0 else 30
        x = -20 + off
        while x < w:
            bw = 62
            b += (f'<rect x="{x}" y="{y}" width="{bw}" height="36" rx="16" fill="#bfa77a" {stroke(4)}/>'
                  f'<path d="M{x + 8},{y + 28} Q{x + bw / 2},{y + 34} {x + bw - 8},{y + 28}" fill="none" '
                  f'stroke="#8c7650" stroke-width="3"/>'
                  f'<path d="M{x + 10},{y + 9} Q{x + 22},{y + 5} {x + 32},{y + 8}" fill="none" '
                  f'stroke="#e3d2a8" stroke-width="3" stroke-linecap="round"/>')
            x += 60
    # barbed wire along the top
    wire = "M0,40 Q80,30 160,42" + "".join(f" T{x},{40 if (x // 160) % 2 == 0 else 42}"
                                           for x in range(320, w + 1, 160))
    b += (f'<path d="{wire}" fill="none" stroke="#1b1030" stroke-width="4"/>'
          f'<path d="{wire}" fill="none" stroke="#9aa0b8" stroke-width="2"/>')
    for bx in range(20, w, 48):
        b += (f'<path d="M{bx - 5},{34} L{bx + 5},{46} M{bx + 5},{34} L{bx - 5},{46}" '
              'stroke="#1b1030" stroke-width="2.5"/>')
    # grass tufts along the ground
    for gx in range(0, w, 22):
        gy = 160 + rnd.uniform(-2, 4)
        b += (f'<path d="M{gx},{gy + 8} L{gx + 4},{gy - 4} L{gx + 8},{gy + 6} L{gx + 12},{gy - 6} '
              f'L{gx + 16},{gy + 8} Z" fill="#3b5a2a"/>')
    return svg(w, h, b, defs)


# ------------------------------------------------------------ particles ----
def wood_shard(i):
    rnd = random.Random(20 + i)
    pts = [(1, 6), (6, 2 + rnd.uniform(-1, 1)), (19, 4 + rnd.uniform(-1, 1)), (14, 8),
           (4, 10)]
    d = " ".join(f"{x:.1f},{y:.1f}" for x, y in pts)
    b = f'<polygon points="{d}" fill="{[WOOD, WOOD_LIT, WOOD_SHADE, WOOD][i]}" {stroke(1.8)}/>'
    return svg(20, 12, b)


def stone_shard(i):
    rnd = random.Random(40 + i)
    n = 5 + i % 2
    pts = []
    for k in range(n):
        a = 2 * math.pi * k / n + rnd.uniform(-0.3, 0.3)
        r = rnd.uniform(4, 7)
        pts.append((8 + r * math.cos(a), 8 + r * math.sin(a)))
    d = " ".join(f"{x:.1f},{y:.1f}" for x, y in pts)
    b = f'<polygon points="{d}" fill="{[STONE, STONE_LIT, STONE_SHADE, STONE][i]}" {stroke(1.8)}/>'
    b += f'<circle cx="6" cy="6" r="1.5" fill="#ffffff" opacity="0.6"/>'
    return svg(16, 16, b)


def smoke(i):
    rnd = random.Random(60 + i)
    circles = [(32, 34, 16)]
    for k in range(5):
        a = 2 * math.pi * k / 5 + i
        circles.append((round(32 + 13 * math.cos(a), 1), round(34 + 11 * math.sin(a), 1),
                        round(rnd.uniform(9, 13), 1)))
    b = blob(circles, "#d8dcef", 2.5, color="#6b6f90")
    b += '<circle cx="26" cy="27" r="6" fill="#ffffff" opacity="0.7"/>'
    return svg(64, 64, b)
