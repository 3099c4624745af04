/*
 * Moves a keyboard focus between buttons and sends the focused one the events a pointer would
 * cause. An input listener calls processKeys, which drops a dead focus, gives way to an active
 * touch rig, then turns arrows into move and Return into Down, Up and Click through deliver. The
 * reachable buttons are worked out afresh on each move by raycasts at their centres, so covered
 * ones drop out with no bookkeeping. focus_ is a Ref and may point at an object that has since
 * been destroyed, so it is checked before use.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "engine/input.h"
#include "engine/ui.h"
#include "engine/ui/event_system.h"
#include "engine/ui/focus_navigation.h"

namespace rd {

FocusNavigation::FocusNavigation(Engine& engine) : engine_(engine) {
    // After the event system (10): a pointer's hover of this frame is already delivered.
    listener_ = InputListeners::add(engine, 20, [this] { processKeys(); });
}

// The listener captures this, so it must be gone before the object is.
FocusNavigation::~FocusNavigation() { InputListeners::remove(engine_, listener_); }

bool FocusNavigation::rigActive() const {
    for (Component* c : engine_.allOfType(classInfoOf<TouchControls>()))
        if (c->isActiveAndEnabled()) return true;
    return false;
}

bool FocusNavigation::focusable(const Button& b) const {
    if (!b.interactable || !b.isActiveAndEnabled()) return false;
    auto* rt = b.object().getComponent<RectTransform>();
    if (!rt || !rt->canvas()) return false;
    SceneObject* top = engine_.service<EventSystem>().raycast(rt->screenRect().center());
    // The button itself, or a child of it (its label), lies on top at its centre.
    return top && (top == &b.object() || top->transform().isChildOf(b.transform()));
}

std::vector<Button*> FocusNavigation::candidates() const {
    std::vector<Button*> out;
    for (Component* c : engine_.allOfType(classInfoOf<Button>())) {
        auto* b = static_cast<Button*>(c);
        if (focusable(*b)) out.push_back(b);
    }
    return out;
}

// Handlers are gathered as Refs before the first call, because a handler may change the target's
// component list while events go out.
void FocusNavigation::deliver(SceneObject& target, PointerEventKind kind) {
    PointerEvent e;
    e.pointerId = UiEvents::kFocus;
    if (auto* rt = target.getComponent<RectTransform>())
        e.position = e.pressPosition = rt->screenRect().center();
    e.hit = Ref<SceneObject>(&target);
    std::vector<Ref<Component>> handlers;
    for (auto& c : target.components())
        if (c && dynamic_cast<PointerHandler*>(c.get())) handlers.emplace_back(c.get());
    for (auto& r : handlers) {
        Component* c = r.get();  // an earlier handler may have destroyed or disabled it
        if (!c || !c->isActiveAndEnabled()) continue;
        auto* h = dynamic_cast<PointerHandler*>(c);
        if (h->takesPointer(kind)) engine_.guarded(c, [&] { h->pointerEvent(kind, e); });
    }
}

// focus_ changes before Exit and Enter are sent, so a handler that asks for the focus already sees
// the new one. Null clears the focus and sends Exit alone.
void FocusNavigation::setFocus(SceneObject* button) {
    SceneObject* was = focus_.get();
    if (was == button) return;
    focus_ = Ref<SceneObject>(button);
    if (was && !was->isDestroyed()) deliver(*was, PointerEventKind::Exit);
    if (button) deliver(*button, PointerEventKind::Enter);
}

void FocusNavigation::move(glm::vec2 dir) {
    std::vector<Button*> all = candidates();
    if (all.empty()) return;
    auto centre = [](const Button* b) {
        return b->object().getComponent<RectTransform>()->screenRect().center();
    };
    // setFocus takes any object, so one without a Button counts here as no focus.
    Button* current = focus_ ? focus_->getComponent<Button>() : nullptr;
    if (!current || !focusable(*current)) {
        // The first press focuses the top-left button: reading order.
        Button* best = all.front();
        // Centres within 1 pixel in height count as one row, where the smaller x wins; y grows
        // upward.
        for (Button* b : all) {
            glm::vec2 p = centre(b), q = centre(best);
            if (p.y > q.y + 1 || (std::abs(p.y - q.y) <= 1 && p.x < q.x)) best = b;
        }
        setFocus(&best->object());
        return;
    }
    const glm::vec2 from = centre(current);
    Button* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (Button* b : all) {
        if (b == current) continue;
        glm::vec2 d = centre(b) - from;
        float along = glm::dot(d, dir);
        // The 1 pixel margin also drops buttons that are level with the current one.
        if (along <= 1) continue;  // not in that direction
        // dir is a unit axis, so this is the sideways distance. Pressing right, a button 200 ahead
        // scores 200, while one 100 ahead and 80 aside scores 100 + 160 = 260 and loses.
        float across = std::abs(d.x * dir.y - d.y * dir.x);
        // Straight ahead wins over nearer buttons far to the side.
        float score = along + 2 * across;
        if (score < bestScore) {
            bestScore = score;
            best = b;
        }
    }
    if (best) setFocus(&best->object());
}

void FocusNavigation::processKeys() {
    const long frame = engine_.clock().frameCount;
    if (seenFrame_ == frame) return;  // listeners may run twice in a frame
    seenFrame_ = frame;
    // No Exit is sent here: deliver would skip the handlers of an inactive object anyway.
    if (focus_ && (focus_->isDestroyed() || !focus_->activeInHierarchy())) focus_.reset();
    if (rigActive()) {
        if (focus_) setFocus(nullptr);
        return;
    }
    auto down = [](Key k) { return Input::getKeyDown(k); };
    // Two arrows pressed in one frame act in turn, the second from wherever the first left the
    // focus.
    if (down(Key::UpArrow)) move({0, 1});
    if (down(Key::DownArrow)) move({0, -1});
    if (down(Key::LeftArrow)) move({-1, 0});
    if (down(Key::RightArrow)) move({1, 0});
    if (down(Key::Return)) {
        SceneObject* f = focus_.get();
        Button* b = f ? f->getComponent<Button>() : nullptr;
        // Asked again at the press, since the button may have been disabled or covered after it
        // took the focus.
        if (b && focusable(*b)) {
            // A handler of Down or Up may destroy the button; keep then turns empty and the
            // remaining events are dropped. The target stays f even if a handler moves the focus.
            Ref<SceneObject> keep(f);
            deliver(*f, PointerEventKind::Down);
            if (keep) deliver(*f, PointerEventKind::Up);
            if (keep) deliver(*f, PointerEventKind::Click);
        }
    }
}

SceneObject* UiFocus::focused() {
    auto* f = Engine::current().findService<FocusNavigation>();
    return f ? f->focused() : nullptr;
}

void UiFocus::setFocus(SceneObject* button) { Engine::current().service<FocusNavigation>().setFocus(button); }

}  // namespace rd
