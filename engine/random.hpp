// engine/random.hpp: the game's one random source, seedable so that a run repeats.
#pragma once
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <utility>

namespace gv {

/// A replay is the game run again on its recorded inputs, so every draw must come out the same on
/// every build that plays the same: the generator is the one the C++ standard defines to the bit
/// (mt19937_64), and the mappings from its 64-bit words to ranges are the engine's own, on
/// fixed-width types. The standard library's distributions are not used: their algorithms are left
/// to each library, and two libraries give different draws from the same seed.
class Random {
public:
    /// Seeds the draw stream and the stream that reseeding takes its seeds from.
    void seed(std::uint64_t s) { seeder_.seed(s); gen_.seed(s); }
    /// Reseeds the draw stream with a new seed taken from the seed stream (a
    /// "randomize" call): different each time, yet repeatable for one seed.
    void reseed() { gen_.seed(seeder_()); }
    /// Uniform real in [a, b): one 64-bit word, its top 53 bits as a fraction of 2^53.
    double real(double a, double b) {
        if (b < a) std::swap(a, b);
        const double unit = static_cast<double>(gen_() >> 11) * 0x1.0p-53;
        const double v = a + (b - a) * unit;
        // a + (b - a) * u may round up to b when u is just under 1; the range is half-open.
        return v < b || a == b ? v : std::nextafter(b, a);
    }
    /// Uniform integer in [a, b], both ends included: a word taken modulo the range's size, the
    /// words of an incomplete last lap drawn again so that every value has the same odds.
    std::int64_t integer(std::int64_t a, std::int64_t b) {
        if (b < a) std::swap(a, b);
        const std::uint64_t span = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
        std::uint64_t w = gen_();
        if (span != std::numeric_limits<std::uint64_t>::max()) {
            const std::uint64_t n = span + 1;
            const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % n;
            while (w >= limit) w = gen_();
            w %= n;
        }
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + w);
    }
    /// One of the listed values, equal odds per entry.
    template <class T> T choose(std::initializer_list<T> list) {
        const auto i = integer(0, static_cast<std::int64_t>(list.size()) - 1);
        return *(list.begin() + i);
    }
    double choose(std::initializer_list<double> list) { return choose<double>(list); }

private:
    std::mt19937_64 gen_{1};
    std::mt19937_64 seeder_{1};
};

}  // namespace gv
