// platform/replay/player.cpp: the recorded values given back, call by call.
#include "platform/replay/player.hpp"

namespace gv::replay {

// One cursor, in_, runs through the recorded stream for two takers: next() reads the steps, and
// the game's calls read the values between them, so a value the game leaves unread makes the
// following next() throw.
ReplayPlatform::ReplayPlatform(Platform& inner, const Replay& replay)
    : StandIn(inner), replay_(replay), in_(replay) {}

ReplayPlatform::~ReplayPlatform() = default;

void ReplayPlatform::mismatch(const std::string& asked) const {
    const Tag next = in_.next();
    const std::string holds = tagName(next);
    throw Mismatch("at frame " + std::to_string(frames_) + " the game asked for " + asked + " where the replay holds " +
                   holds + ": it was recorded by a game that plays differently (another version?)");
}

ReplayPlatform::Step ReplayPlatform::next(std::string& line) {
    switch (const Tag t = in_.next()) {
    case Tag::Frame:
        in_.step();
        // Counted before the frame's calls run: in a 3-frame replay the third Frame makes this 3,
        // and lastFrame() holds during that frame.
        ++frames_;
        return Step::Frame;
    case Tag::DisplayChanged:
        in_.step();
        return Step::DisplayChanged;
    case Tag::Command:
        line = in_.command();
        return Step::Command;
    case Tag::End:
        // The end record is not consumed, so calling again gives End again.
        return Step::End;
    default:
        throw Mismatch("at frame " + std::to_string(frames_) + " the replay holds " + tagName(t) +
                       " that the game never asked for: it was recorded by a game that plays differently "
                       "(another version?)");
    }
}

}  // namespace gv::replay
