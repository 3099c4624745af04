/*
 * Turns SDL events into engine input: handle() applies each event as it comes, then endEvents()
 * polls the sticks, moves the look fingers and hands the frame's touches over. Keys, mouse, wheel
 * and gamepad share held_, a count per virtual button, so a button goes up only when its last
 * source lets go. Real fingers and both look fingers share feed_, which is why endEvents() has to
 * run after the frame's events. releaseEverything() drops whatever is held when the window loses
 * focus or the gamepad goes away.
 */
#include "engine/backends/sdl/sdl_input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/backends/sdl/key_map.h"
#include "engine/engine.h"
#include "engine/ui/event_system.h"

namespace rd {

namespace {

/// A stick's deflection with the dead zone cut out and the rest stretched back to 0..1.
glm::vec2 stick(SDL_GameController* pad, SDL_GameControllerAxis x, SDL_GameControllerAxis y, float dead) {
    // SDL's stick axes run from -32768 to 32767 with y pointing down, so y is negated to make up
    // positive.
    glm::vec2 v{static_cast<float>(SDL_GameControllerGetAxis(pad, x)) / 32767.0f,
                -static_cast<float>(SDL_GameControllerGetAxis(pad, y)) / 32767.0f};
    const float len = glm::length(v);
    // With a dead zone of 0 this still catches a centred stick, which would otherwise divide by a
    // zero length below.
    if (len <= dead) return glm::vec2(0.0f);
    // With a dead zone of 0.2, a deflection of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, so movement
    // starts from 0 at the zone's edge instead of jumping to 0.2. The cap matters in the corners,
    // where the raw length can exceed 1.
    const float scaled = std::min(1.0f, (len - dead) / std::max(1e-3f, 1.0f - dead));
    return v / len * scaled;
}

// key() holds these back from the game even when nothing is bound to them.
bool isMovementKey(Key k) {
    return k == Key::W || k == Key::A || k == Key::S || k == Key::D || k == Key::UpArrow ||
           k == Key::DownArrow || k == Key::LeftArrow || k == Key::RightArrow;
}

long frameNow() { return Engine::current().clock().frameCount; }

}  // namespace

// Flattens the bindings into keys_, a multimap, so one key can serve several bindings at once.
// Failures here do not throw: they end up in problems_, and the other devices keep working.
SdlInput::SdlInput(InputBindings b) : bindings_(std::move(b)) {
    // Touches come as touches only: no mouse made from fingers, no fingers made from the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        problems_.push_back(std::string("gamepads: ") + SDL_GetError());
    auto bind = [&](const std::vector<std::string>& names, Binding b) {
        for (const auto& n : names) {
            SDL_Scancode c = scancodeFromName(n);
            if (c == SDL_SCANCODE_UNKNOWN)
                problems_.push_back("unknown key \"" + n + "\" for " + b.name);
            else
                keys_.emplace(c, b);
        }
    };
    for (const auto& [button, names] : bindings_.buttons) bind(names, {Binding::Kind::Button, button});
    for (const auto& [action, names] : bindings_.actions) bind(names, {Binding::Kind::Action, action});
    // All names in one list stand for the same engine key. With W and Up both held, the count for
    // Key::W is 2, and walking goes on until both are up.
    bind(bindings_.forward, {Binding::Kind::EngineKey, "forward", Key::W});
    bind(bindings_.back, {Binding::Kind::EngineKey, "back", Key::S});
    bind(bindings_.left, {Binding::Kind::EngineKey, "left", Key::A});
    bind(bindings_.right, {Binding::Kind::EngineKey, "right", Key::D});
}

namespace {

// Events may be fed with no video running (scripted input, or after the window closed): SDL's
// mouse state is gone then, and capturing it would crash.
void captureMouse(bool on) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

}  // namespace

// The gamepad is closed while its subsystem still runs. SDL_Quit comes only when no subsystem is
// left, so a window that outlives this object keeps its video.
SdlInput::~SdlInput() {
    if (pad_) SDL_GameControllerClose(pad_);
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetRelativeMouseMode()) SDL_SetRelativeMouseMode(SDL_FALSE);
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void SdlInput::setWindow(glm::ivec2 points, glm::ivec2 pixels) {
    // Both sizes are raised to at least 1, so a window reported as 0 wide cannot cause a division
    // by zero. 640 points across 1280 pixels give a scale of 2.
    pixels_ = glm::max(pixels, glm::ivec2(1));
    scale_ = glm::vec2(pixels_) / glm::vec2(glm::max(points, glm::ivec2(1)));
}

// SDL counts y from the top, the engine from the bottom: at scale 2 and 720 pixels of height,
// point (320, 180) becomes (640, 720 - 360) = (640, 360).
glm::vec2 SdlInput::toPixels(float x, float y) const {
    return {x * scale_.x, static_cast<float>(pixels_.y) - y * scale_.y};
}

// ---- buttons and keys ----

void SdlInput::press(const std::string& button) {
    // Only the step from 0 to 1 presses. With Space held, the gamepad's A raises Jump to 2 and the
    // game sees no second press.
    if (held_[button]++ == 0) Input::pressButton(button);
}

void SdlInput::release(const std::string& button) {
    auto it = held_.find(button);
    // An up without a counted down is dropped, for example when releaseEverything() has already
    // cleared the count. The count thus never goes below zero.
    if (it == held_.end() || it->second == 0) return;
    if (--it->second == 0) Input::releaseButton(button);
}

void SdlInput::engineKey(Key k, bool down) {
    // Counted like held_, because several keys and gamepad buttons can stand for one engine key.
    int& n = engineKeysDown_[k];
    if (down) {
        if (n++ == 0) InputDevices::keyEvent(k, true);
    } else if (n > 0 && --n == 0) {
        InputDevices::keyEvent(k, false);
    }
}

void SdlInput::key(SDL_Scancode code, bool down, bool repeat) {
    // A held key sends further downs but a single up. Counting them would leave its buttons held
    // for good.
    if (repeat) return;
    bool& isDown = keysDown_[code];
    if (isDown == down) return;  // an up without its down (focus came back with the key held)
    isDown = down;
    keyboardInUse_ = true;
    auto [first, last] = keys_.equal_range(code);
    bool movement = false;
    for (auto it = first; it != last; ++it) {
        const Binding& b = it->second;
        switch (b.kind) {
            case Binding::Kind::Button:
                down ? press(b.name) : release(b.name);
                break;
            case Binding::Kind::EngineKey:
                engineKey(b.key, down);
                movement = true;
                break;
            case Binding::Kind::Action:
                // Actions have no held state, so the key's up does nothing for them.
                if (down && onAction) onAction(b.name);
                break;
        }
    }
    // Every other key reaches the game as itself; the movement keys only through their bindings,
    // so a rebound W no longer walks.
    if (auto k = engineKeyOf(code); k && !movement && !isMovementKey(*k)) engineKey(*k, down);
    // This is in addition to the engine key sent above: one press gives the mouse back and also
    // reaches the game as the back key.
    if (code == SDL_SCANCODE_ESCAPE && down) stopLooking();
}

void SdlInput::stopLooking() {
    if (!mouseLook_.active()) return;
    mouseLook_.stop(feed_);
    captureMouse(false);
    // Fire has to be released here. Once looking is over, the left button's up takes the UI path
    // in handle() and would never reach release().
    if (mouseFire_) {
        mouseFire_ = false;
        release(bindings_.fireButton);
    }
}

// Lets go of everything in an order that avoids double releases: held keys go through key() so
// their counts fall normally, then the loops below clear what other sources still hold.
void SdlInput::releaseEverything() {
    stopLooking();
    stickLook_.stop(feed_);
    for (auto& [code, down] : keysDown_)
        if (down) key(code, false, false);
    for (auto& [name, n] : held_)
        if (n > 0) {
            // One release is enough whatever the count was. A late up from a source then finds 0
            // and is ignored by release().
            n = 0;
            Input::releaseButton(name);
        }
    for (auto& [k, n] : engineKeysDown_)
        if (n > 0) {
            n = 0;
            InputDevices::keyEvent(k, false);
        }
    for (auto& [id, finger] : fingers_) {
        if (auto p = feed_.position(finger)) feed_.lift(finger, *p, true);
    }
    // An up that arrives later for one of these fingers finds no id and is skipped.
    fingers_.clear();
    if (stickMoved_) {
        Input::setAxis(bindings_.horizontalAxis, 0);
        Input::setAxis(bindings_.verticalAxis, 0);
        stickMoved_ = false;
    }
    // Fire was already released through held_. If the trigger is still pulled, the next
    // endEvents() sees a change and presses it again.
    triggerFire_ = false;
    // The tap's hold was cleared above. Leaving the frame set would make endEvents() release once
    // more and take away another source's hold.
    if (wheelFrame_ >= 0) wheelFrame_ = -1;
}

// ---- touches ----

int SdlInput::fingerFor(SDL_TouchID touch, SDL_FingerID finger, bool create) {
    // The touch device is part of the key, since finger ids from two devices may be equal.
    auto key = std::make_pair(touch, finger);
    auto it = fingers_.find(key);
    if (it != fingers_.end()) return it->second;
    if (!create) return -1;
    // The smallest id not in use, as phones number their fingers.
    int id = 0;
    // With fingers 0 and 1 down, lifting 0 makes the next finger 0 again, while 1 keeps its
    // number.
    while (std::any_of(fingers_.begin(), fingers_.end(), [id](const auto& kv) { return kv.second == id; }))
        ++id;
    fingers_[key] = id;
    return id;
}

// ---- gamepad ----

void SdlInput::pad(SDL_GameControllerButton b, bool down) {
    // Goes through the same counts as the keyboard, so either device can keep a button held after
    // the other lets go.
    auto hold = [&](const std::string& name) { down ? press(name) : release(name); };
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            hold("Jump");
            break;
        case SDL_CONTROLLER_BUTTON_X:
            hold("Reload");
            break;
        case SDL_CONTROLLER_BUTTON_Y:
            hold("ChangeWeapon");
            break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            hold(bindings_.fireButton);
            break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            hold("Sprint");
            break;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK:
            engineKey(Key::Escape, down);
            break;
        case SDL_CONTROLLER_BUTTON_START:
            if (down && onAction) onAction("Pause");
            break;
        default:
            break;
    }
}

// ---- events ----

void SdlInput::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key(e.key.keysym.scancode, e.type == SDL_KEYDOWN, e.key.repeat != 0);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            keyboardInUse_ = true;
            // While the mouse is captured only its relative motion counts. At scale 2, a motion of
            // (5, -2) becomes (10, 4) before the look multiplier.
            if (mouseLook_.active()) {
                mouseLook_.move(glm::vec2(static_cast<float>(e.motion.xrel) * scale_.x,
                                          -static_cast<float>(e.motion.yrel) * scale_.y) *
                                bindings_.lookMultiplier);
            } else {
                InputDevices::mouseMove(
                    toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            keyboardInUse_ = true;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            const int button = e.button.button == SDL_BUTTON_LEFT     ? MouseLeft
                               : e.button.button == SDL_BUTTON_RIGHT  ? MouseRight
                               : e.button.button == SDL_BUTTON_MIDDLE ? MouseMiddle
                                                                      : -1;
            if (mouseLook_.active()) {
                // Until the capturing click's own up has passed, the left button does not fire.
                // Comparing with mouseFire_ keeps press() and release() paired.
                if (button == MouseLeft && !swallowLeftUp_ && down != mouseFire_) {
                    mouseFire_ = down;
                    down ? press(bindings_.fireButton) : release(bindings_.fireButton);
                }
                if (button == MouseLeft && !down) swallowLeftUp_ = false;
                break;
            }
            // Looking can end while the capturing click is still down. The UI never got that down,
            // so it must not get the up.
            if (button == MouseLeft && !down && swallowLeftUp_) {
                swallowLeftUp_ = false;
                break;
            }
            const glm::vec2 p = toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            if (button == MouseLeft && down && isLookPoint(p)) {
                // A click on the look panel captures the mouse for looking; it is no UI click.
                swallowLeftUp_ = true;
                captureMouse(true);
                mouseLook_.start(feed_, p);
                break;
            }
            if (button >= 0) {
                // The pointer moves first, so the button acts where the click happened even if no
                // motion event came before it.
                InputDevices::mouseMove(p);
                InputDevices::mouseButton(button, down);
            }
            break;
        }
        case SDL_MOUSEWHEEL:
            if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) break;
            InputDevices::mouseWheel(glm::vec2(static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)));
            // Further notches while a tap is held add nothing, since one release in endEvents()
            // must balance one press.
            if (wheelFrame_ < 0) {
                press(bindings_.wheelButton);
                wheelFrame_ = frameNow();
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            keyboardInUse_ = false;
            // SDL reports window touches as fractions from the top left: (0.25, 0.25) on 1280 ×
            // 720 pixels is (320, 540).
            const glm::vec2 p{e.tfinger.x * static_cast<float>(pixels_.x),
                              (1.0f - e.tfinger.y) * static_cast<float>(pixels_.y)};
            const int id = fingerFor(e.tfinger.touchId, e.tfinger.fingerId, e.type != SDL_FINGERUP);
            if (id < 0) break;
            if (e.type == SDL_FINGERDOWN)
                feed_.land(id, p);
            else if (e.type == SDL_FINGERMOTION)
                feed_.move(id, p);
            else {
                feed_.lift(id, p);
                fingers_.erase({e.tfinger.touchId, e.tfinger.fingerId});
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // One gamepad at a time; others are ignored while it is open. SDL passes a device
            // index when a gamepad is added but an instance id in the later events, so the
            // instance id is stored for comparing.
            if (!pad_) {
                pad_ = SDL_GameControllerOpen(e.cdevice.which);
                if (pad_) padInstance_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_));
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (pad_ && e.cdevice.which == padInstance_) {
                // Must come before pad_ is cleared: without a gamepad endEvents() no longer polls,
                // so a tilted stick or pulled trigger would stay in effect.
                releaseEverything();
                SDL_GameControllerClose(pad_);
                pad_ = nullptr;
                padInstance_ = -1;
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (pad_ && e.cbutton.which == padInstance_)
                pad(static_cast<SDL_GameControllerButton>(e.cbutton.button),
                    e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_WINDOWEVENT:
            // Ups that happen while another window has the focus do not arrive here, so nothing
            // may stay held.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseEverything();
            break;
        default:
            break;
    }
}

void SdlInput::endEvents(float dt) {
    if (pad_) {
        const glm::vec2 move =
            stick(pad_, SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, bindings_.stickDeadZone);
        if (move != glm::vec2(0.0f)) {
            Input::setAxis(bindings_.horizontalAxis, move.x);
            Input::setAxis(bindings_.verticalAxis, move.y);
            stickMoved_ = true;
        } else if (stickMoved_) {  // once back in the centre, so the keys and the rig write again
            Input::setAxis(bindings_.horizontalAxis, 0);
            Input::setAxis(bindings_.verticalAxis, 0);
            stickMoved_ = false;
        }
        const glm::vec2 look =
            stick(pad_, SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, bindings_.stickDeadZone);
        if (look != glm::vec2(0.0f)) {
            stickIdle_ = 0;
            if (!stickLook_.active())
                if (auto p = findLookPoint(pixels_.x, pixels_.y)) stickLook_.start(feed_, *p);
            // The stick gives a speed, so it is scaled by dt: at full deflection with the default
            // settings, a frame of 1/60 s moves 900 / 60 = 15 pixels.
            stickLook_.move(look * bindings_.stickLookSpeed * bindings_.lookMultiplier * dt);
        } else if (stickLook_.active() && (stickIdle_ += dt) > 0.15f) {
            // Lifted only after more than 0.15 s in the centre, so a flick from one side to the
            // other stays one drag.
            stickLook_.stop(feed_);
        }
        // The trigger runs from 0 to 32767, so it counts as pulled from about halfway. Only
        // changes are passed on, as each press() adds a hold.
        const bool trigger = SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16000;
        if (trigger != triggerFire_) {
            triggerFire_ = trigger;
            trigger ? press(bindings_.fireButton) : release(bindings_.fireButton);
        }
    }
    // A panel over the look area (pause, game over) ends looking and shows the cursor again.
    if (mouseLook_.active() && !isLookPoint(mouseLook_.anchor())) stopLooking();
    if (stickLook_.active() && !isLookPoint(stickLook_.anchor())) stickLook_.stop(feed_);

    // Stands in when the engine has no EventSystem to ask.
    float threshold = 10;
    if (auto* ev = Engine::current().findService<EventSystem>()) threshold = ev->dragThreshold;
    mouseLook_.frame(feed_, threshold);
    stickLook_.frame(feed_, threshold);
    if (auto touches = feed_.takeFrame()) InputDevices::setTouches(*touches);

    // A notch in frame 100 is released at the end of frame 101's input phase, so the game gets to
    // see the button held in between.
    if (wheelFrame_ >= 0 && frameNow() > wheelFrame_) {
        release(bindings_.wheelButton);
        wheelFrame_ = -1;
    }
}

}  // namespace rd
