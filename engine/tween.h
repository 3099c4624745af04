#pragma once
// Tweening: timed changes of an object's rotation, of a UI rectangle's position or of any value,
// shaped by an easing curve, with a delay and loops; and UI animation built on it: UI elements
// that slide in from and out to a screen edge, scene loads after a delay, buttons switched off
// for a time.
//
// A tween belongs to its object: it stops (is killed, leaving the object where it is) when the
// object is destroyed or no longer active in the hierarchy. Tweens advance in the animation
// phase of the frame, on scaled time unless told otherwise, in the order they were started.
#include <cstdint>
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "engine/registration.h"
#include "engine/scene.h"

namespace rd {

class RectTransform;

/// Easing curves over progress 0..1. Shake runs piecewise linearly through (0, 0), (0.25, 1),
/// (0.75, -1), (1, 0): out to the full amount, to the full amount the other way, and back.
/// The back curves overshoot (about 10 % past the end, or behind the start).
enum class Ease { Linear, Shake, InQuad, OutQuad, InOutQuad, InBack, OutBack };
RD_ENUM_NAMES(Ease, {Ease::Linear, "Linear"}, {Ease::Shake, "Shake"}, {Ease::InQuad, "InQuad"},
              {Ease::OutQuad, "OutQuad"}, {Ease::InOutQuad, "InOutQuad"}, {Ease::InBack, "InBack"},
              {Ease::OutBack, "OutBack"})

/// The curve's value at progress t (clamped to 0..1).
float easeValue(Ease ease, float t);

struct TweenSettings {
    Ease ease = Ease::OutQuad;
    /// Cycles to run, each restarting from the start; -1 repeats without end (0 counts as 1).
    int loops = 1;
    /// Seconds before the first cycle.
    float delay = 0;
    /// Real seconds instead of scaled game time (runs while the game is paused).
    bool unscaledTime = false;
    /// Called once after the last cycle (not when the tween is killed).
    std::function<void()> onComplete;
};

/// Identifies a started tween; empty when none was started.
struct TweenId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const TweenId&) const = default;
};

/// Which axes a rotation tween turns about.
enum class TweenSpace { Local, World };

class Tween {
public:
    /// Turns the object about an axis (its own, or the world's) by an angle in degrees over a
    /// duration, relative to where it stands: each frame adds the change of the eased angle, so
    /// other rotations of the object (and other tweens) add up with it. A restarting cycle turns
    /// it back to where the cycle began. Refused (logged, empty id) for a zero axis or a value
    /// that is not finite.
    static TweenId rotateAround(SceneObject& object, glm::vec3 axis, float angleDegrees, float duration,
                                const TweenSettings& settings = {}, TweenSpace space = TweenSpace::Local);
    /// Moves a UI rectangle's anchored position from where it is when the tween starts (after the
    /// delay) to a target.
    static TweenId moveAnchored(RectTransform& rect, glm::vec2 to, float duration,
                                const TweenSettings& settings = {});
    /// Any value: calls set(from + (to - from) * eased progress) each frame.
    static TweenId value(SceneObject& owner, float from, float to, float duration,
                         std::function<void(float)> set, const TweenSettings& settings = {});
    /// Calls fn once after a delay. Without an owner it outlives every object (scene loads).
    static TweenId delayedCall(SceneObject* owner, float delay, std::function<void()> fn,
                               bool unscaledTime = false);

    /// Stops a tween where it is; with complete, it jumps to its end and completes first.
    static void kill(TweenId id, bool complete = false);
    /// Stops every tween of an object; the number stopped.
    static int killAll(SceneObject& object);
    static bool isPlaying(TweenId id);
    /// Tweens running on an object.
    static int countOn(const SceneObject& object);
};

// ---- UI animation ----

enum class ScreenEdge { Left, Right, Top, Bottom };
RD_ENUM_NAMES(ScreenEdge, {ScreenEdge::Left, "Left"}, {ScreenEdge::Right, "Right"}, {ScreenEdge::Top, "Top"},
              {ScreenEdge::Bottom, "Bottom"})

/// One slide of a UI element: from or to just beyond a screen edge.
struct UiSlide {
    RD_RECORD(UiSlide)
    ScreenEdge edge = ScreenEdge::Left;
    float duration = 0.5f;  ///< seconds
    float delay = 0;        ///< seconds
    Ease ease = Ease::OutBack;
};

/// A UI element that slides in from a screen edge to its place (its anchored position when it
/// was created) and out to a screen edge, just far enough to be off the screen. With hideAtStart
/// it waits off the screen until moved in. Waits and slides count scaled time.
class UiMotion : public Component {
    RD_COMPONENT(UiMotion)
public:
    UiSlide moveInFrom{ScreenEdge::Left, 0.5f, 0, Ease::OutBack};
    UiSlide moveOutTo{ScreenEdge::Left, 0.5f, 0, Ease::InBack};
    bool hideAtStart = false;

    /// Jumps off the screen at moveInFrom's edge, then slides to its place after the delay.
    void moveIn();
    /// Slides from where it is to off the screen at moveOutTo's edge, after the delay.
    void moveOut();
    bool isMoving() const;
    /// Its place on the screen (anchored position).
    glm::vec2 home() const { return home_; }

    void onCreate() override;

private:
    glm::vec2 offScreen(ScreenEdge edge) const;
    glm::vec2 home_{0.0f};
    TweenId tween_;
};

/// The UI animation system's services beyond single elements.
class UiAnimation {
public:
    /// Who loads scenes for loadSceneAfter, per engine (the scene manager's load by name).
    static void setSceneLoader(std::function<void(const std::string&)> loader);
    /// Loads a scene after a delay in scaled seconds; survives scene loads meanwhile.
    static void loadSceneAfter(std::string scene, float delaySeconds);
    /// Makes every button on the object and below it interactable or not.
    static void setButtonsEnabled(SceneObject& object, bool enabled);
    /// Disables them now and enables them again after the delay (scaled seconds), if the object
    /// still exists then.
    static void disableButtonsForSeconds(SceneObject& object, float seconds);
};

/// The tween kind's one registration call: UiMotion.
void registerTween(const Registration& r);

}  // namespace rd
