/*
 * Extends the scenario step "call" so that a step with a "static" key runs a named static
 * operation. staticCalls holds the table from "Class.operation" to a typed wrapper; findCall looks
 * up the entry and argsOf fetches its arguments, both in validation and at run time. Steps without
 * "static" go to the definition of "call" that was registered before.
 */
#include <memory>

#include "ads/AdvertisingSystem.h"
#include "ads/ClientIdeSystem.h"
#include "ads/MyADManager.h"
#include "ads/StaticCalls.h"
#include "ads/register.h"
#include "engine/scenario_steps.h"

namespace ads {

const std::map<std::string, StaticCall, std::less<>>& staticCalls() {
    // Built by the lambda on the first call and then shared, so references to its entries stay
    // valid.
    static const std::map<std::string, StaticCall, std::less<>> calls = [] {
        std::map<std::string, StaticCall, std::less<>> m;
        // Asks for the instance when an operation runs, so building the table or validating a step
        // does not touch the manager.
        auto manager = [] { return MyADManager::Instance(); };
        m["MyADManager.ShowAD"] = staticCall<MyAdType, AdParms>(
            [manager](MyAdType t, const AdParms& p) { manager()->ShowAD(t, p); });
// #op turns the method name into the key: RD_MANAGER(ShowAd101) adds "MyADManager.ShowAd101" and
// calls ShowAd101(). A misspelt name fails to compile.
#define RD_MANAGER(op) m["MyADManager." #op] = staticCall<>([manager] { manager()->op(); });
        RD_MANAGER(ShowAd101)
        RD_MANAGER(ShowAd103)
        RD_MANAGER(ShowAd105)
        RD_MANAGER(ShowAD105Test)
        RD_MANAGER(ShowAd106)
        RD_MANAGER(ShowAd108)
        RD_MANAGER(ShowADInterstitialTest)
        RD_MANAGER(ShowQuit)
        RD_MANAGER(ShowYszc)
        RD_MANAGER(ShowADLogout)
        RD_MANAGER(ShowAdByRandom)
#undef RD_MANAGER
#define RD_BRIDGE(op) m["AdvertisingSystem." #op] = staticCall<>([] { AdvertisingSystem::op(); });
        RD_BRIDGE(ADCountDown)
        RD_BRIDGE(ADShowTable)
        RD_BRIDGE(ADShowSceneNative)
        RD_BRIDGE(ADShowNative)
        RD_BRIDGE(ADShowPop)
        RD_BRIDGE(ADShowQuit)
        RD_BRIDGE(ADShowMoreExciting)
        RD_BRIDGE(ADShowMobileType)
        RD_BRIDGE(ADYinSiZhengCe)
        RD_BRIDGE(ADLogout)
#undef RD_BRIDGE
        m["AdvertisingSystem.ADShowAward"] =
            staticCall<std::string>([](const std::string& award) { AdvertisingSystem::ADShowAward(award); });
        m["ClientIdeSystem.ClientCell"] = staticCall<std::string, std::string>(
            [](const std::string& n, const std::string& p) { ClientIdeSystem::ClientCell(n, p); });
        // A step supplies the two texts; the third argument is fixed to null.
        m["ClientIdeSystem.IS_ZENTA_CLIENT"] =
            staticCall<std::string, std::string>([](const std::string& n, const std::string& p) {
                ClientIdeSystem::IS_ZENTA_CLIENT(n, p, nullptr);
            });
        return m;
    }();
    return calls;
}

}  // namespace ads

namespace {

// The step must already contain "static": looking up an absent key in constant JSON is not
// allowed. Both callers test for it first.
const ads::StaticCall& findCall(const rd::json& step) {
    if (!step["static"].is_string()) throw rd::DataError("\"static\": expected \"Class.operation\"");
    const auto& calls = ads::staticCalls();
    auto it = calls.find(step["static"].get<std::string>());
    if (it == calls.end())
        throw rd::DataError("\"static\": no operation \"" + step["static"].get<std::string>() + "\"");
    return it->second;
}

// Absent "args" count as an empty list. Only the upper limit is tested here; too few values or
// wrong types are left to the wrapper's check and call.
rd::json argsOf(const rd::json& step, const ads::StaticCall& c) {
    if (!step.contains("args")) return rd::json::array();
    const rd::json& a = step["args"];
    if (!a.is_array() || a.size() > c.maxArgs)
        throw rd::DataError("\"args\": expected a list of at most " + std::to_string(c.maxArgs) + " values");
    return a;
}

}  // namespace

void addAdsScenarioSteps(rd::ScenarioSteps& steps) {
    const rd::ScenarioStepDef* core = steps.find("call");
    // Copied before steps.add registers the same name, because the pointer from find may not
    // outlive that. The shared pointer keeps the copy alive for both lambdas; with no earlier
    // "call" it holds an empty definition.
    auto previous = std::make_shared<rd::ScenarioStepDef>(core ? *core : rd::ScenarioStepDef{});
    steps.add("call", {[previous](const rd::json& s) {
                           if (!s.contains("static")) {
                               if (!previous->validate) throw rd::DataError("missing \"static\"");
                               previous->validate(s);
                               return;
                           }
                           const ads::StaticCall& c = findCall(s);
                           c.check(argsOf(s, c));
                       },
                       [previous](const rd::json& s, rd::ScenarioOutput& out) {
                           // With no earlier definition there is nothing to run, so this relies on
                           // validation having refused such a step.
                           if (!s.contains("static")) {
                               previous->run(s, out);
                               return;
                           }
                           const ads::StaticCall& c = findCall(s);
                           c.call(argsOf(s, c));
                           // Static operations hand back no value, so the result is always null.
                           out.emit("call", {{"result", nullptr}});
                       }});
}
