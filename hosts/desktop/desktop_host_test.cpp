#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "engine/timing.h"
#include "engine/ui.h"
#include "hosts/desktop/desktop_host.h"

using namespace rd;
using hosts::DesktopAdKind;
using hosts::DesktopHost;
using hosts::DesktopHostConfig;

namespace {

struct Receiver : Component {
    RD_COMPONENT(Receiver)
public:
    std::vector<std::pair<std::string, std::string>> got;
    std::vector<long> frames;
    void callMsg(const std::string& s) { note("callMsg", s); }
    void callFail(const std::string& s) { note("callFail", s); }
    void callChannel(const std::string& s) { note("callChannel", s); }
    void note(const char* m, const std::string& s) {
        got.emplace_back(m, s);
        frames.push_back(Time::frameCount());
    }
};
void Receiver::describe(Describe<Receiver>& d) {
    d.op("callMsg", &Receiver::callMsg);
    d.op("callFail", &Receiver::callFail);
    d.op("callChannel", &Receiver::callChannel);
}

struct MapScreen : Component {
    RD_COMPONENT(MapScreen)
public:
    int unlocks = 0;
    void UnlockLevel2() { ++unlocks; }
};
void MapScreen::describe(Describe<MapScreen>& d) { d.op("UnlockLevel2", &MapScreen::UnlockLevel2); }

struct Fixture {
    Engine engine{EngineConfig{.logToStderr = false}};
    RecordingLog log;
    std::shared_ptr<DesktopHost> host;
    Receiver* receiver = nullptr;
    MapScreen* map = nullptr;

    explicit Fixture(DesktopHostConfig config = {}) {
        engine.types().add<MapScreen>();
        host = std::make_shared<DesktopHost>(std::move(config));
        engine.service<HostLink>().install(host);
        receiver = &engine.createObject("ClientIdeMessage").addComponent<Receiver>();
        map = &engine.createObject("choosescene").addComponent<MapScreen>();
    }
    void frames(int n, float dt = 0.125f) {
        for (int i = 0; i < n; ++i) engine.runFrame(dt);
    }
};

DesktopHostConfig quick(bool videos = true) {
    DesktopHostConfig c;
    c.adSeconds = 0.5f;
    c.videoSucceeds = videos;
    c.channel = {{"channelName", "huawei"}, {"ysclBtn", true}};
    return c;
}

TEST(DesktopHostConfig, TheShippedFileIsValidAndBadOnesAreRefusedWithTheReason) {
    Engine e(EngineConfig{.logToStderr = false});
    std::string error;
    auto shipped = hosts::loadDesktopHostConfig(hosts::defaultDesktopHostConfigFile(e), &error);
    ASSERT_TRUE(shipped) << error;
    EXPECT_TRUE(shipped->channel.is_object());
    EXPECT_GT(shipped->adSeconds, 0);

    struct Case {
        const char* json;
        const char* fragment;
    };
    const Case bad[] = {
        {R"([])", "expected an object"},
        {R"({"adSecs": 3})", "unknown key \"adSecs\""},
        {R"({"adSeconds": 0})", "adSeconds"},
        {R"({"adSeconds": "3"})", "adSeconds"},
        {R"({"videoSucceeds": 1})", "videoSucceeds"},
        {R"({"receiver": ""})", "receiver"},
        {R"({"channel": "test"})", "channel: expected an object"},
        {R"({"channel": {"chanelName": "test"}})", "channel: unknown key \"chanelName\""},
        {R"({"channel": {"ysclBtn": "true"}})", "channel/ysclBtn"},
        {R"({"channel": {"platform": 5}})", "channel/platform"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.json);
        EXPECT_FALSE(hosts::readDesktopHostConfig(json::parse(c.json), &error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
    EXPECT_EQ(hosts::makeDesktopHost("/no/such/desktop.json", &error), nullptr);
    EXPECT_NE(error.find("/no/such/desktop.json"), std::string::npos);
}

TEST(DesktopHost, AnswersOnReadyWithTheChannelDescription) {
    Fixture f(quick());
    Android::call("onReady", {""});
    EXPECT_TRUE(f.receiver->got.empty());
    f.frames(1);
    ASSERT_EQ(f.receiver->got.size(), 1u);
    EXPECT_EQ(f.receiver->got[0].first, "callChannel");
    EXPECT_EQ(json::parse(f.receiver->got[0].second), quick().channel);
    EXPECT_TRUE(f.log.contains(LogLevel::Info, "desktop host: onReady()"));
}

TEST(DesktopHost, AVideoShowsItsPanelForTheConfiguredUnscaledTimeThenSucceeds) {
    Fixture f(quick());
    Time::setTimeScale(0);
    f.frames(1);
    Android::call("ADShowVideo", {""});
    hosts::DesktopAdOverlay* panel = f.host->overlay();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->kind, DesktopAdKind::Video);
    EXPECT_TRUE(panel->object().activeInHierarchy());
    EXPECT_EQ(panel->object().scene()->kind(), Scene::Kind::Survivors) << "kept across scene loads";
    EXPECT_NE(panel->object().getComponent<Canvas>(), nullptr);
    Text* countDown = panel->transform().find("Panel/CountDown")->object().getComponent<Text>();
    f.frames(1);
    EXPECT_FLOAT_EQ(panel->secondsLeft, 0.375f);
    EXPECT_EQ(countDown->text, "1 s");
    f.frames(2);
    EXPECT_TRUE(f.receiver->got.empty());
    f.frames(1);  // 0.5 s after the call
    ASSERT_EQ(f.receiver->got.size(), 1u);
    EXPECT_EQ(f.receiver->got[0], (std::pair<std::string, std::string>{"callMsg", "ok"}));
    EXPECT_FALSE(panel->object().activeInHierarchy());
    EXPECT_EQ(panel->kind, DesktopAdKind::None);
}

TEST(DesktopHost, ClosingAVideoEarlyFailsItAndABusyOrFailingHostFailsAtOnce) {
    Fixture f(quick());
    f.frames(1);
    Android::call("TestADShowVideo", {""});
    Android::call("ADShowVideo", {""});  // while the first shows
    f.frames(1);
    ASSERT_EQ(f.receiver->got.size(), 1u);
    EXPECT_EQ(f.receiver->got[0], (std::pair<std::string, std::string>{"callFail", "busy"}));
    // The panel's close button, as a click reaches it.
    Transform* close = f.host->overlay()->transform().find("Panel/CloseButton");
    ASSERT_NE(close, nullptr);
    close->object().getComponent<Button>()->click();
    f.frames(1);
    ASSERT_EQ(f.receiver->got.size(), 2u);
    EXPECT_EQ(f.receiver->got[1].first, "callFail");
    EXPECT_FALSE(f.host->overlay()->object().activeInHierarchy());

    Fixture g(quick(false));
    Android::call("ADShowVideo", {""});
    g.frames(1);
    ASSERT_EQ(g.receiver->got.size(), 1u);
    EXPECT_EQ(g.receiver->got[0].first, "callFail");
    EXPECT_EQ(g.host->overlay(), nullptr) << "no panel for a video that cannot play";
}

TEST(DesktopHost, ARewardedAdGrantsTheAwardWhenItEndsAndNotWhenClosed) {
    Fixture f(quick());
    f.frames(1);
    Android::call("ADShowAward", {"UnlockLevel2"});
    EXPECT_EQ(f.host->overlay()->kind, DesktopAdKind::Rewarded);
    EXPECT_NE(f.host->overlay()->label.find("UnlockLevel2"), std::string::npos);
    f.frames(3);
    EXPECT_EQ(f.map->unlocks, 0);
    f.frames(1);
    EXPECT_EQ(f.map->unlocks, 1);

    Android::call("ADShowAward", {"UnlockLevel2"});
    f.frames(1);
    f.host->overlay()->Close();
    f.frames(4);
    EXPECT_EQ(f.map->unlocks, 1);

    Android::call("ADShowAward", {"NoSuchReward"});
    f.frames(5);
    EXPECT_TRUE(f.log.contains(LogLevel::Warning, "NoSuchReward"));
}

TEST(DesktopHost, OtherAdvertisementsShowTheirPanelAndTheExitPanelWaitsForClose) {
    struct Case {
        const char* method;
        DesktopAdKind kind;
    };
    const Case cases[] = {{"ADShowPop", DesktopAdKind::Interstitial},
                          {"TestADInterstitial", DesktopAdKind::Interstitial},
                          {"ADShowTable", DesktopAdKind::Interstitial},
                          {"ADShowNative", DesktopAdKind::Native},
                          {"TestADShowNative", DesktopAdKind::Native}};
    Fixture f(quick());
    f.frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Android::call(c.method, {""});
        EXPECT_EQ(f.host->overlay()->kind, c.kind);
        f.frames(4);
        EXPECT_EQ(f.host->overlay()->kind, DesktopAdKind::None);
    }
    Android::call("ADShowQuit");
    f.frames(20);
    EXPECT_EQ(f.host->overlay()->kind, DesktopAdKind::Exit);
    f.host->overlay()->Close();
    f.frames(1);
    EXPECT_EQ(f.host->overlay()->kind, DesktopAdKind::None);
    EXPECT_TRUE(f.receiver->got.empty());
}

TEST(DesktopHost, LogsTheGamesOtherCallsAndLacksUnknownOnes) {
    Fixture f(quick());
    Android::call("ADShowAlert", {"广告获取错误！"});
    Android::call("showBanner", {"automatic", "top"});
    EXPECT_TRUE(f.log.contains(LogLevel::Info, "desktop host: ADShowAlert(广告获取错误！)"));
    EXPECT_TRUE(f.log.contains(LogLevel::Info, "desktop host: showBanner(automatic, top)"));
    try {
        Android::call("ADShowMoreExcitingTypo");
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_EQ(e.kind(), HostError::Kind::MissingMethod);
    }
}

TEST(DesktopHost, CallsFromItsUiThreadAreCarriedOutOnTheMainThreadNextFrame) {
    Fixture f(quick());
    std::promise<std::thread::id> ran;
    Android::runOnUiThread([&ran, a = AndroidActivity::current()] {
        a.call("shareFB", {"Quellomark"});
        a.call("onReady", {""});
        ran.set_value(std::this_thread::get_id());
    });
    auto id = ran.get_future();
    ASSERT_EQ(id.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(id.get(), std::this_thread::get_id());
    f.host->runOnUiThread([] {});  // sequenced after the first task
    EXPECT_FALSE(f.log.contains(LogLevel::Info, "shareFB")) << "not logged off the main thread";
    f.frames(1);
    EXPECT_TRUE(f.log.contains(LogLevel::Info, "desktop host: shareFB(Quellomark)"));
    f.frames(1);
    ASSERT_EQ(f.receiver->got.size(), 1u);
    EXPECT_EQ(f.receiver->got[0].first, "callChannel");
}

}  // namespace
