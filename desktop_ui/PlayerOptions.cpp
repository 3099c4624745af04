/*
 * Holds the default keys and the lists of allowed names, and converts PlayerOptions to and from
 * the configuration's JSON. Reading starts from the defaults and overwrites a field only when its
 * value passes a check, so a bad entry costs that one setting. Writing merges into the JSON it is
 * given, which lets settings owned by others in the same file survive. bindKey changes the key
 * lists in memory only; applying and storing them is left to the caller.
 */
#include "desktop_ui/PlayerOptions.h"

#include <algorithm>
#include <array>

namespace desktop_ui {

using rd::json;

// No key stands under two actions here, so a reset leaves no conflict for bindKey to trip over.
// This also initialises PlayerOptions::keys, so an action that a configuration leaves out keeps
// these keys.
std::map<std::string, std::vector<std::string>> PlayerOptions::defaultKeys() {
    // The desktop's own defaults: the same keys the runtime binds without a configuration.
    return {{"MoveForward", {"W", "Up"}},
            {"MoveBack", {"S", "Down"}},
            {"MoveLeft", {"A", "Left"}},
            {"MoveRight", {"D", "Right"}},
            {"Jump", {"Space"}},
            {"Reload", {"R"}},
            {"ChangeWeapon", {"Q"}},
            {"Sprint", {"Left Shift", "Right Shift"}},
            {"Pause", {"P"}},
            {"Fullscreen", {"F11"}},
            {"FrameTimes", {"F3"}},
            {"Options", {"F10"}}};
}

// PlayerOptions::keys is a map sorted by name, so the order for the screen has to come from this
// list. It names the same twelve actions as defaultKeys(); a new action belongs in both.
const std::vector<std::string>& bindableActions() {
    static const std::vector<std::string> v{"MoveForward", "MoveBack",   "MoveLeft",     "MoveRight",
                                            "Jump",        "Reload",     "ChangeWeapon", "Sprint",
                                            "Pause",       "Fullscreen", "FrameTimes",   "Options"};
    return v;
}

// The reader accepts just these names, so the default "medium" has to stay among them.
const std::vector<std::string>& qualityPresets() {
    static const std::vector<std::string> v{"low", "medium", "high"};
    return v;
}

// Each name needs an entry in crosshairRgb as well; without one the reader would accept it but the
// crosshair would be white.
const std::vector<std::string>& crosshairColors() {
    static const std::vector<std::string> v{"white", "green", "yellow", "cyan", "magenta"};
    return v;
}

void crosshairRgb(const std::string& name, float rgb[3]) {
    static const std::map<std::string, std::array<float, 3>> colours{{"white", {1, 1, 1}},
                                                                     {"green", {0.2f, 1, 0.3f}},
                                                                     {"yellow", {1, 0.9f, 0.1f}},
                                                                     {"cyan", {0.1f, 0.95f, 1}},
                                                                     {"magenta", {1, 0.25f, 0.9f}}};
    auto it = colours.find(name);
    // The fallback needs the "white" entry: at() throws if it is taken out of the table.
    const auto& c = it == colours.end() ? colours.at("white") : it->second;
    std::copy(c.begin(), c.end(), rgb);
}

namespace {

// Checks one JSON object's values and copies the good ones into the options. An absent key is no
// problem and leaves the field alone. The object is held by reference and has to outlive the
// reader. The prefix gives problems their full path, as in "accessibility.crosshairSize: ...".
struct Reader {
    const json& j;
    std::vector<std::string>* problems;
    std::string prefix;

    void bad(const std::string& key, const std::string& why) const {
        if (problems) problems->push_back(prefix + key + ": " + why);
    }
    void flag(const char* key, bool& v) const {
        // Needed before j[key]: the const operator[] must not be used with a key that is not
        // there.
        if (!j.contains(key)) return;
        if (j[key].is_boolean())
            v = j[key].get<bool>();
        else
            bad(key, "expected true or false");
    }
    // The range is checked as a double before narrowing, so a huge number never reaches the float.
    // A fieldOfView of 500 is left out and reported as "fieldOfView: expected a number from 50.0
    // to 100.0".
    void number(const char* key, float& v, float lo, float hi) const {
        if (!j.contains(key)) return;
        if (j[key].is_number() && j[key].get<double>() >= lo && j[key].get<double>() <= hi)
            v = j[key].get<float>();
        else
            bad(key, "expected a number from " + json(lo).dump() + " to " + json(hi).dump());
    }
    // The match is exact, capitals included: "High" is refused where "high" is allowed.
    void choice(const char* key, std::string& v, const std::vector<std::string>& allowed) const {
        if (!j.contains(key)) return;
        if (j[key].is_string() &&
            std::find(allowed.begin(), allowed.end(), j[key].get<std::string>()) != allowed.end())
            v = j[key].get<std::string>();
        else
            bad(key, "expected one of " + json(allowed).dump());
    }
};

}  // namespace

PlayerOptions readPlayerOptions(const json& config, std::vector<std::string>* problems) {
    PlayerOptions o;
    if (!config.is_object()) return o;
    Reader top{config, problems, ""};
    if (config.contains("window") && config["window"].is_object()) {
        Reader w{config["window"], problems, "window."};
        w.flag("fullscreen", o.fullscreen);
        w.flag("vsync", o.vsync);
    }
    top.number("lookMultiplier", o.lookSensitivity, 0.1f, 5);
    top.flag("invertLook", o.invertLook);
    top.number("masterVolume", o.masterVolume, 0, 1);
    top.number("fieldOfView", o.fieldOfView, 50, 100);
    top.choice("quality", o.quality, qualityPresets());
    if (config.contains("keys") && config["keys"].is_object())
        for (const auto& [action, list] : config["keys"].items()) {
            // Every element is checked first because the conversion below throws on one that is
            // not a string. An empty list passes and leaves the action without a key.
            if (!list.is_array() ||
                !std::all_of(list.begin(), list.end(), [](const json& k) { return k.is_string(); })) {
                top.bad("keys." + action, "expected a list of key names");
                continue;
            }
            // The list replaces the action's default keys and is not added to them: "Jump": ["J"]
            // takes Space away.
            o.keys[action] = list.get<std::vector<std::string>>();
        }
    if (config.contains("accessibility")) {
        const json& a = config["accessibility"];
        if (!a.is_object()) {
            top.bad("accessibility", "expected an object");
        } else {
            Reader r{a, problems, "accessibility."};
            r.flag("reduceFlashes", o.accessibility.reduceFlashes);
            r.flag("highContrastEnemies", o.accessibility.highContrastEnemies);
            r.number("crosshairSize", o.accessibility.crosshairSize, 0.5f, 3);
            r.choice("crosshairColor", o.accessibility.crosshairColor, crosshairColors());
            r.flag("crosshairDot", o.accessibility.crosshairDot);
            r.flag("soundCues", o.accessibility.soundCues);
        }
    }
    return o;
}

void writePlayerOptions(const PlayerOptions& o, json& config) {
    if (!config.is_object()) config = json::object();
    // Only a missing or unusable window is replaced. An existing one is changed key by key, so its
    // width stays.
    if (!config.contains("window") || !config["window"].is_object()) config["window"] = json::object();
    config["window"]["fullscreen"] = o.fullscreen;
    config["window"]["vsync"] = o.vsync;
    config["lookMultiplier"] = o.lookSensitivity;
    config["invertLook"] = o.invertLook;
    config["masterVolume"] = o.masterVolume;
    config["fieldOfView"] = o.fieldOfView;
    config["quality"] = o.quality;
    if (!config.contains("keys") || !config["keys"].is_object()) config["keys"] = json::object();
    // An entry the reader refused is put right here: "Reload": "R" left the default in the
    // options, so ["R"] is written.
    for (const auto& [action, list] : o.keys) config["keys"][action] = list;
    const Accessibility& a = o.accessibility;
    config["accessibility"] = {
        {"reduceFlashes", a.reduceFlashes}, {"highContrastEnemies", a.highContrastEnemies},
        {"crosshairSize", a.crosshairSize}, {"crosshairColor", a.crosshairColor},
        {"crosshairDot", a.crosshairDot},   {"soundCues", a.soundCues}};
}

bool bindKey(PlayerOptions& o, const std::string& action, const std::string& key, std::string* message) {
    for (const auto& [other, list] : o.keys) {
        if (other == action) continue;
        if (std::find(list.begin(), list.end(), key) != list.end()) {
            if (message) *message = "\"" + key + "\" is already bound to " + other;
            return false;
        }
    }
    // Reached only after all other actions were searched, so a refusal has changed nothing. The
    // whole old list goes: MoveForward on W and Up, bound to I, keeps neither.
    o.keys[action] = {key};
    if (message) *message = action + ": " + key;
    return true;
}

}  // namespace desktop_ui
