/*
 * Turns the desktop settings file into a DesktopSettings and back, and picks the path and the
 * quality values that go with it. Loading never fails outright: each value that cannot be used
 * leaves its default in place and adds a line to the problems. Rejected and unknown values also
 * travel in `kept`, which writing lays back over the output, so a save does not erase what the
 * reader did not understand. When the path itself is unusable, loading clears `writable`; saving
 * does not look at that flag, so the caller has to.
 */
#include "app/desktop/desktop_settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop_ui/atomic_file.h"
#include "engine/json.h"

namespace app {

namespace {

using rd::json;

// The list is built aside and moved out only when every entry is a string, so on failure `out`
// still holds its defaults. An empty list is accepted.
bool readKeyList(const json& v, std::vector<std::string>& out) {
    if (!v.is_array()) return false;
    std::vector<std::string> keys;
    for (const auto& k : v) {
        if (!k.is_string()) return false;
        keys.push_back(k.get<std::string>());
    }
    out = std::move(keys);
    return true;
}

}  // namespace

DesktopSettings readDesktopSettings(const json& j, std::vector<std::string>* problems) {
    DesktopSettings s;
    auto bad = [&](const std::string& key, const std::string& what) {
        if (problems) problems->push_back(key + ": " + what);
        // Left in the file as it was: "window.width" under window, "keys.X" under keys.
        if (key == "/") return;
        // Splits at the first dot only: "keys.A.B" gives outer "keys" and inner "A.B". Other
        // dotted names, such as an unknown top-level "a.b", are kept whole.
        if (auto dot = key.find('.');
            dot != std::string::npos && (key.rfind("window.", 0) == 0 || key.rfind("keys.", 0) == 0)) {
            std::string outer = key.substr(0, dot), inner = key.substr(dot + 1);
            s.kept[outer][inner] = j[outer][inner];
        } else {
            s.kept[key] = j[key];
        }
    };
    // With no object at the root there are no keys to keep, so the result is plain defaults.
    if (!j.is_object()) {
        bad("/", "expected an object");
        return s;
    }
    for (const auto& [k, v] : j.items()) {
        if (k == "window") {
            if (!v.is_object()) {
                bad(k, "expected an object");
                continue;
            }
            for (const auto& [wk, wv] : v.items()) {
                if (wk == "width" || wk == "height") {
                    // The range is tested as a double before narrowing to int; otherwise
                    // 4294967936 could wrap to 640 and pass. Both limits are allowed.
                    if (!wv.is_number_integer() || wv.get<double>() < 320 || wv.get<double>() > 16384)
                        bad("window." + wk, "expected whole pixels from 320 to 16384");
                    else
                        (wk == "width" ? s.windowWidth : s.windowHeight) = wv.get<int>();
                } else if (wk == "fullscreen" || wk == "vsync") {
                    if (!wv.is_boolean())
                        bad("window." + wk, "expected true or false");
                    else
                        (wk == "fullscreen" ? s.fullscreen : s.vsync) = wv.get<bool>();
                } else {
                    bad("window." + wk, "unknown key");
                }
            }
        } else if (k == "lookMultiplier") {
            if (!v.is_number() || v.get<double>() <= 0 || v.get<double>() > 20)
                bad(k, "expected a number above 0, at most 20");
            else
                s.lookMultiplier = v.get<float>();
        } else if (k == "showTouchControlsWithKeyboard") {
            if (!v.is_boolean())
                bad(k, "expected true or false");
            else
                s.showTouchControlsWithKeyboard = v.get<bool>();
        } else if (k == "touchControls") {
            if (!readKeyList(v, s.touchControls)) bad(k, "expected a list of object paths");
        } else if (k == "quality") {
            // The type test must come first, since get<std::string>() throws on any other JSON
            // type.
            if (!v.is_string() || (v.get<std::string>() != "low" && v.get<std::string>() != "medium" &&
                                   v.get<std::string>() != "high"))
                bad(k, "expected \"low\", \"medium\" or \"high\"");
            else
                s.quality = v.get<std::string>();
        } else if (k == "shadowMapSize") {
            if (!v.is_number_integer() || v.get<double>() < -1 || v.get<double>() > 8192)
                bad(k, "expected texels from 0 to 8192 (-1: the quality's)");
            else
                s.shadowMapSize = v.get<int>();
        } else if (k == "keys") {
            if (!v.is_object()) {
                bad(k, "expected an object of key lists");
                continue;
            }
            // Lists are replaced name by name, so bindings the file does not mention keep their
            // defaults, while an empty list clears one.
            rd::InputBindings& b = s.bindings;
            for (const auto& [name, list] : v.items()) {
                std::vector<std::string> keys;
                if (!readKeyList(list, keys)) {
                    bad("keys." + name, "expected a list of key names");
                    continue;
                }
                // Movement has its own fields and four names are actions; every other name becomes
                // a button binding without a complaint. Key names are not checked here.
                if (name == "MoveForward")
                    b.forward = keys;
                else if (name == "MoveBack")
                    b.back = keys;
                else if (name == "MoveLeft")
                    b.left = keys;
                else if (name == "MoveRight")
                    b.right = keys;
                else if (name == "Pause" || name == "Fullscreen" || name == "FrameTimes" || name == "Options")
                    b.actions[name] = keys;
                else
                    b.buttons[name] = keys;
            }
        } else if (k == "invertLook" || k == "masterVolume" || k == "fieldOfView" || k == "accessibility") {
            s.kept[k] = v;  // the settings screen's own: read and checked by desktop_ui
        } else {
            bad(k, "unknown key");
        }
    }
    // Copied after the loop, so the bindings get the final value wherever the key stood, or the
    // default when it was absent or rejected.
    s.bindings.lookMultiplier = s.lookMultiplier;
    return s;
}

json desktopSettingsToJson(const DesktopSettings& s) {
    json keys = json::object();
    // Later writes win: a name in both maps takes the action's list, and the movement fields
    // override both.
    for (const auto& [name, list] : s.bindings.buttons) keys[name] = list;
    for (const auto& [name, list] : s.bindings.actions) keys[name] = list;
    keys["MoveForward"] = s.bindings.forward;
    keys["MoveBack"] = s.bindings.back;
    keys["MoveLeft"] = s.bindings.left;
    keys["MoveRight"] = s.bindings.right;
    json out = {{"window",
                 {{"width", s.windowWidth},
                  {"height", s.windowHeight},
                  {"fullscreen", s.fullscreen},
                  {"vsync", s.vsync}}},
                {"lookMultiplier", s.lookMultiplier},
                {"showTouchControlsWithKeyboard", s.showTouchControlsWithKeyboard},
                {"touchControls", s.touchControls},
                {"quality", s.quality},
                {"shadowMapSize", s.shadowMapSize},
                {"keys", keys}};
    // Kept values win over current ones. If the file had a width of 100, the default is used while
    // running but 100 is written back, beside the current height. Code that changes such a setting
    // must drop its kept entry for the new value to reach the file.
    if (s.kept.is_object())
        for (const auto& [k, v] : s.kept.items()) {
            // Merged member by member, so one kept entry does not wipe out its neighbours; a kept
            // value that is not an object replaces the whole section.
            if ((k == "window" || k == "keys") && v.is_object() && out[k].is_object())
                for (const auto& [ik, iv] : v.items()) out[k][ik] = iv;
            else
                out[k] = v;
        }
    return out;
}

// The values are positional and must follow the field order of QualityPreset. Any name but "low"
// and "high" gets the last row, "medium" included.
QualityPreset qualityPreset(const std::string& name) {
    if (name == "low") return {0, 0, 1, 0.5f, false, 1.0f, true, false};
    if (name == "high") return {2048, 4, 8, 1.0f, true, 1.0f, false, true};
    return {1024, 4, 4, 1.0f, true, 1.0f, false, true};
}

std::filesystem::path defaultDesktopSettingsFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    // A variable that is set but empty counts as unset. With only HOME=/home/u the result is
    // /home/u/.config/redoubt/config.json.
    if (xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = std::filesystem::temp_directory_path();
    return base / "redoubt" / "config.json";
}

LoadedDesktopSettings loadDesktopSettings(const std::filesystem::path& file) {
    LoadedDesktopSettings out;
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    // A missing file is the normal first start and no problem; any other error, such as a folder
    // that may not be searched, must not lead to an overwrite.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        out.problems.push_back(file.string() + ": " + ec.message() +
                               " (defaults used; the path is left as it is)");
        out.writable = false;
        return out;
    }
    if (!std::filesystem::exists(status)) return out;
    auto unusable = [&](const std::string& why) {
        out.problems.push_back(file.string() + ": " + why + " (defaults used; the path is left as it is)");
        out.writable = false;
        return out;
    };
    // Tested before opening, because opening a FIFO could block the start-up.
    if (!std::filesystem::is_regular_file(status)) return unusable("not a regular file");
    std::ifstream in(file, std::ios::binary);
    if (!in) return unusable("cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return unusable("cannot be read");
    std::string why;
    auto parsed = rd::parseJson(text.str(), &why);
    if (!parsed) {
        // Kept for the player to look at (and never lost); a fresh file replaces it.
        std::string error;
        // Once the broken file is moved away its path is free, so `writable` is left alone. If the
        // move fails the file is still there, and the return below protects it.
        if (auto kept = desktop_ui::moveAside(file, &error)) {
            out.problems.push_back(file.string() + ": " + why + " (kept as " + kept->string() +
                                   "; defaults used)");
            return out;
        }
        return unusable(why + "; " + error);
    }
    const json& j = *parsed;
    std::vector<std::string> problems;
    // Single bad values do not clear `writable`, because they survive a save through `kept`.
    out.settings = readDesktopSettings(j, &problems);
    for (auto& p : problems) out.problems.push_back(file.string() + ": " + p);
    return out;
}

bool saveDesktopSettings(const std::filesystem::path& file, const DesktopSettings& s, std::string* error) {
    desktop_ui::removeStaleTemps(file);
    // An empty string means success. The replacement is atomic, so a failed save does not leave a
    // half-written settings file.
    if (auto e = desktop_ui::replaceFileAtomically(file, desktopSettingsToJson(s).dump(2) + "\n");
        !e.empty()) {
        if (error) *error = file.string() + ": " + e;
        return false;
    }
    return true;
}

}  // namespace app
