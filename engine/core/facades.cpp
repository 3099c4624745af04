/*
 * Gives game code static access to the clock and the random generator of the current engine. Each
 * call goes through Engine::current(), which throws SetupError when no engine is running, and
 * nothing is kept here between calls.
 */
#include "engine/engine.h"
#include "engine/random.h"
#include "engine/timing.h"

namespace rd {

float Time::deltaTime() { return Engine::current().clock().deltaTime; }
float Time::unscaledDeltaTime() { return Engine::current().clock().unscaledDeltaTime; }
float Time::time() { return static_cast<float>(Engine::current().clock().time); }
float Time::unscaledTime() { return static_cast<float>(Engine::current().clock().unscaledTime); }
long Time::frameCount() { return Engine::current().clock().frameCount; }
float Time::timeScale() { return Engine::current().clock().timeScale; }
// Negative scales become 0, so game time can stop but not run backwards.
void Time::setTimeScale(float scale) { Engine::current().clock().timeScale = scale < 0 ? 0 : scale; }
float Time::fixedDeltaTime() { return Engine::current().clock().fixedStep; }

float Random::range(float min, float max) {
    if (max < min) std::swap(min, max);
    auto& g = Engine::current().rng();
    // 24 random bits give every float step in [0, 1] the same weight, both ends included.
    double u = static_cast<double>(g() >> 40) / static_cast<double>((1ull << 24) - 1);
    return static_cast<float>(min + (max - min) * u);
}

// The upper end is excluded: range(0, 3) gives 0, 1 or 2. An empty or reversed range returns min
// without drawing a number.
int Random::range(int min, int max) {
    if (max <= min) return min;
    auto& g = Engine::current().rng();
    // Widened to 64 bits because the span can exceed an int, as from -2000000000 to 2000000000.
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    return static_cast<int>(min + static_cast<std::int64_t>(g() % span));
}

void Random::seed(std::uint64_t seed) { Engine::current().rng().seed(seed); }

}  // namespace rd
