/*
 * Reads the safe area when the panel is enabled and resizes its own rectangle along axis 0 to
 * match.
 */
#include "player/SimulatorPanel.h"

#include <string>

#include "engine/input.h"
#include "engine/log.h"

void SimulatorPanel::describe(rd::Describe<SimulatorPanel>& d) {
    d.field("mytransform", &SimulatorPanel::mytransform);
}

void SimulatorPanel::onEnable() {
    // Comes first: without a rectangle, nothing below runs or logs.
    mytransform = rd::Ref<rd::RectTransform>(&requireComponent<rd::RectTransform>());
    const rd::Rect safe = rd::Screen::safeArea();
    rd::Log::info(safe.toString());
    rd::Log::info(std::to_string(rd::Screen::width()) + "," + std::to_string(rd::Screen::height()));
    mytransform->setSizeWithCurrentAnchors(0, safe.width);
}
