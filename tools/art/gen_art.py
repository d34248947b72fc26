#!/usr/bin/env python3
# gen_art.py: writes every sprite of the game as SVG into assets/sprites/, the asset manifest
# and the application icon (assets/icons/gravanta.svg). Run by hand after changing a drawing;
# the build only renders the committed SVGs.
"""Generates assets/sprites/*.svg, assets/manifest.json and assets/icons/gravanta.svg.

Usage: python3 tools/art/gen_art.py [--root /path/to/repo]
"""

import argparse
import json
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from svgkit import *  # noqa: E402,F401,F403
import drawings as D  # noqa: E402
import ui as U  # noqa: E402
import icon as I  # noqa: E402

SPRITES = {}   # name -> dict(frames=[svg], origin=[x, y], outline=str)


def sprite(name, frames, origin, outline="precise", pad=0):
    """Registers a sprite; pad grows every frame's canvas on all sides (the origin follows),
    for drawings whose outline would otherwise be cut at the canvas edge."""
    if name in SPRITES:
        raise SystemExit(f"sprite {name} defined twice")
    if pad:
        frames = [padded(f, pad) for f in frames]
        origin = (origin[0] + pad, origin[1] + pad)
    SPRITES[name] = {"frames": frames, "origin": list(origin), "outline": outline}


def build_all():
    # ---- frame: sky, clouds, splash -------------------------------------
    sprite("bgsky", [D.sky()], (0, 0), "rect")
    sprite("sprCloudSwf", [D.cloud(i) for i in range(9)], (170, 85), "rect", pad=8)
    sprite("sprLogoCenter", [D.logo_mark()], (80, 80))
    sprite("sprLogoCenterText", [D.logo_text()], (200, 40), "rect")
    sprite("sprLogoDot", [D.logo_dot(False)], (12, 12))
    sprite("sprLogoDotGo", [D.logo_dot(True)], (16, 16))
    # ---- gameplay --------------------------------------------------------
    sprite("sprFionda", [D.slingshot()], (60, 64))
    sprite("sprFiondaL", [D.pouch()], (22, 13))
    # the cat's frame size is its reach in the game's rules, so the drawing shrinks to fit instead
    sprite("sprCat", [shrunk(D.cat(i), 0.86, 32, 26) for i in range(4)], (32, 26))
    sprite("sprTrackDot", [D.track_dot()], (6, 6), "rect")
    sprite("sprPlus", [D.combo_popup(i + 1) for i in range(9)], (100, 60), "rect")
    z1 = (D.Z1_CANVAS // 2, D.Z1_CANVAS // 2)   # stored turned about the torso
    sprite("sprParachute_1", [D.parachute(i) for i in range(6)], z1)
    sprite("sprZombie_1", [D.zombie1(i) for i in range(5)], z1)
    sprite("sprZombie_2", [D.zombie2(i) for i in range(5)], (46, 76), pad=16)
    sprite("sprZombie_3", [D.zombie3(i) for i in range(5)], (56, 80), pad=16)
    sprite("spr_obj_cassa", [D.crate()], (30, 30))
    sprite("spr_obj_cassa_pick", [D.crate_pick()], (32, 28), "rect")
    sprite("sprAttention", [D.attention()], (32, 0), "rect")
    sprite("sprZombieLogo", [D.title_logo()], (250, 150))
    sprite("sprDito", [D.finger(i) for i in range(8)], (40, 12), "rect", pad=10)
    sprite("sprBarricata", [D.barricade()], (D.BARRICADE_REACH, 48), "rect")
    sprite("sprWoodShard", [D.wood_shard(i) for i in range(4)], (10, 6), "rect", pad=2)
    sprite("sprStoneShard", [D.stone_shard(i) for i in range(4)], (8, 8), "rect")
    sprite("sprSmokePuff", [D.smoke(i) for i in range(3)], (32, 32), "rect")
    # ---- run: lives, score digits, game over, pause ----------------------
    sprite("sprLife", [U.lives(i) for i in range(6)], (0, 0), "rect")
    sprite("sprDigits", [U.digit(i) for i in range(10)], (0, 0), "rect")
    sprite("sprGameOver", [U.gameover_panel()], (270, 190), "rect")
    sprite("sprGameOverB", [U.gameover_highlight()], (0, 0), "rect")
    sprite("sprGameOverHome", [U.round_button("home", p) for p in (0, 1)], (56, 56))
    sprite("sprPause", [U.pause_tab(i) for i in (0, 1)], (0, 0))
    sprite("sprRect", [U.white_rect()], (16, 16), "rect")
    sprite("sprButtonResume", [U.round_button("play", p, 128) for p in (0, 1)], (64, 64))
    sprite("sprButtonRetry", [U.round_button("retry", p, 128) for p in (0, 1)], (64, 64))
    sprite("sprButtonHome", [U.round_button("home", p, 128) for p in (0, 1)], (64, 64))
    # ---- home screen buttons --------------------------------------------
    for name, icon in [("sprButtonUser", "user"), ("sprButtonLeaderboard", "trophy"),
                       ("sprButtonOption", "gear"), ("sprButtonCredits", "info"),
                       ("sprButtonConfig", "moon"), ("sprButtonFacebook", "like"),
                       ("sprButtonTwitter", "bird"), ("sprButtonRate", "star")]:
        sprite(name, [U.menu_button(icon, p) for p in (0, 1)], (48, 48))
    sprite("sprMenuHighlight", [U.menu_highlight()], (60, 60), "rect")
    # ---- widget kit and windows -----------------------------------------
    sprite("win_windowZombie", [U.window()], (0, 0), pad=2)
    for name, icon in [("sprIconUser", "user"), ("sprIconLeaderboard", "trophy"),
                       ("sprIconOption", "gear"), ("sprIconCredits", "info")]:
        sprite(name, [U.window_icon(icon)], (0, 0))
    sprite("sprButtonClose", [U.close_button(p) for p in (0, 1)], (0, 0))
    sprite("sprWindowButton", [U.window_button(p) for p in (0, 1)], (0, 0))
    sprite("sprButton", [U.kit_button(p) for p in (0, 1)], (0, 0))
    sprite("btn_Disabled", [U.kit_button_disabled()], (0, 0))
    sprite("sprSwitch", [U.switch(on, None) for on in (0, 1)], (0, 0), pad=2)
    sprite("sprSwitchMusic", [U.switch(on, "music") for on in (0, 1)], (U.SWITCH_LABEL_W + U.SWITCH_ICON_W, 0), pad=2)
    sprite("sprSwitchAudio", [U.switch(on, "audio") for on in (0, 1)], (U.SWITCH_LABEL_W + U.SWITCH_ICON_W, 0), pad=2)
    sprite("swi_Switch", [U.switch_knob()], (0, 0))
    sprite("sprCheckbox", [U.checkbox(c) for c in (0, 1)], (0, 0))
    sprite("sprTextbox", [U.textbox()], (0, 0))
    sprite("sprLabel", [U.label_box(544, 48)], (0, 0), "rect")


FONTS = {
    # The interface face: a rounded, hand-lettered sans for windows and texts.
    "bryant_m": {"ttf": "ComicNeue-Bold.otf", "size": 26},
    "bryant_32": {"ttf": "ComicNeue-Bold.otf", "size": 32},
    "bryant_48": {"ttf": "ComicNeue-Bold.otf", "size": 48},
    "fnt_WindowTitle": {"ttf": "ComicNeue-Bold.otf", "size": 40},
    "fnt_Button": {"ttf": "ComicNeue-Bold.otf", "size": 30},
    "fnt_TextBox": {"ttf": "ComicNeue-Regular.otf", "size": 28},
    # The arcade face: heavy geometric capitals for hints and the pause screen.
    "fnt_TitleHint": {"ttf": "LeagueSpartan-Bold.otf", "size": 40},
    "fnt_PauseTitle": {"ttf": "LeagueSpartan-Black.otf", "size": 64},
    "fnt_PauseButton": {"ttf": "LeagueSpartan-Bold.otf", "size": 30},
    "fnt_Standard": {"ttf": "DejaVuSans-Bold.ttf", "size": 20},
    # Digits drawn as sprites, for the score and the game-over counters.
    "fntScore": {"sprite": "sprDigits", "first": 48, "proportional": False, "sep": 2},
}

SOUNDS = ["sndStoneHit", "sndLogoHit", "sndCrateBreak", "sndCatGone", "sndStretch", "sndClick",
          "sndBreachB", "sndLaunch", "sndBreachA", "sndCombo4", "sndCombo3", "sndCombo1",
          "sndCombo2", "sndAlarm", "sndBackground", "sndButton", "snd_logo", "sound19"]

# The splash mark's flight, relative to where it starts following it (units): it
# starts 624 above its place, swoops down along the left of the view and curves
# in to end on its place, 624 below the start.
PATHS = {"path_logo": {"closed": False,
                       "points": [[0, 0], [-160, 214], [-190, 394], [-170, 494], [-120, 564],
                                  [-60, 609], [0, 624]]}}


def write_if_changed(path, doc):
    old = open(path).read() if os.path.exists(path) else None
    if old != doc:
        with open(path, "w") as f:
            f.write(doc)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    out_dir = os.path.join(root, "assets", "sprites")
    os.makedirs(out_dir, exist_ok=True)
    build_all()
    wanted = set()
    manifest = {"sprites": {}, "fonts": FONTS, "sounds": {}, "paths": PATHS}
    for name, sp in SPRITES.items():
        files = []
        for i, doc in enumerate(sp["frames"]):
            rel = f"sprites/{name}_{i}.svg"
            wanted.add(os.path.basename(rel))
            write_if_changed(os.path.join(root, "assets", rel), doc)
            files.append(rel)
        manifest["sprites"][name] = {"frames": files, "origin": sp["origin"],
                                     "outline": sp["outline"]}
    for cue in SOUNDS:
        manifest["sounds"][cue] = {"file": f"sounds/{cue}.wav"}
    for stale in os.listdir(out_dir):
        if stale.endswith(".svg") and stale not in wanted:
            os.remove(os.path.join(out_dir, stale))
    with open(os.path.join(root, "assets", "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")
    icon_dir = os.path.join(root, "assets", "icons")
    os.makedirs(icon_dir, exist_ok=True)
    write_if_changed(os.path.join(icon_dir, "gravanta.svg"), I.app_icon())
    print(f"{len(SPRITES)} sprites, {len(wanted)} frames, {len(FONTS)} fonts, {len(SOUNDS)} cues")


if __name__ == "__main__":
    main()
