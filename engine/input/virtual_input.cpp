/*
 * Input's static calls look up the current engine's VirtualInput service and read or write its
 * named axes and buttons. Presses and releases are stamped with the clock's frame count, and the
 * down and up queries compare that stamp with the count minus one, so a change shows one frame
 * after it was made.
 */
#include "engine/input/virtual_input.h"

#include "engine/engine.h"
#include "engine/input.h"

namespace rd {

float VirtualInput::axis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

void VirtualInput::setAxis(std::string_view name, float value) {
    auto it = axes_.find(name);
    if (it == axes_.end())
        axes_.emplace(std::string(name), value);
    else
        it->second = value;
}

VirtualInput::Button& VirtualInput::buttonRef(std::string_view name) {
    auto it = buttons_.find(name);
    // The name is copied into an owned key only when it is new. Releasing an unknown name also
    // adds an entry, left at its defaults.
    if (it == buttons_.end()) it = buttons_.emplace(std::string(name), Button{}).first;
    return it->second;
}

const VirtualInput::Button* VirtualInput::button(std::string_view name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : &it->second;
}

void VirtualInput::press(std::string_view name, long frame) {
    Button& b = buttonRef(name);
    // A repeat while held must not restamp: pressed at 5 and again at 6, the button would
    // otherwise read as newly down at 7 too.
    if (b.held) return;
    b.held = true;
    b.pressedFrame = frame;
}

void VirtualInput::release(std::string_view name, long frame) {
    Button& b = buttonRef(name);
    if (!b.held) return;
    b.held = false;
    b.releasedFrame = frame;
}

float Input::getAxis(std::string_view name) { return Engine::current().service<VirtualInput>().axis(name); }
void Input::setAxis(std::string_view name, float value) {
    Engine::current().service<VirtualInput>().setAxis(name, value);
}
bool Input::getButton(std::string_view name) {
    auto* b = Engine::current().service<VirtualInput>().button(name);
    return b && b->held;
}
bool Input::getButtonDown(std::string_view name) {
    auto& e = Engine::current();
    auto* b = e.service<VirtualInput>().button(name);
    // Does not look at held: after a press and release both at 5, this and getButtonUp are true at
    // 6 while getButton is false.
    return b && b->pressedFrame == e.clock().frameCount - 1;
}
bool Input::getButtonUp(std::string_view name) {
    auto& e = Engine::current();
    auto* b = e.service<VirtualInput>().button(name);
    return b && b->releasedFrame == e.clock().frameCount - 1;
}
void Input::pressButton(std::string_view name) {
    auto& e = Engine::current();
    e.service<VirtualInput>().press(name, e.clock().frameCount);
}
void Input::releaseButton(std::string_view name) {
    auto& e = Engine::current();
    e.service<VirtualInput>().release(name, e.clock().frameCount);
}

}  // namespace rd
