#pragma once
// Input: the virtual axes and buttons shared by every writer (on-screen controls, devices,
// scenarios) and every reader (the game); the devices behind them (touches, keys, the mouse,
// the screen); and the touch-control rig that turns a finger on a movement stick into the
// movement axes.
//
// Device state is fed at the start of each frame, in the input phase, by a backend (the desktop
// window) or by scenario steps, through InputDevices; the game reads it during the frame through
// Input and Screen. Screen positions are pixels with the origin at the bottom left.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/registration.h"
#include "engine/scene.h"

namespace rd {

/// An axis-aligned rectangle: x, y of its lower-left corner, width and height.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    glm::vec2 min() const { return {x, y}; }
    glm::vec2 max() const { return {x + width, y + height}; }
    glm::vec2 size() const { return {width, height}; }
    glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    /// Lower edges inclusive, upper edges exclusive, so tiled rectangles never share a point.
    bool contains(glm::vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool operator==(const Rect&) const = default;
    /// "(x:0.00, y:0.00, width:1280.00, height:720.00)".
    std::string toString() const;
};

/// Where a touch is in its life. A touch that neither began, moved nor ended in a frame is
/// stationary; ended and canceled touches are gone in the next frame.
enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };
RD_ENUM_NAMES(TouchPhase, {TouchPhase::Began, "began"}, {TouchPhase::Moved, "moved"},
              {TouchPhase::Stationary, "stationary"}, {TouchPhase::Ended, "ended"},
              {TouchPhase::Canceled, "canceled"})

/// One finger on the screen during the current frame.
struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    glm::vec2 position{0.0f};       ///< pixels, bottom-left origin
    glm::vec2 rawPosition{0.0f};    ///< where the finger first touched the screen
    glm::vec2 deltaPosition{0.0f};  ///< change of position since the last frame
};

/// Keyboard keys. Escape is the phone's back key.
enum class Key {
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Escape,
    Return,
    Space,
    Tab,
    Backspace,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
};
/// The key of a name ("Escape", "W", "UpArrow", "Alpha1"; letters in either case); false when
/// the name is unknown.
bool keyFromName(std::string_view name, Key& out);
const char* keyName(Key key);

/// Mouse buttons as numbered by Input::getMouseButton.
enum MouseButton : int { MouseLeft = 0, MouseRight = 1, MouseMiddle = 2 };

class Input {
public:
    // ---- virtual axes and buttons ----
    /// Last value written to the axis; 0 for a name never written.
    static float getAxis(std::string_view name);
    static void setAxis(std::string_view name, float value);

    /// Held from its press to its release.
    static bool getButton(std::string_view name);
    /// True during exactly one frame: the frame after the one in which the button was pressed.
    static bool getButtonDown(std::string_view name);
    /// True during the frame after the one in which the button was released.
    static bool getButtonUp(std::string_view name);
    /// A press while held changes nothing.
    static void pressButton(std::string_view name);
    static void releaseButton(std::string_view name);

    // ---- touches ----
    /// Fingers on the screen this frame (including those that ended or were canceled in it).
    static int touchCount();
    /// The touch at an index in the platform's order; throws SetupError when out of range.
    static Touch getTouch(int index);
    static const std::vector<Touch>& touches();

    // ---- keys: unlike virtual buttons, key edges report in the frame they happen in ----
    static bool getKey(Key key);
    /// The key went down in this frame.
    static bool getKeyDown(Key key);
    /// The key went up in this frame.
    static bool getKeyUp(Key key);

    // ---- mouse ----
    /// Pixels, bottom-left origin.
    static glm::vec2 mousePosition();
    static bool getMouseButton(int button);
    static bool getMouseButtonDown(int button);
    static bool getMouseButtonUp(int button);
    /// Wheel movement in this frame (y: away from the user is positive).
    static glm::vec2 mouseScrollDelta();
};

/// The screen (or the desktop window): size in pixels, the safe area not covered by notches or
/// rounded corners, and the pixel density. Headless runs and the desktop window set it.
class Screen {
public:
    static int width();
    static int height();
    /// The whole screen unless set otherwise.
    static Rect safeArea();
    /// Dots per inch; 160 unless set.
    static float dpi();
    /// Sizes below 1 pixel are taken as 1. A safe area never set follows the new size.
    static void setSize(int width, int height);
    static void setSafeArea(const Rect& area);
    static void setDpi(float dpi);
};

/// Feeding device state: for the device backends and scenario steps, during the input phase of
/// a frame (the first feed or read of a frame ages the previous frame's state). The game reads
/// through Input.
class InputDevices {
public:
    /// Ages the state for a new frame: ended and canceled touches go, the others become
    /// stationary with no delta; mouse movement and wheel are cleared. Runs by itself once per
    /// frame; calling it again in the same frame does nothing.
    static void beginFrame();
    /// Replaces the touches of this frame. A touch given without a raw position keeps the one
    /// its finger had (or takes its position); without a delta it gets the change since its
    /// finger's last position.
    struct TouchInput {
        int fingerId = 0;
        TouchPhase phase = TouchPhase::Began;
        glm::vec2 position{0.0f};
        bool hasDelta = false;
        glm::vec2 delta{0.0f};
        bool hasRaw = false;
        glm::vec2 raw{0.0f};
    };
    static void setTouches(const std::vector<TouchInput>& touches);
    /// One finger's event, as a window system reports them: Began when it lands, Moved, Ended or
    /// Canceled. Several moves in a frame add up; a finger that lands and lifts in one frame
    /// reports Ended in it.
    static void touchEvent(int fingerId, TouchPhase phase, glm::vec2 position);
    static void keyEvent(Key key, bool down);
    static void mouseMove(glm::vec2 position);
    static void mouseButton(int button, bool down);
    static void mouseWheel(glm::vec2 delta);
    /// Runs the input listeners (the touch-control rigs, the UI event system) again for state fed
    /// after they already ran this frame; they ignore what they have already seen.
    static void dispatch();
};

/// Listeners that run once the frame's device state is in (the touch-control rigs, the UI's event
/// system), in ascending order. They run again when state is fed after they ran in a frame
/// (InputDevices::dispatch), so each must ignore device state it has already handled.
class InputListeners {
public:
    static int add(Engine& engine, int order, std::function<void()> listener);
    /// Nothing happens when the engine's device state is already gone (at engine shutdown).
    static void remove(Engine& engine, int id);
};

/// An area of the screen in fractions of its width and height, (0, 0) bottom left.
struct TouchArea {
    RD_RECORD(TouchArea)
    glm::vec2 min{0.0f};
    glm::vec2 max{1.0f};
    bool contains(glm::vec2 pixel, float screenW, float screenH) const;
};

/// A movement stick: a finger that lands in its area sets the stick's centre there; its offset
/// from the centre over the radius (clamped to the unit circle) is the stick's value.
struct TouchStick {
    RD_RECORD(TouchStick)
    TouchArea area{{0.0f, 0.0f}, {0.4f, 0.6f}};
    /// Offset for a full deflection, as a fraction of the screen height.
    float radius = 0.12f;
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
};

/// A touch zone: held while a finger that landed in it stays on the screen.
struct TouchZone {
    RD_RECORD(TouchZone)
    std::string name;
    TouchArea area;
};

/// The touch-control rig: one movement stick and any number of zones (the game's layout has
/// five: look, jump, reload, fire, change weapon). The stick writes its axes in the input phase
/// of every frame a finger holds it and 0 once when the finger lifts; while untouched it writes
/// nothing, so another writer's value stands. With `keyboard` set, a change of W/A/S/D or the
/// arrow keys writes the axes from the keys held. Switching the controller off (disabling the
/// component) releases everything and writes 0 to both axes once; while off it writes nothing.
/// A finger belongs to the first control whose area it lands in: the stick, then the zones from
/// the last to the first (later zones lie on top).
class TouchControls : public Component {
    RD_COMPONENT(TouchControls)
public:
    TouchStick stick;
    std::vector<TouchZone> zones = defaultZones();
    bool keyboard = true;

    /// Switches the whole controller on or off (the same as enabling the component).
    void enableControls();
    void disableControls();
    bool controlsEnabled() const { return isActiveAndEnabled(); }

    /// The stick's value, each component in -1..1; zero while untouched.
    glm::vec2 stickValue() const { return value_; }
    bool stickActive() const { return stickFinger_ >= 0; }
    /// Whether a finger holds the zone; false for an index out of range.
    bool zonePressed(int index) const;
    int zoneCount() const { return static_cast<int>(zones.size()); }

    static std::vector<TouchZone> defaultZones();

    void onEnable() override;
    void onDisable() override;

    /// Reads this frame's touches and keys; called by the input listeners.
    void update();

private:
    void writeAxes(glm::vec2 v);
    int stickFinger_ = -1;
    glm::vec2 stickCentre_{0.0f};
    glm::vec2 value_{0.0f};
    std::vector<int> zoneFingers_;
    int listener_ = 0;
};

/// The input kind's one registration call: TouchControls; the scenario sections "screen"
/// ([width, height]) and "safeArea" ([x, y, width, height]).
void registerInput(const Registration& r);

}  // namespace rd
