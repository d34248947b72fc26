// tools/synth/cues.cpp: the recipe of every sound cue of the game, from hits to the background tune.
// Handles no events: each recipe returns a finished, normalised buffer.
#include "cues.hpp"

#include <algorithm>
#include <cmath>

namespace gv::synth {
namespace {

double tsec(std::size_t i) { return static_cast<double>(i) / kRate; }

/// Band-passed noise burst with an exponential decay; centre frequency glides from f0 to f1.
Buffer noiseBurst(double seconds, double f0, double f1, double decay, double q, std::uint32_t seed) {
    Noise n(seed);
    Svf f(q);
    Buffer out(samples(seconds));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = tsec(i), u = t / seconds;
        f.step(n.next(), f0 * std::pow(f1 / f0, u));
        out[i] = static_cast<float>(f.band() * std::exp(-t / decay) * std::min(1.0, t / 0.001));
    }
    return out;
}

/// A sine whose pitch falls from f0 to f1 (a drum body or a thud).
Buffer sweep(double seconds, double f0, double f1, double decay, Wave w = Wave::Sine) {
    Buffer out(samples(seconds));
    double ph = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = tsec(i), u = t / seconds;
        ph += (f0 * std::pow(f1 / f0, u)) / kRate;
        out[i] = static_cast<float>(osc(w, ph) * std::exp(-t / decay) * std::min(1.0, t / 0.001));
    }
    return out;
}

/// A filtered, enveloped synth note: `wave` at `hz`, low-passed with an opening envelope.
Buffer note(double hz, double hold, const Adsr& env, Wave wave, double cutLo, double cutHi,
            double vibrato = 0, double detune = 0) {
    Buffer out(samples(hold + env.release + 0.01));
    Svf f(1.2);
    double p1 = 0, p2 = 0.3;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = tsec(i);
        double vib = 1.0 + vibrato * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t / 0.3);
        p1 += hz * vib / kRate;
        p2 += hz * vib * (1.0 + detune) / kRate;
        double s = osc(wave, p1) + (detune != 0 ? osc(wave, p2) : 0.0);
        double e = env.at(t, hold);
        f.step(s, cutLo + (cutHi - cutLo) * e);
        out[i] = static_cast<float>(f.low() * e);
    }
    return out;
}

/// A vowel-like voice: a buzzy source through two formant filters that move over the note.
Buffer voice(double seconds, double pitch0, double pitch1, double pitchPeak,
             double fa0, double fa1, double fb0, double fb1, double tremolo) {
    Buffer out(samples(seconds));
    Svf f1(6), f2(6);
    double ph = 0;
    Noise n(77);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = tsec(i), u = t / seconds;
        double arc = std::sin(kPi * u);  // pitch rises to its peak mid-way, then falls
        double hz = pitch0 + (pitch1 - pitch0) * u + pitchPeak * arc;
        ph += hz / kRate;
        double src = osc(Wave::Saw, ph) + 0.08 * n.next();
        f1.step(src, fa0 + (fa1 - fa0) * u);
        f2.step(src, fb0 + (fb1 - fb0) * u);
        double env = std::min(1.0, t / 0.03) * std::min(1.0, (seconds - t) / 0.12);
        double trem = 1.0 - tremolo * (0.5 + 0.5 * std::sin(2 * kPi * 7 * t));
        out[i] = static_cast<float>((f1.band() + 0.7 * f2.band()) * env * trem);
    }
    return out;
}

// --------------------------------------------------------------- effects --
Buffer stoneHit() {
    Buffer b = sweep(0.35, 160, 50, 0.09);
    mixInto(b, noiseBurst(0.3, 2500, 600, 0.05, 0.8, 11), 0, 0.7);
    mixInto(b, noiseBurst(0.2, 5000, 3000, 0.02, 1.5, 12), 0, 0.3);
    return b;
}

Buffer logoHit() {
    // a wooden bonk with a bright ring on top
    Buffer b = sweep(0.25, 520, 300, 0.05, Wave::Triangle);
    mixInto(b, bell(midiHz(84), 0.6, 3.5, 2.0, 0.18), 0, 0.35);
    mixInto(b, bell(midiHz(91), 0.5, 2.0, 1.0, 0.12), samples(0.04), 0.25);
    return b;
}

Buffer crateBreak() {
    Buffer b;
    const double at[] = {0.0, 0.035, 0.08, 0.14};
    for (int k = 0; k < 4; ++k)
        mixInto(b, noiseBurst(0.25, 1800 - 250 * k, 700, 0.03 + 0.01 * k, 2.5, 20 + k),
                samples(at[k]), 1.0 - 0.15 * k);
    mixInto(b, sweep(0.3, 220, 70, 0.07), 0, 0.8);
    return b;
}

Buffer catGone() {
    // a short "mrrow": the cat's goodbye
    return voice(0.42, 520, 380, 260, 700, 1100, 1900, 2600, 0.1);
}

Buffer stretch() {
    // a rubber band creaking as it is pulled: a rising, wobbling buzz
    Buffer out(samples(0.7));
    Svf f(3);
    double ph = 0;
    Noise n(31);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = tsec(i);
        double hz = 90 + 160 * t / 0.7 + 12 * std::sin(2 * kPi * 23 * t);
        ph += hz / kRate;
        double s = osc(Wave::Saw, ph) * (0.6 + 0.4 * std::sin(2 * kPi * 31 * t)) + 0.2 * n.next();
        f.step(s, 900 + 1400 * t);
        double env = std::min(1.0, t / 0.05) * std::min(1.0, (0.7 - t) / 0.1);
        out[i] = static_cast<float>(f.band() * env);
    }
    return out;
}

Buffer click() {
    Buffer b = sweep(0.05, 1800, 900, 0.012);
    mixInto(b, noiseBurst(0.02, 6000, 4000, 0.004, 1.0, 41), 0, 0.6);
    return b;
}

Buffer breachA() {
    // the barricade's crash: a boom and splinters
    Buffer b = sweep(0.7, 110, 38, 0.22);
    mixInto(b, noiseBurst(0.6, 1200, 300, 0.12, 0.9, 51), 0, 0.9);
    mixInto(b, noiseBurst(0.3, 3500, 1500, 0.05, 2.0, 52), samples(0.02), 0.5);
    return b;
}

Buffer breachB() {
    // a zombie's groan as it gets through
    return voice(0.9, 95, 80, 25, 450, 600, 900, 700, 0.35);
}

Buffer launch() {
    // the band's twang and a whoosh
    Noise n(61);
    Buffer b = pluck(98, 0.5, 0.996, n);
    for (float& s : b) s *= 0.7f;
    mixInto(b, noiseBurst(0.45, 400, 3000, 0.18, 1.5, 62), 0, 0.8);
    return b;
}

Buffer combo(int count) {
    // one bright FM chime more for each combo step: E6, G6, B6, E7
    const double notes[] = {88, 91, 95, 100};
    Buffer b;
    for (int k = 0; k < count; ++k)
        mixInto(b, bell(midiHz(notes[k]), 0.45, 2.0, 1.5, 0.12), samples(0.065 * k), 0.8);
    if (count >= 4)
        mixInto(b, noiseBurst(0.4, 8000, 12000, 0.12, 3.0, 71), samples(0.2), 0.25);
    return b;
}

Buffer alarm() {
    // a two-tone siren of exactly one second, seamless when looped
    Buffer out(samples(1.0));
    double ph = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = tsec(i);
        double hz = std::fmod(t, 0.5) < 0.25 ? 880.0 : 660.0;
        ph += hz / kRate;
        double s = 0.6 * osc(Wave::Square, ph) + 0.4 * osc(Wave::Sine, ph);
        double local = std::fmod(t, 0.25);
        double env = std::min(1.0, local / 0.01) * std::min(1.0, (0.25 - local) / 0.01);
        out[i] = static_cast<float>(s * env * 0.6);
    }
    Svf f(0.8);
    for (float& s : out) {
        f.step(s, 3000);
        s = static_cast<float>(f.low());
    }
    normalize(out, 0.6);
    return out;
}

Buffer button() {
    // the pause blip: two falling notes
    Adsr env{0.003, 0.06, 0.3, 0.05};
    Buffer b = note(midiHz(79), 0.06, env, Wave::Square, 800, 5000);
    mixInto(b, note(midiHz(72), 0.1, env, Wave::Square, 800, 5000), samples(0.08));
    return b;
}

// ----------------------------------------------------------------- music --
struct Melody {
    int start8;    // start, in eighths
    int len8;      // length, in eighths
    int midi;
};

Buffer kick() {
    Buffer b = sweep(0.3, 140, 45, 0.09);
    mixInto(b, noiseBurst(0.02, 3000, 2000, 0.004, 1.0, 81), 0, 0.3);
    return b;
}
Buffer snare(std::uint32_t seed) {
    Buffer b = noiseBurst(0.2, 3500, 2500, 0.05, 0.7, seed);
    mixInto(b, sweep(0.12, 240, 160, 0.04, Wave::Triangle), 0, 0.5);
    return b;
}
Buffer hat(std::uint32_t seed, double decay) { return noiseBurst(0.08, 9000, 9000, decay, 1.5, seed); }

Buffer background() {
    // 120 beats per minute, 16 bars of 2 s in A minor, looped seamlessly
    const double e8 = 0.25;
    const int bars = 16;
    enum Chord { Am, F, C, E, G, Dm };
    const Chord prog[bars] = {Am, F, C, E, Am, F, G, E, Dm, Am, F, E, Dm, Am, E, Am};
    const int bass[] = {45, 41, 48, 40, 43, 38};
    const int triad[][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {56, 59, 64}, {55, 59, 62},
                            {57, 62, 65}};
    const Melody lead[] = {
        {0, 1, 69}, {2, 1, 72}, {4, 1, 76}, {6, 1, 74}, {7, 1, 72},
        {8, 1, 69}, {10, 1, 65}, {12, 1, 69}, {13, 2, 72},
        {16, 1, 67}, {18, 1, 64}, {20, 1, 67}, {22, 1, 72}, {23, 1, 76},
        {24, 1, 68}, {26, 1, 71}, {28, 4, 76},
        {32, 1, 76}, {34, 1, 74}, {35, 1, 72}, {36, 1, 71}, {38, 1, 69},
        {40, 1, 77}, {42, 1, 76}, {43, 1, 74}, {44, 1, 72}, {46, 1, 69},
        {48, 1, 71}, {50, 1, 74}, {52, 1, 79}, {54, 1, 77}, {55, 1, 74},
        {56, 3, 76}, {60, 1, 68}, {61, 1, 71}, {62, 2, 76},
        {64, 1, 74}, {66, 1, 77}, {68, 1, 81}, {70, 1, 77},
        {72, 1, 76}, {74, 1, 72}, {76, 3, 69},
        {80, 1, 72}, {82, 1, 77}, {84, 1, 81}, {86, 1, 79}, {87, 1, 77},
        {88, 3, 76}, {92, 1, 74}, {94, 1, 71},
        {96, 1, 69}, {98, 1, 74}, {100, 1, 77}, {102, 1, 76}, {103, 1, 74},
        {104, 1, 72}, {106, 1, 76}, {108, 3, 81},
        {112, 1, 80}, {114, 1, 76}, {116, 1, 71}, {118, 1, 68},
        {120, 4, 69},
    };
    const std::size_t loopLen = samples(bars * 8 * e8);
    Buffer mix;
    Noise pn(91);
    Adsr bassEnv{0.004, 0.12, 0.5, 0.06};
    Adsr leadEnv{0.006, 0.15, 0.45, 0.12};
    Adsr padEnv{0.4, 0.5, 0.8, 0.8};
    Buffer k = kick();
    for (int bar = 0; bar < bars; ++bar) {
        Chord c = prog[bar];
        std::size_t barAt = samples(bar * 8 * e8);
        // bass: root and octave on the eighths
        for (int s = 0; s < 8; ++s) {
            int m = bass[c] + ((s % 2 == 1) ? 12 : 0);
            mixInto(mix, note(midiHz(m), e8 * 0.7, bassEnv, Wave::Saw, 200, 1400), barAt + samples(s * e8),
                    0.32);
        }
        // pad: soft detuned chord over the whole bar
        for (int v = 0; v < 3; ++v)
            mixInto(mix, note(midiHz(triad[c][v]), 8 * e8 - 0.4, padEnv, Wave::Saw, 300, 1100, 0.003, 0.006),
                    barAt, 0.07);
        // plucked arpeggio, quiet, in the second half of the tune
        if (bar >= 8)
            for (int s = 0; s < 8; ++s) {
                Buffer p = pluck(midiHz(triad[c][s % 3] + 12), 0.4, 0.992, pn);
                mixInto(mix, p, barAt + samples(s * e8), 0.12);
            }
        // drums
        for (int s = 0; s < 8; ++s) {
            std::size_t at = barAt + samples(s * e8);
            if (s == 0 || s == 4 || (s == 7 && bar % 2 == 1)) mixInto(mix, k, at, 0.55);
            if (s == 2 || s == 6) mixInto(mix, snare(100 + bar * 8 + s), at, 0.3);
            mixInto(mix, hat(200 + bar * 8 + s, s % 2 ? 0.03 : 0.012), at, s % 2 ? 0.12 : 0.07);
        }
    }
    // the lead: a spooky square tune with a slight vibrato and an echo
    for (const Melody& m : lead) {
        Buffer n = note(midiHz(m.midi), m.len8 * e8 * 0.85, leadEnv, Wave::Square, 600, 3200, 0.004);
        std::size_t at = samples(m.start8 * e8);
        mixInto(mix, n, at, 0.16);
        mixInto(mix, n, at + samples(3 * e8), 0.05);
    }
    wrapLoop(mix, loopLen);
    normalize(mix, 0.8);
    return mix;
}

Buffer logoJingle() {
    // the splash: a quick rising arpeggio while the mark swoops in, a shining
    // A major chord as it lands
    const int run[] = {69, 73, 76, 81, 85, 88};
    Buffer b;
    for (int k = 0; k < 6; ++k)
        mixInto(b, bell(midiHz(run[k]), 0.5, 2.0, 1.2, 0.15), samples(0.075 * k), 0.6);
    const int chord[] = {69, 73, 76, 81};
    Adsr env{0.02, 0.3, 0.6, 0.9};
    for (int v = 0; v < 4; ++v)
        mixInto(b, note(midiHz(chord[v]), 0.9, env, Wave::Saw, 500, 3500, 0.004, 0.005), samples(0.46), 0.18);
    for (int k = 0; k < 4; ++k)
        mixInto(b, bell(midiHz(93 + 3 * k), 0.9, 3.0, 1.0, 0.25), samples(0.5 + 0.09 * k), 0.3);
    mixInto(b, noiseBurst(1.2, 7000, 11000, 0.4, 3.0, 111), samples(0.45), 0.15);
    // at 1.5 s, as the name fades in: a soft low A under a rising shimmer of
    // A-major bells, dying away well before the splash ends at 5 s
    Adsr pad{0.25, 0.4, 0.5, 1.2};
    mixInto(b, note(midiHz(57), 1.4, pad, Wave::Saw, 300, 900, 0.003, 0.004), samples(1.5), 0.16);
    mixInto(b, note(midiHz(64), 1.4, pad, Wave::Saw, 300, 1200, 0.003, 0.004), samples(1.5), 0.10);
    const int shimmer[] = {81, 85, 88, 93, 97};
    for (int k = 0; k < 5; ++k)
        mixInto(b, bell(midiHz(shimmer[k]), 1.6, 3.0, 0.8, 0.3), samples(1.5 + 0.06 * k), 0.22);
    return b;
}

Buffer gameOverJingle() {
    // "wah, wah, wah, waaah": a sad brass falling by semitones, the last note wobbling
    const int notes[] = {55, 54, 53, 52};
    const double len[] = {0.42, 0.42, 0.42, 1.5};
    Buffer b;
    double at = 0;
    for (int k = 0; k < 4; ++k) {
        Buffer out(samples(len[k] + 0.05));
        Svf f(2.5);
        double ph = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            double t = tsec(i);
            double vib = k == 3 ? 0.025 * std::sin(2 * kPi * 5 * t) * std::min(1.0, t / 0.3) : 0.0;
            double bend = k == 3 ? -0.03 * std::min(1.0, t / 1.2) : 0.0;
            ph += midiHz(notes[k]) * (1.0 + vib + bend) / kRate;
            double env = std::min(1.0, t / 0.03) * std::min(1.0, (len[k] + 0.05 - t) / 0.12);
            double wah = 400 + 1600 * std::sin(kPi * std::min(1.0, t / len[k])) *
                                   (k == 3 ? 0.6 + 0.4 * std::sin(2 * kPi * 2.5 * t) : 1.0);
            f.step(osc(Wave::Saw, ph), wah);
            out[i] = static_cast<float>(f.low() * env);
        }
        mixInto(b, out, samples(at));
        at += len[k] + 0.06;
    }
    return b;
}

}  // namespace

const std::vector<Cue>& cues() {
    static const std::vector<Cue> all = {
        {"sndStoneHit", stoneHit},
        {"sndLogoHit", logoHit},
        {"sndCrateBreak", crateBreak},
        {"sndCatGone", catGone},
        {"sndStretch", stretch},
        {"sndClick", click},
        {"sndBreachB", breachB},
        {"sndLaunch", launch},
        {"sndBreachA", breachA},
        {"sndCombo4", [] { return combo(4); }},
        {"sndCombo3", [] { return combo(3); }},
        {"sndCombo1", [] { return combo(1); }},
        {"sndCombo2", [] { return combo(2); }},
        {"sndAlarm", alarm, true},
        {"sndBackground", background, true},
        {"sndButton", button},
        {"snd_logo", logoJingle},
        {"sound19", gameOverJingle},
    };
    return all;
}

Buffer render(const Cue& cue) {
    Buffer b = cue.make();
    if (!cue.loops) {
        // a DC blocker: plucked strings and formant voices can leave an offset
        double x1 = 0, y1 = 0;
        for (float& s : b) {
            double y = s - x1 + 0.995 * y1;
            x1 = s;
            y1 = y;
            s = static_cast<float>(y);
        }
        normalize(b, 0.89);
        fadeEnds(b, 0.002, 0.02);
    }
    return b;
}

}  // namespace gv::synth
