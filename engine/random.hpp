// engine/random.hpp: the game's one random source, seedable so that a run repeats.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace gv {

class Random {
public:
    /// Seeds the draw stream and the stream that reseeding takes its seeds from.
    void seed(std::uint64_t s) { seeder_.seed(s); gen_.seed(s); }
    /// Reseeds the draw stream with a new seed taken from the seed stream (a
    /// "randomize" call): different each time, yet repeatable for one seed.
    void reseed() { gen_.seed(seeder_()); }
    /// Uniform real in [a, b).
    double real(double a, double b) {
        if (b < a) std::swap(a, b);
        return a + (b - a) * std::uniform_real_distribution<double>(0.0, 1.0)(gen_);
    }
    /// Uniform integer in [a, b], both ends included.
    long integer(long a, long b) {
        if (b < a) std::swap(a, b);
        return std::uniform_int_distribution<long>(a, b)(gen_);
    }
    /// One of the listed values, equal odds per entry.
    template <class T> T choose(std::initializer_list<T> list) {
        auto i = integer(0, static_cast<long>(list.size()) - 1);
        return *(list.begin() + i);
    }
    double choose(std::initializer_list<double> list) { return choose<double>(list); }

private:
    std::mt19937_64 gen_{1};
    std::mt19937_64 seeder_{1};
};

}  // namespace gv
