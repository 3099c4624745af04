/*
 * Checks each AdvertisingSystem operation against a table of its expected log line and host call.
 * The first test runs all 12 cases in four host states, 48 worlds in all, and expects the same log
 * line and no exception each time. The second pins down the one operation whose host method has a
 * different name.
 */
#include "ads/AdvertisingSystem.h"

#include <functional>

#include "ads/ads_test_support.h"

using namespace ads_test;

namespace {

// The log text and the host call are separate because they can differ, as for ADShowMoreExciting.
// `name` only labels a failure.
struct BridgeCase {
    const char* name;
    std::function<void()> op;
    const char* log;
    Call host;
};

// The empty award is a case of its own: the log still ends in a colon and the host still gets one
// argument, an empty text.
std::vector<BridgeCase> bridgeCases() {
    return {
        {"ADCountDown", AdvertisingSystem::ADCountDown, "ADCountDown", {"ADCountDown", {}}},
        {"ADShowTable", AdvertisingSystem::ADShowTable, "ADShowTable", {"ADShowTable", {}}},
        {"ADShowSceneNative",
         AdvertisingSystem::ADShowSceneNative,
         "ADShowSceneNative",
         {"ADShowSceneNative", {}}},
        {"ADShowNative", AdvertisingSystem::ADShowNative, "ADShowNative", {"ADShowNative", {}}},
        {"ADShowPop", AdvertisingSystem::ADShowPop, "ADShowPop", {"ADShowPop", {}}},
        {"ADShowQuit", AdvertisingSystem::ADShowQuit, "ADShowQuit", {"ADShowQuit", {}}},
        {"ADShowMoreExciting",
         AdvertisingSystem::ADShowMoreExciting,
         "ADShowMoreExciting",
         {"ADMoreExciting", {}}},
        {"ADShowMobileType",
         AdvertisingSystem::ADShowMobileType,
         "ADShowMobileType",
         {"ADShowMobileType", {}}},
        {"ADShowAward",
         [] { AdvertisingSystem::ADShowAward("UnlockLevel2"); },
         "ADShowAward:UnlockLevel2",
         {"ADShowAward", {"UnlockLevel2"}}},
        {"ADShowAwardEmpty",
         [] { AdvertisingSystem::ADShowAward(""); },
         "ADShowAward:",
         {"ADShowAward", {""}}},
        {"ADYinSiZhengCe", AdvertisingSystem::ADYinSiZhengCe, "ADYinSiZhengCe", {"ADYinSiZhengCe", {}}},
        {"ADLogout", AdvertisingSystem::ADLogout, "ADLogout", {"ADLogout", {}}},
    };
}

// The states stand for a working host, one without the method, one whose method fails, and no host
// at all.
enum class HostState { Present, Lacking, Raising, Absent };

}  // namespace

TEST(AdvertisingSystem, EveryOperationLogsCallsItsMethodAndSwallowsHostFailures) {
    for (HostState state : {HostState::Present, HostState::Lacking, HostState::Raising, HostState::Absent}) {
        for (const BridgeCase& c : bridgeCases()) {
            SCOPED_TRACE(std::string(c.name) + " host state " + std::to_string(static_cast<int>(state)));
            // A new world for each case, so log and calls hold only what this one operation did.
            World w(state != HostState::Absent);
            if (state == HostState::Lacking) w.host->missing.insert(c.host.method);
            if (state == HostState::Raising) w.host->failing.insert(c.host.method);
            EXPECT_NO_THROW(c.op());
            EXPECT_EQ(w.log.texts(rd::LogLevel::Info), std::vector<std::string>{c.log});
            EXPECT_TRUE(w.log.texts(rd::LogLevel::Error).empty());
            // A missing or failing method still counts as one attempted call; only an absent host
            // records none.
            if (state == HostState::Absent)
                EXPECT_TRUE(w.calls.empty());
            else
                EXPECT_EQ(w.calls, std::vector<Call>{c.host});
            // Also holds when the call throws, which shows that the activity handle is released on
            // the failure path.
            EXPECT_EQ(w.handles(), 0);
        }
    }
}

TEST(AdvertisingSystem, MoreExcitingNeverCallsAMethodOfItsOwnName) {
    World w;
    AdvertisingSystem::ADShowMoreExciting();
    for (auto& c : w.calls) EXPECT_NE(c.method, "ADShowMoreExciting");
}
