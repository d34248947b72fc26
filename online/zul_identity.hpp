// online/zul_identity.hpp: the player identity (user name, password, device id,
// token), its two generators, the account file "zul.dat", start-up and logout.
#pragma once
#include "engine/platform.hpp"
#include <string>

namespace gv {

/// The guest marker: a guest's password and token. A `token` equal to it marks a guest.
inline constexpr const char* kGuestMarker = "nomad";
/// The account file, in the protected form, beside the save file.
inline constexpr const char* kAccountFile = "zul.dat";

/// Six digits: the year without its first two characters, then month and day,
/// two digits each ("140523" for 23 May 2014).
std::string zulDatePart(const Date& date);
/// The device-id prefix of a platform code ("linux" for 6, "unknow" for -1,
/// empty for a code outside the table).
std::string zulPlatformPrefix(int platformCode);
/// Eight characters L1 d1 L2 d2 L3 d3 L4 d4 from the game's random source,
/// reseeded first; the digits are drawn before the letters.
std::string zulRandomPart();

/// A new guest name: "guest", the device's date part, a random part (19 characters).
std::string zulGenerateGuest();
/// A new device id: the platform prefix, the date part, a fresh random part.
std::string zulGenerateDeviceId();
/// Replaces the identity by a new guest identity with a new guest key (in memory only).
void zulCreateGuest();
/// Writes the account file from the four identity fields, whole.
void zulRegisterData();
/// Whether the identity is a guest's (its token is the guest marker).
bool zulIsGuest();
/// The online client's start-up: reply-window length, flags, the identity
/// loaded or made, then the score request. Once per launch.
void zulInit();
/// Replaces the identity by a new guest, resets the local best score and rank,
/// and saves. Sends nothing; `login` and `status` keep their values.
void zulLogout();

}  // namespace gv
