/*
 * Sends advertising requests along two paths. ShowAD turns a type and loosely typed parameters
 * into a ClientIdeSystem command, while the other Show methods that send something call
 * AdvertisingSystem and leave CurrentAdType alone. A failed video comes back through videoResult,
 * which enters ShowAD again to raise an alert.
 */
#include "ads/MyADManager.h"

#include <fmt/format.h>

#include <stdexcept>

#include "ads/AdvertisingSystem.h"
#include "ads/ClientIde.h"
#include "ads/ClientIdeSystem.h"
#include "engine/log.h"

namespace {

// A value without a registered name is given as its number, so ShowAD can log it too.
std::string nameOf(MyAdType t) {
    for (auto& e : rdEnumNames(MyAdType{}))
        if (e.value == t) return std::string(e.name);
    return std::to_string(static_cast<std::int32_t>(t));
}

/// A text element, else "" (an absent text).
std::string textAt(const std::vector<std::any>& p, size_t i) {
    if (i >= p.size()) return "";
    if (auto* s = std::any_cast<std::string>(&p[i])) return *s;
    if (auto* c = std::any_cast<const char*>(&p[i])) return *c ? *c : "";
    return "";
}

// The caller must have checked that index i exists. The type has to match exactly: an int 1 is
// refused, not read as true.
bool boolAt(const std::vector<std::any>& p, size_t i) {
    if (auto* b = std::any_cast<bool>(&p[i])) return *b;
    throw std::invalid_argument(fmt::format("ShowAD: parameter {} is not a bool", i));
}

}  // namespace

// Each cast matches one exact type. An int 5 gives "5", but a long 5 matches none of them and
// gives the type's name.
std::string MyADManager::textOf(const std::any& v) {
    if (!v.has_value()) return "";
    if (auto* s = std::any_cast<std::string>(&v)) return *s;
    if (auto* c = std::any_cast<const char*>(&v)) return *c ? *c : "";
    if (auto* b = std::any_cast<bool>(&v)) return *b ? "True" : "False";
    if (auto* i = std::any_cast<int>(&v)) return std::to_string(*i);
    if (auto* f = std::any_cast<float>(&v)) return fmt::format("{}", *f);
    if (auto* d = std::any_cast<double>(&v)) return fmt::format("{}", *d);
    return v.type().name();
}

void MyADManager::ShowAD(MyAdType adType, const AdParms& parms) {
    rd::Log::info(fmt::format("ShowAd:{0}", nameOf(adType)));
    // Set before the parameters are checked, so a rejected request still changes it.
    CurrentAdType = adType;
    switch (adType) {
        case MyAdType::ADShowVideo: {
            if (!parms) {
                // No listener goes with this form, so it clears any pending one, and a failure
                // raises no alert.
                ClientIdeSystem::Control(ClientIde::Video, "", false);
                return;
            }
            const auto& p = *parms;
            if (p.size() < 3) throw std::invalid_argument("ShowAD: a video request needs three parameters");
            std::string parameter = textAt(p, 0);
            bool test = boolAt(p, 1);
            BoolListener caller;
            // Only a stored BoolListener matches. A bare lambda inside the std::any has its own
            // type and is treated as no listener.
            if (auto* f = std::any_cast<BoolListener>(&p[2])) caller = *f;
            // The listener is copied into the closure because the answer may come after parms is
            // gone. It hears the result before any alert is raised.
            ClientIdeSystem::Control(ClientIde::Video, parameter, test, [this, caller](bool ok) {
                if (caller) caller(ok);
                videoResult(ok);
            });
            return;
        }
        case MyAdType::ADInterstitial:
            ClientIdeSystem::Control(ClientIde::Interstitial, "", true);
            return;
        case MyAdType::ADShowNative: {
            std::string parameter;
            bool test = false;
            if (parms) {
                parameter = textAt(*parms, 0);
                // The flag is optional here: a single parameter means test stays false, but a
                // second one that is not a bool throws.
                if (parms->size() > 1) test = boolAt(*parms, 1);
            }
            ClientIdeSystem::Control(ClientIde::Native, parameter, test);
            return;
        }
        case MyAdType::ADShowQuit:
            ClientIdeSystem::Control(ClientIde::Quit, "");
            return;
        case MyAdType::YinSiZhengCe:
            ClientIdeSystem::Control(ClientIde::Yscl, "");
            return;
        case MyAdType::ADLogout:
            ClientIdeSystem::Control(ClientIde::Logout, "");
            return;
        case MyAdType::MoreExciting:
            ClientIdeSystem::Control(ClientIde::MoreExciting, "");
            return;
        case MyAdType::Alert:
            // textOf also accepts values that are not text, so a first parameter of true is sent
            // as "True"; further parameters are ignored.
            ClientIdeSystem::Control(ClientIde::Alert, parms && !parms->empty() ? textOf((*parms)[0]) : "");
            return;
    }
    // Any other value: nothing is sent.
}

void MyADManager::videoResult(bool ok) {
    // The nested call ends there, because an alert is sent without a listener and cannot lead back
    // here.
    if (!ok) ShowAD(MyAdType::Alert, std::vector<std::any>{std::string("广告获取错误！")});
}

void MyADManager::ShowAd101() { AdvertisingSystem::ADShowNative(); }
void MyADManager::ShowAd103() { AdvertisingSystem::ADShowTable(); }
void MyADManager::ShowAd105() { AdvertisingSystem::ADShowTable(); }
void MyADManager::ShowAD105Test() { AdvertisingSystem::ADShowTable(); }
void MyADManager::ShowAd106() { AdvertisingSystem::ADShowTable(); }
void MyADManager::ShowAd108() { AdvertisingSystem::ADShowPop(); }
void MyADManager::ShowADInterstitialTest() { AdvertisingSystem::ADShowPop(); }
void MyADManager::ShowQuit() { AdvertisingSystem::ADShowQuit(); }
void MyADManager::ShowYszc() { AdvertisingSystem::ADYinSiZhengCe(); }
void MyADManager::ShowADLogout() { AdvertisingSystem::ADLogout(); }
void MyADManager::ShowAdByRandom() {}
void MyADManager::AtferSceneLoad(rd::Scene&, int) {}
