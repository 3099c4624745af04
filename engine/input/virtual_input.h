/*
 * Keeps one float per axis and a held flag with two frame stamps per button; callers pass in the
 * frame number, so nothing here reads the clock.
 */
#pragma once
// The engine-owned state behind the Input façade's virtual axes and buttons.
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/engine.h"

namespace rd {

class VirtualInput : public EngineService {
public:
    explicit VirtualInput(Engine&) {}

    struct Button {
        bool held = false;
        // Far enough below zero that an untouched button matches no query: at frame count 0 the
        // stamp looked for is -1.
        long pressedFrame = -10;
        long releasedFrame = -10;
    };

    float axis(std::string_view name) const;
    void setAxis(std::string_view name, float value);
    const Button* button(std::string_view name) const;
    void press(std::string_view name, long frame);
    void release(std::string_view name, long frame);

private:
    // The transparent hash and equality let find take a string_view without building a string.
    std::unordered_map<std::string, float, StringHash, std::equal_to<>> axes_;
    std::unordered_map<std::string, Button, StringHash, std::equal_to<>> buttons_;
    Button& buttonRef(std::string_view name);
};

}  // namespace rd
