// tools/synth/dsp.hpp: the synthesiser's building blocks (oscillators, envelopes, filters, mixing).
// Used by the cue recipes in cues.cpp; everything runs offline on float buffers at 44100 Hz.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace gv::synth {

/// Sample rate of every cue, in samples per second.
inline constexpr int kRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

/// A mono buffer of samples in [-1, 1].
using Buffer = std::vector<float>;

/// Frequency in hertz of a MIDI note number (69 = A4 = 440 Hz).
inline double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

/// Number of samples in `seconds`.
inline std::size_t samples(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

/// Deterministic white noise (a 32-bit LCG), so every build writes the same files.
class Noise {
public:
    explicit Noise(std::uint32_t seed = 1) : state_(seed) {}
    /// Next value, uniform in [-1, 1).
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

/// Oscillator shapes over a phase in cycles.
enum class Wave { Sine, Saw, Square, Triangle };

/// One sample of `wave` at phase `ph` (cycles; only the fraction matters).
inline double osc(Wave wave, double ph) {
    double f = ph - std::floor(ph);
    switch (wave) {
    case Wave::Sine: return std::sin(2.0 * kPi * f);
    case Wave::Saw: return 2.0 * f - 1.0;
    case Wave::Square: return f < 0.5 ? 1.0 : -1.0;
    case Wave::Triangle: return f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f;
    }
    return 0.0;
}

/// Attack-decay-sustain-release envelope; times in seconds, `hold` = time the note is held.
struct Adsr {
    double attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.1;
    /// Level at time t (seconds) after the note's start.
    double at(double t, double hold) const {
        if (t < 0) return 0;
        double level;
        if (t < attack) level = t / attack;
        else if (t < attack + decay) level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
        else level = sustain;
        if (t > hold) {
            double held = at(hold, hold + 1.0);
            double r = (t - hold) / release;
            return r >= 1.0 ? 0.0 : held * (1.0 - r);
        }
        return level;
    }
};

/// Chamberlin state-variable filter; cutoff in Hz may change every sample.
class Svf {
public:
    explicit Svf(double q = 0.7) : damp_(1.0 / q) {}
    /// Filters one sample; afterwards low(), band() and high() hold the three outputs.
    void step(double in, double cutoff) {
        double f = 2.0 * std::sin(kPi * std::min(cutoff, kRate / 6.0) / kRate);
        low_ += f * band_;
        high_ = in - low_ - damp_ * band_;
        band_ += f * high_;
    }
    double low() const { return low_; }
    double band() const { return band_; }
    double high() const { return high_; }

private:
    double damp_;
    double low_ = 0, band_ = 0, high_ = 0;
};

/// Adds `src` scaled by `gain` into `dst` starting at sample `at`, growing `dst` as needed.
void mixInto(Buffer& dst, const Buffer& src, std::size_t at, double gain = 1.0);

/// Scales so the loudest sample is `peak`, after a gentle tanh saturation.
void normalize(Buffer& b, double peak = 0.89);

/// Short linear fades at both ends (seconds), so a cue never starts or stops with a click.
void fadeEnds(Buffer& b, double in, double out);

/// Folds everything past `length` samples back onto the start, for a seamless loop.
void wrapLoop(Buffer& b, std::size_t length);

/// A plucked string (Karplus-Strong) of `seconds` at `hz`, with `damping` in (0, 1].
Buffer pluck(double hz, double seconds, double damping, Noise& noise);

/// An FM bell: carrier at `hz`, modulator at `ratio` x `hz`, index falling with the decay.
Buffer bell(double hz, double seconds, double ratio, double index, double decay);

/// Writes 16-bit PCM mono WAV at kRate; false when the file cannot be written.
bool writeWav(const std::string& path, const Buffer& b);

}  // namespace gv::synth
