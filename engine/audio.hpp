// engine/audio.hpp: what the game plays sound with.
#pragma once
#include <string>

namespace gv {

/// A playing instance; 0 when nothing played.
using SoundId = long;

/// The audio interface. Cues are named as in the asset manifest.
class Audio {
public:
    virtual ~Audio() = default;
    /// Plays a cue without position. A higher priority wins when voices run out.
    virtual SoundId play(const std::string& cue, int priority, bool loop) = 0;
    /// Plays a cue at (x, y, z) in playfield units, heard by the listener with
    /// the given reference distance, maximum distance and fall-off factor.
    virtual SoundId playAt(const std::string& cue, double x, double y, double z, double refDist,
                           double maxDist, double falloff, bool loop, int priority) = 0;
    /// Sets the gain (0..1) of one playing instance.
    virtual void setGain(SoundId id, double gain) = 0;
    /// Stops every playing instance of the cue.
    virtual void stop(const std::string& cue) = 0;
    virtual void stopAll() = 0;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
    /// Whether any instance of the cue is playing.
    virtual bool isPlaying(const std::string& cue) = 0;
    /// Places the listener, with its facing and up vectors.
    virtual void listener(double x, double y, double z, double fx, double fy, double fz,
                          double ux, double uy, double uz) = 0;
};

}  // namespace gv
