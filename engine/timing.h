#pragma once
// Frame timing of the current engine. Times are seconds; "scaled" times follow the global
// time scale, which the game uses as its pause switch (0 stops scaled clocks, physics steps
// and second-counted waits; frames, UI events and asynchronous loading go on).

namespace rd {

class Time {
public:
    /// Scaled duration of the current frame; inside onPhysicsStep, the fixed step.
    static float deltaTime();
    /// Unscaled duration of the current frame.
    static float unscaledDeltaTime();
    /// Scaled seconds since the engine started.
    static float time();
    /// Unscaled seconds since the engine started.
    static float unscaledTime();
    /// Frames begun since the engine started; the first frame is 1.
    static long frameCount();
    static float timeScale();
    /// Negative values are taken as 0.
    static void setTimeScale(float scale);
    /// The fixed physics step, 0.02 s of scaled time.
    static float fixedDeltaTime();
};

}  // namespace rd
