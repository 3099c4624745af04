#pragma once
// The event system: turns touches, the mouse and scripted pointers into pointer events for the
// topmost UI element under them, tracking per pointer what it pressed and what it drags.
#include <map>
#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"

namespace rd {

class EventSystem : public EngineService {
public:
    explicit EventSystem(Engine& engine);
    ~EventSystem() override;

    /// Elements taking pointer events at a screen point, topmost first.
    std::vector<SceneObject*> raycastAll(glm::vec2 p) const;
    SceneObject* raycast(glm::vec2 p) const;
    bool isPointerOverUi(int pointerId) const;

    float dragThreshold = 10;

    /// Reads this frame's touches and mouse (what it has already handled is skipped).
    void processDevices();

    /// A pointer's press, movement and release at screen points (pixels).
    void press(int pointerId, glm::vec2 p);
    void move(int pointerId, glm::vec2 p);
    void release(int pointerId, glm::vec2 p, bool canceled);
    bool isPressed(int pointerId) const;

private:
    struct Pointer {
        bool pressed = false;
        bool dragging = false;
        bool eligibleForClick = false;
        glm::vec2 position{0.0f};
        glm::vec2 pressPosition{0.0f};
        Ref<SceneObject> pressTarget;
        Ref<SceneObject> dragTarget;
        Ref<SceneObject> hover;
        // What was last handled of this pointer's device state, so that a second pass in a
        // frame does not repeat it.
        long seenFrame = -1;
        int seenPhase = -1;
        glm::vec2 seenPosition{0.0f};
    };

    PointerEvent eventFor(const Pointer& s, int id, glm::vec2 p, glm::vec2 delta, SceneObject* hit) const;
    void updateHover(Pointer& s, int id, glm::vec2 p, SceneObject* hit);
    void deliver(SceneObject* target, PointerEventKind kind, const PointerEvent& e);
    SceneObject* handlerFor(SceneObject* from, PointerEventKind kind) const;
    bool isTarget(const SceneObject& o) const;
    void processTouches();
    void processMouse();

    Engine& engine_;
    int listener_ = 0;
    std::map<int, Pointer> pointers_;
    long mouseDownSeen_ = -1;
    long mouseUpSeen_ = -1;
    bool mouseKnown_ = false;
    glm::vec2 mouseLast_{0.0f};
};

}  // namespace rd
