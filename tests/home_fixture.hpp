// tests/home_fixture.hpp: the game on its home screen, tapped as a player would: the home
// buttons, the windows they open and the windows' close buttons.
#pragma once
#include "tests/fixture.hpp"
#include "ui/windows/close_button.hpp"

namespace gv::test {

class HomeFixture : public GameFixture {
protected:
    void SetUp() override {}
    /// Starts the game in the arcade room and waits until the buttons have slid in and the
    /// windows have settled (4 seconds).
    void begin(double fps = 60) {
        start("roomArcade", fps);
        frames(static_cast<int>(4 * fps));
        platform.take();
    }
    /// Taps the one entity of T at its origin, moved by (dx, dy).
    template <class T> void tapOn(double dx = 0, double dy = 0) {
        T& b = one<T>();
        tapAt(b.x + dx, b.y + dy);
    }
    /// Releases the close button of window W.
    template <class W> void close() {
        W& w = one<W>();
        Button_Close* c = nullptr;
        world->each<Button_Close>([&](Button_Close& b) {
            if (b.window_owner == w.ref()) c = &b;
        });
        ASSERT_NE(c, nullptr);
        tapAt(c->x + 40, c->y + 40);
    }
};

}  // namespace gv::test
