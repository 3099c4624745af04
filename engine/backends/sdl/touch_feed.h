#pragma once
// The touches a frame reports, gathered from device events as they arrive: real fingers and
// the look fingers that the mouse and the gamepad's right stick move. Kept here and handed to
// InputDevices::setTouches once per frame, because a look finger reports a movement (delta)
// apart from where it is. Several moves in a frame add up; a finger that lands and lifts within
// one frame reports Ended with its landing point as raw position. Main thread only.
#include <optional>
#include <vector>

#include "engine/input.h"

namespace rd {

class TouchFeed {
public:
    void land(int finger, glm::vec2 position);
    /// Moves to a position; the delta is the change of position.
    void move(int finger, glm::vec2 position);
    /// Moves to a position, reporting `delta` as the movement (a look finger kept in bounds).
    void moveBy(int finger, glm::vec2 position, glm::vec2 delta);
    void lift(int finger, glm::vec2 position, bool canceled = false);
    bool has(int finger) const;
    /// Position of a finger on the screen, or nullopt.
    std::optional<glm::vec2> position(int finger) const;
    bool empty() const { return fingers_.empty(); }

    /// This frame's touches, when there is something to report (a finger on the screen, or one
    /// that left since the last report); then ages the table for the next frame: lifted fingers
    /// go, the others stand still.
    std::optional<std::vector<InputDevices::TouchInput>> takeFrame();

private:
    struct Finger {
        InputDevices::TouchInput t;
    };
    Finger* find(int finger);
    std::vector<Finger> fingers_;
    bool reportedLast_ = false;
};

}  // namespace rd
