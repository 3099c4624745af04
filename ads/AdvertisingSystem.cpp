#include "ads/AdvertisingSystem.h"

#include "engine/android.h"
#include "engine/log.h"

namespace {

void ask(const std::string& logText, const char* method, std::vector<std::string> args = {}) {
    rd::Log::info(logText);
    try {
        // The handle is released when it goes out of scope, also when the call throws.
        rd::AndroidActivity activity = rd::AndroidActivity::current();
        activity.call(method, std::move(args));
    } catch (const std::exception&) {
        // The host's answer is its own business; nothing to report to the caller.
    }
}

}  // namespace

void AdvertisingSystem::ADCountDown() { ask("ADCountDown", "ADCountDown"); }
void AdvertisingSystem::ADShowTable() { ask("ADShowTable", "ADShowTable"); }
void AdvertisingSystem::ADShowSceneNative() { ask("ADShowSceneNative", "ADShowSceneNative"); }
void AdvertisingSystem::ADShowNative() { ask("ADShowNative", "ADShowNative"); }
void AdvertisingSystem::ADShowPop() { ask("ADShowPop", "ADShowPop"); }
void AdvertisingSystem::ADShowQuit() { ask("ADShowQuit", "ADShowQuit"); }
void AdvertisingSystem::ADShowMoreExciting() { ask("ADShowMoreExciting", "ADMoreExciting"); }
void AdvertisingSystem::ADShowMobileType() { ask("ADShowMobileType", "ADShowMobileType"); }
void AdvertisingSystem::ADShowAward(const std::string& award) {
    ask("ADShowAward:" + award, "ADShowAward", {award});
}
void AdvertisingSystem::ADYinSiZhengCe() { ask("ADYinSiZhengCe", "ADYinSiZhengCe"); }
void AdvertisingSystem::ADLogout() { ask("ADLogout", "ADLogout"); }
