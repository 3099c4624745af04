#pragma once
// Looking around with a mouse or a gamepad stick the way a finger does on a phone: a virtual
// finger lands on the look panel (the UI element that takes drags), is moved past the drag
// threshold in the next frame so the panel's drag begins, and from then on reports the device's
// movement as its touch delta. The game's own drag step thus turns it into the look axes, with
// its smoothing and its excluded rectangles. Main thread only; needs the current engine.
#include <optional>

#include <glm/glm.hpp>

#include "engine/backends/sdl/touch_feed.h"

namespace rd {

/// True when the topmost UI element at a screen point (pixels, bottom-left origin) itself has
/// drag actions bound (a PointerTrigger with beginDrag or drag calls, outside any scroll view):
/// the look panel, not a button lying on it, nor a list that scrolls.
bool isLookPoint(glm::vec2 point);
/// A look point on a screen of width × height pixels, preferring the right half's middle (where a
/// thumb would look); nullopt when no UI element takes drags (menus, pause, game over).
std::optional<glm::vec2> findLookPoint(int width, int height);

class LookFinger {
public:
    /// `fingerId` must not collide with real fingers (use ids from 1000 up).
    explicit LookFinger(int fingerId) : id_(fingerId) {}

    bool active() const { return state_ != State::Idle; }
    int fingerId() const { return id_; }
    glm::vec2 anchor() const { return anchor_; }

    /// Lands the finger at a look point.
    void start(TouchFeed& feed, glm::vec2 anchor);
    /// Adds a movement in pixels (y up) to report this frame.
    void move(glm::vec2 delta) { pending_ += delta; }
    /// Reports this frame's movement; call once per frame before the feed's takeFrame.
    /// `dragThreshold` is the event system's (pixels a press must move before a drag begins).
    void frame(TouchFeed& feed, float dragThreshold);
    /// Lifts the finger (the panel's drag ends, the look axes go to zero).
    void stop(TouchFeed& feed);

private:
    enum class State { Idle, Landed, Dragging };
    int id_;
    State state_ = State::Idle;
    bool landedThisFrame_ = false;
    glm::vec2 anchor_{0.0f};
    glm::vec2 position_{0.0f};
    glm::vec2 pending_{0.0f};
};

}  // namespace rd
