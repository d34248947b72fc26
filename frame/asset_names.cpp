// frame/asset_names.cpp: the tables of sprite, font and cue names used by the game's code.
// No events; a new name used anywhere in the code belongs here too.
#include "frame/asset_names.hpp"

namespace gv {

const std::vector<std::string> kSpriteNames = {
    // arcade room: sky, clouds, slingshot and cat
    "bgsky", "sprCloudSwf", "sprFionda", "sprFiondaL", "sprCat", "sprTrackDot", "sprPlus",
    // zombies, crates, title logo and finger hint, barricade
    "sprParachute_1", "sprZombie_1", "sprZombie_2", "sprZombie_3", "spr_obj_cassa",
    "spr_obj_cassa_pick", "sprAttention", "sprZombieLogo", "sprDito", "sprBarricata",
    // particle images
    "sprWoodShard", "sprStoneShard", "sprSmokePuff",
    // splash
    "sprLogoCenter", "sprLogoCenterText", "sprLogoDot", "sprLogoDotGo",
    // run: lives, score digits, game over, pause menu
    "sprLife", "sprDigits", "sprGameOver", "sprGameOverB", "sprGameOverHome", "sprPause", "sprRect",
    "sprButtonResume", "sprButtonRetry", "sprButtonHome",
    // home-screen buttons
    "sprButtonUser", "sprButtonLeaderboard", "sprButtonOption", "sprButtonCredits",
    "sprButtonConfig", "sprButtonFacebook", "sprButtonTwitter", "sprButtonRate", "sprMenuHighlight",
    // windows and the widget kit
    "win_windowZombie", "sprIconUser", "sprIconLeaderboard", "sprIconOption", "sprIconCredits",
    "sprButtonClose", "sprWindowButton", "sprButton", "btn_Disabled", "sprSwitch", "sprSwitchMusic",
    "sprSwitchAudio", "swi_Switch", "sprCheckbox", "sprTextbox", "sprLabel",
};

const std::vector<std::string> kFontNames = {
    "bryant_m",       "bryant_32",      "bryant_48",       "fnt_WindowTitle",
    "fnt_Button",     "fnt_TextBox",    "fnt_TitleHint",   "fnt_PauseTitle",
    "fnt_PauseButton", "fnt_Standard",  "fntScore",
};

const std::vector<std::string> kSoundNames = {
    "sndStoneHit", "sndLogoHit", "sndCrateBreak", "sndCatGone", "sndStretch", "sndClick",
    "sndBreachB",  "sndLaunch",  "sndBreachA",    "sndCombo4",  "sndCombo3",  "sndCombo1",
    "sndCombo2",   "sndAlarm",   "sndBackground", "sndButton",  "snd_logo",   "sound19",
};

const std::vector<RequiredFrames> kRequiredFrames = {
    {"sprCloudSwf", kCloudFrames},        // frames 1 to 8 drawn, 0 kept
    {"sprParachute_1", kParachuteColours},
    {"sprZombie_1", 3},                   // body frames 0 to 2
    {"sprZombie_2", 3},
    {"sprZombie_3", 5},                   // frames 0, 1, 2 and 4
    {"sprLife", kLifeFrames},
    {"sprCat", kCatFrame + 1},
    {"sprPlus", kComboPopupFrames},
    {"sprDigits", 10},                    // the glyphs "0" to "9"
    {"sprPause", 2},
    {"sprButtonResume", 2}, {"sprButtonRetry", 2}, {"sprButtonHome", 2},
    {"sprGameOverHome", 2},
    {"sprButtonUser", 2}, {"sprButtonLeaderboard", 2}, {"sprButtonOption", 2},
    {"sprButtonCredits", 2}, {"sprButtonConfig", 2}, {"sprButtonFacebook", 2},
    {"sprButtonTwitter", 2}, {"sprButtonRate", 2},
    {"sprButtonClose", 2}, {"sprWindowButton", 2}, {"sprButton", 2},
    {"sprSwitch", 2}, {"sprSwitchMusic", 2}, {"sprSwitchAudio", 2},
    {"sprCheckbox", 2},
};

const std::vector<NamedColour> kTextColours = {
    {"texts (default)", 0xFFFFFF},
    {"score, combo 2", 0x00FF00},
    {"score, combo 3; title hint top", 0xFF0000},
    {"score, combo 4", 0xFFFF00},
    {"score, combo 5 or more", 0xC0C0C0},
    {"game-over counter zeros", 0x404040},
    {"pause title; title hint outline", 0x000000},
    {"pause button label shadow", 0x808080},
    {"credits headings", 0x00FFFF},
};

const std::vector<NamedColour> kTintColours = {
    {"profile window and buttons", 0x903B74},
    {"leaderboard window", 0xFF0000},
    {"settings window", 0xF17A23},
    {"reset button", 0xFFA040},
    {"credits window and buttons", 0x646464},
    {"disabled button", 0x404040},
    {"pause veil", 0x000000},
};

}  // namespace gv
