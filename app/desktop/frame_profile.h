#pragma once
// The simulated frame's cost by phase, measured from outside the engine: marker services placed
// by order between the engine's own services time the stretches of each frame.
//   physics      the world's fixed steps
//   navigation   the crowd and agents
//   animation    clip players and animators
//   game         the components' hooks, routines and delayed calls (AI and game code)
//   ui           the input listeners (UI events, touch rig) and tweens
//   other        device feeds, sound, particles, scene loading, destruction
// Milliseconds per frame.
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace app {

enum class FramePhase { Physics, Navigation, Animation, Game, Ui, Other, Count };
const char* framePhaseName(FramePhase p);

class FrameProfile : public rd::EngineService {
public:
    using Clock = std::chrono::steady_clock;
    explicit FrameProfile(rd::Engine& engine) : engine_(engine) {}

    /// Adds the markers; from now on every frame is measured.
    void start();
    /// Call around Engine::runFrame: begin before, end after.
    void beginFrame();
    void endFrame();

    /// The time since the last mark goes to `phase`; the markers call it.
    void mark(FramePhase phase);

    /// Each phase's milliseconds, one entry per measured frame, and the whole frames.
    const std::vector<double>& samples(FramePhase p) const { return samples_[static_cast<size_t>(p)]; }
    const std::vector<double>& frames() const { return frames_; }
    /// Drops what was measured so far (after a warm-up).
    void clear();

private:
    rd::Engine& engine_;
    Clock::time_point last_, begin_;
    std::array<double, static_cast<size_t>(FramePhase::Count)> current_{};
    std::array<std::vector<double>, static_cast<size_t>(FramePhase::Count)> samples_;
    std::vector<double> frames_;
    bool inFrame_ = false;
};

/// p in 0..1 of the values (nearest rank); 0 when empty.
double percentileOf(std::vector<double> values, double p);

}  // namespace app
