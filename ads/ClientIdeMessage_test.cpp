/*
 * Exercises the two-way channel between game and host. Commands go out through
 * ClientIdeSystem::Control and show up in w.calls; answers are played back by calling the receiver
 * r directly. In between, listeners wait in Action, ActionCh and ActionAb, and the cases pin down
 * when one is served, replaced or kept. A command therefore has to record its listener before the
 * matching answer is played. The failure cases separate errors that reach the caller of Control
 * from bad channel text, which ends as a log entry.
 */
#include "ads/ClientIdeMessage.h"

#include <nlohmann/json.hpp>

#include "ads/ClientIde.h"
#include "ads/ads_test_support.h"
#include "engine/scenes.h"

using namespace ads_test;

// The component is added by hand so that its start-up command lands in w.calls; the last test
// relies on w.receiver() leaving that record empty.
TEST(ClientIdeMessage, StartsWithEverySwitchOffAndSendsOnReady) {
    World w;
    auto& o = w.e.createObject("ClientIdeMessage");
    auto& r = o.addComponent<ClientIdeMessage>();
    EXPECT_EQ(w.calls, (std::vector<Call>{{"onReady", {""}}}));
    // The empty parameter leaves two spaces after "parame:", one from the text before it and one
    // from the text after it.
    EXPECT_TRUE(w.log.contains(
        rd::LogLevel::Info, "<color=#005aff> ============== Cell: onReady , parame:  ============ </color>"));
    EXPECT_EQ(r.initChannel, Channel::Null);
    EXPECT_EQ(r.platform, Platform::Null);
    EXPECT_FALSE(r.ysclBtn || r.showAdIcon || r.showLogout || r.moreGames || r.showMail);
    EXPECT_EQ(ClientIdeMessage::Instance(), &r);
}

TEST(ClientIdeMessage, VideoListenerIsServedOnceReplacedAndKeptByAnEmptyMessage) {
    World w;
    auto& r = w.receiver();
    std::vector<std::string> got;
    ClientIdeSystem::Control("ADShowVideo", "", [&](bool ok) { got.push_back(ok ? "1:true" : "1:false"); });
    // This request replaces the first listener before any answer arrives, so no entry starting
    // with "1:" may ever appear in got.
    ClientIdeSystem::Control("ADShowVideo", "", false,
                             [&](bool ok) { got.push_back(ok ? "2:true" : "2:false"); });
    r.callMsg("");  // empty: still pending
    EXPECT_TRUE(got.empty());
    r.callMsg("done");
    // Serving the first "done" used the listener up, so neither this repeat nor the late failure
    // adds a second entry.
    r.callMsg("done");
    r.callFail("late");
    EXPECT_EQ(got, std::vector<std::string>{"2:true"});

    // The flag changes the name sent to "TestADShowVideo", which still counts as a video command,
    // so the third listener is recorded as well.
    ClientIdeSystem::Control("ADShowVideo", "", true,
                             [&](bool ok) { got.push_back(ok ? "3:true" : "3:false"); });
    EXPECT_EQ(w.calls.back(), (Call{"TestADShowVideo", {""}}));
    r.callMsg("");
    // The empty message just before left the listener pending, so the failure reaches it as false.
    r.callFail("no fill");
    EXPECT_EQ(got.back(), "3:false");
    EXPECT_TRUE(w.log.contains(rd::LogLevel::Info, "err：no fill"));
    EXPECT_TRUE(w.log.contains(rd::LogLevel::Info, "接收成功"));
}

TEST(ClientIdeMessage, AVideoRequestWithoutListenerClearsThePendingOne) {
    World w;
    auto& r = w.receiver();
    int got = 0;
    ClientIdeSystem::Control("ADShowVideo", "", [&](bool) { ++got; });
    // This form passes a null listener, which overwrites the counting one; the answer then has
    // nobody to call and got stays 0.
    ClientIdeSystem::Control("ADShowVideo", "");
    r.callMsg("ok");
    EXPECT_EQ(got, 0);
}

TEST(ClientIdeSystem, FailuresReachTheCallerAndTheListenerStaysPending) {
    World w;
    auto& r = w.receiver();
    w.host->missing.insert("ADShowVideo");
    int got = 0;
    // The listener is recorded before the host is called, so it outlives the exception and the
    // later message still finds it. The handle count has to be back at zero even though the call
    // threw.
    EXPECT_THROW(ClientIdeSystem::Control("ADShowVideo", "", [&](bool) { ++got; }), rd::HostError);
    EXPECT_EQ(w.handles(), 0);
    r.callMsg("ok");
    EXPECT_EQ(got, 1);
    // A method that exists but fails inside is a separate case from a missing one: the first is
    // expected as std::runtime_error, the second as rd::HostError.
    w.host->failing.insert("ADShowQuit");
    EXPECT_THROW(ClientIdeSystem::Control("ADShowQuit"), std::runtime_error);
    EXPECT_EQ(w.handles(), 0);
}

TEST(ClientIdeSystem, WithoutHostOrReceiver) {
    World noHost(false);
    EXPECT_THROW(ClientIdeSystem::ClientCell("ADShowQuit", ""), rd::HostError);
    World noReceiver;
    // The receiver is looked up before the host is called, so these commands throw without sending
    // anything, as the empty call record confirms.
    EXPECT_THROW(ClientIdeSystem::Control("ADShowVideo", "", [](bool) {}), rd::SetupError);
    EXPECT_THROW(ClientIdeSystem::Control("onChannelInfo", [](ChannelObj) {}), rd::SetupError);
    EXPECT_TRUE(noReceiver.calls.empty());
    // Commands without a listener need no receiver.
    ClientIdeSystem::Control("ADShowQuit");
    EXPECT_EQ(noReceiver.calls.size(), 1u);
}

TEST(ClientIdeSystem, ControlFormsSendTheirNames) {
    World w;
    auto& r = w.receiver();
    std::vector<std::vector<std::string>> paths;
    // The parameter type of each lambda selects the overload, because a std::function accepts only
    // a callable that fits its signature.
    ClientIdeSystem::Control("onAbPath", [&](std::vector<std::string> p) { paths.push_back(p); });
    ClientIdeSystem::Control("onChannelInfo", [](ChannelObj) {});
    ClientIdeSystem::Control("onChannelInfo", "x", [](ChannelObj) {});
    // "A" and "B" are not video commands, so their listeners are dropped and the receiver's Action
    // is not touched.
    ClientIdeSystem::Control("A", "p", [](bool) {});
    ClientIdeSystem::Control("B", "p", true, [](bool) {});
    ClientIdeSystem::Control("C", "p", true);
    ClientIdeSystem::Control("D", "p");
    ClientIdeSystem::Control("E");
    ClientIdeSystem::Control("F", true);
    ClientIdeSystem::Control("G", false);
    // A set flag puts "Test" in front of the name, as in "TestB", "TestC" and "TestF"; "G" was
    // sent with false and keeps its name. Forms without a parameter send "".
    EXPECT_EQ(w.calls, (std::vector<Call>{{"onAbPath", {""}},
                                          {"onChannelInfo", {""}},
                                          {"onChannelInfo", {"x"}},
                                          {"A", {"p"}},
                                          {"TestB", {"p"}},
                                          {"TestC", {"p"}},
                                          {"D", {"p"}},
                                          {"E", {""}},
                                          {"TestF", {""}},
                                          {"G", {""}}}));
    EXPECT_TRUE(w.log.contains(
        rd::LogLevel::Info,
        "<color=#fbff00> ============== Cell: onChannelInfo , parame: x ============ </color>"));
    r.callAbPath({"a", "b"});
    // The path listener is served once, so the second list is not delivered and paths holds only
    // {"a", "b"}.
    r.callAbPath({"c"});
    EXPECT_EQ(paths, (std::vector<std::vector<std::string>>{{"a", "b"}}));
    // Channel listeners queue up instead of replacing each other, so both requests are still
    // waiting.
    EXPECT_EQ(r.ActionCh.size(), 2u);
}

TEST(ClientIdeMessage, ChannelDescriptions) {
    World w;
    auto& r = w.receiver();
    std::vector<ChannelObj> got;
    // Listeners are pushed straight into the queue, so no command is sent to the host.
    auto listen = [&] { r.ActionCh.push_back([&](ChannelObj c) { got.push_back(c); }); };

    // "" keeps the switches and still serves the first listener.
    r.ysclBtn = true;
    listen();
    listen();
    // One description serves one listener: of the two queued, the first is called and the second
    // waits for the next call.
    r.callChannel("");
    EXPECT_TRUE(w.log.contains(rd::LogLevel::Info, "使用默认参数"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].ysclBtn);
    EXPECT_EQ(r.ActionCh.size(), 1u);

    r.callChannel(R"({"channelName": "huawei", "ysclBtn": true, "mail": "a@b", "platform": "Pc",
                      "moreGames": true, "showMail": true, "showAdIcon": true, "showExit": true,
                      "showLogout": true, "unknown": 3})");
    EXPECT_EQ(r.initChannel, Channel::huawei);
    EXPECT_EQ(r.platform, Platform::Pc);
    EXPECT_EQ(r.mail, "a@b");
    EXPECT_TRUE(r.moreGames && r.ysclBtn && r.showMail && r.showAdIcon && r.showExit && r.showLogout);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].initChannel, Channel::huawei);
    EXPECT_TRUE(got[1].showExit);

    // Digits in a text are taken as the enum's number, here 7 for oppo and 3 for Rpk. The queue is
    // empty by now, so this also covers a description that nobody waits for.
    r.callChannel(R"({"channelName": "7", "platform": "3"})");
    EXPECT_EQ(r.initChannel, Channel::oppo);
    EXPECT_EQ(r.platform, Platform::Rpk);
    EXPECT_FALSE(r.ysclBtn);

    // An empty object differs from an empty text: absent keys put their switches back to the
    // defaults, whereas "" leaves them alone.
    r.callChannel("{}");
    EXPECT_EQ(r.initChannel, Channel::Null);
    EXPECT_EQ(r.platform, Platform::Null);
    EXPECT_EQ(r.mail, "");
}

TEST(ClientIdeMessage, AWrongValueFailsAtItsKey) {
    // The expected state after the failure. The third row, for example, takes "wx" and moreGames,
    // then fails at the number 1 for ysclBtn, which keeps its earlier true.
    struct Case {
        const char* json;
        Channel channel;
        bool moreGames;
        bool ysclBtn;
    };
    // Switches before the bad key take their new values, later ones keep their old ones.
    std::vector<Case> cases = {
        {R"({"channelName": "Huawei", "moreGames": true})", Channel::test, false, true},
        {R"({"channelName": "huawei", "moreGames": "yes"})", Channel::huawei, false, true},
        {R"({"channelName": "wx", "moreGames": true, "ysclBtn": 1})", Channel::wx, true, true},
        {R"({"channelName": 2})", Channel::test, false, true},
        {R"({"channelName": "2x"})", Channel::test, false, true},
        {R"([1, 2])", Channel::test, false, true},
        {R"(not json)", Channel::test, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        World w;
        auto& r = w.receiver();
        // Starting from values other than the defaults makes an untouched switch distinguishable
        // from one that was reset.
        r.initChannel = Channel::test;
        r.ysclBtn = true;
        int served = 0;
        r.ActionCh.push_back([&](ChannelObj) { ++served; });
        // Sending by name, as the host does, turns the failure into an error log naming
        // callChannel, so no exception reaches the test.
        r.object().sendMessage("callChannel", rd::Value(std::string(c.json)));
        EXPECT_TRUE(w.log.contains(rd::LogLevel::Error, "callChannel"));
        EXPECT_EQ(r.initChannel, c.channel);
        EXPECT_EQ(r.moreGames, c.moreGames);
        EXPECT_EQ(r.ysclBtn, c.ysclBtn);
        EXPECT_EQ(served, 0);
    }
}

TEST(ClientIdeMessage, ASecondCopyDestroysItselfWithoutStarting) {
    World w;
    auto& first = w.receiver();
    auto& copy = w.e.createObject("ClientIdeMessage").addComponent<ClientIdeMessage>();
    // The frame gives the copy a chance to start; a copy that did would send "onReady" and fill
    // w.calls.
    w.e.runFrame(0.02f);
    EXPECT_TRUE(w.calls.empty());
    EXPECT_EQ(ClientIdeMessage::Instance(), &first);
    (void)copy;
}
