// online/zul_identity.cpp: guest names, device ids, the account file, start-up and logout.
#include "online/zul_identity.hpp"
#include "engine/kvfile.hpp"
#include "engine/rate.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "online/zul_requests.hpp"
#include "save/savefile.hpp"
#include <cstdio>
#include <optional>

namespace gv {

namespace {
/// The reply window that an account dialog opens.
constexpr double kDialogWindowSeconds = 5;
constexpr double kNoRank = 999999;
constexpr const char* kNoName = "";

/// The four letter sets of the random part, in order; x and y are in none.
constexpr const char* kLetterSets[4] = {"abcdef", "ghijkl", "mnopqr", "stuvwz"};
constexpr int kLettersPerSet = 6;

/// A text value of the account file, or nothing when the key is absent, not a text or empty.
std::optional<std::string> textOf(const KVMap& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || !isText(it->second) || asText(it->second).empty()) return std::nullopt;
    return asText(it->second);
}

/// Said once, when the account file cannot be used: the best score starts again from 0 and an
/// account holder is logged out, which the player would otherwise find with no word why.
void tellAccountFileLost() {
    world().dialogs().message("Your account file could not be read:#you play as a new guest.#"
                              "An account can log in again from the profile.");
}

/// Makes a new guest identity and puts it on disk at once.
void newGuestOnDisk() {
    zulCreateGuest();
    zulRegisterData();
}

/// Takes the identity from the account file; makes a new guest where the file
/// cannot be read or lacks the user name or the device id.
void loadAccountFile() {
    World& w = world();
    Globals& g = global();
    auto map = world().files().load(kAccountFile);
    if (!map) {
        // The engine has moved an unreadable file aside; with an unreadable key it
        // moved nothing and writes nothing this launch, so the guest stays in memory.
        w.log(world().files().writable() ? "zul.dat unreadable, kept aside: playing as a new guest"
                           : "zul.dat: the key cannot be read: playing as a guest this launch");
        newGuestOnDisk();
        tellAccountFileLost();
        return;
    }
    auto username = textOf(*map, "username"), deviceid = textOf(*map, "deviceid");
    if (!username || !deviceid) {
        w.log("zul.dat lacks the user name or the device id: playing as a new guest");
        newGuestOnDisk();
        tellAccountFileLost();
        return;
    }
    g.username = *username;
    g.deviceid = *deviceid;
    auto password = textOf(*map, "password"), token = textOf(*map, "token");
    if (password) g.password = *password;
    if (token) g.token = *token;
    if (!password || !token) w.log("zul.dat lacks the password or the token: kept the rest");
    if (auto key = textOf(*map, "guestkey")) {
        g.guestkey = *key;
    } else if (zulIsGuest()) {
        // A guest from before guest keys: it gets its key now, which the service adopts from
        // the address it knows the guest by.
        g.guestkey = world().system().guestKey();
        zulRegisterData();
    }
}
}  // namespace

std::string zulDatePart(const Date& date) {
    std::string year = std::to_string(date.year);
    year = year.size() > 2 ? year.substr(2) : "";
    char md[24];
    std::snprintf(md, sizeof md, "%02d%02d", date.month, date.day);
    return year + md;
}

std::string zulPlatformPrefix(int platformCode) {
    switch (platformCode) {
    case 0: return "windows";
    case 1: return "macosx";
    case 3: return "ios";
    case 4: return "android";
    case 6: return "linux";
    case 7: return "winphone";
    case 8: return "tizen";
    case 9: return "win8native";
    case -1: return "unknow";
    default: return "";
    }
}

std::string zulRandomPart() {
    Random& r = world().random();
    r.reseed();
    int digits[4];
    for (int& d : digits) d = static_cast<int>(r.integer(0, 9));
    std::string out;
    for (int i = 0; i < 4; ++i) {
        out += kLetterSets[i][r.integer(0, kLettersPerSet - 1)];
        out += static_cast<char>('0' + digits[i]);
    }
    return out;
}

std::string zulGenerateGuest() { return "guest" + zulDatePart(world().system().date()) + zulRandomPart(); }

std::string zulGenerateDeviceId() {
    System& s = world().system();
    return zulPlatformPrefix(s.platformCode()) + zulDatePart(s.date()) + zulRandomPart();
}

void zulCreateGuest() {
    Globals& g = global();
    g.username = zulGenerateGuest();
    g.password = kGuestMarker;
    g.deviceid = zulGenerateDeviceId();
    g.token = kGuestMarker;
    g.guestkey = world().system().guestKey();
}

void zulRegisterData() {
    const Globals& g = global();
    KVMap map;
    map["username"] = g.username;
    map["password"] = g.password;
    map["deviceid"] = g.deviceid;
    map["token"] = g.token;
    if (!g.guestkey.empty()) map["guestkey"] = g.guestkey;
    world().files().save(kAccountFile, map);  // the result is not looked at: kvfile logs a failure
}

bool zulIsGuest() { return global().token == kGuestMarker; }

void zulInit() {
    Globals& g = global();
    g.timeout = framesFor(kDialogWindowSeconds);
    g.login = 0.0;
    g.registerusername = kNoName;
    g.registeremail = kNoName;
    g.status = "";
    if (world().files().exists(kAccountFile)) loadAccountFile();
    else newGuestOnDisk();
    zulScore_get();
}

void zulLogout() {
    Globals& g = global();
    zulCreateGuest();
    zulRegisterData();
    g.bestscore = 0;
    g.position = kNoRank;
    world().highScores().clear();
    saveData();
}

}  // namespace gv
