#pragma once
// Fits a UI panel's width to the screen's safe area (the part not covered by notches or rounded
// corners), each time the panel is enabled. Main thread only.
#include "engine/ui.h"

class SimulatorPanel : public rd::Component {
    RD_COMPONENT(SimulatorPanel)
public:
    /// Its own UI rectangle, taken when it is enabled.
    rd::Ref<rd::RectTransform> mytransform;

    /// Logs the safe area and the screen size, then sets the rectangle's horizontal size (anchors
    /// kept) to the safe area's width; height and position stay as they are.
    void onEnable() override;
};
