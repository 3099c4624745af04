#pragma once
// The engine-owned state behind Input's touches, keys and mouse, and behind Screen; and the list
// of input listeners (rigs, the UI event system) run once the frame's device state is in.
#include <array>
#include <functional>
#include <vector>

#include "engine/engine.h"
#include "engine/input.h"

namespace rd {

class DeviceState : public EngineService {
public:
    explicit DeviceState(Engine& engine) : engine_(engine) {}

    /// Late in the input phase, after backends and scenario steps have fed this frame's state.
    int order() const override { return 100; }
    void input() override;

    /// Ages the previous frame's state once per frame; every feed and read calls it first.
    void ensureFrame();

    const std::vector<Touch>& touches();
    void setTouches(const std::vector<InputDevices::TouchInput>& in);
    void touchEvent(int fingerId, TouchPhase phase, glm::vec2 position);

    struct KeyState {
        bool held = false;
        long downFrame = -10;
        long upFrame = -10;
    };
    const KeyState& key(Key k);
    void keyEvent(Key k, bool down);

    struct MouseState {
        glm::vec2 position{0.0f};
        glm::vec2 delta{0.0f};
        glm::vec2 wheel{0.0f};
        std::array<KeyState, 3> buttons{};
    };
    const MouseState& mouse();
    void mouseMove(glm::vec2 p);
    void mouseButton(int button, bool down);
    void mouseWheel(glm::vec2 d);

    // ---- the screen ----
    int width = 1280;
    int height = 720;
    bool safeAreaSet = false;
    Rect safeArea;
    float dpi = 160;
    Rect currentSafeArea() const { return safeAreaSet ? safeArea : Rect{0, 0, float(width), float(height)}; }

    /// Listeners run in ascending order, each time the listeners run (see InputDevices::dispatch).
    /// They must ignore device state they have already handled.
    int addListener(int order, std::function<void()> fn);
    void removeListener(int id);
    /// Runs the listeners now.
    void runListeners();
    /// Runs them again if they already ran in this frame (state fed after the input phase ran).
    void dispatchLate();

    long frame() const { return engine_.clock().frameCount; }

private:
    struct Listener {
        int id;
        int order;
        std::function<void()> fn;
    };
    Engine& engine_;
    long agedFrame_ = -1;
    long listenedFrame_ = -1;
    std::vector<Touch> touches_;
    std::array<KeyState, static_cast<size_t>(Key::RightAlt) + 1> keys_{};
    MouseState mouse_;
    std::vector<Listener> listeners_;
    int nextListener_ = 1;
};

}  // namespace rd
