#pragma once
// The desktop's own settings, apart from the game's settings store: the window, the look
// multiplier, key bindings and the on-screen controls. A JSON file at
// $XDG_CONFIG_HOME/redoubt/config.json (~/.config/redoubt/config.json without it):
//   {"window": {"width": 1280, "height": 720, "fullscreen": false, "vsync": true},
//    "lookMultiplier": 1,
//    "showTouchControlsWithKeyboard": true,
//    "touchControls": ["Canvas/SimPanel/BtnFire", ...],   objects hidden with a keyboard
//    "quality": "medium",                                 "low", "medium" or "high"
//    "shadowMapSize": 2048,                               0: no shadows; absent: the quality's
//    "keys": {"Reload": ["R"], "MoveForward": ["W", "Up"], "Pause": ["P"], ...}}
// The settings screen's options ("invertLook", "masterVolume", "fieldOfView", "accessibility",
// with "quality", "window" and "keys" above) live in the same file (desktop_ui/PlayerOptions.h); they are
// kept as read. Keys are SDL's key names. In "keys", MoveForward / MoveBack / MoveLeft / MoveRight stand for
// the movement keys, Pause / Fullscreen / FrameTimes are the runtime's actions, and any other
// name is a virtual button held while its key is down ("Fire": ["Left Ctrl"] works too).
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/backends/sdl/sdl_input.h"
#include "engine/reflect.h"

namespace app {

struct DesktopSettings {
    int windowWidth = 1280;
    int windowHeight = 720;
    bool fullscreen = false;
    bool vsync = true;
    float lookMultiplier = 1;
    bool showTouchControlsWithKeyboard = true;
    /// Paths of the on-screen controls (found with Engine::findByPath).
    std::vector<std::string> touchControls{"Canvas/SimPanel/StickArea", "Canvas/SimPanel/BtnFire",
                                           "Canvas/SimPanel/BtnReload", "Canvas/SimPanel/BtnJump",
                                           "Canvas/SimPanel/BtnChangeWeapon"};
    /// The drawing quality preset: "low", "medium" or "high" (see qualityPreset).
    std::string quality = "medium";
    /// Texels of the sun's shadow map, 0: no shadows; -1: the quality preset's.
    int shadowMapSize = -1;
    /// Buttons, movement keys and actions, with the look multiplier copied in.
    rd::InputBindings bindings;
    /// The file's entries that were not taken (unknown keys, bad values, also inside "window"
    /// and "keys"), written back as they were so a rewrite loses nothing of the player's.
    rd::json kept = rd::json::object();
};

/// What a quality preset draws with: shadow map texels, multisampling, anisotropic filtering,
/// the share of particles drawn and the post filter that smooths edges without multisampling.
struct QualityPreset {
    int shadowMapSize;
    int msaaSamples;
    int anisotropy;
    float particleDensity;
    bool postAntiAliasing;
    /// The 3D view's resolution as a share of the window's along each side. 1 in every preset
    /// today: stretching a smaller view costs a full-window pass of its own on software GL.
    float renderScale;
    /// Sky and sun lit at the vertices, no highlights (GlRendererOptions::vertexLighting).
    bool vertexLighting;
    /// Mesh textures blend between mip levels (GlRendererOptions::trilinear).
    bool trilinear;
};
/// low: no shadows, no multisampling, no anisotropy, half the particles, no post filter, lit at
/// the vertices, textures from their nearest mip level; medium:
/// 1024, 4 samples, 4, all, the post filter where multisampling is not there; high: 2048, 4
/// samples, 8, all, the same. An unknown name gives medium. Medium draws without multisampling
/// and anisotropic filtering on software OpenGL, where they cost several times the frame; the
/// post filter smooths its edges instead.
QualityPreset qualityPreset(const std::string& name);

/// Settings from the file's JSON. Values of the wrong type or range and unknown keys are
/// skipped (the default stays), each with a reason in `problems`, and kept in `kept`.
DesktopSettings readDesktopSettings(const rd::json& j, std::vector<std::string>* problems = nullptr);
rd::json desktopSettingsToJson(const DesktopSettings& s);

/// $XDG_CONFIG_HOME/redoubt/config.json, or ~/.config/redoubt/config.json.
std::filesystem::path defaultDesktopSettingsFile();

struct LoadedDesktopSettings {
    DesktopSettings settings;
    std::vector<std::string> problems;
    /// False when the file exists but cannot be read or does not parse (a folder, a pipe, no
    /// permission): it is then left alone (never overwritten).
    bool writable = true;
};
/// Reads the file; a missing file gives the defaults. A file that does not parse is moved aside
/// (FILE.broken-<UTC time>, kept for the player) and the defaults are used.
LoadedDesktopSettings loadDesktopSettings(const std::filesystem::path& file);
/// Replaces the file atomically (creating its folder); false with the reason in `error`.
bool saveDesktopSettings(const std::filesystem::path& file, const DesktopSettings& s,
                         std::string* error = nullptr);

}  // namespace app
