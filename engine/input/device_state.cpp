/*
 * Keeps the current touches, keys, mouse and screen values for the engine and puts them behind the
 * static Input, InputDevices, InputListeners and Screen functions. Feeds and reads of touches,
 * keys and mouse go through ensureFrame, which ages the old state as soon as the frame number has
 * changed, so whichever call comes first in a frame does the aging. The engine's input hook then
 * runs the registered listeners, and state fed after that reaches them in the same frame only
 * through dispatchLate. Key and button edges are stored as frame numbers, so they expire without
 * being aged.
 */
#include "engine/input/device_state.h"

#include <algorithm>

#include "engine/log.h"

namespace rd {

void DeviceState::input() {
    ensureFrame();
    runListeners();
}

void DeviceState::ensureFrame() {
    long f = frame();
    // Later calls in the same frame must stop here: a second pass would drop touches that have
    // just ended and wipe deltas that are still being summed.
    if (agedFrame_ == f) return;
    agedFrame_ = f;
    // A lifted finger stays listed for the rest of its last frame, so readers can see Ended or
    // Canceled. It goes when the next frame is first touched.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
    }
    mouse_.delta = glm::vec2(0.0f);
    mouse_.wheel = glm::vec2(0.0f);
}

const std::vector<Touch>& DeviceState::touches() {
    ensureFrame();
    return touches_;
}

void DeviceState::setTouches(const std::vector<InputDevices::TouchInput>& in) {
    ensureFrame();
    // Built beside the old list because prev points into touches_ until the loop is done. The
    // result replaces the list whole, so a finger missing from the input disappears without an
    // Ended phase.
    std::vector<Touch> next;
    next.reserve(in.size());
    for (const auto& t : in) {
        const Touch* prev = nullptr;
        for (const Touch& old : touches_)
            if (old.fingerId == t.fingerId) prev = &old;
        Touch n;
        n.fingerId = t.fingerId;
        n.phase = t.phase;
        n.position = t.position;
        n.rawPosition = t.hasRaw ? t.raw : prev ? prev->rawPosition : t.position;
        // A delta that isn't supplied is measured from the finger's previous entry: (100, 100)
        // followed by (130, 90) gives (30, -10). A finger with no previous entry gets zero.
        n.deltaPosition = t.hasDelta ? t.delta : prev ? t.position - prev->position : glm::vec2(0.0f);
        next.push_back(n);
    }
    touches_ = std::move(next);
}

void DeviceState::touchEvent(int fingerId, TouchPhase phase, glm::vec2 position) {
    ensureFrame();
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [&](const Touch& t) { return t.fingerId == fingerId; });
    switch (phase) {
        case TouchPhase::Began:
            // Landing again under a known id replaces the old entry, so the id isn't listed twice.
            // The erase invalidates the iterator, hence the push and return.
            if (it != touches_.end()) touches_.erase(it);
            touches_.push_back(Touch{fingerId, TouchPhase::Began, position, position, glm::vec2(0.0f)});
            return;
        case TouchPhase::Moved:
            // A move of a finger never seen landing (an event lost on the way) lands it.
            if (it == touches_.end()) {
                touches_.push_back(Touch{fingerId, TouchPhase::Began, position, position, glm::vec2(0.0f)});
                return;
            }
            // Summed, not assigned, since several moves can arrive in one frame: from (10, 20) to
            // (15, 20) to (18, 24) yields (8, 4).
            it->deltaPosition += position - it->position;
            it->position = position;
            // Began outlasts a move in the landing frame; otherwise readers that wait for Began
            // would miss the finger.
            if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
            return;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (it == touches_.end()) return;
            it->deltaPosition += position - it->position;
            it->position = position;
            it->phase = phase;
            return;
        // Aging already turns surviving touches Stationary, so this event has nothing to change.
        case TouchPhase::Stationary:
            return;
    }
}

const DeviceState::KeyState& DeviceState::key(Key k) {
    ensureFrame();
    return keys_[static_cast<size_t>(k)];
}

// A press and release within one frame leave held false but both frame numbers current, so a quick
// tap still reports both edges.
void DeviceState::keyEvent(Key k, bool down) {
    ensureFrame();
    KeyState& s = keys_[static_cast<size_t>(k)];
    if (s.held == down) return;  // key repeat
    s.held = down;
    (down ? s.downFrame : s.upFrame) = frame();
}

const DeviceState::MouseState& DeviceState::mouse() {
    ensureFrame();
    return mouse_;
}

void DeviceState::mouseMove(glm::vec2 p) {
    ensureFrame();
    mouse_.delta += p - mouse_.position;
    mouse_.position = p;
}

void DeviceState::mouseButton(int button, bool down) {
    ensureFrame();
    if (button < 0 || button >= static_cast<int>(mouse_.buttons.size())) return;
    KeyState& s = mouse_.buttons[static_cast<size_t>(button)];
    if (s.held == down) return;
    s.held = down;
    (down ? s.downFrame : s.upFrame) = frame();
}

void DeviceState::mouseWheel(glm::vec2 d) {
    ensureFrame();
    mouse_.wheel += d;
}

int DeviceState::addListener(int order, std::function<void()> fn) {
    // Ids start at 1 and aren't reused, so a stale id can't remove somebody else's listener.
    int id = nextListener_++;
    listeners_.push_back({id, order, std::move(fn)});
    // The stable sort keeps listeners of equal order in the sequence they were added.
    std::stable_sort(listeners_.begin(), listeners_.end(),
                     [](const Listener& a, const Listener& b) { return a.order < b.order; });
    return id;
}

void DeviceState::removeListener(int id) {
    std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void DeviceState::runListeners() {
    ensureFrame();
    listenedFrame_ = frame();
    // Listeners added while these run aren't in the snapshot and wait for the next run.
    std::vector<int> ids;
    for (auto& l : listeners_) ids.push_back(l.id);
    // By id, so a listener removed by an earlier one (its component disabled) is not called.
    for (int id : ids) {
        auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [id](const Listener& l) { return l.id == id; });
        if (it == listeners_.end()) continue;
        // Called through a copy, because a listener may remove itself or add others, which would
        // destroy or move the stored function while it executes.
        auto fn = it->fn;
        try {
            fn();
        } catch (const std::exception& e) {
            Log::error(std::string("input: ") + e.what());
        }
    }
}

void DeviceState::dispatchLate() {
    ensureFrame();
    // If the listeners haven't run in this frame yet, nothing happens here: the coming input hook
    // will show them the new state.
    if (listenedFrame_ == frame()) runListeners();
}

// ---- façades ----

namespace {
DeviceState& devices() { return Engine::current().service<DeviceState>(); }
}  // namespace

int Input::touchCount() { return static_cast<int>(devices().touches().size()); }
Touch Input::getTouch(int index) {
    const auto& t = devices().touches();
    if (index < 0 || index >= static_cast<int>(t.size()))
        throw SetupError("touch " + std::to_string(index) + " out of range (" + std::to_string(t.size()) +
                         " touches)");
    return t[static_cast<size_t>(index)];
}
const std::vector<Touch>& Input::touches() { return devices().touches(); }

bool Input::getKey(Key key) { return devices().key(key).held; }
bool Input::getKeyDown(Key key) {
    auto& d = devices();
    // The edge stays true for the whole frame of the press, however often it is read.
    return d.key(key).downFrame == d.frame();
}
bool Input::getKeyUp(Key key) {
    auto& d = devices();
    return d.key(key).upFrame == d.frame();
}

glm::vec2 Input::mousePosition() { return devices().mouse().position; }
bool Input::getMouseButton(int button) {
    if (button < 0 || button > 2) return false;
    return devices().mouse().buttons[static_cast<size_t>(button)].held;
}
bool Input::getMouseButtonDown(int button) {
    if (button < 0 || button > 2) return false;
    auto& d = devices();
    return d.mouse().buttons[static_cast<size_t>(button)].downFrame == d.frame();
}
bool Input::getMouseButtonUp(int button) {
    if (button < 0 || button > 2) return false;
    auto& d = devices();
    return d.mouse().buttons[static_cast<size_t>(button)].upFrame == d.frame();
}
glm::vec2 Input::mouseScrollDelta() { return devices().mouse().wheel; }

int InputListeners::add(Engine& engine, int order, std::function<void()> listener) {
    return engine.service<DeviceState>().addListener(order, std::move(listener));
}
void InputListeners::remove(Engine& engine, int id) {
    // With no device state there is no listener to remove, so a null result is simply skipped.
    if (auto* d = engine.findService<DeviceState>()) d->removeListener(id);
}

void InputDevices::beginFrame() { devices().ensureFrame(); }
void InputDevices::setTouches(const std::vector<TouchInput>& touches) { devices().setTouches(touches); }
void InputDevices::touchEvent(int fingerId, TouchPhase phase, glm::vec2 position) {
    devices().touchEvent(fingerId, phase, position);
}
void InputDevices::keyEvent(Key key, bool down) { devices().keyEvent(key, down); }
void InputDevices::mouseMove(glm::vec2 position) { devices().mouseMove(position); }
void InputDevices::mouseButton(int button, bool down) { devices().mouseButton(button, down); }
void InputDevices::mouseWheel(glm::vec2 delta) { devices().mouseWheel(delta); }
void InputDevices::dispatch() { devices().dispatchLate(); }

int Screen::width() { return devices().width; }
int Screen::height() { return devices().height; }
Rect Screen::safeArea() { return devices().currentSafeArea(); }
float Screen::dpi() { return devices().dpi; }
void Screen::setSize(int width, int height) {
    auto& d = devices();
    // At least one pixel each way, so (0, -5) becomes 1 by 1.
    d.width = std::max(1, width);
    d.height = std::max(1, height);
}
void Screen::setSafeArea(const Rect& area) {
    auto& d = devices();
    d.safeArea = area;
    d.safeAreaSet = true;
}
void Screen::setDpi(float dpi) { devices().dpi = dpi > 0 ? dpi : 160; }

}  // namespace rd
