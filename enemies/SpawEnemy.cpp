/*
 * Runs a scene's enemy waves, level and score display from two timers that onFrame advances. The
 * first frame looks up the labels and spawn points and sets ins last; addScore starts the toast
 * through ins, so it needs a spawner that has been through that frame. onFrame raises the level
 * before it checks the wave timer, so a wave due in the same frame already has the new size. The
 * banner and the toast are routines that live on past the call that starts them.
 */
#include "enemies/SpawEnemy.h"

#include <algorithm>
#include <climits>

#include <string>

#include "engine/engine.h"
#include "engine/random.h"
#include "engine/timing.h"
#include "game_state/ObjectPooler.h"

void SpawEnemy::describe(rd::Describe<SpawEnemy>& d) {
    d.field("enemy", &SpawEnemy::enemy)
        .field("textScore", &SpawEnemy::textScore)
        .field("textLevel", &SpawEnemy::textLevel)
        .field("textToast", &SpawEnemy::textToast)
        .field("time", &SpawEnemy::time)
        .field("arrPos", &SpawEnemy::arrPos)
        .field("canvasText", &SpawEnemy::canvasText)
        .field("timeLevel", &SpawEnemy::timeLevel)
        .staticField("score", &SpawEnemy::score)
        .staticField("level", &SpawEnemy::level)
        .staticField("ins", &SpawEnemy::ins)
        .op("addScore", &SpawEnemy::addScore)
        .routine("showToast", &SpawEnemy::showToast)
        .routine("levelUpEffect", &SpawEnemy::levelUpEffect);
}

rd::Ref<rd::Text> SpawEnemy::canvasLabel(const char* path) {
    rd::SceneObject& canvas = rd::Engine::current().require("Canvas");
    return rd::Ref<rd::Text>(&canvas.transform().require(path).object().requireComponent<rd::Text>());
}

void SpawEnemy::onFirstFrame() {
    // The labels are looked up in the order score, toast.
    textScore = canvasLabel("SimPanel/TextScore");
    textLevel = canvasLabel("SimPanel/TextLevel");
    textToast = canvasLabel("SimPanel/TextToast");
    arrPos.clear();
    for (rd::SceneObject* p : rd::Engine::current().findAllWithTag("Waypoint")) arrPos.emplace_back(p);
    timeLevel = 0;
    // level is class-wide, so without this a new scene would begin with the last one's wave size;
    // score is left as it stands.
    level = 1;
    textLevel.checked("SpawEnemy.textLevel")->text = "关卡 " + std::to_string(level);
    // Last of the first-frame steps: callers reach the running spawner only once it is set up.
    ins = rd::Ref<SpawEnemy>(this);
}

void SpawEnemy::onFrame() {
    const float dt = rd::Time::deltaTime();
    timeLevel += dt;
    // Strictly more than 180, and the reset drops the excess: with frames of 0.25 s the level
    // rises at 180.25 s and counting restarts from 0.
    if (timeLevel > 180) {
        level += 1;
        timeLevel = 0;
        textLevel.checked("SpawEnemy.textLevel")->text = "关卡 " + std::to_string(level);
        startRoutine(levelUpEffect());
    }
    time += dt;
    if (time <= 8) return;
    time = 0;
    spawnWave();
}

void SpawEnemy::spawnWave() {
    ObjectPooler* pool = ObjectPooler::SharedInstance.checked("ObjectPooler.SharedInstance");
    for (int i = 0; i < level; ++i) {
        rd::SceneObject* e = pool->GetPooledObject("Enemy");
        // With no free enemy in the pool the wave just comes out smaller; this is not an error.
        if (!e) continue;
        e->setActive(true);
        if (arrPos.empty()) throw rd::SetupError("no spawn point: no object tagged Waypoint");
        // The last spawn point is never chosen; with one, it is.
        const int r = rd::Random::range(0, static_cast<int>(arrPos.size()) - 1);
        // With three points r is 0 or 1; with one, range(0, 0) gives 0, so the index stays inside
        // the list.
        rd::SceneObject& point = *arrPos[static_cast<size_t>(r)].checked("SpawEnemy.arrPos");
        e->transform().setPositionAndRotation(point.transform().position(),
                                              glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
}

rd::Routine SpawEnemy::levelUpEffect() {
    rd::SceneObject* proto = canvasText.get();
    if (!proto) throw rd::SetupError("SpawEnemy.canvasText is none");
    rd::Engine& e = rd::Engine::current();
    rd::Ref<rd::SceneObject> banner(&e.instantiate(*proto, transform().position(), transform().rotation()));
    float t = 0;
    rd::Ref<rd::SceneObject> text(banner->transform().require("Text").object());
    // With frames of 0.25 s this makes twelve steps of 12.5 pixels, 150 in all; the copy goes one
    // wait after the last step.
    while (t < 3) {
        const float dt = rd::Time::deltaTime();
        t += dt;
        if (auto* rt = text.checked("banner Text")->getComponent<rd::RectTransform>())
            rt->setScreenPosition(rt->screenPosition() + glm::vec2(0.0f, 50.0f * dt));
        co_await rd::waitSeconds(dt);
    }
    if (rd::SceneObject* b = banner.get()) e.destroy(*b);
}

void SpawEnemy::addScore(int v) {
    // Saturating at the ends of the range instead of overflowing.
    score = static_cast<int>(std::clamp<long long>(static_cast<long long>(score) + v, INT_MIN, INT_MAX));
    textScore.checked("SpawEnemy.textScore")->text = "分数 " + std::to_string(score);
    // The toast runs on the registered spawner, which need not be the object addScore was called
    // on.
    SpawEnemy* spawner = ins.checked("SpawEnemy.ins");
    spawner->startRoutine(spawner->showToast());
}

rd::Routine SpawEnemy::showToast() {
    textToast.checked("SpawEnemy.textToast")->object().setActive(true);
    co_await rd::waitSeconds(2);
    // The label is checked again because it may have been destroyed during the wait.
    textToast.checked("SpawEnemy.textToast")->object().setActive(false);
}
