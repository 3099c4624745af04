#pragma once
// Desktop devices into the engine's input, during the input phase of each frame:
// - keys as engine keys (the touch-control rig reads W-A-S-D and the arrows; Escape is the back
//   key), and bound keys as virtual buttons and named actions;
// - the mouse as a UI pointer, until a click on the look panel captures it: then it is hidden,
//   its motion drives a look finger (see LookFinger), its left button holds "Fire" and its
//   wheel taps "ChangeWeapon"; Escape, losing focus, or the look panel going away (a pause or
//   game-over panel over it) gives it back;
// - touch screens as real touches;
// - gamepads: the left stick writes the movement axes, the right stick drives a second look
//   finger, the buttons press the game's buttons (A Jump, X Reload, Y ChangeWeapon, RB or RT
//   Fire, LB or the left stick's click Sprint, B or Back the back key, Start the "Pause" action).
// Needs the current engine; main thread only.
#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backends/sdl/look_finger.h"
#include "engine/backends/sdl/touch_feed.h"
#include "engine/input.h"

namespace rd {

/// What the desktop's devices do, with keys named as SDL names them ("R", "Space", "Left Shift").
struct InputBindings {
    /// Virtual buttons held while one of their keys is down.
    std::map<std::string, std::vector<std::string>> buttons{{"Reload", {"R"}},
                                                            {"Jump", {"Space"}},
                                                            {"ChangeWeapon", {"Q"}},
                                                            {"Sprint", {"Left Shift", "Right Shift"}}};
    /// The keys that stand for the rig's W, S, A and D (the arrows too, by default).
    std::vector<std::string> forward{"W", "Up"}, back{"S", "Down"}, left{"A", "Left"}, right{"D", "Right"};
    /// Named actions reported on a key's press ("Pause", "Fullscreen", "FrameTimes").
    std::map<std::string, std::vector<std::string>> actions{
        {"Pause", {"P"}}, {"Fullscreen", {"F11"}}, {"FrameTimes", {"F3"}}};
    /// The virtual button of the mouse's left button while looking, and of the gamepad's RB/RT.
    std::string fireButton = "Fire";
    /// The virtual button a wheel notch taps (pressed for one frame).
    std::string wheelButton = "ChangeWeapon";
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    /// Scales mouse and right-stick look movement.
    float lookMultiplier = 1;
    /// Pixels per second the right stick moves its look finger at full deflection.
    float stickLookSpeed = 900;
    /// Stick deflections below this (0..1) count as centred.
    float stickDeadZone = 0.2f;
};

class SdlInput {
public:
    /// Key names that SDL does not know are skipped, each noted in problems().
    explicit SdlInput(InputBindings bindings = {});
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    /// The window's size in screen points and its drawable in pixels, for converting positions.
    void setWindow(glm::ivec2 points, glm::ivec2 pixels);
    /// One event of this frame's input phase.
    void handle(const SDL_Event& event);
    /// After this frame's events: sticks, look fingers, and the touches into InputDevices.
    void endEvents(float dt);

    /// Reported on a bound key's press and on the gamepad's Start ("Pause").
    std::function<void(std::string_view action)> onAction;
    /// The mouse is captured for looking.
    bool looking() const { return mouseLook_.active(); }
    /// Gives the mouse back (nothing happens when it is not captured).
    void stopLooking();
    /// Since the last touch, keys or the mouse were used (for hiding on-screen controls).
    bool keyboardInUse() const { return keyboardInUse_; }
    const std::vector<std::string>& problems() const { return problems_; }

    static constexpr int kMouseLookFinger = 1000;
    static constexpr int kStickLookFinger = 1001;

private:
    struct Binding {
        enum class Kind { Button, EngineKey, Action } kind;
        std::string name;
        Key key = Key::A;
    };
    void key(SDL_Scancode code, bool down, bool repeat);
    void press(const std::string& button);
    void release(const std::string& button);
    void engineKey(Key k, bool down);
    void pad(SDL_GameControllerButton b, bool down);
    void releaseEverything();
    glm::vec2 toPixels(float x, float y) const;
    int fingerFor(SDL_TouchID touch, SDL_FingerID finger, bool create);

    InputBindings bindings_;
    std::multimap<SDL_Scancode, Binding> keys_;
    std::vector<std::string> problems_;
    std::map<std::string, int> held_;  // virtual buttons by the number of sources holding them
    std::map<SDL_Scancode, bool> keysDown_;
    std::map<Key, int> engineKeysDown_;
    TouchFeed feed_;
    LookFinger mouseLook_{kMouseLookFinger};
    LookFinger stickLook_{kStickLookFinger};
    bool swallowLeftUp_ = false;
    bool mouseFire_ = false;
    long wheelFrame_ = -1;  // frame of a wheel tap still held
    std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> fingers_;
    SDL_GameController* pad_ = nullptr;
    int padInstance_ = -1;
    bool stickMoved_ = false;
    bool triggerFire_ = false;
    float stickIdle_ = 0;
    glm::vec2 scale_{1.0f};
    glm::ivec2 pixels_{1280, 720};
    bool keyboardInUse_ = false;
};

}  // namespace rd
