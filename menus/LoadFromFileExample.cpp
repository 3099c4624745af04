/*
 * Plays a progress bar driven by a timer alone. The first frame starts ImageUpdate, which fills
 * the image in steps and then calls StartGame to hide the panel. Both references must be set
 * before they are used.
 */
#include "menus/LoadFromFileExample.h"

#include <sstream>

#include "engine/log.h"

void LoadFromFileExample::describe(rd::Describe<LoadFromFileExample>& d) {
    d.field("BaseGo", &LoadFromFileExample::BaseGo)
        .field("PathArr", &LoadFromFileExample::PathArr)
        .field("sceneName", &LoadFromFileExample::sceneName)
        .field("LodingImage", &LoadFromFileExample::LodingImage);
    d.op("StartGame", &LoadFromFileExample::StartGame);
}

void LoadFromFileExample::onFirstFrame() { startRoutine(ImageUpdate(0, 2)); }

// `num` only appears in the log line; the bar starts from 0 whatever it is. Called with 0 and 2 it
// logs "0 2 0".
rd::Routine LoadFromFileExample::ImageUpdate(int num, int max) {
    float value = 0;
    std::ostringstream line;
    line << num << ' ' << max << ' ' << static_cast<float>(num) / static_cast<float>(max);
    rd::Log::info(line.str());
    // Single precision, as the bar has always counted: 41 steps to pass 2.
    while (!(value > static_cast<float>(max))) {
        co_await rd::waitSeconds(0.01);
        value += 0.05f;
        // The image is full at a value of 1, so about the second half of the steps to 2 just keeps
        // the full bar on screen.
        LodingImage.checked("LoadFromFileExample.LodingImage")->setFillAmount(value);
    }
    StartGame();
}

void LoadFromFileExample::StartGame() {
    rd::Log::info("AB包加载完成");
    BaseGo.checked("LoadFromFileExample.BaseGo")->setActive(false);
}
