// ui/windows/movers.hpp: the two slide movers of the home screen, and the pages it opens.
// No events: plain functions run by the entities that slide or open a page.
#pragma once
#include "engine/entity.hpp"
#include <string>

namespace gv {

/// Home-screen buttons: 150 units per second toward `target`, never clamped, so an entity
/// stops within one step of it (x only). Each test moves on the x the other left.
void moveto(Entity& e, double target);
/// Windows: 3000 units per second toward `target`, never past it (x only).
void movetof(Entity& e, double target);

/// Opens an address in the browser or the store app; an empty address opens nothing.
void openPage(const std::string& url);
/// Opens the store's review page for the game on Android, iOS and Windows Phone; elsewhere nothing.
void voteUs();

/// Platform codes the menus tell apart.
inline constexpr int kPlatformIos = 3, kPlatformAndroid = 4, kPlatformWindowsPhone = 7;

}  // namespace gv
