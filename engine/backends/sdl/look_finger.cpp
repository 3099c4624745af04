#include "engine/backends/sdl/look_finger.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/ui.h"

namespace rd {

bool isLookPoint(glm::vec2 p) {
    SceneObject* hit = UiEvents::raycast(p);
    if (!hit) return false;
    // A drag bound in scene data, as the look panel's is; a scroll view's drag scrolls a list.
    auto* trigger = hit->getComponent<PointerTrigger>();
    if (!trigger || !trigger->enabled() || (trigger->beginDrag.empty() && trigger->drag.empty()))
        return false;
    for (const Transform* t = hit->transform().parent(); t; t = t->parent())
        if (auto* scroll = t->object().getComponent<ScrollRect>(); scroll && scroll->enabled()) return false;
    return true;
}

std::optional<glm::vec2> findLookPoint(int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Candidates from the right half's middle outwards, then the left half.
    static constexpr std::array<float, 7> xs{0.70f, 0.62f, 0.78f, 0.55f, 0.86f, 0.40f, 0.25f};
    static constexpr std::array<float, 7> ys{0.55f, 0.65f, 0.45f, 0.75f, 0.35f, 0.85f, 0.20f};
    for (float y : ys)
        for (float x : xs) {
            const glm::vec2 p{std::round(x * w), std::round(y * h)};
            if (isLookPoint(p)) return p;
        }
    return std::nullopt;
}

void LookFinger::start(TouchFeed& feed, glm::vec2 anchor) {
    anchor_ = position_ = anchor;
    pending_ = glm::vec2(0.0f);
    state_ = State::Landed;
    landedThisFrame_ = true;
    feed.land(id_, anchor);
}

void LookFinger::frame(TouchFeed& feed, float dragThreshold) {
    if (state_ == State::Idle) return;
    if (landedThisFrame_) {  // the panel must see the press before the drag
        landedThisFrame_ = false;
        return;
    }
    const float prime = std::max(dragThreshold, 0.0f) + 2.0f;
    if (state_ == State::Landed) {
        // Past the threshold at once, so the drag begins now; the jump itself is no movement.
        const glm::vec2 dir = glm::length(pending_) > 0 ? glm::normalize(pending_) : glm::vec2(1, 0);
        position_ = anchor_ + dir * prime;
        feed.moveBy(id_, position_, pending_);
        pending_ = glm::vec2(0.0f);
        state_ = State::Dragging;
        return;
    }
    if (pending_ == glm::vec2(0.0f)) return;  // resting: the touch stands still this frame
    // The finger stays near its landing point (inside the panel) however far the device moves.
    const float box = prime + 48.0f;
    glm::vec2 p = position_ + pending_;
    for (int axis = 0; axis < 2; ++axis) {
        while (p[axis] > anchor_[axis] + box) p[axis] -= box;
        while (p[axis] < anchor_[axis] - box) p[axis] += box;
    }
    position_ = p;
    feed.moveBy(id_, position_, pending_);
    pending_ = glm::vec2(0.0f);
}

void LookFinger::stop(TouchFeed& feed) {
    if (state_ == State::Idle) return;
    feed.lift(id_, position_);
    state_ = State::Idle;
    landedThisFrame_ = false;
    pending_ = glm::vec2(0.0f);
}

}  // namespace rd
