/*
 * Runs the loading screen between two scenes. Whoever loads it must set Static::sceneName first,
 * because the first frame starts the background load from that name. The handle is kept in
 * `async`, from which onFrame takes the progress to show.
 */
#include "menus/Loading.h"

#include "ads/MyADManager.h"
#include "game_state/Static.h"

void Loading::describe(rd::Describe<Loading>& d) {
    d.field("textLoading", &Loading::textLoading);
    d.routine("LoadScene", &Loading::LoadScene);
}

void Loading::onFirstFrame() { startRoutine(LoadScene()); }

rd::Routine Loading::LoadScene() {
    async = rd::Scenes::loadAsync(Static::sceneName);
    if (!async) co_return;  // an unknown name: the scene manager has logged it
    // A second share of the handle, so the load waited for stays alive even if `async` is replaced
    // meanwhile.
    auto load = async;
    co_await rd::waitFor(load);
}

std::string Loading::progressText(float progress) {
    // Truncating keeps 100% for a finished load: 0.999 gives 99.
    const int percent = static_cast<int>(progress * 100.0f);
    return "加载中 " + std::to_string(percent) + "%";
}

void Loading::onFrame() {
    rd::Text& label = *textLoading.checked("Loading.textLoading");
    // Shows 0% before the load has begun, and also when the name was unknown.
    label.text = progressText(async ? async->progress() : 0.0f);
}

void loading::describe(rd::Describe<loading>& d) { d.op("Back", &loading::Back); }

void loading::Back() {
    rd::Scenes::load("Menu");
    MyADManager::Instance()->ShowAd108();
}
