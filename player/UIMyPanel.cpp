/*
 * Turns touches into virtual input: button handlers press or release a named button, and a drag
 * steers the look axes. OnDragBegin opens the gate that onFrame checks; onFrame then filters the
 * touches through CheckRect and lets one finger, held in moveFingerId, write the axes. Axis values
 * stay as last written, so OnDragStop, a resting finger and a lifted finger zero them through
 * zeroLook.
 */
#include "player/UIMyPanel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/timing.h"

namespace {

// Limiting t to 0..1 keeps the result between a and b: a negative lens setting makes onFrame's t
// negative, and the axis then stays put.
float lerp(float a, float b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
}

void zeroLook() {
    rd::Input::setAxis("Mouse X", 0);
    rd::Input::setAxis("Mouse Y", 0);
}

}  // namespace

void UIMyPanel::describe(rd::Describe<UIMyPanel>& d) {
    d.staticField("FireBtn", &UIMyPanel::FireBtn)
        .staticField("ReloadBtn", &UIMyPanel::ReloadBtn)
        .staticField("JumpBtn", &UIMyPanel::JumpBtn)
        .staticField("ChangeWeaponBtn", &UIMyPanel::ChangeWeaponBtn);
    d.field("ExcludeRect", &UIMyPanel::ExcludeRect)
        .field("onDrag", &UIMyPanel::onDrag)
        .field("moveFingerId", &UIMyPanel::moveFingerId)
        .field("moveDir", &UIMyPanel::moveDir);
    // These strings are what callers by name look up, so renaming a method must not change them.
    // "CheckRect" leads to checkRectByName, which turns the texts into a point first.
    d.op("PointerDownShootBtn", &UIMyPanel::PointerDownShootBtn)
        .op("PointerUpShootBtn", &UIMyPanel::PointerUpShootBtn)
        .op("PointerDownReloadBtn", &UIMyPanel::PointerDownReloadBtn)
        .op("PointerUpReloadBtn", &UIMyPanel::PointerUpReloadBtn)
        .op("PointerDownJumpBtn", &UIMyPanel::PointerDownJumpBtn)
        .op("PointerUpJumpBtn", &UIMyPanel::PointerUpJumpBtn)
        .op("PointerDownChangeWeaponBtn", &UIMyPanel::PointerDownChangeWeaponBtn)
        .op("PointerUpChangeWeaponBtn", &UIMyPanel::PointerUpChangeWeaponBtn)
        .op("PointerDownRunBtn", &UIMyPanel::PointerDownRunBtn)
        .op("OnDragBegin", &UIMyPanel::OnDragBegin)
        .op("OnDragStop", &UIMyPanel::OnDragStop)
        .op("CheckRect", &UIMyPanel::checkRectByName);
}

void UIMyPanel::PointerDownShootBtn() { rd::Input::pressButton(FireBtn); }
void UIMyPanel::PointerUpShootBtn() { rd::Input::releaseButton(FireBtn); }
void UIMyPanel::PointerDownReloadBtn() { rd::Input::pressButton(ReloadBtn); }
void UIMyPanel::PointerUpReloadBtn() { rd::Input::releaseButton(ReloadBtn); }
void UIMyPanel::PointerDownJumpBtn() { rd::Input::pressButton(JumpBtn); }
void UIMyPanel::PointerUpJumpBtn() { rd::Input::releaseButton(JumpBtn); }
void UIMyPanel::PointerDownChangeWeaponBtn() { rd::Input::pressButton(ChangeWeaponBtn); }
void UIMyPanel::PointerUpChangeWeaponBtn() { rd::Input::releaseButton(ChangeWeaponBtn); }
void UIMyPanel::PointerDownRunBtn() { rd::Input::pressButton("Sprint"); }

void UIMyPanel::OnDragBegin() { onDrag = true; }

void UIMyPanel::OnDragStop() {
    // moveFingerId is left as it is here; the next onFrame sees onDrag false and clears it.
    onDrag = false;
    zeroLook();
}

bool UIMyPanel::CheckRect(glm::vec2 screenPoint) {
    for (const auto& entry : ExcludeRect) {
        rd::RectTransform* rect = entry.checked("UIMyPanel.ExcludeRect entry");
        if (rect->containsScreenPoint(screenPoint)) {
            rd::Log::info(rect->object().name() + "，校验未通过");
            return false;
        }
    }
    return true;
}

bool UIMyPanel::checkRectByName(const std::vector<std::string>& point) {
    if (point.size() != 2) throw std::invalid_argument("CheckRect: expected a point as [\"x\", \"y\"]");
    auto number = [](const std::string& text) {
        float v = 0;
        const char* end = text.data() + text.size();
        auto [at, ec] = std::from_chars(text.data(), end, v);
        // from_chars reports "", " 5" and out-of-range values such as 1e39 through ec. The end
        // check catches "1x", and isfinite catches "nan", which does parse.
        if (ec != std::errc() || at != end || !std::isfinite(v))
            throw std::invalid_argument("CheckRect: \"" + text +
                                        "\" is not a number (expected a point as [\"x\", \"y\"])");
        return v;
    };
    return CheckRect({number(point[0]), number(point[1])});
}

void UIMyPanel::onFrame() {
    const std::vector<rd::Touch>& touches = rd::Input::touches();
    if (!onDrag || touches.empty()) {
        moveFingerId = -1;
        return;
    }
    // Read every frame on purpose: the value may change while the game runs.
    const float lens = rd::Settings::getFloat("lens", 5.0f);
    const float dt = rd::Time::deltaTime();
    for (const rd::Touch& touch : touches) {
        // Tests where the finger landed, not where it is now: a touch begun on a button never
        // steers, even after sliding off, and one begun elsewhere keeps steering across a button.
        if (!CheckRect(touch.rawPosition)) continue;
        if (touch.phase == rd::TouchPhase::Moved) {
            if (moveFingerId != -1 && moveFingerId != touch.fingerId) continue;
            glm::vec2 offset = touch.position - touch.rawPosition;
            float length = glm::length(offset);
            // A finger back on its landing point has no direction (not a NaN).
            glm::vec2 n = length > 1e-5f ? offset / length : glm::vec2(0.0f);
            moveDir = glm::vec3(lens * n.x, lens * 0.7f * n.y, 0.0f);
            moveFingerId = touch.fingerId;
            float dx = touch.deltaPosition.x * dt;
            float dy = touch.deltaPosition.y * dt;
            // The share of the gap closed depends on elapsed time, not on the number of frames.
            // With lens 5, dt 1/60 and 60 px moved, dx is 1 and t about 0.08, so "Mouse X" goes
            // from 0 to about 0.4.
            float t = 1.0f - std::exp(-lens * dt);
            rd::Input::setAxis("Mouse X", lerp(rd::Input::getAxis("Mouse X"), lens * dx, t));
            rd::Input::setAxis("Mouse Y", lerp(rd::Input::getAxis("Mouse Y"), lens * dy * 0.7f, t));
        } else if (touch.fingerId == moveFingerId && touch.phase == rd::TouchPhase::Stationary) {
            // Without this a finger held still would leave the last nonzero axes in place. It
            // stays tracked, so moving again needs no new claim.
            zeroLook();
        } else if (touch.phase == rd::TouchPhase::Ended && touch.fingerId == moveFingerId) {
            moveFingerId = -1;
            zeroLook();
        }
    }
}
