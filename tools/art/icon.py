# icon.py: the game's application icon (desktop menus, the window manager, software centres),
# composed from the game's own drawings: the flying cat and a parachuting zombie in the night sky.
"""The application icon, one square SVG; the build renders it at each hicolor size."""

import re

from svgkit import *  # noqa: F401,F403
import drawings as D

SIZE = 256


def _body(doc):
    """The drawing inside an SVG document made by svg() (no defs)."""
    m = re.match(r'<svg [^>]*>', doc)
    if not m or "<defs>" in doc:
        raise ValueError("icon: expected a document made by svg() without defs")
    return doc[m.end():doc.rstrip().rindex("</svg>")]


def app_icon():
    s = SIZE
    defs = lingrad("icsky", [(0, SKY_TOP), (0.5, SKY_MID), (0.8, SKY_LOW), (1, SKY_GLOW)])
    defs += radgrad("ichalo", [(0, "#fff3c4"), (0.3, "#fff3c455"), (1, "#fff3c400")],
                    cx=0.5, cy=0.5, r=0.5)
    defs += f'<clipPath id="icclip"><rect x="8" y="8" width="{s - 16}" height="{s - 16}" rx="52"/></clipPath>'
    inner = f'<rect width="{s}" height="{s}" fill="url(#icsky)"/>'
    # the moon, top left, lighting the scene as it does in the game
    inner += '<circle cx="70" cy="66" r="58" fill="url(#ichalo)"/>'
    inner += f'<circle cx="70" cy="66" r="26" fill="{MOON}" {stroke(4)}/>'
    inner += f'<circle cx="80" cy="74" r="7" fill="{MOON_SHADE}"/><circle cx="60" cy="58" r="4" fill="{MOON_SHADE}"/>'
    for x, y, r in ((150, 34, 2.5), (200, 60, 2), (120, 110, 1.8), (30, 130, 2), (226, 118, 2.2)):
        inner += f'<circle cx="{x}" cy="{y}" r="{r}" fill="#ffffff" opacity="0.85"/>'
    # far hills along the bottom
    inner += (f'<path d="M0,214 Q60,186 120,206 Q180,184 256,200 L256,256 L0,256 Z" fill="#231a52"/>'
              f'<path d="M0,236 Q80,214 150,232 Q210,220 256,228 L256,256 L0,256 Z" fill="#181038"/>')
    # a zombie under a red parachute, upper right, drawn upright
    main, light = CHUTES[0]
    z = ""
    for ax in (9, 30):
        z += f'<path d="M{ax},36 L{D.Z1_HANDS[0][0]},{D.Z1_HANDS[0][1]}" stroke="{INK}" stroke-width="2"/>'
    for ax in (66, 87):
        z += f'<path d="M{ax},36 L{D.Z1_HANDS[1][0]},{D.Z1_HANDS[1][1]}" stroke="{INK}" stroke-width="2"/>'
    z += D.canopy(6, 90, 2, 36, main, light, gores=4)
    z += D.zombie_figure(48, 66, ZOMBIE_LOOKS[0], D.Z1_HANDS, mood=1, k=1.35)
    inner += f'<g transform="translate(128 14) scale(1.18)">{z}</g>'
    # the cat's track from the slingshot, then the cat itself flying up to the right
    for i, (x, y) in enumerate(((26, 236), (40, 214), (55, 194), (70, 176))):
        inner += f'<circle cx="{x}" cy="{y}" r="{4 + i}" fill="#fff6c9" {stroke(2, "#8a7fd0")}/>'
    inner += (f'<g transform="translate(104 170) rotate(-32) scale(2.0) translate(-32 -26)">'
              f'{_body(D.cat(3))}</g>')
    body = f'<g clip-path="url(#icclip)">{inner}</g>'
    body += f'<rect x="8" y="8" width="{s - 16}" height="{s - 16}" rx="52" fill="none" {stroke(8)}/>'
    return svg(s, s, body, defs)
