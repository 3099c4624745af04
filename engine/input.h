#pragma once
// Virtual input: named axes and buttons shared by every writer (on-screen controls, devices,
// scenarios) and every reader (the game). Names are registered on first use.
#include <string>
#include <string_view>

namespace rd {

class Input {
public:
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
};

}  // namespace rd
