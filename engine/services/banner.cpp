/*
 * Passes a banner request to the host as two texts, turning a HostError into a warning and a false
 * result.
 */
#include "engine/android.h"
#include "engine/services.h"

namespace rd {

bool Banner::request(BannerType, BannerPosition position) {
    try {
        Android::call("showBanner", {"automatic", position == BannerPosition::Top ? "top" : "bottom"});
        return true;
    } catch (const HostError& e) {
        Log::warning(std::string("banner: ") + e.what());
        return false;
    }
}

}  // namespace rd
