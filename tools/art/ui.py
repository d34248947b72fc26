# ui.py: the interface drawings (buttons, icons, windows, kit controls, counters, panels).
# Tinted sprites are drawn in greys so that the game's tint gives them their colour.
"""Interface drawings."""

import math

from svgkit import *  # noqa: F401,F403


# ---------------------------------------------------------------- icons ----
def icon(name, cx, cy, s, fill=WHITE, ow=3):
    """A white glyph of about 2s across, centred on (cx, cy), with a dark outline."""
    st = stroke(ow)
    if name == "play":
        return (f'<path d="M{cx - s * 0.55},{cy - s * 0.8} L{cx + s * 0.85},{cy} '
                f'L{cx - s * 0.55},{cy + s * 0.8} Z" fill="{fill}" {st}/>')
    if name == "pause":
        w = s * 0.42
        return (f'<rect x="{cx - s * 0.7}" y="{cy - s * 0.8}" width="{w}" height="{s * 1.6}" rx="{w * 0.3}" fill="{fill}" {st}/>'
                f'<rect x="{cx + s * 0.7 - w}" y="{cy - s * 0.8}" width="{w}" height="{s * 1.6}" rx="{w * 0.3}" fill="{fill}" {st}/>')
    if name == "retry":
        r = s * 0.68
        t0, t1 = math.radians(35), math.radians(320)
        p0 = (cx + r * math.cos(t0), cy + r * math.sin(t0))
        p1 = (cx + r * math.cos(t1), cy + r * math.sin(t1))
        arc = f"M{p0[0]:.1f},{p0[1]:.1f} A{r:.1f},{r:.1f} 0 1 1 {p1[0]:.1f},{p1[1]:.1f}"
        nx, ny = math.cos(t1), math.sin(t1)          # outward normal at the arc's end
        tx, ty = -ny, nx                             # clockwise tangent there
        hw = s * 0.42
        tip = (p1[0] + tx * s * 0.5, p1[1] + ty * s * 0.5)
        head = (f"M{tip[0]:.1f},{tip[1]:.1f} L{p1[0] + nx * hw:.1f},{p1[1] + ny * hw:.1f} "
                f"L{p1[0] - nx * hw:.1f},{p1[1] - ny * hw:.1f} Z")
        return (f'<path d="{arc}" fill="none" stroke="{INK}" stroke-width="{s * 0.36 + ow * 2:.1f}" stroke-linecap="round"/>'
                f'<path d="{head}" fill="{fill}" {st}/>'
                f'<path d="{arc}" fill="none" stroke="{fill}" stroke-width="{s * 0.36:.1f}" stroke-linecap="round"/>')
    if name == "home":
        return (f'<path d="M{cx},{cy - s * 0.95} L{cx + s},{cy - s * 0.05} L{cx + s * 0.7},{cy - s * 0.05} '
                f'L{cx + s * 0.7},{cy + s * 0.85} L{cx + s * 0.22},{cy + s * 0.85} L{cx + s * 0.22},{cy + s * 0.3} '
                f'L{cx - s * 0.22},{cy + s * 0.3} L{cx - s * 0.22},{cy + s * 0.85} L{cx - s * 0.7},{cy + s * 0.85} '
                f'L{cx - s * 0.7},{cy - s * 0.05} L{cx - s},{cy - s * 0.05} Z" fill="{fill}" {st}/>')
    if name == "user":
        return (f'<circle cx="{cx}" cy="{cy - s * 0.35}" r="{s * 0.42}" fill="{fill}" {st}/>'
                f'<path d="M{cx - s * 0.8},{cy + s * 0.85} Q{cx - s * 0.8},{cy + s * 0.1} {cx},{cy + s * 0.1} '
                f'Q{cx + s * 0.8},{cy + s * 0.1} {cx + s * 0.8},{cy + s * 0.85} Z" fill="{fill}" {st}/>')
    if name == "trophy":
        return (f'<path d="M{cx - s * 0.6},{cy - s * 0.8} L{cx + s * 0.6},{cy - s * 0.8} L{cx + s * 0.5},{cy - s * 0.1} '
                f'Q{cx + s * 0.4},{cy + s * 0.25} {cx + s * 0.12},{cy + s * 0.3} L{cx + s * 0.12},{cy + s * 0.55} '
                f'L{cx + s * 0.45},{cy + s * 0.85} L{cx - s * 0.45},{cy + s * 0.85} L{cx - s * 0.12},{cy + s * 0.55} '
                f'L{cx - s * 0.12},{cy + s * 0.3} Q{cx - s * 0.4},{cy + s * 0.25} {cx - s * 0.5},{cy - s * 0.1} Z" '
                f'fill="{fill}" {st}/>'
                f'<path d="M{cx - s * 0.58},{cy - s * 0.6} Q{cx - s * 1.0},{cy - s * 0.6} {cx - s * 0.48},{cy} '
                f'M{cx + s * 0.58},{cy - s * 0.6} Q{cx + s * 1.0},{cy - s * 0.6} {cx + s * 0.48},{cy}" fill="none" {st}/>')
    if name == "gear":
        pts = []
        for k in range(16):
            r = s * (0.95 if k % 2 == 0 else 0.7)
            for da in (-0.12, 0.12):
                a = 2 * math.pi * k / 16 + da
                pts.append(f"{cx + r * math.cos(a):.1f},{cy + r * math.sin(a):.1f}")
        return (f'<polygon points="{" ".join(pts)}" fill="{fill}" {st}/>'
                f'<circle cx="{cx}" cy="{cy}" r="{s * 0.3}" fill="{INK}"/>')
    if name == "info":
        return (f'<circle cx="{cx}" cy="{cy - s * 0.6}" r="{s * 0.2}" fill="{fill}" {st}/>'
                f'<path d="M{cx - s * 0.35},{cy - s * 0.2} L{cx + s * 0.15},{cy - s * 0.2} L{cx + s * 0.15},{cy + s * 0.6} '
                f'L{cx + s * 0.35},{cy + s * 0.6} L{cx + s * 0.35},{cy + s * 0.9} L{cx - s * 0.4},{cy + s * 0.9} '
                f'L{cx - s * 0.4},{cy + s * 0.6} L{cx - s * 0.18},{cy + s * 0.6} L{cx - s * 0.18},{cy + s * 0.1} '
                f'L{cx - s * 0.35},{cy + s * 0.1} Z" fill="{fill}" {st}/>')
    if name == "moon":
        return (f'<path d="M{cx + s * 0.2},{cy - s * 0.9} A{s * 0.9},{s * 0.9} 0 1 0 {cx + s * 0.9},{cy + s * 0.35} '
                f'A{s * 0.7},{s * 0.7} 0 1 1 {cx + s * 0.2},{cy - s * 0.9} Z" fill="{fill}" {st}/>')
    if name == "like":
        # A cartoon fist with its thumb up: a rounded hand with curled-finger creases and a
        # yellow cuff, so it reads as a drawn hand and not as any service's flat glyph.
        hand = (f'M{cx - s * 0.5},{cy - s * 0.12} Q{cx - s * 0.25},{cy - s * 0.2} {cx - s * 0.18},{cy - s * 0.55} '
                f'Q{cx - s * 0.1},{cy - s * 0.98} {cx + s * 0.12},{cy - s * 0.92} Q{cx + s * 0.32},{cy - s * 0.82} '
                f'{cx + s * 0.2},{cy - s * 0.3} L{cx + s * 0.62},{cy - s * 0.3} Q{cx + s * 0.86},{cy - s * 0.28} '
                f'{cx + s * 0.84},{cy - s * 0.06} Q{cx + s * 0.95},{cy + s * 0.12} {cx + s * 0.8},{cy + s * 0.26} '
                f'Q{cx + s * 0.9},{cy + s * 0.45} {cx + s * 0.72},{cy + s * 0.56} Q{cx + s * 0.78},{cy + s * 0.76} '
                f'{cx + s * 0.56},{cy + s * 0.82} L{cx - s * 0.5},{cy + s * 0.82} Z')
        creases = (f'M{cx + s * 0.2},{cy - s * 0.3} Q{cx + s * 0.05},{cy - s * 0.12} {cx + s * 0.2},{cy + s * 0.02} '
                   f'L{cx + s * 0.8},{cy + s * 0.04} '
                   f'M{cx + s * 0.3},{cy + s * 0.04} Q{cx + s * 0.18},{cy + s * 0.2} {cx + s * 0.32},{cy + s * 0.32} '
                   f'L{cx + s * 0.76},{cy + s * 0.32} '
                   f'M{cx + s * 0.34},{cy + s * 0.32} Q{cx + s * 0.24},{cy + s * 0.48} {cx + s * 0.36},{cy + s * 0.6} '
                   f'L{cx + s * 0.68},{cy + s * 0.6}')
        return (f'<path d="{hand}" fill="{fill}" {st}/>'
                f'<path d="{creases}" fill="none" stroke="{INK}" stroke-width="{ow * 0.75:.2f}" '
                f'stroke-linecap="round" stroke-linejoin="round"/>'
                f'<rect x="{cx - s * 0.92}" y="{cy - s * 0.26}" width="{s * 0.46}" height="{s * 1.22}" '
                f'rx="{s * 0.12}" fill="{YELLOW}" {st}/>'
                f'<path d="M{cx - s * 0.8},{cy - s * 0.1} L{cx - s * 0.8},{cy + s * 0.4}" stroke="#ffffff" '
                f'stroke-width="{ow * 0.8:.2f}" stroke-linecap="round" opacity="0.6"/>')
    if name == "bird":
        # Our own round little songbird in side view: a yellow ball of a body with a tail tuft,
        # a wing, one big eye, an orange beak and feet, lit from the upper left.
        bx, by, r = cx - s * 0.08, cy + s * 0.04, s * 0.78      # body centre and radius
        tail = (f'M{bx - r * 0.8},{by + r * 0.05} L{bx - r * 1.45},{by - r * 0.2} '
                f'Q{bx - r * 1.5},{by + r * 0.2} {bx - r * 1.3},{by + r * 0.35} '
                f'Q{bx - r * 1.45},{by + r * 0.55} {bx - r * 1.15},{by + r * 0.7} L{bx - r * 0.6},{by + r * 0.55} Z')
        tuft = (f'M{bx - r * 0.1},{by - r * 0.95} Q{bx - r * 0.15},{by - r * 1.45} {bx + r * 0.25},{by - r * 1.35} '
                f'Q{bx + r * 0.05},{by - r * 1.2} {bx + r * 0.2},{by - r * 0.97}')
        feet = (f'M{bx - r * 0.25},{by + r * 0.9} L{bx - r * 0.3},{by + r * 1.22} '
                f'M{bx + r * 0.25},{by + r * 0.9} L{bx + r * 0.2},{by + r * 1.22}')
        beak = (f'M{bx + r * 0.86},{by - r * 0.42} L{bx + r * 1.5},{by - r * 0.18} '
                f'L{bx + r * 0.9},{by + r * 0.08} Q{bx + r * 0.78},{by - r * 0.17} {bx + r * 0.86},{by - r * 0.42} Z')
        wing = (f'M{bx - r * 0.5},{by - r * 0.05} Q{bx + r * 0.05},{by - r * 0.3} {bx + r * 0.3},{by + r * 0.25} '
                f'Q{bx + r * 0.1},{by + r * 0.7} {bx - r * 0.65},{by + r * 0.55} '
                f'Q{bx - r * 0.4},{by + r * 0.35} {bx - r * 0.5},{by - r * 0.05} Z')
        ex, ey, er = bx + r * 0.38, by - r * 0.38, r * 0.3           # the eye
        return (f'<path d="{feet}" stroke="{INK}" stroke-width="{ow * 2 + 2:.1f}" stroke-linecap="round"/>'
                f'<path d="{feet}" stroke="{ORANGE}" stroke-width="2" stroke-linecap="round"/>'
                f'<path d="{tail}" fill="{YELLOW_SHADE}" {st}/>'
                f'<path d="{tuft}" fill="{YELLOW}" {st}/>'
                f'<circle cx="{bx}" cy="{by}" r="{r}" fill="{YELLOW}" {st}/>'
                f'<path d="M{bx - r * 0.7},{by - r * 0.25} A{r * 0.75},{r * 0.75} 0 0 1 {bx - r * 0.1},{by - r * 0.74}" '
                f'fill="none" stroke="#ffffff" stroke-width="{ow:.1f}" stroke-linecap="round" opacity="0.6"/>'
                f'<path d="{beak}" fill="{ORANGE}" {st}/>'
                f'<path d="{wing}" fill="{YELLOW_SHADE}" {st}/>'
                f'<circle cx="{ex}" cy="{ey}" r="{er}" fill="{fill}" {st}/>'
                f'<circle cx="{ex + er * 0.25}" cy="{ey + er * 0.05}" r="{er * 0.55}" fill="{INK}"/>'
                f'<circle cx="{ex + er * 0.05}" cy="{ey - er * 0.2}" r="{er * 0.2}" fill="#ffffff"/>'
                f'<circle cx="{bx + r * 0.45}" cy="{by + r * 0.2}" r="{r * 0.14}" fill="{RED}" opacity="0.45"/>')
    if name == "star":
        return f'<polygon points="{star(cx, cy + s * 0.08, s, s * 0.45)}" fill="{fill}" {st}/>'
    if name == "music":
        return (f'<path d="M{cx - s * 0.3},{cy + s * 0.55} L{cx - s * 0.3},{cy - s * 0.75} L{cx + s * 0.75},{cy - s * 0.95} '
                f'L{cx + s * 0.75},{cy + s * 0.35}" fill="none" stroke="{INK}" stroke-width="{s * 0.22 + ow * 2:.1f}" stroke-linejoin="round"/>'
                f'<path d="M{cx - s * 0.3},{cy + s * 0.55} L{cx - s * 0.3},{cy - s * 0.75} L{cx + s * 0.75},{cy - s * 0.95} '
                f'L{cx + s * 0.75},{cy + s * 0.35}" fill="none" stroke="{fill}" stroke-width="{s * 0.22:.1f}" stroke-linejoin="round"/>'
                f'<ellipse cx="{cx - s * 0.55}" cy="{cy + s * 0.6}" rx="{s * 0.34}" ry="{s * 0.26}" fill="{fill}" {st}/>'
                f'<ellipse cx="{cx + s * 0.5}" cy="{cy + s * 0.4}" rx="{s * 0.34}" ry="{s * 0.26}" fill="{fill}" {st}/>')
    if name == "audio":
        return (f'<path d="M{cx - s * 0.9},{cy - s * 0.3} L{cx - s * 0.45},{cy - s * 0.3} L{cx + s * 0.1},{cy - s * 0.8} '
                f'L{cx + s * 0.1},{cy + s * 0.8} L{cx - s * 0.45},{cy + s * 0.3} L{cx - s * 0.9},{cy + s * 0.3} Z" '
                f'fill="{fill}" {st}/>'
                f'<path d="M{cx + s * 0.4},{cy - s * 0.35} Q{cx + s * 0.6},{cy} {cx + s * 0.4},{cy + s * 0.35} '
                f'M{cx + s * 0.62},{cy - s * 0.65} Q{cx + s * 1.0},{cy} {cx + s * 0.62},{cy + s * 0.65}" fill="none" '
                f'stroke="{fill}" stroke-width="{s * 0.14:.1f}" stroke-linecap="round"/>')
    if name == "x":
        d = (f"M{cx - s * 0.6},{cy - s * 0.6} L{cx + s * 0.6},{cy + s * 0.6} "
             f"M{cx + s * 0.6},{cy - s * 0.6} L{cx - s * 0.6},{cy + s * 0.6}")
        return (f'<path d="{d}" stroke="{INK}" stroke-width="{s * 0.4 + ow * 2:.1f}" stroke-linecap="round"/>'
                f'<path d="{d}" stroke="{fill}" stroke-width="{s * 0.4:.1f}" stroke-linecap="round"/>')
    raise ValueError(name)


# Button face colours per icon: (face, shade).
FACES = {"play": ("#4cc74a", "#2b8a34"), "retry": (ORANGE, "#c0561a"), "home": (BLUE, BLUE_SHADE),
         "user": (PURPLE, "#6a2ea8"), "trophy": (YELLOW, YELLOW_SHADE), "gear": ("#8a93b8", "#5a6288"),
         "info": (TEAL, "#1f8a86"), "moon": ("#3c4a9a", "#232c6a"), "like": ("#4a68c8", "#2d428a"),
         "bird": ("#39a8e8", "#1d6fa8"), "star": (RED, RED_SHADE)}


def _face(gid, face, shade, pressed):
    top, bottom = (face, shade) if not pressed else (shade, shade)
    return lingrad(gid, [(0, top), (1, bottom)])


def round_button(icn, pressed, size=112):
    """A round arcade button with a white glyph; the pressed frame sits lower and darker."""
    face, shade = FACES[icn]
    c = size / 2
    r = c - 6
    dy = 4 if pressed else 0
    defs = _face("rb", face, shade, pressed)
    b = f'<circle cx="{c}" cy="{c + 3}" r="{r}" fill="{INK}" {stroke(5)}/>'
    b += f'<circle cx="{c}" cy="{c - 2 + dy}" r="{r}" fill="url(#rb)" {stroke(5)}/>'
    if not pressed:
        b += (f'<path d="M{c - r * 0.6:.1f},{c - r * 0.55:.1f} A{r * 0.8:.1f},{r * 0.8:.1f} 0 0 1 '
              f'{c + r * 0.3:.1f},{c - r * 0.8:.1f}" fill="none" stroke="#ffffff" stroke-width="{size / 18:.1f}" '
              f'stroke-linecap="round" opacity="0.55"/>')
    b += icon(icn, c, c - 2 + dy, size * 0.26, ow=max(2.5, size / 40))
    return svg(size, size, b, defs)


def menu_button(icn, pressed):
    """A home-screen button: a rounded square tile, 96 x 96."""
    face, shade = FACES[icn]
    s = 96
    dy = 4 if pressed else 0
    defs = _face("mb", face, shade, pressed)
    b = f'<rect x="6" y="9" width="84" height="82" rx="22" fill="{INK}" {stroke(5)}/>'
    b += f'<rect x="6" y="{4 + dy}" width="84" height="82" rx="22" fill="url(#mb)" {stroke(5)}/>'
    if not pressed:
        b += ('<path d="M18,22 Q20,14 30,13 L56,13" fill="none" stroke="#ffffff" stroke-width="5" '
              'stroke-linecap="round" opacity="0.5"/>')
    b += icon(icn, 48, 45 + dy, 24, ow=3)
    return svg(s, s, b, defs)


def menu_highlight():
    """The gamepad's highlight round a home-screen button: a rounded yellow ring with an ink
    rim, 120 x 120, centred on the button's 96 x 96 tile."""
    b = f'<rect x="8" y="8" width="104" height="104" rx="28" fill="none" stroke="{INK}" stroke-width="12"/>'
    b += '<rect x="8" y="8" width="104" height="104" rx="28" fill="none" stroke="#ffd23f" stroke-width="6"/>'
    b += ('<path d="M22,32 Q24,21 37,19" fill="none" stroke="#ffffff" stroke-width="3" '
          'stroke-linecap="round" opacity="0.7"/>')
    return svg(120, 120, b)


PAUSE_W, PAUSE_H = 640, 84   # both frames; the room is 640 wide and the game draws it at x 0
PAUSE_TITLE_X = 320          # the game writes "Paused" in black centred here, top at +10
PAUSE_PLAQUE = (PAUSE_TITLE_X - 150, 4, 300, 68)   # x, y, w, h of the light plaque behind it


def pause_tab(paused):
    """The pause button near the top-left: a whole rounded button (a pause glyph, or a play
    glyph while paused), so it looks finished however far left the view reaches.

    Paused, the frame also carries a light plaque across the middle of the room, because
    the game writes "Paused" in black over the dark veil there. The rest stays clear, and
    the press outline of frame 0 is the button alone."""
    defs = _face("pt", "#5a4a9a", "#3a2c70", False)
    b = f'<rect x="8" y="11" width="70" height="68" rx="18" fill="{INK}" {stroke(5)}/>'
    b += f'<rect x="8" y="6" width="70" height="68" rx="18" fill="url(#pt)" {stroke(5)}/>'
    b += '<path d="M20,16 L52,16" stroke="#ffffff" stroke-width="4" stroke-linecap="round" opacity="0.4"/>'
    b += icon("play" if paused else "pause", 43, 40, 18, ow=3)
    if paused:
        x, y, w, h = PAUSE_PLAQUE
        defs += lingrad("pp", [(0, "#fff8dc"), (1, MOON_SHADE)])
        b += f'<rect x="{x}" y="{y + 5}" width="{w}" height="{h}" rx="20" fill="{INK}" {stroke(5)}/>'
        b += f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="20" fill="url(#pp)" {stroke(5)}/>'
        b += (f'<path d="M{x + 18},{y + 12} L{x + w - 40},{y + 12}" stroke="#ffffff" stroke-width="4" '
              'stroke-linecap="round" opacity="0.7"/>')
    return svg(PAUSE_W, PAUSE_H, b, defs)


def white_rect():
    return svg(32, 32, '<rect width="32" height="32" fill="#ffffff"/>')


# ---------------------------------------------------------------- lives ----
def lives(n):
    """The lives counter: a heart with the number of spare lives, 64 x 64."""
    b = ""
    if n == 0:
        b += f'<path d="{heart_path(32, 34, 26)}" fill="#5a5470" {stroke(4)}/>'
        b += '<path d="M32,14 L26,28 L36,36 L28,50" fill="none" stroke="#1b1030" stroke-width="3" stroke-linejoin="round"/>'
    else:
        b += f'<path d="{heart_path(32, 34, 26)}" fill="{RED}" {stroke(4)}/>'
        b += ('<path d="M16,24 Q20,14 30,20" fill="none" stroke="#ffb0b0" stroke-width="4" '
              'stroke-linecap="round"/>')
    b += text(32, 46, str(n), 30, WHITE, ow=6)
    return svg(64, 64, b)


# --------------------------------------------------------------- digits ----
DIGIT_W, DIGIT_H = 32, 48
# The score font has tabular digits: every glyph takes its whole frame, so a white number drawn
# right-aligned over the grey "00000000" puts each digit on the cell of the zero beneath it.
# Sized so that the eight cells (8 x 32 + 7 x 2 = 270 units, right edge at +245) stay inside the
# game-over panel's counter slots (from -40), and a glyph with its outline fits its frame.
DIGIT_SIZE, DIGIT_OUTLINE = 42, 5


def digit(d):
    """One glyph of the score font: white with a dark outline, so a tint colours it.

    Every frame has one size (a sprite's frames share it) and the font gives each glyph its
    whole frame, so every digit takes the same room and the counters' cells line up."""
    b = text(DIGIT_W / 2, 42, str(d), DIGIT_SIZE, WHITE, ow=DIGIT_OUTLINE)
    return svg(DIGIT_W, DIGIT_H, b)


# ------------------------------------------------------------ game over ----
def gameover_panel():
    """The game-over panel, 540 x 350, origin (270, 190): a retry square on the left
    (208 x 208 from (20, 87)) and two counter slots on the right."""
    w, h = 540, 350
    defs = lingrad("gp", [(0, "#3a2f7a"), (1, "#221a52")])
    defs += lingrad("gr", [(0, "#5fd85a"), (1, "#2b8a34")])
    b = f'<rect x="4" y="50" width="532" height="292" rx="26" fill="url(#gp)" {stroke(6)}/>'
    b += f'<rect x="14" y="60" width="512" height="272" rx="18" fill="none" stroke="{YELLOW}" stroke-width="3" opacity="0.6"/>'
    # title ribbon
    b += (f'<path d="M60,6 L480,6 L500,36 L480,66 L60,66 L40,36 Z" fill="{RED}" {stroke(5)}/>')
    b += text(270, 52, "GAME OVER", 44, WHITE, ow=8)
    # retry square
    b += f'<rect x="24" y="91" width="200" height="200" rx="24" fill="{INK}"/>'
    b += f'<rect x="24" y="87" width="200" height="200" rx="24" fill="url(#gr)" {stroke(5)}/>'
    b += icon("retry", 124, 172, 52, ow=4)
    b += text(124, 268, "RETRY", 34, WHITE, ow=6)
    # counter labels and slots (digits are drawn by the game on top)
    b += text(514, 122, "SCORE", 28, YELLOW, ow=5, anchor="end")
    b += f'<rect x="230" y="132" width="294" height="60" rx="12" fill="#120c30" {stroke(4)}/>'
    b += text(514, 242, "BEST", 28, YELLOW, ow=5, anchor="end")
    b += f'<rect x="230" y="251" width="294" height="60" rx="12" fill="#120c30" {stroke(4)}/>'
    b += (f'<polygon points="{star(262, 232, 14, 6)}" fill="{YELLOW}" {stroke(2.5)}/>')
    return svg(w, h, b, defs)


def gameover_highlight():
    """Shown over the retry square while it is held: a bright rim and a light veil."""
    b = ('<rect x="4" y="4" width="200" height="200" rx="24" fill="#ffffff" fill-opacity="0.28" '
         f'stroke="{YELLOW}" stroke-width="8"/>')
    return svg(208, 208, b)


# -------------------------------------------------------------- windows ----
def window():
    """The sliding window, 608 x 880, drawn in greys: the game tints it per window.

    A zombie peeks over the top edge; the body runs from y 40 down, the inner panel from 150."""
    w, h = 608, 880
    # the peeking zombie, behind the frame: head, then two hands over the edge
    b = f'<circle cx="452" cy="40" r="28" fill="#d4d4d4" {stroke(5)}/>'
    b += '<path d="M428,22 L436,4 L446,16 L456,0 L466,14 L476,4 L478,24 Z" fill="#5a5a5a" stroke="#1b1030" stroke-width="3" stroke-linejoin="round"/>'
    b += f'<circle cx="440" cy="27" r="9" fill="#ffffff" {stroke(3)}/><circle cx="442" cy="29" r="3.5" fill="#1b1030"/>'
    b += f'<circle cx="466" cy="26" r="6" fill="#ffffff" {stroke(2.5)}/><circle cx="467" cy="27" r="2.5" fill="#1b1030"/>'
    b += f'<rect x="4" y="40" width="600" height="836" rx="34" fill="#e6e6e6" {stroke(6)}/>'
    for hx in (404, 500):
        b += (f'<path d="M{hx - 18},50 Q{hx - 20},32 {hx - 8},30 L{hx + 12},30 Q{hx + 22},32 {hx + 20},50 Z" '
              f'fill="#d4d4d4" {stroke(3)}/>')
        for k in (-8, 2, 12):
            b += f'<path d="M{hx + k},32 L{hx + k},44" stroke="#1b1030" stroke-width="2.5" stroke-linecap="round"/>'
    b += '<path d="M24,66 Q28,52 48,52 L330,52" fill="none" stroke="#ffffff" stroke-width="6" stroke-linecap="round"/>'
    # inner panel, darker, where texts and lists go
    b += f'<rect x="24" y="150" width="560" height="706" rx="20" fill="#8c8c8c" {stroke(4)}/>'
    b += '<rect x="30" y="156" width="548" height="10" rx="5" fill="#6e6e6e"/>'
    # rivets and stitches
    for x, y in [(28, 64), (580, 64), (28, 852), (580, 852)]:
        b += f'<circle cx="{x}" cy="{y}" r="6" fill="#bdbdbd" {stroke(2)}/>'
    for x in range(120, 340, 36):
        b += f'<path d="M{x},870 L{x + 14},862" stroke="#1b1030" stroke-width="2.5" stroke-linecap="round"/>'
    # slime dripping from the frame's top left
    b += ('<path d="M70,42 Q72,62 78,66 Q84,62 84,42 Z M120,42 Q122,54 126,56 Q130,54 130,42 Z" '
          'fill="#bdbdbd" stroke="#1b1030" stroke-width="3" stroke-linejoin="round"/>')
    return svg(w, h, b)


def window_icon(icn):
    """A window's title banner, 544 x 128: an emblem at the left and a ribbon whose middle
    (x 272) carries the caption from y 64 down."""
    w, h = 544, 128
    face, shade = FACES[icn]
    defs = _face("wi", face, shade, False)
    b = f'<path d="M96,56 L536,56 L520,88 L536,120 L96,120 Z" fill="#1e1646" {stroke(5)}/>'
    b += f'<path d="M100,62 L520,62" stroke="{YELLOW}" stroke-width="3" opacity="0.7"/>'
    b += f'<circle cx="62" cy="64" r="56" fill="{INK}"/>'
    b += f'<circle cx="62" cy="60" r="54" fill="url(#wi)" {stroke(5)}/>'
    b += icon(icn, 62, 60, 28, ow=3.5)
    return svg(w, h, b, defs)


def close_button(pressed):
    """A window's close button, 80 x 80."""
    dy = 4 if pressed else 0
    defs = _face("cb", RED, RED_SHADE, pressed)
    b = f'<rect x="6" y="10" width="68" height="66" rx="18" fill="{INK}" {stroke(5)}/>'
    b += f'<rect x="6" y="{5 + dy}" width="68" height="66" rx="18" fill="url(#cb)" {stroke(5)}/>'
    b += icon("x", 40, 38 + dy, 22, ow=3)
    return svg(80, 80, b, defs)


def _pill(w, h, top, bottom, pressed, rim=True, gid="pl"):
    dy = 4 if pressed else 0
    defs = lingrad(gid, [(0, top), (1, bottom)])
    b = f'<rect x="4" y="8" width="{w - 8}" height="{h - 12}" rx="{(h - 12) / 2}" fill="{INK}" {stroke(4)}/>'
    b += (f'<rect x="4" y="{4 + dy}" width="{w - 8}" height="{h - 12}" rx="{(h - 12) / 2}" '
          f'fill="url(#{gid})" {stroke(4)}/>')
    if rim and not pressed:
        b += (f'<path d="M{h * 0.45},{14} L{w - h * 0.45},{14}" stroke="#ffffff" stroke-width="5" '
              f'stroke-linecap="round" opacity="0.55"/>')
    return b, defs


def window_button(pressed):
    """A window button, 256 x 72, in greys for the window's tint."""
    top, bottom = ("#f4f4f4", "#a6a6a6") if not pressed else ("#9a9a9a", "#8a8a8a")
    b, defs = _pill(256, 72, top, bottom, pressed)
    return svg(256, 72, b, defs)


def kit_button(pressed):
    """The plain kit button, 256 x 72, blue."""
    top, bottom = (BLUE, BLUE_SHADE) if not pressed else (BLUE_SHADE, BLUE_SHADE)
    b, defs = _pill(256, 72, top, bottom, pressed)
    return svg(256, 72, b, defs)


def kit_button_disabled():
    """The disabled button, 256 x 72: flat and light so the dark tint shows it greyed out."""
    b, defs = _pill(256, 72, "#d0d0d0", "#b0b0b0", False, rim=False)
    return svg(256, 72, b, defs)


SWITCH_W, SWITCH_H = 130, 66
SWITCH_ICON_W = 84
SWITCH_LABEL_W = 170  # the setting's name, left of its badge


def switch(on, icn):
    """A switch track, 130 x 66 from its origin; the knob runs from x 17 to 68, y 11.

    With an icon, a round badge stands left of the track and, left of the badge, the setting's
    name in capitals, so music and sound effects are told apart at a glance (the origin stays
    on the track)."""
    ox = SWITCH_LABEL_W + SWITCH_ICON_W if icn else 0
    w, h = ox + SWITCH_W, SWITCH_H
    b = ""
    if icn:
        face = "#ff6fa8" if icn == "music" else TEAL
        word = "MUSIC" if icn == "music" else "SOUND FX"
        b += text(SWITCH_LABEL_W - 8, 43, word, 28, WHITE, anchor="end", ow=5)
        cx = SWITCH_LABEL_W + SWITCH_ICON_W / 2 - 4
        b += f'<circle cx="{cx}" cy="33" r="29" fill="{face}" {stroke(4)}/>'
        b += icon(icn, cx, 33, 16, ow=2.5)
    col = "#4cc74a" if on else "#4a4466"
    b += f'<rect x="{ox + 3}" y="3" width="124" height="60" rx="30" fill="{col}" {stroke(5)}/>'
    b += f'<rect x="{ox + 12}" y="10" width="106" height="12" rx="6" fill="#000000" opacity="0.18"/>'
    if on:
        b += text(ox + 40, 42, "ON", 22, WHITE, ow=4)
    else:
        b += text(ox + 92, 42, "OFF", 20, "#c9c3e6", ow=4)
    return svg(w, h, b)


def switch_knob():
    defs = radgrad("kn", [(0, "#ffffff"), (1, "#c9c9d9")])
    b = f'<circle cx="22" cy="22" r="19" fill="url(#kn)" {stroke(4)}/>'
    return svg(44, 44, b, defs)


def checkbox(checked):
    b = f'<rect x="3" y="3" width="32" height="32" rx="8" fill="#ffffff" {stroke(4)}/>'
    if checked:
        d = "M9,19 L16,27 L31,8"
        b += (f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="10" stroke-linecap="round" '
              f'stroke-linejoin="round"/><path d="{d}" fill="none" stroke="#4cc74a" stroke-width="5" '
              f'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(38, 38, b)


def textbox():
    b = f'<rect x="3" y="3" width="414" height="58" rx="14" fill="#1e1646" {stroke(4)}/>'
    b += '<rect x="10" y="9" width="400" height="8" rx="4" fill="#000000" opacity="0.35"/>'
    b += f'<rect x="3" y="3" width="414" height="58" rx="14" fill="none" stroke="#8a7fd0" stroke-width="2" opacity="0.6"/>'
    return svg(420, 64, b)


def label_box(w, h):
    """A label's area: never drawn by the game, it only gives the label its size."""
    b = (f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="6" fill="#ffffff" '
         f'fill-opacity="0.55" stroke="#8a7fd0" stroke-width="2" stroke-dasharray="8 6"/>')
    return svg(w, h, b)
