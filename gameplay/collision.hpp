// gameplay/collision.hpp: who meets whom in the physics world. Each kind's
// body takes its category and the mask of the categories it meets.
#pragma once
#include <cstdint>

namespace gv::collide {

inline constexpr std::uint16_t kCat = 1 << 0;
inline constexpr std::uint16_t kZombie = 1 << 1;
inline constexpr std::uint16_t kCrate = 1 << 2;
inline constexpr std::uint16_t kLogo = 1 << 3;
inline constexpr std::uint16_t kBarricade = 1 << 4;
inline constexpr std::uint16_t kDead = 1 << 5;  ///< dead zombies: meet nothing

/// Cats bounce off zombies, crates and the title logo, and pass through the rest.
inline constexpr std::uint16_t kCatMask = kZombie | kCrate | kLogo;
/// Zombies meet cats and the barricade only.
inline constexpr std::uint16_t kZombieMask = kCat | kBarricade;
/// Crates meet cats only.
inline constexpr std::uint16_t kCrateMask = kCat;
inline constexpr std::uint16_t kLogoMask = kCat;
inline constexpr std::uint16_t kBarricadeMask = kZombie;
inline constexpr std::uint16_t kDeadMask = 0;

}  // namespace gv::collide
