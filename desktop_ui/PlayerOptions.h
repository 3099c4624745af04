#pragma once
// The options a player sets on the settings screen, as they are kept in the desktop
// configuration file (the same JSON keys the desktop runtime reads):
//   {"window": {"fullscreen": false, "vsync": true}, "lookMultiplier": 1, "invertLook": false,
//    "masterVolume": 1, "fieldOfView": 60, "quality": "medium",
//    "keys": {"Reload": ["R"], ...},
//    "accessibility": {"reduceFlashes": false, "highContrastEnemies": false, "crosshairSize": 1,
//                      "crosshairColor": "white", "crosshairDot": false, "soundCues": false}}
// Keys are named as the desktop names them ("R", "Space", "Left Shift").
#include <map>
#include <string>
#include <vector>

#include "engine/json.h"

namespace desktop_ui {

struct Accessibility {
    /// Muzzle flashes, explosions and the blood overlay dimmed.
    bool reduceFlashes = false;
    /// Enemies drawn in a flat bright tint.
    bool highContrastEnemies = false;
    /// Crosshair scale 0.5..3, colour name (see crosshairColors()), centre dot.
    float crosshairSize = 1;
    std::string crosshairColor = "white";
    bool crosshairDot = false;
    /// On-screen cues for sounds that carry meaning (spotted, a zombie's strike, steps behind).
    bool soundCues = false;
    bool operator==(const Accessibility&) const = default;
};

struct PlayerOptions {
    float lookSensitivity = 1;  // 0.1..5, scales mouse and stick look
    bool invertLook = false;
    float masterVolume = 1;  // 0..1, over the game's own sound switch
    float fieldOfView = 60;  // degrees, 50..100
    bool fullscreen = false;
    bool vsync = true;
    std::string quality = "medium";  // "low", "medium", "high", as the desktop runtime reads it
    /// Actions (virtual buttons, movement, the runtime's actions) and their keys.
    std::map<std::string, std::vector<std::string>> keys = defaultKeys();
    Accessibility accessibility;

    static std::map<std::string, std::vector<std::string>> defaultKeys();
    bool operator==(const PlayerOptions&) const = default;
};

/// The rebindable actions in the order the screen lists them.
const std::vector<std::string>& bindableActions();
const std::vector<std::string>& qualityPresets();
const std::vector<std::string>& crosshairColors();
/// The colour of a crosshair colour name (white when unknown), 0..1.
void crosshairRgb(const std::string& name, float rgb[3]);

/// Reads the options' keys from a configuration object; other keys are not looked at. Bad values
/// keep the default, each with a reason in `problems`.
PlayerOptions readPlayerOptions(const rd::json& config, std::vector<std::string>* problems = nullptr);
/// Writes the options' keys into `config`, leaving every other key (and the window's size) as it is.
void writePlayerOptions(const PlayerOptions& o, rd::json& config);

/// Binds `key` to `action` alone. Refused (false, with the message for the screen) when the key
/// already belongs to another action; rebinding an action to its own key changes nothing.
bool bindKey(PlayerOptions& o, const std::string& action, const std::string& key, std::string* message);

}  // namespace desktop_ui
