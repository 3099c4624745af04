// libFuzzer target: the host's channel descriptions and native-ad messages are untrusted text.
// Neither reader may crash; a bad value may only fail with rd::DataError (the channel) or yield
// no record (the native ad).
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "ads/ChannelDescription.h"
#include "ads/JCLNaviteAdData.h"

namespace {
struct Switches {
    Channel initChannel = Channel::Null;
    std::string mail;
    bool moreGames = false, ysclBtn = false, showMail = false, showAdIcon = false, showExit = false,
         showLogout = false;
    Platform platform = Platform::Null;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Switches s;
    try {
        channel_description::apply(text, s);
    } catch (const rd::DataError&) {
    }
    if (auto ad = JCLNaviteAdData::read(text)) {
        // What the canvases read: the first item's fields and the lists.
        volatile std::size_t n = ad->adList.size();
        if (!ad->adList.empty()) n = n + ad->adList.front().imgUrlList.size();
        (void)rd::recordToJson(*ad).dump(-1, ' ', false, rd::json::error_handler_t::replace);
    }
    return 0;
}
