// tools/synth/dsp.cpp: mixing, normalising, looping, plucked strings, FM bells and the WAV writer.
// Handles no events: plain functions called by the cue recipes.
#include "dsp.hpp"

#include <algorithm>
#include <fstream>

namespace gv::synth {

// Generators build a fresh mono buffer, shapers edit one in place, and the writer turns the result
// into 16-bit PCM. Mixing and folding add samples without limiting them, so sums may leave [-1,
// 1]. Normalising sets the peak afterwards, and the writer clamps whatever is still outside.
void mixInto(Buffer& dst, const Buffer& src, std::size_t at, double gain) {
    if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0.0f);
    for (std::size_t i = 0; i < src.size(); ++i) dst[at + i] += static_cast<float>(src[i] * gain);
}

void normalize(Buffer& b, double peak) {
    double m = 0;
    for (float s : b) m = std::max(m, static_cast<double>(std::fabs(s)));
    // Silence or an empty buffer stays as it is; going on would divide by zero.
    if (m <= 0) return;
    // saturate softly around the old peak, then bring the result to `peak`
    double drive = 1.2 / m;
    double m2 = 0;
    for (float& s : b) {
        // The old peak becomes tanh(1.2), about 0.83, whatever its level was, so the peak is
        // measured again for the final scaling.
        s = static_cast<float>(std::tanh(s * drive));
        m2 = std::max(m2, static_cast<double>(std::fabs(s)));
    }
    for (float& s : b) s = static_cast<float>(s * peak / m2);
}

void fadeEnds(Buffer& b, double in, double out) {
    std::size_t ni = std::min(b.size(), samples(in)), no = std::min(b.size(), samples(out));
    // On a buffer shorter than both fades together the ramps overlap and multiply.
    for (std::size_t i = 0; i < ni; ++i) b[i] *= static_cast<float>(i) / ni;
    for (std::size_t i = 0; i < no; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / no;
}

void wrapLoop(Buffer& b, std::size_t length) {
    if (b.size() <= length) {
        b.resize(length, 0.0f);
        return;
    }
    // With length 100, sample 230 lands on (230 - 100) % 100 = 30, so a tail longer than the loop
    // wraps more than once.
    for (std::size_t i = length; i < b.size(); ++i) b[(i - length) % length] += b[i];
    b.resize(length);
}

Buffer pluck(double hz, double seconds, double damping, Noise& noise) {
    // The period is a whole number of samples: 440 Hz gives 100.2, cut to 100. Two is the least
    // that leaves a neighbour to average with.
    std::size_t period = std::max<std::size_t>(2, static_cast<std::size_t>(kRate / hz));
    std::vector<double> ring(period);
    for (double& r : ring) r = noise.next();
    Buffer out(samples(seconds));
    std::size_t idx = 0;
    for (float& s : out) {
        std::size_t nxt = (idx + 1) % period;
        double v = ring[idx];
        // Averaging neighbours wears down the high partials first, and damping below 1 shortens
        // the whole note.
        ring[idx] = damping * 0.5 * (ring[idx] + ring[nxt]);
        s = static_cast<float>(v);
        idx = nxt;
    }
    return out;
}

Buffer bell(double hz, double seconds, double ratio, double index, double decay) {
    Buffer out(samples(seconds));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double env = std::exp(-t / decay) * std::min(1.0, t / 0.002);
        // The envelope scales the modulation too, so the tone grows purer as it fades.
        double mod = index * env * std::sin(2 * kPi * hz * ratio * t);
        out[i] = static_cast<float>(env * std::sin(2 * kPi * hz * t + mod));
    }
    return out;
}

namespace {
void put16(std::ofstream& f, std::uint16_t v) {
    char c[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    f.write(c, 2);
}
void put32(std::ofstream& f, std::uint32_t v) {
    put16(f, static_cast<std::uint16_t>(v & 0xffff));
    put16(f, static_cast<std::uint16_t>(v >> 16));
}
}  // namespace

bool writeWav(const std::string& path, const Buffer& b) {
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(b.size() * 2);
    f.write("RIFF", 4);
    put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);             // fmt chunk size
    put16(f, 1);              // PCM
    put16(f, 1);              // mono
    put32(f, kRate);
    put32(f, kRate * 2);      // byte rate
    put16(f, 2);              // block align
    put16(f, 16);             // bits per sample
    f.write("data", 4);
    put32(f, dataBytes);
    for (float s : b) {
        double c = std::clamp(static_cast<double>(s), -1.0, 1.0);
        // Going through int16_t keeps the sign in two's complement: -1.0 becomes -32767, stored as
        // 0x8001.
        put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0))));
    }
    return static_cast<bool>(f);
}

}  // namespace gv::synth
