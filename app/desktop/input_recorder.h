#pragma once
// Recording a run as a scenario file (`redoubt --record FILE`): the first scene, the seed, the
// screen and the stored settings at the start, every frame's time step, and every input the
// devices gave (virtual buttons and axes, keys, the mouse, touches, the screen size). Replaying
// the file (`redoubt --headless --scenario FILE`) feeds the same input in the same frames, so the
// game reaches the same state; the file ends with dumps of the player, the enemies and the score.
//
// The recorder watches the start of each frame's input phase: it notes the state before the
// devices (the window, the autopilot's pad) feed it and writes what changed after them, before
// scenario steps and the input listeners run. What the game itself writes later in the frame is
// not input and is not recorded.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/scenario_steps.h"

namespace app {

class InputRecorder : public rd::EngineService {
public:
    explicit InputRecorder(rd::Engine& engine);

    /// Starts recording with what a replay needs to start the same way. `scene` is what the replay
    /// loads first (a build scene's name, or null for build index 0). `buttons` adds virtual
    /// button and axis names to the game's own vocabulary (the desktop's key bindings).
    void start(rd::json scene, const std::vector<std::string>& names = {});
    bool recording() const { return recording_; }
    long frames() const { return static_cast<long>(frameTimes_.size()); }

    /// Adds a step to this frame's input (an action the desktop turned into a UI click).
    void note(rd::json step) {
        if (recording_) add(std::move(step));
    }

    /// The recorded run as a scenario: the frames so far, then, in the frame after the last, the
    /// final dumps and a quit.
    rd::json scenario() const;
    /// Writes scenario() to a file, one step per line; false with the reason in `error`.
    bool write(const std::filesystem::path& file, std::string* error) const;

    /// The dump steps that end a recording: the player, every enemy, the score and level.
    static rd::json finalDumps(rd::Engine& engine);

    /// Before the devices: notes the state they start from.
    int order() const override { return -2100; }
    void input() override;
    /// After the devices (called by the recorder's second service).
    void capture();

private:
    struct Snapshot {
        std::vector<bool> buttons;
        std::vector<float> axes;
        std::vector<bool> keys;
        glm::vec2 mouse{0.0f};
        std::array<bool, 3> mouseButtons{};
        int width = 0, height = 0;
    };
    Snapshot snapshot() const;
    void add(rd::json step);

    rd::Engine& engine_;
    bool recording_ = false;
    rd::json start_;
    std::vector<std::string> names_;
    Snapshot before_;
    std::vector<rd::Touch> touches_;  // after the devices, last frame
    std::vector<float> frameTimes_;
    rd::json steps_ = rd::json::array();
};

/// The steps a recording uses beyond the common ones: "mouse" ({position, down, up, wheel}) and
/// "screenSize" ({size: [w, h]}).
void addRecordScenarioSteps(rd::ScenarioSteps& steps);

/// The game's virtual input vocabulary: the movement and look axes and the buttons.
const std::vector<std::string>& inputVocabulary();

}  // namespace app
