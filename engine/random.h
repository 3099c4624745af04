#pragma once
// Uniform random numbers from the current engine's one seeded generator: the same seed
// gives the same run.
#include <cstdint>

namespace rd {

class Random {
public:
    /// A float in the closed range [min, max].
    static float range(float min, float max);
    /// An integer in the half-open range [min, max); min when max <= min.
    static int range(int min, int max);
    /// Restarts the current engine's generator from a seed.
    static void seed(std::uint64_t seed);
};

}  // namespace rd
