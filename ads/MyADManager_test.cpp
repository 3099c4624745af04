#include "ads/MyADManager.h"

#include <nlohmann/json.hpp>

#include "ads/ADEvent.h"
#include "ads/AdShowIcon.h"
#include "ads/JADMask.h"
#include "ads/MyADEvent.h"
#include "ads/ads_test_support.h"
#include "engine/ui.h"

using namespace ads_test;

TEST(MyADManager, InstanceIsOneObject) { EXPECT_EQ(MyADManager::Instance(), MyADManager::Instance()); }

TEST(MyADManager, TypedRequestsSendTheirCommands) {
    // One row per request: an empty `sent` means nothing may reach the host, and `log` is the
    // first info line expected.
    struct Case {
        MyAdType type;
        AdParms parms;
        std::vector<Call> sent;
        const char* log;
    };
    BoolListener none;
    // Command names can't be derived from the enumerator names: `ADLogout` goes out as "onLogout"
    // and `MoreExciting` as "ADShowMoreExciting". A video parameter that is not text is sent as
    // "", as the 5 shows, whereas Alert converts its value, so true becomes "True". The value 9
    // has no enumerator; it is logged as a number and sends nothing, with or without parameters.
    std::vector<Case> cases = {
        {MyAdType::ADShowVideo, std::nullopt, {{"ADShowVideo", {""}}}, "ShowAd:ADShowVideo"},
        {MyAdType::ADShowVideo,
         std::vector<std::any>{std::string("p"), true, none},
         {{"TestADShowVideo", {"p"}}},
         "ShowAd:ADShowVideo"},
        {MyAdType::ADShowVideo,
         std::vector<std::any>{5, false, {}},
         {{"ADShowVideo", {""}}},
         "ShowAd:ADShowVideo"},
        {MyAdType::ADInterstitial, std::nullopt, {{"TestADInterstitial", {""}}}, "ShowAd:ADInterstitial"},
        {MyAdType::ADShowNative, std::nullopt, {{"ADShowNative", {""}}}, "ShowAd:ADShowNative"},
        {MyAdType::ADShowNative,
         std::vector<std::any>{std::string("n")},
         {{"ADShowNative", {"n"}}},
         "ShowAd:ADShowNative"},
        {MyAdType::ADShowNative,
         std::vector<std::any>{std::string("n"), true},
         {{"TestADShowNative", {"n"}}},
         "ShowAd:ADShowNative"},
        {MyAdType::ADShowQuit, std::nullopt, {{"ADShowQuit", {""}}}, "ShowAd:ADShowQuit"},
        {MyAdType::YinSiZhengCe, std::nullopt, {{"YinSiZhengCe", {""}}}, "ShowAd:YinSiZhengCe"},
        {MyAdType::ADLogout, std::nullopt, {{"onLogout", {""}}}, "ShowAd:ADLogout"},
        {MyAdType::MoreExciting, std::nullopt, {{"ADShowMoreExciting", {""}}}, "ShowAd:MoreExciting"},
        {MyAdType::Alert, std::nullopt, {{"ADShowAlert", {""}}}, "ShowAd:Alert"},
        {MyAdType::Alert,
         std::vector<std::any>{std::string("hi")},
         {{"ADShowAlert", {"hi"}}},
         "ShowAd:Alert"},
        {MyAdType::Alert, std::vector<std::any>{true}, {{"ADShowAlert", {"True"}}}, "ShowAd:Alert"},
        {static_cast<MyAdType>(9), std::nullopt, {}, "ShowAd:9"},
        {static_cast<MyAdType>(9), std::vector<std::any>{std::string("x")}, {}, "ShowAd:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        World w;
        w.receiver();
        // Drops whatever setting up the receiver logged, so that `front()` below is the first line
        // of the request itself.
        w.log.clear();
        MyADManager::Instance()->ShowAD(c.type, c.parms);
        EXPECT_EQ(w.calls, c.sent);
        // The type is stored even for the value 9, which sends nothing.
        EXPECT_EQ(MyADManager::Instance()->CurrentAdType, c.type);
        // Must stop the test here, because `front()` on an empty list is undefined.
        ASSERT_FALSE(w.log.texts(rd::LogLevel::Info).empty());
        EXPECT_EQ(w.log.texts(rd::LogLevel::Info).front(), c.log);
    }
}

// One element is too few, although passing no list at all is accepted, as the first row of the
// table above shows.
TEST(MyADManager, AShortVideoListFailsBeforeAnythingIsSent) {
    World w;
    w.receiver();
    EXPECT_THROW(
        MyADManager::Instance()->ShowAD(MyAdType::ADShowVideo, std::vector<std::any>{std::string("")}),
        std::exception);
    // The exception alone would not prove the order; the empty call list shows that the length is
    // checked before the command is sent.
    EXPECT_TRUE(w.calls.empty());
}

TEST(MyADManager, AFailedVideoTellsTheCallerFirstThenAsksForTheAlert) {
    World w;
    auto& r = w.receiver();
    std::vector<std::string> order;
    // Records the number of commands sent at the moment the listener runs. A 1 means only the
    // video request had gone out, so the alert must have followed the listener.
    BoolListener caller = [&](bool ok) {
        order.push_back(ok ? "true" : "false");
        order.push_back(std::to_string(w.calls.size()));
    };
    MyADManager::Instance()->ShowAD(MyAdType::ADShowVideo,
                                    std::vector<std::any>{std::string(""), false, caller});
    r.callFail("no fill");
    EXPECT_EQ(order, (std::vector<std::string>{"false", "1"}));
    // The alert carries the manager's own text; the host's reason "no fill" is not passed on.
    EXPECT_EQ(w.calls, (std::vector<Call>{{"ADShowVideo", {""}}, {"ADShowAlert", {"广告获取错误！"}}}));
}

TEST(MyADManager, ASucceededVideoSendsNoAlert) {
    World w;
    auto& r = w.receiver();
    int got = 0;
    // The weights tell the outcomes apart: one success gives 1, two successes give 2, and a
    // failure adds 100.
    BoolListener caller = [&](bool ok) { got += ok ? 1 : 100; };
    MyADManager::Instance()->ShowAD(MyAdType::ADShowVideo,
                                    std::vector<std::any>{std::string(""), false, caller});
    r.callMsg("ok");
    // A second answer to the same request must not reach the listener again, so `got` stays at 1.
    r.callMsg("ok");
    EXPECT_EQ(got, 1);
    EXPECT_EQ(w.calls.size(), 1u);
}

// No receiver is created here, so the shortcuts have to work without one. Several of them share an
// operation: four end in "ADShowTable" and two in "ADShowPop".
TEST(MyADManager, ShortcutsCallTheirBridgeOperation) {
    struct Case {
        void (MyADManager::*op)();
        const char* method;
    };
    std::vector<Case> cases = {
        {&MyADManager::ShowAd101, "ADShowNative"},
        {&MyADManager::ShowAd103, "ADShowTable"},
        {&MyADManager::ShowAd105, "ADShowTable"},
        {&MyADManager::ShowAD105Test, "ADShowTable"},
        {&MyADManager::ShowAd106, "ADShowTable"},
        {&MyADManager::ShowAd108, "ADShowPop"},
        {&MyADManager::ShowADInterstitialTest, "ADShowPop"},
        {&MyADManager::ShowQuit, "ADShowQuit"},
        {&MyADManager::ShowYszc, "ADYinSiZhengCe"},
        {&MyADManager::ShowADLogout, "ADLogout"},
    };
    for (auto& c : cases) {
        World w;
        (MyADManager::Instance()->*c.op)();
        EXPECT_EQ(w.calls, (std::vector<Call>{{c.method, {}}}));
    }
    World w;
    MyADManager::Instance()->ShowAdByRandom();
    EXPECT_TRUE(w.calls.empty());
}

TEST(MyADEvent, ButtonsFollowTheChannelWhenTheScreenIsCreated) {
    for (bool on : {false, true}) {
        World w;
        auto& r = w.receiver();
        // Keys absent from the description count as false, so "{}" hides both buttons.
        r.callChannel(on ? R"({"ysclBtn": true, "showLogout": true})" : "{}");
        auto& screen = w.e.createObject("Screen");
        // The screen stays inactive until both button fields are set, because MyADEvent reads them
        // when activation creates it.
        screen.setActive(false);
        auto& yszc = w.e.createObject("Yszc", &screen).addComponent<rd::Button>();
        auto& logout = w.e.createObject("Logout", &screen).addComponent<rd::Button>();
        auto& ev = screen.addComponent<MyADEvent>();
        ev.yszcBtn = &yszc;
        ev.logoutBtn = &logout;
        screen.setActive(true);
        EXPECT_EQ(yszc.object().activeSelf(), on);
        EXPECT_EQ(logout.object().activeSelf(), on);
        // Read once: a later description does not change them.
        r.callChannel(on ? "{}" : R"({"ysclBtn": true})");
        EXPECT_EQ(yszc.object().activeSelf(), on);
    }
}

TEST(MyADEvent, WithoutAReceiverASetButtonFailsAtCreation) {
    World w;
    auto& screen = w.e.createObject("Screen");
    screen.setActive(false);
    auto& yszc = w.e.createObject("Yszc", &screen).addComponent<rd::Button>();
    screen.addComponent<MyADEvent>().yszcBtn = &yszc;
    screen.setActive(true);
    // The failure does not leave `setActive`; it ends up in the error log, and the button keeps
    // the state it had.
    EXPECT_TRUE(w.log.contains(rd::LogLevel::Error, "ClientIdeMessage"));
    EXPECT_TRUE(yszc.object().activeSelf());
}

TEST(ADEvent, ButtonsCallTheBridge) {
    World w;
    auto& ev = w.e.createObject("Start").addComponent<ADEvent>();
    ev.More();
    ev.yinsi();
    ev.Logout();
    ev.Quit();
    ev.upGrop();
    // Five methods are called but four calls are expected, because `upGrop` sends nothing. The
    // list comparison also checks the order.
    EXPECT_EQ(w.calls,
              (std::vector<Call>{
                  {"ADMoreExciting", {}}, {"ADYinSiZhengCe", {}}, {"ADLogout", {}}, {"ADShowQuit", {}}}));
}

TEST(AdShowIcon, ShowsAsTheChannelSaysAndOnRequest) {
    World w;
    auto& r = w.receiver();
    r.callChannel(R"({"showAdIcon": true})");
    auto& icon = w.e.createObject("Icon").addComponent<AdShowIcon>();
    EXPECT_TRUE(icon.object().activeSelf());
    icon.ChengeShow(false);
    EXPECT_FALSE(icon.object().activeSelf());

    // A new description without the key replaces the first one, so an icon created from now on
    // starts hidden.
    r.callChannel("{}");
    auto& hidden = w.e.createObject("Icon2").addComponent<AdShowIcon>();
    EXPECT_FALSE(hidden.object().activeSelf());
}

TEST(JADMask, KeepsItsViewHidden) {
    World w;
    auto& view = w.e.createObject("View");
    auto& holder = w.e.createObject("Mask");
    holder.setActive(false);
    holder.addComponent<JADMask>().View = &view;
    holder.setActive(true);
    EXPECT_FALSE(view.activeSelf());
    // Switches the view on by hand, so that the next check proves `Show(true)` actively hides it.
    view.setActive(true);
    holder.getComponent<JADMask>()->Show(true);
    EXPECT_FALSE(view.activeSelf());
}
