/*
 * Runs the desktop host inside a real engine and checks what a game would get back from it. A
 * Fixture installs the host and creates the named objects that its answers are addressed to; a
 * test then makes calls through Android, steps the engine by hand and looks at the received
 * messages, the panel, the log or the recorded calls. A panel opens within the call itself when
 * made on the main thread, but a message to a game object arrives only when a frame runs, so
 * expectations on messages follow a frames() call. Count-downs advance by the frame step and not
 * by the clock, which makes their end exact. The settings reader is tested first, without a host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "engine/scenes.h"
#include "engine/web.h"

#include "engine/timing.h"
#include "engine/ui.h"
#include "hosts/desktop/desktop_host.h"

using namespace rd;
using hosts::DesktopAdKind;
using hosts::DesktopHost;
using hosts::DesktopHostConfig;

namespace {

// Stands in for the game object that takes the host's messages, keeping them in order of arrival
// as pairs of method name and text.
struct Receiver : Component {
    RD_COMPONENT(Receiver)
public:
    std::vector<std::pair<std::string, std::string>> got;
    std::vector<long> frames;
    void callMsg(const std::string& s) { note("callMsg", s); }
    void callFail(const std::string& s) { note("callFail", s); }
    void callChannel(const std::string& s) { note("callChannel", s); }
    void callNaviteData(const std::string& s) { note("callNaviteData", s); }
    void callIconNaviteData(const std::string& s) { note("callIconNaviteData", s); }
    void IconSetActive(const std::string& s) { note("IconSetActive", s); }
    void hideNavite() { note("hideNavite", ""); }
    // Every handler ends here, so a test can check the order across different methods, not just
    // the calls of one. hideNavite has no argument and is stored with an empty text.
    void note(const char* m, const std::string& s) {
        got.emplace_back(m, s);
        frames.push_back(Time::frameCount());
    }
};
// Messages are matched by these strings, so each must be spelled exactly as the host sends it, odd
// spellings included.
void Receiver::describe(Describe<Receiver>& d) {
    d.op("callMsg", &Receiver::callMsg);
    d.op("callFail", &Receiver::callFail);
    d.op("callChannel", &Receiver::callChannel);
    d.op("callNaviteData", &Receiver::callNaviteData);
    d.op("callIconNaviteData", &Receiver::callIconNaviteData);
    d.op("IconSetActive", &Receiver::IconSetActive);
    d.op("hideNavite", &Receiver::hideNavite);
}

// Target of the rewarded advertisement: the award's name is also the name of the method called, so
// a grant shows up as one more unlock.
struct MapScreen : Component {
    RD_COMPONENT(MapScreen)
public:
    int unlocks = 0;
    void UnlockLevel2() { ++unlocks; }
};
void MapScreen::describe(Describe<MapScreen>& d) { d.op("UnlockLevel2", &MapScreen::UnlockLevel2); }

// The engine is declared first and therefore destroyed last, after the log and this fixture's
// share of the host. receiver and map are plain pointers to components that belong to engine
// objects, valid only while the engine lives.
struct Fixture {
    Engine engine;
    RecordingLog log;
    std::shared_ptr<DesktopHost> host;
    Receiver* receiver = nullptr;
    MapScreen* map = nullptr;

    std::vector<std::string> calls;  // what the recorder saw
    // The recorder captures this, so a fixture has to stay where it was built and must not be
    // copied or moved.
    explicit Fixture(DesktopHostConfig config = {}, std::filesystem::path assets = {})
        : engine(EngineConfig{.assetsDir = std::move(assets), .logToStderr = false}) {
        engine.types().add<MapScreen>();
        host = std::make_shared<DesktopHost>(std::move(config),
                                             [this](const std::string& m, const std::vector<std::string>& a) {
                                                 // Keeps the first argument only: a call with
                                                 // "automatic" and "top" is stored with "automatic"
                                                 // alone, and a call without arguments gets empty
                                                 // brackets.
                                                 calls.push_back(m + "(" + (a.empty() ? "" : a[0]) + ")");
                                             });
        engine.service<HostLink>().install(host);
        // The two object names must agree with the receiver and awards settings. The tests leave
        // both at their defaults, so renaming an object here would leave the answers without a
        // target.
        receiver = &engine.createObject("ClientIdeMessage").addComponent<Receiver>();
        map = &engine.createObject("SelectMap").addComponent<MapScreen>();
    }
    // The default step of 0.125 s is an exact binary fraction, so four frames add up to exactly
    // 0.5 s with no rounding that could move the end of a panel by a frame.
    void frames(int n, float dt = 0.125f) {
        for (int i = 0; i < n; ++i) engine.runFrame(dt);
    }
};

// Half a second per panel is four default frames. The native advertisements are not set, so
// ADShowNative falls back to a panel, and showAdIcon is absent, so onReady is answered by
// callChannel alone.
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
    EXPECT_TRUE(shipped->native.is_object());
    EXPECT_TRUE(shipped->iconNative.is_object());
    EXPECT_EQ(shipped->awards.at("UnlockLevel2"), "SelectMap");
    // Both paths in the settings are relative to the engine's assets folder, hence the join before
    // looking at the disk.
    EXPECT_TRUE(std::filesystem::is_directory(e.config().assetsDir / shipped->pictures));
    EXPECT_TRUE(std::filesystem::is_regular_file(e.config().assetsDir / shipped->privacyPolicy));
    EXPECT_GT(shipped->adSeconds, 0);

    struct Case {
        const char* json;
        const char* fragment;
    };
    // Each entry has a single mistake, paired with a piece of the message that must name it.
    // Nested keys are reported with their path, such as channel/ysclBtn, and picture folders that
    // are absolute or climb out with ".." are refused.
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
        {R"({"pictures": "../elsewhere"})", "pictures"},
        {R"({"pictures": "/tmp"})", "pictures"},
        {R"({"privacyPolicy": 3})", "privacyPolicy"},
        {R"({"native": "{}"})", "native"},
        {R"({"iconNative": []})", "iconNative"},
        {R"({"awards": {"UnlockLevel2": ""}})", "awards/UnlockLevel2"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.json);
        EXPECT_FALSE(hosts::readDesktopHostConfig(json::parse(c.json), &error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
    // A settings file that cannot be read gives no host at all, and the reason has to include the
    // path that was tried.
    EXPECT_EQ(hosts::makeDesktopHost("/no/such/desktop.json", &error), nullptr);
    EXPECT_NE(error.find("/no/such/desktop.json"), std::string::npos);
}

TEST(DesktopHost, AnswersOnReadyWithTheChannelDescription) {
    Fixture f(quick());
    Android::call("onReady", {""});
    // The answer is not delivered inside the call; it waits for the next frame.
    EXPECT_TRUE(f.receiver->got.empty());
    f.frames(1);
    ASSERT_EQ(f.receiver->got.size(), 1u);
    EXPECT_EQ(f.receiver->got[0].first, "callChannel");
    EXPECT_EQ(json::parse(f.receiver->got[0].second), quick().channel);
    EXPECT_TRUE(f.log.contains(LogLevel::Info, "desktop host: onReady()"));
}

TEST(DesktopHost, AVideoShowsItsPanelForTheConfiguredUnscaledTimeThenSucceeds) {
    Fixture f(quick());
    // With the time scale at zero scaled time stands still, so the count-down below can only move
    // if it uses unscaled seconds.
    Time::setTimeScale(0);
    f.frames(1);
    Android::call("ADShowVideo", {""});
    hosts::DesktopAdOverlay* panel = f.host->overlay();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->kind, DesktopAdKind::Video);
    EXPECT_TRUE(panel->object().activeInHierarchy());
    EXPECT_EQ(panel->object().scene()->kind(), Scene::Kind::Survivors) << "kept across scene loads";
    EXPECT_NE(panel->object().getComponent<Canvas>(), nullptr);
    Text* countDown = panel->transform().find("Frame/Panel/CountDown")->object().getComponent<Text>();
    f.frames(1);
    EXPECT_FLOAT_EQ(panel->secondsLeft, 0.375f);
    // 0.375 s left is displayed as a whole second, rounded up, so the panel does not read 0 while
    // it is still counting.
    EXPECT_EQ(countDown->text, "1 s");
    // Three frames have passed since the call, 0.375 s of 0.5 s, so no result may have been sent
    // yet.
    f.frames(2);
    EXPECT_TRUE(f.receiver->got.empty());
    f.frames(1);  // 0.5 s after the call
    ASSERT_EQ(f.receiver->got.size(), 1u);
    EXPECT_EQ(f.receiver->got[0], (std::pair<std::string, std::string>{"callMsg", "ok"}));
    // The panel is only deactivated at its end, not destroyed, which is why the pointer taken
    // earlier can still be read.
    EXPECT_FALSE(panel->object().activeInHierarchy());
    EXPECT_EQ(panel->kind, DesktopAdKind::None);
}

TEST(DesktopHost, ClosingAVideoEarlyFailsItAndABusyOrFailingHostFailsAtOnce) {
    Fixture f(quick());
    f.frames(1);
    Android::call("TestADShowVideo", {""});
    Android::call("ADShowVideo", {""});  // while the first shows
    f.frames(1);
    // One message only: the second video is refused, while the first keeps its panel and has no
    // result yet.
    ASSERT_EQ(f.receiver->got.size(), 1u);
    EXPECT_EQ(f.receiver->got[0], (std::pair<std::string, std::string>{"callFail", "busy"}));
    // The panel's close button, as a click reaches it.
    Transform* close = f.host->overlay()->transform().find("Frame/Panel/CloseButton");
    ASSERT_NE(close, nullptr);
    close->object().getComponent<Button>()->click();
    f.frames(1);
    ASSERT_EQ(f.receiver->got.size(), 2u);
    EXPECT_EQ(f.receiver->got[1].first, "callFail");
    EXPECT_FALSE(f.host->overlay()->object().activeInHierarchy());

    // The first fixture is still alive here; the call is expected to reach the one built later.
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
    EXPECT_NE(f.host->overlay()->body.find("UnlockLevel2"), std::string::npos);
    // 0.375 s is short of the end, so the award must not be given yet; the fourth frame completes
    // the half second and grants it.
    f.frames(3);
    EXPECT_EQ(f.map->unlocks, 0);
    f.frames(1);
    EXPECT_EQ(f.map->unlocks, 1);

    Android::call("ADShowAward", {"UnlockLevel2"});
    f.frames(1);
    f.host->overlay()->Close();
    // Together with the frame before closing this makes five, more than a full count-down, so an
    // award that was merely delayed would show up.
    f.frames(4);
    EXPECT_EQ(f.map->unlocks, 1);

    Android::call("ADShowAward", {"NoSuchReward"});
    f.frames(5);
    // The level matters: the ordinary Info line for the call contains the award's name too, so
    // only the Warning proves that the missing award was noticed.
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
    // All cases share one host, so each panel has to be gone before the next call; otherwise that
    // advertisement would be skipped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Android::call(c.method, {""});
        EXPECT_EQ(f.host->overlay()->kind, c.kind);
        f.frames(4);
        EXPECT_EQ(f.host->overlay()->kind, DesktopAdKind::None);
    }
    Android::call("ADShowQuit");
    // Twenty frames are 2.5 s, five times the configured length, which shows that the exit prompt
    // has no count-down.
    f.frames(20);
    EXPECT_EQ(f.host->overlay()->kind, DesktopAdKind::Exit);
    Transform* quit = f.host->overlay()->transform().find("Frame/Panel/ConfirmButton");
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(quit->object().activeInHierarchy()) << "the exit prompt offers to quit";
    f.host->overlay()->Close();  // "Stay"
    f.frames(1);
    EXPECT_EQ(f.host->overlay()->kind, DesktopAdKind::None);
    EXPECT_FALSE(Application::isQuitting());
    EXPECT_TRUE(f.receiver->got.empty());
    Android::call("ADShowQuit");
    // The button found during the first prompt is used again, since the second prompt appears on
    // the same overlay.
    quit->object().getComponent<Button>()->click();
    f.frames(1);
    EXPECT_TRUE(Application::isQuitting()) << "confirmed, the game ends";
}

TEST(DesktopHost, NoticesShowTheirTextAndWaitTheirTurnBehindAnAdvertisement) {
    struct Case {
        const char* method;
        const char* arg;
        DesktopAdKind kind;
        const char* fragment;  // in the title or the body
    };
    // A null arg means a call with no arguments, while "" passes one empty argument; the sign-out
    // methods accept either form. The fixture has no policy file, so the privacy panel shows its
    // substitute text.
    const Case cases[] = {
        {"ADLogout", nullptr, DesktopAdKind::Notice, "signed out"},
        {"onLogout", "", DesktopAdKind::Notice, "signed out"},
        {"ADShowAlert", "广告获取错误！", DesktopAdKind::Notice, "广告获取错误！"},
        {"shareGame", nullptr, DesktopAdKind::Notice, "share sheet"},
        {"rate", nullptr, DesktopAdKind::Notice, "rating page"},
        {"moreGame", "MOLVERA", DesktopAdKind::Notice, "\"MOLVERA\""},
        {"shareFB", "Quellomark", DesktopAdKind::Notice, "\"Quellomark\""},
        {"reportAdClick", "ad-7", DesktopAdKind::Notice, "\"ad-7\""},
        {"icon_startDownload", "ad-8", DesktopAdKind::Notice, "\"ad-8\""},
        {"ADMoreExciting", nullptr, DesktopAdKind::MoreGames, "other games"},
        {"ADShowMobileType", nullptr, DesktopAdKind::Interstitial, "Interstitial"},
        {"ADYinSiZhengCe", nullptr, DesktopAdKind::Privacy, "No privacy policy text"},
    };
    Fixture f(quick());
    f.frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        if (c.arg)
            Android::call(c.method, {c.arg});
        else
            Android::call(c.method);
        hosts::DesktopAdOverlay* panel = f.host->overlay();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->kind, c.kind);
        std::string shown = panel->label + " " + panel->body;
        EXPECT_NE((panel->label + "\n" + panel->body).find(c.fragment), std::string::npos) << shown;
        // Closing between cases keeps them apart: a notice would wait behind an open panel and an
        // advertisement would be dropped.
        panel->Close();
        f.frames(1);
        EXPECT_EQ(panel->kind, DesktopAdKind::None);
    }
    // Behind an advertisement a notice waits; another advertisement is skipped.
    Android::call("ADShowPop");
    Android::call("ADShowAlert", {"later"});
    Android::call("ADShowTable");
    // The count is one and not two because the alert is queued while ADShowTable, being an
    // advertisement, is skipped.
    EXPECT_EQ(f.host->queuedPanels(), 1u);
    // The fourth frame ends the advertisement and opens the waiting notice in the same step; the
    // notice then gets its own count-down, over after four more frames.
    f.frames(4);
    EXPECT_EQ(f.host->overlay()->kind, DesktopAdKind::Notice);
    EXPECT_EQ(f.host->overlay()->body, "later");
    f.frames(4);
    EXPECT_EQ(f.host->overlay()->kind, DesktopAdKind::None);
    EXPECT_EQ(f.host->queuedPanels(), 0u);
}

TEST(DesktopHost, TheNativeAdvertisementsCarryTheAddressOfItsOwnPictureServer) {
    std::random_device rd;
    // A random suffix keeps runs at the same time from sharing, or deleting, each other's folder.
    const std::filesystem::path assets =
        std::filesystem::temp_directory_path() / ("rd-desktop-host-" + std::to_string(rd()));
    std::filesystem::create_directories(assets / "ads");
    // Only a description is on disk, yet the picture is requested as pic.png: the server makes the
    // image from it, and the width of 20 checked below comes from this size.
    std::ofstream(assets / "ads" / "pic.json") << R"({"size": [20, 10], "emblem": "star"})";
    std::ofstream(assets / "policy.txt") << "Our policy.";
    DesktopHostConfig c = quick();
    c.channel = {{"channelName", "test"}, {"showAdIcon", true}};
    c.pictures = "ads";
    c.privacyPolicy = "policy.txt";
    // The extra braces make adList an array with one object in it, which is how it is read back
    // below. ${pictures} is replaced by the server's address when the message is sent.
    c.native = {{"code", 200}, {"adList", {{{"adId", "n1"}, {"imgUrlList", {"${pictures}/pic.png"}}}}}};
    c.iconNative = {{"code", 200}, {"adList", {{{"adId", "i1"}, {"icon", "${pictures}/pic.png"}}}}};
    // The files must exist by now, because installing the host starts the picture server and reads
    // the privacy policy.
    Fixture f(c, assets);
    DesktopHost* host = f.host.get();
    const std::string address = host->pictureAddress();
    ASSERT_NE(address.find("http://127.0.0.1:"), std::string::npos) << address;

    // Both calls are made before any frame, so their answers arrive together in one frame, in the
    // order of the calls: the channel with its icon messages, then the native advertisement.
    Android::call("onReady", {""});
    Android::call("ADShowNative");
    f.frames(1);
    std::vector<std::string> methods;
    for (auto& [m, text] : f.receiver->got) methods.push_back(m);
    EXPECT_EQ(methods, (std::vector<std::string>{"callChannel", "callIconNaviteData", "IconSetActive",
                                                 "callNaviteData"}));
    ASSERT_EQ(f.receiver->got.size(), 4u);
    EXPECT_EQ(f.receiver->got[2].second, "true");
    json native = json::parse(f.receiver->got[3].second);
    const std::string url = native["adList"][0]["imgUrlList"][0];
    // The configured picture folder is the root of the server, so "ads" does not appear in the
    // address.
    EXPECT_EQ(url, address + "/pic.png");
    EXPECT_EQ(json::parse(f.receiver->got[1].second)["adList"][0]["icon"], address + "/pic.png");
    EXPECT_EQ(host->overlay(), nullptr) << "the game draws the native advertisement itself";

    auto download = PictureRequest::start(url);
    // The download runs in real time, not by frames, so it is polled for up to 2000 times 5 ms,
    // about ten seconds.
    for (int i = 0; i < 2000 && !download->done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(download->error(), "");
    EXPECT_EQ(download->texture().width, 20);

    Android::call("ADYinSiZhengCe");
    EXPECT_EQ(host->overlay()->kind, DesktopAdKind::Privacy);
    EXPECT_EQ(host->overlay()->body, "Our policy.");
    // Hiding the native advertisement is answered at once even though the privacy panel is still
    // open; it does not wait in the queue.
    Android::call("ADHideNative");
    f.frames(1);
    EXPECT_EQ(f.receiver->got.back().first, "hideNavite");
    // The host is taken out of the engine before the folder its picture server reads from is
    // deleted.
    f.engine.service<HostLink>().install(nullptr);
    std::filesystem::remove_all(assets);
}

TEST(DesktopHost, EveryCallReachesTheRecorderAlsoAnUnknownOne) {
    Fixture f(quick());
    Android::call("reportAdShow", {"a1"});
    EXPECT_THROW(Android::call("noSuchMethod"), HostError);
    // The unknown call is in the list although it threw, so recording happens before the method is
    // looked up.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"reportAdShow(a1)", "noSuchMethod()"}));
}

TEST(DesktopHost, LogsTheGamesOtherCallsAndLacksUnknownOnes) {
    Fixture f(quick());
    Android::call("ADShowAlert", {"广告获取错误！"});
    Android::call("showBanner", {"automatic", "top"});
    EXPECT_TRUE(f.log.contains(LogLevel::Info, "desktop host: ADShowAlert(广告获取错误！)"));
    EXPECT_TRUE(f.log.contains(LogLevel::Info, "desktop host: showBanner(automatic, top)"));
    try {
        // The name begins with that of a real method, so matching by prefix would wrongly accept
        // it.
        Android::call("ADShowMoreExcitingTypo");
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_EQ(e.kind(), HostError::Kind::MissingMethod);
    }
}

TEST(DesktopHost, CallsFromItsUiThreadAreCarriedOutOnTheMainThreadNextFrame) {
    Fixture f(quick());
    std::promise<std::thread::id> ran;
    // The activity is fetched here, on the main thread, when the lambda is created, and then
    // carried to the UI thread as a copy.
    Android::runOnUiThread([&ran, a = AndroidActivity::current()] {
        a.call("shareFB", {"Quellomark"});
        a.call("onReady", {""});
        // Set after both calls, so once the future is ready they are known to have been made.
        ran.set_value(std::this_thread::get_id());
    });
    auto id = ran.get_future();
    ASSERT_EQ(id.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(id.get(), std::this_thread::get_id());
    f.host->runOnUiThread([] {});  // sequenced after the first task
    EXPECT_FALSE(f.log.contains(LogLevel::Info, "shareFB")) << "not logged off the main thread";
    f.frames(1);
    EXPECT_TRUE(f.log.contains(LogLevel::Info, "desktop host: shareFB(Quellomark)"));
    // The first frame carries out the calls and a second leaves time for the answer to onReady to
    // be delivered. shareFB only shows a notice and sends no message, so a single one is expected.
    f.frames(1);
    ASSERT_EQ(f.receiver->got.size(), 1u);
    EXPECT_EQ(f.receiver->got[0].first, "callChannel");
}

}  // namespace
