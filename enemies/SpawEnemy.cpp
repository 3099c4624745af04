#include "enemies/SpawEnemy.h"

#include <algorithm>
#include <climits>

#include <string>

#include "engine/engine.h"

void SpawEnemy::describe(rd::Describe<SpawEnemy>& d) {
    d.field("textScore", &SpawEnemy::textScore)
        .field("textToast", &SpawEnemy::textToast)
        .staticField("score", &SpawEnemy::score)
        .staticField("ins", &SpawEnemy::ins)
        .op("addScore", &SpawEnemy::addScore)
        .routine("showToast", &SpawEnemy::showToast);
}

rd::Ref<rd::Text> SpawEnemy::canvasLabel(const char* path) {
    rd::SceneObject& canvas = rd::Engine::current().require("Canvas");
    return rd::Ref<rd::Text>(&canvas.transform().require(path).object().requireComponent<rd::Text>());
}

void SpawEnemy::onFirstFrame() {
    // The labels are looked up in the order score, toast.
    textScore = canvasLabel("SimPanel/TextScore");
    textToast = canvasLabel("SimPanel/TextToast");
    // Last of the first-frame steps: callers reach the running spawner only once it is set up.
    ins = rd::Ref<SpawEnemy>(this);
}

void SpawEnemy::addScore(int v) {
    // Saturating at the ends of the range instead of overflowing.
    score = static_cast<int>(std::clamp<long long>(static_cast<long long>(score) + v, INT_MIN, INT_MAX));
    textScore.checked("SpawEnemy.textScore")->text = "分数 " + std::to_string(score);
    SpawEnemy* spawner = ins.checked("SpawEnemy.ins");
    spawner->startRoutine(spawner->showToast());
}

rd::Routine SpawEnemy::showToast() {
    textToast.checked("SpawEnemy.textToast")->object().setActive(true);
    co_await rd::waitSeconds(2);
    textToast.checked("SpawEnemy.textToast")->object().setActive(false);
}
