/*
 * Folds device events into a single record per finger until takeFrame() hands out the list.
 * Landing, moving and lifting edit the finger's entry in fingers_; takeFrame() copies the entries,
 * drops the lifted ones and resets the rest to stationary with no movement, so a report covers
 * just the events since the one before.
 */
#include "engine/backends/sdl/touch_feed.h"

#include <algorithm>

namespace rd {

TouchFeed::Finger* TouchFeed::find(int finger) {
    for (auto& f : fingers_)
        if (f.t.fingerId == finger) return &f;
    return nullptr;
}

bool TouchFeed::has(int finger) const {
    return std::any_of(fingers_.begin(), fingers_.end(),
                       [&](const Finger& f) { return f.t.fingerId == finger; });
}

std::optional<glm::vec2> TouchFeed::position(int finger) const {
    for (const auto& f : fingers_)
        if (f.t.fingerId == finger) return f.t.position;
    return std::nullopt;
}

void TouchFeed::land(int finger, glm::vec2 p) {
    // Keeps at most one entry per id; find() relies on that by stopping at the first match.
    std::erase_if(fingers_, [&](const Finger& f) { return f.t.fingerId == finger; });
    Finger f;
    f.t.fingerId = finger;
    f.t.phase = TouchPhase::Began;
    f.t.position = p;
    f.t.hasRaw = true;
    f.t.raw = p;
    f.t.hasDelta = true;
    f.t.delta = glm::vec2(0.0f);
    fingers_.push_back(f);
}

void TouchFeed::move(int finger, glm::vec2 p) {
    Finger* f = find(finger);
    moveBy(finger, p, f ? p - f->t.position : glm::vec2(0.0f));
}

void TouchFeed::moveBy(int finger, glm::vec2 p, glm::vec2 delta) {
    Finger* f = find(finger);
    if (!f) {  // a move of a finger never seen landing (a lost event) lands it
        land(finger, p);
        return;
    }
    // A lifted finger stays in the table until takeFrame() has reported it, and a late move must
    // not turn its end back into a movement.
    if (f->t.phase == TouchPhase::Ended || f->t.phase == TouchPhase::Canceled) return;
    f->t.delta += delta;
    f->t.position = p;
    // A finger that lands and moves before the report stays Began, or its start would go unseen.
    if (f->t.phase != TouchPhase::Began) f->t.phase = TouchPhase::Moved;
}

void TouchFeed::lift(int finger, glm::vec2 p, bool canceled) {
    Finger* f = find(finger);
    if (!f) return;
    // The last stretch counts as well: lifting at (52, 50) after landing at (50, 50) adds (2, 0).
    f->t.delta += p - f->t.position;
    f->t.position = p;
    f->t.phase = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
}

std::optional<std::vector<InputDevices::TouchInput>> TouchFeed::takeFrame() {
    if (fingers_.empty() && !reportedLast_) return std::nullopt;
    std::vector<InputDevices::TouchInput> out;
    out.reserve(fingers_.size());
    for (const auto& f : fingers_) out.push_back(f.t);
    // Runs after the copy above, so an end is reported exactly once.
    std::erase_if(fingers_, [](const Finger& f) {
        return f.t.phase == TouchPhase::Ended || f.t.phase == TouchPhase::Canceled;
    });
    for (auto& f : fingers_) {
        f.t.phase = TouchPhase::Stationary;
        f.t.delta = glm::vec2(0.0f);
    }
    // One empty report after the last finger left, so the engine's list empties too.
    reportedLast_ = !out.empty();
    return out;
}

}  // namespace rd
