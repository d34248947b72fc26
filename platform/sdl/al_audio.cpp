// platform/sdl/al_audio.cpp: OpenAL voices: play, positioned play, gain, stop,
// pause and resume; buffers decoded with libsndfile on first use.
#include "platform/sdl/al_audio.hpp"
#include "engine/assets.hpp"
#include "platform/sdl/console.hpp"
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cmath>

namespace gv::sdl {

namespace {
/// The whole mix's gain. The cues are mastered near full scale and a busy run sounds a dozen at
/// once: at 1 the sum went past full scale in most seconds (up to about 1.6 times it); at one
/// half its loudest second peaks near 0.8, and the device's limiter takes the rarer pile-ups.
constexpr float kMixGain = 0.5f;
/// Below this length the listener's facing and up vectors count as parallel.
constexpr double kParallelEps = 1e-6;
}  // namespace

AlAudio::AlAudio(const std::string& device) {
    {
        // The sound libraries report a missing device in many lines of their own;
        // the console gets the one line below instead.
        std::fflush(stderr);
        int saved = dup(STDERR_FILENO);
        int quiet = open("/dev/null", O_WRONLY);
        if (saved >= 0 && quiet >= 0) dup2(quiet, STDERR_FILENO);
        device_ = alcOpenDevice(device.empty() ? nullptr : device.c_str());
        std::fflush(stderr);
        if (saved >= 0 && quiet >= 0) dup2(saved, STDERR_FILENO);
        if (quiet >= 0) close(quiet);
        if (saved >= 0) close(saved);
    }
    if (!device_) {
        consoleLine("audio: no audio device, the game runs silent");
        return;
    }
    ALCdevice* dev = static_cast<ALCdevice*>(device_);
    // The device's own limiter, asked for on any output: openal-soft leaves it off for float
    // output, which the sound server then clips at full scale.
    const ALCint attrs[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
    const bool limiter = alcIsExtensionPresent(dev, "ALC_SOFT_output_limiter");
    ALCcontext* ctx = alcCreateContext(dev, limiter ? attrs : nullptr);
    context_ = ctx;
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        consoleLine("audio: the audio device could not be used, the game runs silent");
        if (ctx) alcDestroyContext(ctx);
        context_ = nullptr;
        alcCloseDevice(dev);
        device_ = nullptr;
        return;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alListenerf(AL_GAIN, kMixGain);
    for (int i = 0; i < kVoices; ++i) {
        Voice v;
        alGenSources(1, &v.source);
        if (alGetError() != AL_NO_ERROR) break;
        voices_.push_back(v);
    }
}

AlAudio::~AlAudio() {
    if (!context_) return;
    for (auto& v : voices_) {
        alSourceStop(v.source);
        alDeleteSources(1, &v.source);
    }
    for (auto& [name, b] : buffers_) alDeleteBuffers(1, &b.buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    alcCloseDevice(static_cast<ALCdevice*>(device_));
}

const AlAudio::Buffer* AlAudio::buffer(const std::string& cue, bool mono) {
    std::string key = cue + (mono ? "|mono" : "");
    if (auto it = buffers_.find(key); it != buffers_.end()) return &it->second;
    if (failed_.count(cue)) return nullptr;
    std::string path = assets().sound(cue);
    SF_INFO info{};
    SNDFILE* f = path.empty() ? nullptr : sf_open(path.c_str(), SFM_READ, &info);
    if (!f || info.channels < 1 || info.channels > 2 || info.frames <= 0) {
        consoleLine("audio: cue " + cue + (path.empty() ? " is not in the manifest" : " cannot be read from " + path));
        if (f) sf_close(f);
        failed_[cue] = true;
        return nullptr;
    }
    std::vector<short> pcm(static_cast<size_t>(info.frames) * info.channels);
    sf_count_t got = sf_readf_short(f, pcm.data(), info.frames);
    sf_close(f);
    pcm.resize(static_cast<size_t>(got) * info.channels);
    int channels = info.channels;
    if (mono && channels == 2) {
        // OpenAL places only mono buffers in space.
        std::vector<short> m(static_cast<size_t>(got));
        for (sf_count_t i = 0; i < got; ++i)
            m[i] = static_cast<short>((pcm[2 * i] + pcm[2 * i + 1]) / 2);
        pcm.swap(m);
        channels = 1;
    }
    Buffer b;
    alGenBuffers(1, &b.buffer);
    alBufferData(b.buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(short)), info.samplerate);
    if (alGetError() != AL_NO_ERROR) {
        consoleLine("audio: cue " + cue + " could not be buffered");
        alDeleteBuffers(1, &b.buffer);
        failed_[cue] = true;
        return nullptr;
    }
    b.seconds = static_cast<double>(got) / info.samplerate;
    return &(buffers_[key] = b);
}

bool AlAudio::busy(Voice& v) {
    if (v.id == 0) return false;
    if (v.paused) return true;
    ALint state = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) return true;
    v.id = 0;
    v.cue.clear();
    return false;
}

AlAudio::Voice* AlAudio::takeVoice(int priority) {
    Voice* lowest = nullptr;
    for (auto& v : voices_) {
        if (!busy(v)) return &v;
        // Among equals the oldest instance gives way.
        if (!lowest || v.priority < lowest->priority ||
            (v.priority == lowest->priority && v.id < lowest->id))
            lowest = &v;
    }
    if (!lowest || lowest->priority > priority) return nullptr;
    alSourceStop(lowest->source);
    lowest->id = 0;
    lowest->paused = false;
    return lowest;
}

SoundId AlAudio::start(Voice& v, const Buffer& b, const std::string& cue, int priority, bool loop) {
    alSourcei(v.source, AL_BUFFER, static_cast<ALint>(b.buffer));
    alSourcei(v.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(v.source, AL_GAIN, 1.0f);
    alSourcePlay(v.source);
    v.id = nextId_++;
    v.cue = cue;
    v.priority = priority;
    v.paused = false;
    return v.id;
}

SoundId AlAudio::play(const std::string& cue, int priority, bool loop) {
    if (!context_) return 0;
    const Buffer* b = buffer(cue, false);
    if (!b) return 0;
    Voice* v = takeVoice(priority);
    if (!v) return 0;
    alSourcei(v->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(v->source, AL_POSITION, 0, 0, 0);
    alSourcef(v->source, AL_ROLLOFF_FACTOR, 0);
    return start(*v, *b, cue, priority, loop);
}

SoundId AlAudio::playAt(const std::string& cue, double x, double y, double z, double refDist,
                        double maxDist, double falloff, bool loop, int priority) {
    if (!context_) return 0;
    const Buffer* b = buffer(cue, true);
    if (!b) return 0;
    Voice* v = takeVoice(priority);
    if (!v) return 0;
    alSourcei(v->source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSource3f(v->source, AL_POSITION, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    alSourcef(v->source, AL_REFERENCE_DISTANCE, static_cast<float>(refDist));
    alSourcef(v->source, AL_MAX_DISTANCE, static_cast<float>(maxDist));
    alSourcef(v->source, AL_ROLLOFF_FACTOR, static_cast<float>(falloff));
    return start(*v, *b, cue, priority, loop);
}

void AlAudio::setGain(SoundId id, double gain) {
    if (!context_ || id == 0) return;
    for (auto& v : voices_)
        if (v.id == id) alSourcef(v.source, AL_GAIN, static_cast<float>(std::clamp(gain, 0.0, 1.0)));
}

void AlAudio::stop(const std::string& cue) {
    for (auto& v : voices_)
        if (v.id != 0 && v.cue == cue) {
            alSourceStop(v.source);
            v.id = 0;
            v.paused = false;
        }
}

void AlAudio::stopAll() {
    for (auto& v : voices_) {
        if (v.id != 0) alSourceStop(v.source);
        v.id = 0;
        v.paused = false;
    }
}

void AlAudio::pauseAll() {
    for (auto& v : voices_) {
        if (v.paused || !busy(v)) continue;
        alSourcePause(v.source);
        v.paused = true;
    }
}

void AlAudio::resumeAll() {
    for (auto& v : voices_)
        if (v.id != 0 && v.paused) {
            alSourcePlay(v.source);
            v.paused = false;
        }
}

bool AlAudio::isPlaying(const std::string& cue) {
    for (auto& v : voices_)
        if (v.cue == cue && busy(v)) return true;
    return false;
}

bool AlAudio::instancePlaying(SoundId id) {
    for (auto& v : voices_)
        if (v.id == id && id != 0) return busy(v);
    return false;
}

int AlAudio::voicesInUse() {
    int n = 0;
    for (auto& v : voices_) n += busy(v) ? 1 : 0;
    return n;
}

double AlAudio::duration(const std::string& cue) {
    if (!context_) return 0;
    const Buffer* b = buffer(cue, false);
    return b ? b->seconds : 0;
}

void AlAudio::listener(double x, double y, double z, double fx, double fy, double fz, double ux,
                       double uy, double uz) {
    if (!context_) return;
    // A facing parallel to the up vector leaves OpenAL no sideways axis and every
    // distance collapses; then "up" is the top of the screen (y grows downward).
    double cx = fy * uz - fz * uy, cy = fz * ux - fx * uz, cz = fx * uy - fy * ux;
    if (std::sqrt(cx * cx + cy * cy + cz * cz) < kParallelEps) {
        ux = 0, uy = -1, uz = 0;
        if (std::fabs(fy) > std::fabs(fx) && std::fabs(fy) > std::fabs(fz)) ux = 0, uy = 0, uz = 1;
    }
    alListener3f(AL_POSITION, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    float orient[6] = {static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(fz),
                       static_cast<float>(ux), static_cast<float>(uy), static_cast<float>(uz)};
    alListenerfv(AL_ORIENTATION, orient);
}

}  // namespace gv::sdl
