/*
 * Turns touches, or the keyboard when no finger is on the stick, into two virtual axes and a set
 * of pressed zones. While enabled, the component is a DeviceState listener, and each run of update
 * claims newly landed fingers, releases lifted ones and then writes the axes if there is something
 * to write. A finger belongs to the stick or to one zone from landing to lifting, wherever it
 * moves. When idle it writes nothing, so values from other writers of the same axes survive.
 */
#include <algorithm>

#include "engine/input.h"
#include "engine/input/device_state.h"
#include "engine/input/virtual_input.h"

namespace rd {

void TouchArea::describe(Describe<TouchArea>& d) {
    d.field("min", &TouchArea::min).field("max", &TouchArea::max);
}

// The bounds are fractions of the screen, with min included and max excluded, so areas sharing an
// edge don't both claim a point. On a 1000 by 1000 screen, x from 0.72 to 0.86 covers 720 up to
// but not including 860.
bool TouchArea::contains(glm::vec2 p, float w, float h) const {
    return p.x >= min.x * w && p.x < max.x * w && p.y >= min.y * h && p.y < max.y * h;
}

void TouchStick::describe(Describe<TouchStick>& d) {
    d.field("area", &TouchStick::area)
        .field("radius", &TouchStick::radius)
        .field("horizontalAxis", &TouchStick::horizontalAxis)
        .field("verticalAxis", &TouchStick::verticalAxis);
}

void TouchZone::describe(Describe<TouchZone>& d) {
    d.field("name", &TouchZone::name).field("area", &TouchZone::area);
}

void TouchControls::describe(Describe<TouchControls>& d) {
    d.field("stick", &TouchControls::stick)
        .field("zones", &TouchControls::zones)
        .field("keyboard", &TouchControls::keyboard);
    d.op("enableControls", &TouchControls::enableControls)
        .op("disableControls", &TouchControls::disableControls);
}

std::vector<TouchZone> TouchControls::defaultZones() {
    // Look over the right half; the buttons' zones sit on top of it near the right edge.
    return {
        {"look", {{0.5f, 0.0f}, {1.0f, 1.0f}}},
        {"jump", {{0.86f, 0.06f}, {0.98f, 0.26f}}},
        {"reload", {{0.74f, 0.06f}, {0.84f, 0.22f}}},
        {"fire", {{0.72f, 0.28f}, {0.86f, 0.50f}}},
        {"changeWeapon", {{0.86f, 0.30f}, {0.98f, 0.46f}}},
    };
}

void TouchControls::enableControls() { setEnabled(true); }
void TouchControls::disableControls() { setEnabled(false); }

// The index follows the order of zones. The test is against zoneFingers_, which update sizes, and
// -1 there marks a free zone.
bool TouchControls::zonePressed(int index) const {
    return index >= 0 && index < static_cast<int>(zoneFingers_.size()) &&
           zoneFingers_[static_cast<size_t>(index)] >= 0;
}

void TouchControls::onEnable() {
    Engine& e = object().engine();
    // The callback holds this, so onDisable has to remove it before the component goes away.
    listener_ =
        e.service<DeviceState>().addListener(0, [this, &e] { e.guarded(this, [this] { update(); }); });
}

void TouchControls::onDisable() {
    Engine& e = object().engine();
    if (auto* d = e.findService<DeviceState>()) d->removeListener(listener_);
    listener_ = 0;
    // Fingers are forgotten and the axes zeroed once, or the last deflection would linger. A
    // finger still down when the controls return is not Began any more, so it isn't picked up
    // again.
    stickFinger_ = -1;
    std::fill(zoneFingers_.begin(), zoneFingers_.end(), -1);
    writeAxes(glm::vec2(0.0f));
}

void TouchControls::writeAxes(glm::vec2 v) {
    // Holds the stick's deflection only; the keyboard path in update sets the axes without
    // touching it.
    value_ = v;
    VirtualInput& in = object().engine().service<VirtualInput>();
    in.setAxis(stick.horizontalAxis, v.x);
    in.setAxis(stick.verticalAxis, v.y);
}

void TouchControls::update() {
    DeviceState& d = object().engine().service<DeviceState>();
    const float w = static_cast<float>(d.width), h = static_cast<float>(d.height);
    const auto& touches = d.touches();
    zoneFingers_.resize(zones.size(), -1);

    auto owned = [&](int finger) {
        return finger == stickFinger_ ||
               std::find(zoneFingers_.begin(), zoneFingers_.end(), finger) != zoneFingers_.end();
    };
    auto findTouch = [&](int finger) -> const Touch* {
        for (const Touch& t : touches)
            if (t.fingerId == finger) return &t;
        return nullptr;
    };
    auto lifted = [](const Touch* t) {
        return !t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled;
    };

    for (const Touch& t : touches) {
        // The owned check matters when update runs twice in one frame: the touch is still Began
        // but already has its place.
        if (t.phase != TouchPhase::Began || owned(t.fingerId)) continue;
        if (stickFinger_ < 0 && stick.area.contains(t.position, w, h)) {
            stickFinger_ = t.fingerId;
            stickCentre_ = t.position;
            continue;
        }
        // Searched from the back so that later zones lie on top. If the top zone is already taken,
        // the finger falls through to a free one beneath it.
        for (size_t i = zones.size(); i-- > 0;)
            if (zoneFingers_[i] < 0 && zones[i].area.contains(t.position, w, h)) {
                zoneFingers_[i] = t.fingerId;
                break;
            }
    }

    // A finger that has vanished from the list counts as lifted, since setTouches can drop one
    // without an Ended phase.
    for (size_t i = 0; i < zones.size(); ++i)
        if (zoneFingers_[i] >= 0 && lifted(findTouch(zoneFingers_[i]))) zoneFingers_[i] = -1;

    if (stickFinger_ >= 0) {
        const Touch* t = findTouch(stickFinger_);
        if (lifted(t)) {
            stickFinger_ = -1;
            // Zero is written once on release; from the next run on the stick is silent.
            writeAxes(glm::vec2(0.0f));
        } else {
            // The floor of one pixel prevents a division by zero. With a 120 pixel radius, a drag
            // of 60 gives 0.5.
            float r = std::max(1.0f, stick.radius * h);
            glm::vec2 v = (t->position - stickCentre_) / r;
            float len = glm::length(v);
            // Dividing by the length limits the deflection to 1 and keeps its direction.
            if (len > 1.0f) v /= len;
            writeAxes(v);
        }
        return;  // a finger on the stick outranks the keys
    }

    if (!keyboard) return;
    static constexpr Key keys[] = {Key::W,       Key::A,         Key::S,         Key::D,
                                   Key::UpArrow, Key::LeftArrow, Key::DownArrow, Key::RightArrow};
    bool changed = false;
    for (Key k : keys) {
        const auto& s = d.key(k);
        changed = changed || s.downFrame == d.frame() || s.upFrame == d.frame();
    }
    // Keys write only in a frame where one of them changed. Releasing the last one is a change
    // too, and that is what returns the axes to zero.
    if (!changed) return;
    auto held = [&](Key a, Key b) { return d.key(a).held || d.key(b).held; };
    // Opposite keys cancel out. Two perpendicular keys give (1, 1), which is not scaled to the
    // unit circle.
    glm::vec2 v{(held(Key::D, Key::RightArrow) ? 1.0f : 0.0f) - (held(Key::A, Key::LeftArrow) ? 1.0f : 0.0f),
                (held(Key::W, Key::UpArrow) ? 1.0f : 0.0f) - (held(Key::S, Key::DownArrow) ? 1.0f : 0.0f)};
    VirtualInput& in = object().engine().service<VirtualInput>();
    in.setAxis(stick.horizontalAxis, v.x);
    in.setAxis(stick.verticalAxis, v.y);
}

}  // namespace rd
