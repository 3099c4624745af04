/*
 * Touches, the mouse and scripted calls all come down to press, move and release on a record kept
 * per pointer id. Each of these hit-tests the canvases at the point, climbs from the topmost hit
 * to the nearest object that takes the kind of event, and delivers to the handlers there. The
 * press fixes who gets the later Up, Click and drag events, wherever the pointer goes meanwhile.
 * Device state may be read more than once in a frame, so what has been handled is remembered.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/input.h"

namespace rd {

EventSystem::EventSystem(Engine& engine) : engine_(engine) {
    // After the touch-control rigs: UI events may press virtual buttons the rigs do not touch.
    listener_ = InputListeners::add(engine, 10, [this] { processDevices(); });
}

// The listener holds this object's address, so it must not outlive the object.
EventSystem::~EventSystem() { InputListeners::remove(engine_, listener_); }

// ---- hit testing ----

bool EventSystem::isTarget(const SceneObject& o) const {
    if (!o.getComponent<RectTransform>()) return false;
    for (auto& c : o.components()) {
        if (!c || !c->enabled()) continue;
        // A graphic marked as a raycast target counts even if nothing handles its events, which is
        // how a plain image blocks what lies below it.
        if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget) return true;
        if (auto* h = dynamic_cast<const PointerHandler*>(c.get())) {
            // The loop asks for every value from zero to EndDrag, so a kind placed after EndDrag
            // in the enum would be missed.
            for (int k = 0; k <= static_cast<int>(PointerEventKind::EndDrag); ++k)
                if (h->takesPointer(static_cast<PointerEventKind>(k))) return true;
        }
    }
    return false;
}

std::vector<SceneObject*> EventSystem::raycastAll(glm::vec2 p) const {
    std::vector<SceneObject*> bottomUp;
    std::vector<const Transform*> stack;
    for (Canvas* canvas : Canvas::screenLayers(engine_)) {
        // Drawing order: a parent before its children, earlier siblings before later ones.
        stack.assign(1, &canvas->transform());
        while (!stack.empty()) {
            const Transform* t = stack.back();
            stack.pop_back();
            SceneObject& o = t->object();
            // Skipping here also leaves out the children, since they are pushed only further down.
            if (!o.activeInHierarchy()) continue;
            // A nested canvas with its own sorting is listed by screenLayers itself. Walking it
            // here too would report its elements twice, and at the wrong height.
            if (t != &canvas->transform() && Canvas::belongsToOtherLayer(o)) continue;
            // The point is tested against this element alone: children that stick out of their
            // parent can still be hit.
            if (isTarget(o) && o.getComponent<RectTransform>()->containsScreenPoint(p))
                bottomUp.push_back(&o);
            // The last child is pushed first so that the first child is popped first. Children A,
            // B, C are thus visited in that order, each with its whole subtree before the next.
            for (size_t i = t->childCount(); i-- > 0;) stack.push_back(t->child(i));
        }
    }
    std::reverse(bottomUp.begin(), bottomUp.end());
    return bottomUp;
}

SceneObject* EventSystem::raycast(glm::vec2 p) const {
    auto all = raycastAll(p);
    return all.empty() ? nullptr : all.front();
}

bool EventSystem::isPointerOverUi(int pointerId) const {
    if (pointerId == UiEvents::kMouse) {
        return raycast(Input::mousePosition()) != nullptr;
    }
    auto it = pointers_.find(pointerId);
    // A held pointer answers from its tracked position. A touch not held is looked up in the
    // device list, and an id found in neither place is over nothing.
    if (it != pointers_.end() && it->second.pressed) return raycast(it->second.position) != nullptr;
    for (const Touch& t : Input::touches())
        if (t.fingerId == pointerId) return raycast(t.position) != nullptr;
    return false;
}

// ---- delivery ----

SceneObject* EventSystem::handlerFor(SceneObject* from, PointerEventKind kind) const {
    // The search begins at the hit object itself and goes up, so a press on a label reaches the
    // button that holds it. The nearest taker wins and ancestors above it get nothing.
    for (Transform* t = from ? &from->transform() : nullptr; t; t = t->parent()) {
        for (auto& c : t->object().components()) {
            if (!c || !c->enabled()) continue;
            if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && h->takesPointer(kind))
                return &t->object();
        }
    }
    return nullptr;
}

void EventSystem::deliver(SceneObject* target, PointerEventKind kind, const PointerEvent& e) {
    if (!target || target->isDestroyed()) return;
    // The handlers are collected first because a handler may add or remove components while the
    // events go out.
    std::vector<Ref<Component>> handlers;
    for (auto& c : target->components())
        if (c && dynamic_cast<PointerHandler*>(c.get())) handlers.emplace_back(c.get());
    for (auto& r : handlers) {
        Component* c = r.get();  // an earlier handler may have destroyed or disabled it
        if (!c || !c->isActiveAndEnabled()) continue;
        auto* h = dynamic_cast<PointerHandler*>(c);
        // The target may have been chosen for another kind: an object picked for Click gets an Up
        // only if it takes that too.
        if (!h->takesPointer(kind)) continue;
        engine_.guarded(c, [&] { h->pointerEvent(kind, e); });
    }
}

PointerEvent EventSystem::eventFor(const Pointer& s, int id, glm::vec2 p, glm::vec2 delta,
                                   SceneObject* hit) const {
    PointerEvent e;
    e.pointerId = id;
    e.position = p;
    e.delta = delta;
    e.pressPosition = s.pressPosition;
    e.hit = Ref<SceneObject>(hit);
    return e;
}

void EventSystem::updateHover(Pointer& s, int id, glm::vec2 p, SceneObject* hit) {
    // Hover follows the object that takes Enter, not the raw hit, so moving from a button onto its
    // own label changes nothing.
    SceneObject* now = handlerFor(hit, PointerEventKind::Enter);
    SceneObject* was = s.hover.get();
    if (now == was) return;
    PointerEvent e = eventFor(s, id, p, glm::vec2(0.0f), hit);
    // The new hover is stored before the handlers run, so one that feeds the event system again
    // does not get the same Enter twice.
    s.hover = Ref<SceneObject>(now);
    if (was) deliver(was, PointerEventKind::Exit, e);
    if (now) deliver(now, PointerEventKind::Enter, e);
}

void EventSystem::press(int id, glm::vec2 p) {
    Pointer& s = pointers_[id];
    // Releasing as canceled gives the old target its Up but no Click.
    if (s.pressed) release(id, s.position, true);  // a press never released (a lost event)
    SceneObject* hit = raycast(p);
    updateHover(s, id, p, hit);
    s.pressed = true;
    s.dragging = false;
    s.eligibleForClick = true;
    s.position = p;
    s.pressPosition = p;
    PointerEvent e = eventFor(s, id, p, glm::vec2(0.0f), hit);
    SceneObject* down = handlerFor(hit, PointerEventKind::Down);
    // An object that does not take Down can still be pressed, so that a trigger with only a click
    // action works. It then gets no Down event.
    SceneObject* target = down ? down : handlerFor(hit, PointerEventKind::Click);
    if (!target) target = handlerFor(hit, PointerEventKind::Up);
    s.pressTarget = Ref<SceneObject>(target);
    // The drag target is searched for separately and may be an ancestor of the pressed object, as
    // with a button on a draggable panel.
    s.dragTarget = Ref<SceneObject>(handlerFor(hit, PointerEventKind::Drag));
    if (down) deliver(down, PointerEventKind::Down, e);
}

void EventSystem::move(int id, glm::vec2 p) {
    Pointer& s = pointers_[id];
    // The step is measured before the stored position is overwritten.
    glm::vec2 delta = p - s.position;
    s.position = p;
    SceneObject* hit = raycast(p);
    updateHover(s, id, p, hit);
    if (!s.pressed) return;
    PointerEvent e = eventFor(s, id, p, delta, hit);
    SceneObject* drag = s.dragTarget.get();
    // The distance counts from the press point, not from the last step, so slow movement adds up.
    // Once begun, the drag goes on even if the pointer returns to where it started.
    if (drag && !s.dragging && glm::length(p - s.pressPosition) >= dragThreshold) {
        s.dragging = true;
        deliver(drag, PointerEventKind::BeginDrag, e);
        // Dragging something else than what was pressed lets go of the press.
        SceneObject* pressed = s.pressTarget.get();
        // An object that is both pressed and dragged keeps its press, and can still get a Click
        // when the pointer lifts over it.
        if (pressed && pressed != drag) {
            deliver(pressed, PointerEventKind::Up, e);
            s.pressTarget.reset();
            s.eligibleForClick = false;
        }
    }
    // The move that crosses the threshold sends BeginDrag and then Drag with the same event.
    if (s.dragging) deliver(drag, PointerEventKind::Drag, e);
}

void EventSystem::release(int id, glm::vec2 p, bool canceled) {
    auto it = pointers_.find(id);
    if (it == pointers_.end() || !it->second.pressed) return;
    Pointer& s = it->second;
    // A release at a new point counts as a movement first, so it can begin or continue a drag
    // before the Up.
    if (p != s.position) move(id, p);
    s.pressed = false;
    SceneObject* hit = raycast(p);
    PointerEvent e = eventFor(s, id, p, glm::vec2(0.0f), hit);
    SceneObject* pressed = s.pressTarget.get();
    SceneObject* drag = s.dragTarget.get();
    bool wasDragging = s.dragging;
    bool click =
        !canceled && s.eligibleForClick && pressed && handlerFor(hit, PointerEventKind::Click) == pressed;
    // The record is cleared before any handler runs, and the targets live on in locals for the
    // events still to be sent.
    s.pressTarget.reset();
    s.dragTarget.reset();
    s.dragging = false;
    if (pressed) deliver(pressed, PointerEventKind::Up, e);
    if (click) deliver(pressed, PointerEventKind::Click, e);
    if (wasDragging) deliver(drag, PointerEventKind::EndDrag, e);
    // A finger that lifts leaves what it hovered; the mouse stays where it is.
    if (id != UiEvents::kMouse) {
        auto again = pointers_.find(id);
        if (again != pointers_.end()) updateHover(again->second, id, p, nullptr);
    }
}

bool EventSystem::isPressed(int id) const {
    auto it = pointers_.find(id);
    return it != pointers_.end() && it->second.pressed;
}

// ---- devices ----

void EventSystem::processDevices() {
    processTouches();
    processMouse();
}

void EventSystem::processTouches() {
    const long frame = engine_.clock().frameCount;
    std::vector<Touch> touches = Input::touches();  // handlers may feed devices
    for (const Touch& t : touches) {
        Pointer& s = pointers_[t.fingerId];
        int phase = static_cast<int>(t.phase);
        // The same phase at the same position in the same frame has been handled already. A change
        // of either within the frame still goes through.
        if (s.seenFrame == frame && s.seenPhase == phase && s.seenPosition == t.position) continue;
        s.seenFrame = frame;
        s.seenPhase = phase;
        s.seenPosition = t.position;
        switch (t.phase) {
            case TouchPhase::Began:
                press(t.fingerId, t.position);
                break;
            case TouchPhase::Moved:
                // A finger first seen moving, or landing and lifting within one frame, pressed
                // where it landed.
                if (!isPressed(t.fingerId)) press(t.fingerId, t.rawPosition);
                move(t.fingerId, t.position);
                break;
            case TouchPhase::Stationary:
                break;
            case TouchPhase::Ended:
                if (!isPressed(t.fingerId)) press(t.fingerId, t.rawPosition);
                release(t.fingerId, t.position, false);
                break;
            case TouchPhase::Canceled:
                release(t.fingerId, t.position, true);
                break;
        }
    }
    // A finger gone without ending (the touch list replaced) lets go without a click.
    for (auto& [id, s] : pointers_) {
        // Negative ids do not stand for fingers, so their absence from the touch list means
        // nothing.
        if (id < 0 || !s.pressed) continue;
        bool present = std::any_of(touches.begin(), touches.end(),
                                   [id = id](const Touch& t) { return t.fingerId == id; });
        if (!present) release(id, s.position, true);
    }
}

void EventSystem::processMouse() {
    const long frame = engine_.clock().frameCount;
    // The device reports the button edge for the whole frame, so the frame number keeps a second
    // pass from pressing again.
    bool downNow = Input::getMouseButtonDown(MouseLeft) && mouseDownSeen_ != frame;
    bool upNow = Input::getMouseButtonUp(MouseLeft) && mouseUpSeen_ != frame;
    // The mouse takes part once it has moved or clicked: a window without a mouse never hovers.
    if (!mouseKnown_ && !downNow && !upNow && Input::mousePosition() == mouseLast_) return;
    if (!mouseKnown_ || Input::mousePosition() != mouseLast_) {
        mouseKnown_ = true;
        mouseLast_ = Input::mousePosition();
        move(UiEvents::kMouse, Input::mousePosition());
    }
    // Down comes before up, so a click that falls within one frame is a press followed by its
    // release.
    if (downNow) {
        mouseDownSeen_ = frame;
        press(UiEvents::kMouse, Input::mousePosition());
    }
    if (upNow) {
        mouseUpSeen_ = frame;
        release(UiEvents::kMouse, Input::mousePosition(), false);
    }
}

// ---- façade ----

namespace {
EventSystem& events() { return Engine::current().service<EventSystem>(); }
}  // namespace

SceneObject* UiEvents::raycast(glm::vec2 p) { return events().raycast(p); }
std::vector<SceneObject*> UiEvents::raycastAll(glm::vec2 p) { return events().raycastAll(p); }
bool UiEvents::isPointerOverUi(int pointerId) { return events().isPointerOverUi(pointerId); }
// A threshold below zero becomes 0, with which the first movement after a press starts a drag.
void UiEvents::setDragThreshold(float pixels) { events().dragThreshold = pixels < 0 ? 0 : pixels; }
void UiEvents::pointerDown(glm::vec2 p) { events().press(kScripted, p); }
bool UiEvents::pointerUp(glm::vec2 p) {
    auto& ev = events();
    // The result tells whether a scripted press was held; without one no event is sent.
    if (!ev.isPressed(kScripted)) return false;
    ev.release(kScripted, p, false);
    return true;
}

}  // namespace rd
