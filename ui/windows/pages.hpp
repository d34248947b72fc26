// ui/windows/pages.hpp: the addresses the menus open and the names they show, with this
// project's defaults. No events.
#pragma once
#include <string>

namespace gv {

struct MenuPages {
    std::string facebook = "https://www.facebook.com/gravanta.game";
    std::string twitter = "https://twitter.com/gravanta_game";
    std::string storeAndroid = "market://details?id=org.gravanta.game";
    std::string storeIos = "itms-apps://itunes.apple.com/app/id000000000";
    std::string storeWindowsPhone = "ms-windows-store:reviewapp?appid=gravanta";
};

/// The menus' addresses (one record for the program).
MenuPages& menuPages();

}  // namespace gv
