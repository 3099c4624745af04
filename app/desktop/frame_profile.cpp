#include "app/desktop/frame_profile.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// The engine's services by order: animation -100, navigation -50, physics world 0 (fixed steps),
// audio 30, particles and trails 40, tweens 50, device listeners 100 (input), scene manager
// (end of frame). A marker closes the stretch before it.
enum class Where { Input, Step, Animate, End };

template <Where W, int Order, FramePhase Before>
class Marker : public rd::EngineService {
public:
    explicit Marker(rd::Engine& e) : engine_(e) {}
    int order() const override { return Order; }
    void input() override {
        if constexpr (W == Where::Input) hit();
    }
    void physicsStep(float) override {
        if constexpr (W == Where::Step) hit();
    }
    void animate(float) override {
        if constexpr (W == Where::Animate) hit();
    }
    void endOfFrame() override {
        if constexpr (W == Where::End) hit();
    }

private:
    void hit() {
        if (auto* p = engine_.findService<FrameProfile>()) p->mark(Before);
    }
    rd::Engine& engine_;
};

constexpr int kFirst = -1000000, kLast = 1000000;

}  // namespace

const char* framePhaseName(FramePhase p) {
    switch (p) {
        case FramePhase::Physics:
            return "physics";
        case FramePhase::Navigation:
            return "navigation";
        case FramePhase::Animation:
            return "animation";
        case FramePhase::Game:
            return "AI and game code";
        case FramePhase::Ui:
            return "UI";
        case FramePhase::Other:
            return "other";
        case FramePhase::Count:
            break;
    }
    return "?";
}

void FrameProfile::start() {
    rd::Engine& e = engine_;
    // Input: devices and steps, then the listeners (UI events, the touch rig).
    e.service<Marker<Where::Input, kFirst, FramePhase::Other>>();
    e.service<Marker<Where::Input, 99, FramePhase::Other>>();
    e.service<Marker<Where::Input, kLast, FramePhase::Ui>>();
    // A fixed step: the components' physics hooks, then the world.
    e.service<Marker<Where::Step, kFirst, FramePhase::Game>>();
    e.service<Marker<Where::Step, kLast, FramePhase::Physics>>();
    // After the steps: frame hooks and routines, then the animate services by order.
    e.service<Marker<Where::Animate, kFirst, FramePhase::Game>>();
    e.service<Marker<Where::Animate, -75, FramePhase::Animation>>();
    e.service<Marker<Where::Animate, -25, FramePhase::Navigation>>();
    e.service<Marker<Where::Animate, 45, FramePhase::Other>>();
    e.service<Marker<Where::Animate, kLast, FramePhase::Ui>>();
    // Late hooks and end-of-frame routines, then scene loading.
    e.service<Marker<Where::End, kFirst, FramePhase::Game>>();
    e.service<Marker<Where::End, kLast, FramePhase::Other>>();
}

void FrameProfile::beginFrame() {
    begin_ = last_ = Clock::now();
    current_.fill(0);
    inFrame_ = true;
}

void FrameProfile::mark(FramePhase phase) {
    if (!inFrame_) return;
    const auto now = Clock::now();
    current_[static_cast<size_t>(phase)] += std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
}

void FrameProfile::endFrame() {
    if (!inFrame_) return;
    mark(FramePhase::Other);  // destruction and end-of-frame calls
    inFrame_ = false;
    for (size_t i = 0; i < current_.size(); ++i) samples_[i].push_back(current_[i]);
    frames_.push_back(std::chrono::duration<double, std::milli>(last_ - begin_).count());
}

void FrameProfile::clear() {
    for (auto& s : samples_) s.clear();
    frames_.clear();
}

double percentileOf(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double rank = std::ceil(std::clamp(p, 0.0, 1.0) * static_cast<double>(v.size()));
    const size_t i = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
    return v[std::min(i, v.size() - 1)];
}

}  // namespace app
