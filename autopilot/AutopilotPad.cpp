/*
 * Keeps the wanted axis and button states apart from what was last sent, so input() can end
 * expired taps first, then send only the differences in one pass.
 */
#include "autopilot/AutopilotPad.h"

#include "engine/input.h"

namespace autopilot {

void AutopilotPad::tap(const std::string& name) {
    held_[name] = true;
    // A tap at frame count 10 stores 13, and input() drops the button once the count reaches 13.
    tapUntil_[name] = engine_.clock().frameCount + 3;
}

bool AutopilotPad::held(const std::string& name) const {
    auto it = held_.find(name);
    return it != held_.end() && it->second;
}

void AutopilotPad::releaseAll() {
    // Entries are set to false, not erased, because input() walks them to send the releases.
    for (auto& [n, h] : held_) h = false;
    tapUntil_.clear();
    for (auto& [n, v] : axes_) v = 0;
}

void AutopilotPad::input() {
    const long frame = engine_.clock().frameCount;
    for (auto it = tapUntil_.begin(); it != tapUntil_.end();) {
        if (frame >= it->second) {
            held_[it->first] = false;
            it = tapUntil_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [name, value] : axes_) {
        // Like a stick held still: its value stands against other writers.
        if (rd::Input::getAxis(name) != value) rd::Input::setAxis(name, value);
    }
    for (const auto& [name, want] : held_) {
        bool& is = pressed_[name];
        if (want == is) continue;
        if (want)
            rd::Input::pressButton(name);
        else
            rd::Input::releaseButton(name);
        is = want;
    }
}

}  // namespace autopilot
