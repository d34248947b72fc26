// tests/sling_fixture.hpp: a headless arcade room with only the catapult awake, and the moves a
// player makes on it (pointer pulls, releases, the stick), for the catapult and cat tests.
#pragma once
#include "engine/world.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/catapult.hpp"
#include "tests/fixture.hpp"
#include <cmath>
#include <string>

namespace gv::test {

class SlingFixture : public GameFixture {
protected:
    objCatapult* sling = nullptr;

    /// Starts the arcade room at `fps`, sends every other placed entity to sleep (the title logo
    /// and the rest would get in a flight's way), and runs the catapult's first frame, which
    /// loads a cat.
    void startSling(double fps = 60) {
        start("roomArcade", fps, 1);
        sling = &one<objCatapult>();
        world->deactivateAll(sling);
        frames(1);
        platform.take();
    }
    /// Ends the running world and starts a fresh one, with the pointer up and the stick at rest,
    /// for table cases that each need a room of their own.
    void restartSling(double fps = 60) {
        platform.release();
        platform.stick(0, 0);
        platform.pointer(-100000, -100000);
        TearDown();
        startSling(fps);
    }
    double px() const { return sling->slingXpivot; }
    double py() const { return sling->slingYpivot; }
    objCat* loadedCat() { return world->get<objCat>(sling->loadedCat); }

    /// Presses on the pivot and drags by (dx, dy), one frame each; the pull stays held.
    void pull(double dx, double dy) {
        platform.pointer(px(), py());
        platform.press();
        frames(1);
        platform.pointer(px() + dx, py() + dy);
        frames(1);
    }
    /// Lets the pointer go: runs the release frame.
    void letGo() {
        platform.release();
        frames(1);
    }
    /// Pulls and lets go, then runs frames until the loaded cat leaves the pouch. Returns the
    /// launched cat's handle, or a null one if nothing launched within `maxFrames`.
    Ref shoot(double dx, double dy, int maxFrames = 30) {
        pull(dx, dy);
        objCat* c = loadedCat();
        if (!c) return {};
        Ref r = c->ref();
        letGo();
        for (int i = 0; i < maxFrames && c->inPult == 1; ++i) frames(1);
        return c->inPult == 0 ? r : Ref{};
    }
    int played(const std::string& cue) const {
        int n = 0;
        for (const auto& s : platform.recorded().sounds) n += s.cue == cue;
        return n;
    }
    int stopped(const std::string& cue) const {
        int n = 0;
        for (const auto& s : platform.recorded().stopped) n += s == cue;
        return n;
    }
};

}  // namespace gv::test
