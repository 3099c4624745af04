#pragma once
// The autopilot's hands: the axes and buttons it wants, written into the virtual input at the
// start of the next frame's input phase, where a device writes (and a recording sees) them.
#include <map>
#include <string>

#include "engine/engine.h"

namespace autopilot {

class AutopilotPad : public rd::EngineService {
public:
    explicit AutopilotPad(rd::Engine& engine) : engine_(engine) {}
    /// After the window's devices, before a recording's capture and scenario steps.
    int order() const override { return -1500; }
    void input() override;

    /// The axis value from the next frame on (written only when it changes).
    void setAxis(const std::string& name, float value) { axes_[name] = value; }
    /// Held from the next frame on, or released.
    void hold(const std::string& name, bool held) { held_[name] = held; }
    /// Pressed in the next frame, released two frames later: one new press for readers.
    void tap(const std::string& name);
    bool held(const std::string& name) const;
    /// Lets go of everything and centres the sticks.
    void releaseAll();

private:
    rd::Engine& engine_;
    std::map<std::string, float> axes_;
    std::map<std::string, bool> held_, pressed_;
    std::map<std::string, long> tapUntil_;
};

}  // namespace autopilot
