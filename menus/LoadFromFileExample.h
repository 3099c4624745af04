#pragma once
// A timed progress bar: when it becomes active it fills an image step by step, logs that the
// loading is complete and hides its panel.
#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/ui.h"

class LoadFromFileExample : public rd::Component {
    RD_COMPONENT(LoadFromFileExample)
public:
    /// The panel hidden once the bar has run.
    rd::Ref<rd::SceneObject> BaseGo;
    std::vector<std::string> PathArr;
    std::string sceneName;
    /// The bar (an image with a fill amount).
    rd::Ref<rd::Image> LodingImage;

    /// Fills the bar by 0.05 every 0.01 s until the value passes `max`, then StartGame.
    rd::Routine ImageUpdate(int num, int max);
    void StartGame();

    void onFirstFrame() override;
};
