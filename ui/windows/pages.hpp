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
    /// The maker's website, its privacy policy and its account-recovery page.
    std::string website = "https://gravanta.org/";
    std::string privacyPolicy = "https://gravanta.org/privacy";
    std::string accountRecovery = "https://gravanta.org/account";
    /// The name the account service runs under, in the profile window's heading.
    std::string brandName = "TALVIRA";
    /// The credits: the maker's rights notice (two lines, "#" between) and the two credited names.
    std::string rightsNotice = "(c) 2026 The Gravanta developers#All rights reserved";
    std::string designerName = "The Gravanta developers";
    std::string artistName = "The Gravanta art team";
};

/// The menus' addresses (one record for the program).
MenuPages& menuPages();

}  // namespace gv
