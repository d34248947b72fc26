// frame/settings.hpp: the settings of the build, one record for the whole program, with their
// defaults. app/ fills it once from the command line and the environment before the game
// starts; the game reads it. No events.
#pragma once
#include <string>

namespace gv {

struct Settings {
    /// The account and leaderboard service; every request is posted here (--endpoint,
    /// GRAVANTA_ENDPOINT). Its path ends in "zul.php".
    std::string endpoint = "http://127.0.0.1:8787/zul.php";
    /// The name the account service runs under, shown in the profile window's heading.
    std::string brandName = "TALVIRA";
    /// The program's name, in the window's title.
    std::string title = "Gravanta";

    /// Pages the game opens.
    std::string website = "https://gravanta.org/";
    std::string privacyPolicy = "https://gravanta.org/privacy";
    std::string accountRecovery = "https://gravanta.org/account";
    std::string facebook = "https://www.facebook.com/gravanta.game";
    std::string twitter = "https://twitter.com/gravanta_game";
    /// The store's review page for the game, by platform.
    std::string storeAndroid = "market://details?id=org.gravanta.game";
    std::string storeIos = "itms-apps://itunes.apple.com/app/id000000000";
    std::string storeWindowsPhone = "ms-windows-store:reviewapp?appid=gravanta";

    /// The credits: the maker's rights notice (two lines, "#" between) and the two credited names.
    std::string rightsNotice = "(c) 2026 The Gravanta developers#All rights reserved";
    std::string designerName = "The Gravanta developers";
    std::string artistName = "The Gravanta art team";

    /// The window, pixels: the size the game sets on the Windows desktop, and the desktop
    /// window's size when no display size is asked for.
    int windowW = 768;
    int windowH = 1024;
};

/// The program's settings.
Settings& settings();

}  // namespace gv
