// platform/sdl/al_audio.hpp: sound on OpenAL: a fixed pool of voices shared by
// priority, WAV cues decoded once with libsndfile and kept as buffers.
#pragma once
#include "engine/audio.hpp"
#include <map>
#include <string>
#include <vector>


namespace gv::sdl {

/// The OpenAL audio backend. Without an audio device every call is a silent no-op.
class AlAudio final : public Audio {
public:
    /// Voices that can sound at once; when all are busy the lowest priority gives way.
    static constexpr int kVoices = 32;

    /// Opens `device` (empty: the default device). Logs one line and stays silent when none opens.
    explicit AlAudio(const std::string& device = "");
    ~AlAudio() override;
    AlAudio(const AlAudio&) = delete;
    AlAudio& operator=(const AlAudio&) = delete;

    /// Whether a device is open (false: silent).
    bool hasDevice() const { return context_ != nullptr; }

    SoundId play(const std::string& cue, int priority, bool loop) override;
    SoundId playAt(const std::string& cue, double x, double y, double z, double refDist,
                   double maxDist, double falloff, bool loop, int priority) override;
    void setGain(SoundId id, double gain) override;
    void stop(const std::string& cue) override;
    void stopAll() override;
    void pauseAll() override;
    void resumeAll() override;
    bool isPlaying(const std::string& cue) override;
    void listener(double x, double y, double z, double fx, double fy, double fz, double ux,
                  double uy, double uz) override;

    /// Whether the instance is still playing (or paused).
    bool instancePlaying(SoundId id);
    /// Instances currently holding a voice.
    int voicesInUse();
    /// Length of a cue in seconds, 0 when it cannot be loaded.
    double duration(const std::string& cue);

private:
    struct Voice {
        unsigned source = 0;
        SoundId id = 0;  ///< 0 when free
        std::string cue;
        int priority = 0;
        bool paused = false;
    };
    struct Buffer {
        unsigned buffer = 0;
        double seconds = 0;
    };
    /// The buffer of a cue (mono when it will be positioned), loading it on first use.
    const Buffer* buffer(const std::string& cue, bool mono);
    /// A voice for a new instance of `priority`, or nullptr when every voice outranks it.
    Voice* takeVoice(int priority);
    bool busy(Voice& v);
    SoundId start(Voice& v, const Buffer& b, const std::string& cue, int priority, bool loop);

    void* device_ = nullptr;   ///< ALCdevice
    void* context_ = nullptr;  ///< ALCcontext
    std::vector<Voice> voices_;
    std::map<std::string, Buffer> buffers_;  ///< by cue and channel layout
    std::map<std::string, bool> failed_;     ///< cues that could not load, logged once
    SoundId nextId_ = 1;
};

}  // namespace gv::sdl
