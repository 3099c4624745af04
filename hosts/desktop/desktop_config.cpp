/*
 * Turns the settings file into a checked DesktopHostConfig. Loading goes in two steps, from file
 * to JSON and from JSON to settings, and each step can be used by itself. The first problem found
 * ends the reading with a reason and no settings, so a caller never gets a half-read
 * configuration. Keys left out keep the defaults of the struct.
 */
#include "hosts/desktop/desktop_config.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/json.h"

namespace hosts {

using rd::json;

namespace {

// Returns false so that a bool check can return it directly. Functions that return an optional
// write "fail(...), std::nullopt", where the comma drops the false. A null error is allowed and
// just loses the reason.
bool fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// Null passes and means no channel description. Each key must be in one of the two lists, which
// also decide its type; none of them is required.
bool checkChannel(const json& c, std::string* error) {
    if (c.is_null()) return true;
    if (!c.is_object()) return fail(error, "channel: expected an object or null");
    static const char* texts[] = {"channelName", "mail", "platform"};
    static const char* flags[] = {"moreGames", "ysclBtn", "showMail", "showAdIcon", "showExit", "showLogout"};
    for (auto& [k, v] : c.items()) {
        bool text = std::find(std::begin(texts), std::end(texts), k) != std::end(texts);
        bool flag = std::find(std::begin(flags), std::end(flags), k) != std::end(flags);
        if (!text && !flag) return fail(error, "channel: unknown key \"" + k + "\"");
        if (text && !v.is_string()) return fail(error, "channel/" + k + ": expected a text");
        if (flag && !v.is_boolean()) return fail(error, "channel/" + k + ": expected true or false");
    }
    return true;
}

/// A relative path inside the assets folder, or null for none.
bool readAssetPath(const json& v, const std::string& key, std::string& out, std::string* error) {
    if (v.is_null()) {
        // An empty path is how the settings say "none", which is why an empty text is refused
        // below instead of being read as null.
        out.clear();
        return true;
    }
    if (!v.is_string() || v.get<std::string>().empty())
        return fail(error, key + ": expected a path under the assets folder, or null");
    // The path is compared part by part, so "host/../x" is refused while a name such as "a..b" is
    // accepted. Whether the file exists is not checked here.
    std::filesystem::path p(v.get<std::string>());
    if (p.is_absolute() ||
        std::any_of(p.begin(), p.end(), [](const std::filesystem::path& part) { return part == ".."; }))
        return fail(error, key + ": expected a path under the assets folder (relative, without \"..\")");
    out = v.get<std::string>();
    return true;
}

}  // namespace

// Starts from the defaults and overwrites one key at a time, each after its check. The type test
// comes first in each condition, since get() throws on a value of another type.
std::optional<DesktopHostConfig> readDesktopHostConfig(const json& j, std::string* error) {
    if (!j.is_object()) return fail(error, "expected an object"), std::nullopt;
    DesktopHostConfig c;
    for (auto& [k, v] : j.items()) {
        if (k == "receiver") {
            if (!v.is_string() || v.get<std::string>().empty())
                return fail(error, "receiver: expected an object's name"), std::nullopt;
            c.receiver = v.get<std::string>();
        } else if (k == "channel") {
            if (!checkChannel(v, error)) return std::nullopt;
            c.channel = v;
        } else if (k == "videoSucceeds") {
            if (!v.is_boolean()) return fail(error, "videoSucceeds: expected true or false"), std::nullopt;
            c.videoSucceeds = v.get<bool>();
        } else if (k == "adSeconds") {
            // The check is made in double, before the value is narrowed to float: 0 is refused,
            // 0.5 and 600 are accepted.
            if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() <= 0 ||
                v.get<double>() > 600)
                return fail(error, "adSeconds: expected seconds, more than 0 and at most 600"), std::nullopt;
            c.adSeconds = v.get<float>();
        } else if (k == "awards") {
            if (!v.is_object()) return fail(error, "awards: expected {award: object name}"), std::nullopt;
            // The file's list replaces the default one instead of adding to it, so an empty object
            // leaves no award that can be granted.
            c.awards.clear();
            for (auto& [award, object] : v.items()) {
                if (award.empty() || !object.is_string() || object.get<std::string>().empty())
                    return fail(error, "awards/" + award + ": expected an object's name"), std::nullopt;
                c.awards[award] = object.get<std::string>();
            }
        } else if (k == "pictures" || k == "privacyPolicy") {
            if (!readAssetPath(v, k, k == "pictures" ? c.pictures : c.privacyPolicy, error))
                return std::nullopt;
        } else if (k == "native" || k == "iconNative") {
            if (!v.is_null() && !v.is_object())
                return fail(error, k + ": expected a native-ad message (an object) or null"), std::nullopt;
            (k == "native" ? c.native : c.iconNative) = v;
        } else {
            // A misspelt key is an error, since it would otherwise leave a default in force
            // unnoticed. A new setting needs its name in this list too.
            return fail(error,
                        "unknown key \"" + k +
                            "\" (known: receiver, channel, videoSucceeds, adSeconds, awards, pictures, "
                            "native, iconNative, privacyPolicy)"),
                   std::nullopt;
        }
    }
    return c;
}

std::optional<json> loadDesktopHostJson(const std::filesystem::path& file, std::string* error) {
    // With an error code the check reports a file system error as "not a regular file" and does
    // not throw.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return fail(error, file.string() + ": not a readable file"), std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(error, file.string() + ": cannot be read"), std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    auto parsed = rd::parseJson(text.str(), &why);
    if (!parsed) return fail(error, file.string() + ": " + why), std::nullopt;
    return parsed;
}

// Reasons from the first step already begin with the file's name. Those from
// readDesktopHostConfig() begin with the key, so only these get the file put in front.
std::optional<DesktopHostConfig> loadDesktopHostConfig(const std::filesystem::path& file,
                                                       std::string* error) {
    auto j = loadDesktopHostJson(file, error);
    if (!j) return std::nullopt;
    std::string why;
    auto c = readDesktopHostConfig(*j, &why);
    if (!c) fail(error, file.string() + ": " + why);
    return c;
}

// Only builds the path; a missing file shows up when it is loaded.
std::filesystem::path defaultDesktopHostConfigFile(const rd::Engine& engine) {
    return engine.config().assetsDir / "host" / "desktop.json";
}

}  // namespace hosts
