/*
 * Slides a UI element between its resting place and a spot just past a screen edge, and offers
 * delayed scene loads and timed button locks. onCreate stores the resting place first, since
 * offScreen measures from it. moveIn and moveOut share one tween handle, so a new slide replaces
 * the one running.
 */
#include "engine/input.h"
#include "engine/log.h"
#include "engine/tween/tween_runner.h"
#include "engine/ui.h"

namespace rd {

void UiSlide::describe(Describe<UiSlide>& d) {
    d.field("edge", &UiSlide::edge)
        .field("duration", &UiSlide::duration)
        .field("delay", &UiSlide::delay)
        .field("ease", &UiSlide::ease);
}

void UiMotion::describe(Describe<UiMotion>& d) {
    d.field("moveInFrom", &UiMotion::moveInFrom)
        .field("moveOutTo", &UiMotion::moveOutTo)
        .field("hideAtStart", &UiMotion::hideAtStart);
    d.op("moveIn", &UiMotion::moveIn).op("moveOut", &UiMotion::moveOut);
}

void UiMotion::onCreate() {
    RectTransform* rt = getComponent<RectTransform>();
    if (!rt) return;
    // Saved before any move, because offScreen reads home_ and moveIn ends there.
    home_ = rt->anchoredPosition;
    if (hideAtStart) rt->anchoredPosition = offScreen(moveInFrom.edge);
}

glm::vec2 UiMotion::offScreen(ScreenEdge edge) const {
    RectTransform& rt = requireComponent<RectTransform>();
    glm::vec2 scale = rt.parentPixelScale();
    // An axis of zero scale would divide by zero in the return, so it counts as 1.
    for (int a = 0; a < 2; ++a)
        if (scale[a] == 0) scale[a] = 1;
    // Where the rectangle lies when at home, in pixels.
    Rect r = rt.screenRect();
    // Cancels the offset of a slide in progress, so the result is the same from any current
    // position.
    glm::vec2 shift = (home_ - rt.anchoredPosition) * scale;
    r.x += shift.x;
    r.y += shift.y;
    glm::vec2 move(0.0f);
    switch (edge) {
        case ScreenEdge::Left:
            // A right edge at 600 pixels needs a move of -600 to reach x = 0; at scale 2 that is
            // -300 units from home.
            move.x = -r.xMax();
            break;
        case ScreenEdge::Right:
            move.x = static_cast<float>(Screen::width()) - r.xMin();
            break;
        case ScreenEdge::Top:
            move.y = static_cast<float>(Screen::height()) - r.yMin();
            break;
        case ScreenEdge::Bottom:
            move.y = -r.yMax();
            break;
    }
    return home_ + move / scale;
}

void UiMotion::moveIn() {
    RectTransform& rt = requireComponent<RectTransform>();
    Tween::kill(tween_);
    // Set at once, so the element waits out of sight during the delay.
    rt.anchoredPosition = offScreen(moveInFrom.edge);
    TweenSettings s;
    s.ease = moveInFrom.ease;
    s.delay = moveInFrom.delay;
    tween_ = Tween::moveAnchored(rt, home_, moveInFrom.duration, s);
}

void UiMotion::moveOut() {
    RectTransform& rt = requireComponent<RectTransform>();
    Tween::kill(tween_);
    TweenSettings s;
    s.ease = moveOutTo.ease;
    s.delay = moveOutTo.delay;
    // Starts from wherever the element stands, even partway through moveIn.
    tween_ = Tween::moveAnchored(rt, offScreen(moveOutTo.edge), moveOutTo.duration, s);
}

bool UiMotion::isMoving() const { return Tween::isPlaying(tween_); }

// ---- the animation system ----

void UiAnimation::setSceneLoader(std::function<void(const std::string&)> loader) {
    Engine::current().service<TweenRunner>().sceneLoader = std::move(loader);
}

void UiAnimation::loadSceneAfter(std::string scene, float delaySeconds) {
    Engine& e = Engine::current();
    Tween::delayedCall(nullptr, delaySeconds, [&e, scene] {
        // Looked up when the delay ends, so a loader set in the meantime is used.
        auto& loader = e.service<TweenRunner>().sceneLoader;
        if (loader)
            loader(scene);
        else
            Log::error("scene \"" + scene + "\" was to load after a delay, but no scene loader is set");
    });
}

void UiAnimation::setButtonsEnabled(SceneObject& object, bool enabled) {
    for (Button* b : object.getComponentsInChildren<Button>(true)) b->interactable = enabled;
}

void UiAnimation::disableButtonsForSeconds(SceneObject& object, float seconds) {
    setButtonsEnabled(object, false);
    // Gives null once the object is destroyed, and the late call then does nothing.
    Ref<SceneObject> target(&object);
    // Not owned by the object: hiding it meanwhile must not leave its buttons off for good.
    Tween::delayedCall(nullptr, seconds, [target] {
        if (SceneObject* o = target.get()) setButtonsEnabled(*o, true);
    });
}

}  // namespace rd
