/*
 * Checks the loading screen's text, its background load, the direct way back to the menu, and the
 * timed bar of LoadFromFileExample. The scene tests set Static::sceneName first, since the loading
 * scene reads its target from there. Loops that wait for a change have a frame limit, so a stuck
 * load or bar fails instead of hanging.
 */
#include <gtest/gtest.h>

#include "engine/timing.h"
#include "engine/ui.h"
#include "game_state/Static.h"
#include "menus/LoadFromFileExample.h"
#include "menus/Loading.h"
#include "menus/menus_test_support.h"

using menus_test::Game;

TEST(Loading, ProgressTextTruncatesThePercentage) {
    const std::pair<float, const char*> cases[] = {
        {0.456f, "加载中 45%"}, {0.0f, "加载中 0%"}, {0.999f, "加载中 99%"}, {1.0f, "加载中 100%"}};
    for (auto [progress, text] : cases) EXPECT_EQ(Loading::progressText(progress), text) << progress;
}

TEST(Loading, LoadsTheNamedSceneEvenWhilePausedAndShowsTheProgress) {
    Game g;
    Static::sceneName = "choosescene";
    rd::Scenes::load("loading");
    // Stops time before the loading scene has started, so the whole load runs at time scale 0.
    rd::Time::setTimeScale(0);
    g.frame(0.02f);
    ASSERT_EQ(g.scene(), "loading");
    g.frame(0.02f);
    auto* text = rd::Engine::current().require("Canvas/SimPanel/TextLoading").getComponent<rd::Text>();
    ASSERT_TRUE(text);
    // rfind with position 0 asks whether the text starts with the prefix. The number after it
    // depends on how far the load has come.
    EXPECT_EQ(text->text.rfind("加载中 ", 0), 0u) << text->text;
    for (int i = 0; i < 200 && g.scene() == "loading"; ++i) g.frame(0.02f);
    EXPECT_EQ(g.scene(), "choosescene");
    rd::Time::setTimeScale(1);
}

TEST(Loading, BackLoadsMenuWithTheCapitalAliasAndAsksForAnAdvertisement) {
    Game g;
    // A name other than the menu's, to show below that Back neither reads nor changes it.
    Static::sceneName = "scene2";
    auto& back = g.e.createObject("Back").addComponent<loading>();
    g.call(back, "Back");
    // Checked before the next frame: the advertisement is requested within the call itself, while
    // the scene change waits for the frame.
    EXPECT_EQ(g.host->methods(), std::vector<std::string>{"ADShowPop"});
    g.frame(0.02f);
    EXPECT_EQ(g.scene(), "menu") << "\"Menu\" is the menu's alias";
    EXPECT_EQ(Static::sceneName, "scene2") << "Back does not go through Static.sceneName";
}

TEST(Loading, TheBarHidesItsPanelOnlyAfterItsValuePassesTwo) {
    Game g;
    auto& canvas = g.canvas();
    auto& panel = g.element(canvas, "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto& bar = g.element(panel.object(), "Bar", {0, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 20}).object();
    auto& image = bar.addComponent<rd::Image>();
    image.type = rd::ImageType::Filled;
    image.setFillAmount(0);
    // The references can still be set after adding the component, as the routine that uses them
    // starts only in its first frame.
    auto& lfe = g.e.createObject("Loader").addComponent<LoadFromFileExample>();
    lfe.BaseGo = rd::Ref<rd::SceneObject>(panel.object());
    lfe.LodingImage = rd::Ref<rd::Image>(image);
    int frames = 0;
    bool fullWhileShown = false;
    while (panel.object().activeSelf() && frames < 100) {
        g.frame(0.02f);
        ++frames;
        if (panel.object().activeSelf() && image.fillAmount() >= 1) fullWhileShown = true;
    }
    EXPECT_TRUE(fullWhileShown) << "the image looks full long before the panel goes";
    EXPECT_FALSE(panel.object().activeSelf());
    // Each 0.02 s frame outlasts the 0.01 s wait, so a frame makes one step. 40 steps of 0.05 come
    // to about 2 and the 41st passes it; the upper limit leaves two frames for starting and
    // ending.
    EXPECT_GE(frames, 41) << "41 steps of 0.05 pass 2";
    EXPECT_LE(frames, 43);
    auto info = g.log.texts(rd::LogLevel::Info);
    EXPECT_NE(std::find(info.begin(), info.end(), "0 2 0"), info.end());
    EXPECT_NE(std::find(info.begin(), info.end(), "AB包加载完成"), info.end());
}
