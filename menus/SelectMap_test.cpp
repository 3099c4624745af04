/*
 * These tests drive the map selection inside a running engine, partly in the project's
 * "choosescene" and partly on a small hand-built canvas. Operations are called by name as a button
 * would, and the results are read from the settings store, the recorded host calls,
 * Static::sceneName and the active scene. Frames have to run between a request and its check,
 * since scene loads and host messages take effect while the engine is stepping.
 */
#include <gtest/gtest.h>

#include "engine/settings.h"
#include "game_state/Static.h"
#include "menus/SelectMap.h"
#include "menus/menus_test_support.h"

using menus_test::Game;

namespace {
// Looks the component up again on every call, because a scene load replaces the object and a kept
// reference would dangle. Throwing makes a missing component fail the test instead of
// dereferencing null.
SelectMap& selectMap() {
    auto* s = rd::Engine::current().findFirst<SelectMap>();
    if (!s) throw std::runtime_error("no SelectMap");
    return *s;
}
rd::SceneObject& lock() { return *rd::Engine::current().findByPath("Canvas/SimPanel/Map2/Lock"); }
}  // namespace

TEST(SelectMap, AFreshInstallShowsTheLockAndTheUnlockLastsForGood) {
    Game g;
    rd::Scenes::load("choosescene");
    g.frames(2);
    ASSERT_EQ(g.scene(), "choosescene");
    EXPECT_TRUE(selectMap().isUnlockLevel2);
    EXPECT_TRUE(lock().activeSelf());
    g.call(selectMap(), "TryUnlockLevel");
    auto calls = g.host->take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "ADShowAward");
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"UnlockLevel2"});
    EXPECT_TRUE(lock().activeSelf()) << "asking is not earning";

    // The host's reward callback names the root object "SelectMap".
    g.e.service<rd::HostLink>().inbox().send("SelectMap", "UnlockLevel2");
    // Gives the engine a frame in which to deliver the queued message.
    g.frame(0.02f);
    EXPECT_FALSE(lock().activeSelf());
    EXPECT_EQ(rd::Settings::getInt("unlockLevel2"), 1);
    g.call(selectMap(), "UnlockLevel2");
    EXPECT_FALSE(lock().activeSelf()) << "a second unlock changes nothing";
    EXPECT_EQ(rd::Settings::getInt("unlockLevel2"), 1);

    rd::Scenes::load("choosescene");  // a later visit
    g.frames(2);
    EXPECT_FALSE(lock().activeSelf());
    EXPECT_FALSE(selectMap().isUnlockLevel2);
}

TEST(SelectMap, MapsAndBackGoThroughTheLoadingScene) {
    const std::pair<const char*, const char*> cases[] = {
        {"clickMap1", "scene1"}, {"clickMap2", "scene2"}, {"clickBack", "menu"}};
    for (auto [op, target] : cases) {
        Game g;
        rd::Scenes::load("choosescene");
        g.frames(2);
        // Static::sceneName outlives the Game of each case, so it is cleared to prove that this
        // operation set it.
        Static::sceneName = "";
        g.call(selectMap(), op);
        EXPECT_EQ(Static::sceneName, target) << op;
        g.frame(0.02f);
        EXPECT_EQ(g.scene(), "loading") << op;
    }
}

TEST(SelectMap, TheHeldBackKeyGoesBackEveryFrame) {
    Game g;
    // Kept across loads, so the loading scene never takes over: each frame's request shows.
    auto& canvas = g.canvas();
    auto& overlay = g.e.createObject("Lock", &canvas);
    auto& back = g.element(canvas, "Back", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {96, 96}).object();
    auto& more = g.element(canvas, "More", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {96, 96}).object();
    auto& s = g.e.createObject("SelectMap").addComponent<SelectMap>();
    s.lockLevel2 = rd::Ref<rd::SceneObject>(overlay);
    s.btnBack = rd::Ref<rd::UiMotion>(back.addComponent<rd::UiMotion>());
    s.btnMore = rd::Ref<rd::UiMotion>(more.addComponent<rd::UiMotion>());
    // The overlay was assigned after the component was added, so its state is brought in line by
    // hand.
    s.ReFreshLock();
    g.e.keepAcrossLoads(canvas);
    g.e.keepAcrossLoads(s.object());
    int loads = 0;
    int id = rd::Scenes::addAfterLoad([&](rd::Scene& sc) {
        if (sc.name() == "loading") ++loads;
    });
    g.key(rd::Key::Escape, true);
    g.frames(2);  // still held
    EXPECT_EQ(Static::sceneName, "menu");
    // key() runs one frame itself and frames(2) runs two more: three held frames, three loads.
    EXPECT_EQ(loads, 3);
    g.key(rd::Key::Escape, false);
    g.frames(2);
    EXPECT_EQ(loads, 3) << "released: no more";
    // The callback captures the local counter by reference, so it is removed before that goes out
    // of scope.
    rd::Scenes::removeAfterLoad(id);
}
