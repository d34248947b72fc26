// app/frame_clock.hpp: the frames the game's clock owes at a moment, for a loop that is called
// back (a browser's animation frame) instead of sleeping: the game runs at R frames a second
// whatever the display's refresh, as many frames a call as the clock owes (R = 120 on a 60 Hz
// display is two a call, R = 30 one every other call).
#pragma once
#include <cmath>

namespace gv::app {

class FrameClock {
public:
    /// Behind by more than this many frames (a hidden tab, a stall), the clock drops the lost
    /// time instead of racing to catch up, as the desktop's loop does.
    static constexpr int kMaxLagFrames = 5;

    FrameClock(double fps, double startMs) : periodMs_(1000.0 / fps), startMs_(startMs) {}

    /// The frames to run now, at `nowMs` on the same clock; counts them as run.
    int owed(double nowMs) {
        const double due = std::floor((nowMs - startMs_) / periodMs_ + kEarly);
        long n = static_cast<long>(due) - run_;
        if (n > kMaxLagFrames) {
            // Start again from now: one frame now, the next a period later.
            startMs_ = nowMs;
            run_ = -1;
            n = 1;
        }
        if (n <= 0) return 0;
        run_ += n;
        return static_cast<int>(n);
    }
    double periodMs() const { return periodMs_; }

private:
    /// A frame due within this part of a period counts as due now: the display's callbacks
    /// jitter by a little, and at R = the display's rate a callback a hair early would otherwise
    /// run no frame and the next one two.
    static constexpr double kEarly = 0.25;
    double periodMs_;
    double startMs_;
    long run_ = -1;  ///< the number of the last frame run; frame 0 is due at the start
};

}  // namespace gv::app
