#pragma once
// Reading the host's channel description into the channel switches, one key after the other in
// a fixed order; a key of the wrong type or a name that is neither a value name nor a number
// throws rd::DataError there, leaving the switches set before it with their new values.
#include <charconv>
#include <string>

#include "ads/ChannelObj.h"
#include "engine/json.h"

namespace channel_description {

/// A value name (exact, case-sensitive) or a decimal number.
template <class E>
E enumFromText(const rd::json& v, const char* key) {
    if (!v.is_string()) throw rd::DataError(std::string("callChannel: \"") + key + "\": expected a text");
    const std::string& s = v.get_ref<const std::string&>();
    for (auto& e : rdEnumNames(E{}))
        if (e.name == s) return e.value;
    std::int32_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw rd::DataError(std::string("callChannel: \"") + key + "\": \"" + s +
                            "\" is neither a value name nor a number");
    return static_cast<E>(n);
}

inline bool boolAt(const rd::json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end()) return false;
    if (!it->is_boolean())
        throw rd::DataError(std::string("callChannel: \"") + key + "\": expected true or false");
    return it->get<bool>();
}

/// Sets the switches of `s` (initChannel, mail, moreGames, ysclBtn, showMail, showAdIcon,
/// showExit, showLogout, platform) from a non-empty description; absent keys give defaults.
template <class Switches>
void apply(const std::string& info, Switches& s) {
    auto parsed = rd::parseJson(info);
    if (!parsed || !parsed->is_object()) throw rd::DataError("callChannel: expected a JSON object");
    const rd::json& o = *parsed;
    auto has = [&](const char* k) { return o.find(k) != o.end(); };
    s.initChannel =
        has("channelName") ? enumFromText<Channel>(o["channelName"], "channelName") : Channel::Null;
    if (has("mail")) {
        if (!o["mail"].is_string()) throw rd::DataError("callChannel: \"mail\": expected a text");
        s.mail = o["mail"].template get<std::string>();
    } else {
        s.mail = "";
    }
    s.moreGames = boolAt(o, "moreGames");
    s.ysclBtn = boolAt(o, "ysclBtn");
    s.showMail = boolAt(o, "showMail");
    s.showAdIcon = boolAt(o, "showAdIcon");
    s.showExit = boolAt(o, "showExit");
    s.showLogout = boolAt(o, "showLogout");
    s.platform = has("platform") ? enumFromText<Platform>(o["platform"], "platform") : Platform::Null;
}

}  // namespace channel_description
