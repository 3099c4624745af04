#pragma once
// The player's options in a running game: the values, where they are kept, and who applies them.
// The settings screen changes them through here; each change is applied at once (the appliers:
// the desktop window and devices, the camera, the HUD...) and stored, the whole configuration
// file replaced atomically. A file that does not parse is moved aside (kept) and the defaults
// used. Without a desktop window the engine's keys drive the bound virtual buttons, so headless
// runs play with the same bindings. Main thread only.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desktop_ui/PlayerOptions.h"
#include "engine/engine.h"

namespace desktop_ui {

class OptionsService : public rd::EngineService {
public:
    explicit OptionsService(rd::Engine& engine);

    /// The configuration file; without one set, config.json in the engine's data folder.
    void setFile(std::filesystem::path file);
    std::filesystem::path file() const;
    /// Reads the file (a missing one gives the defaults); problems are logged as warnings. Runs by
    /// itself in the first frame when nobody called it.
    void load();
    /// Writes the options into the file, keeping its other keys. False (warning logged) on failure.
    bool store();

    const PlayerOptions& options() const { return options_; }
    /// Replaces the options, applies and stores them.
    void change(const PlayerOptions& o);
    /// Back to the defaults (keys included), applied and stored.
    void resetToDefaults();
    /// Binds a key; a refused duplicate changes nothing. The message says what happened.
    bool bind(const std::string& action, const std::string& key, std::string* message);

    /// Called with the options at each change, and once at once when added.
    int addApplier(std::function<void(const PlayerOptions&)> f);
    void removeApplier(int id);
    /// The desktop's devices bind the keys themselves; the engine-key binding then stands aside.
    void setDevicesBindKeys(bool on) { devicesBindKeys_ = on; }
    /// While the settings screen waits for a key, keys press no buttons.
    void setCapturingKeys(bool on) { capturing_ = on; }

    void input() override;
    /// After the scenario steps and the devices of the frame.
    int order() const override { return 1000; }

private:
    void apply();
    rd::Engine& engine_;
    std::filesystem::path file_;
    PlayerOptions options_;
    std::vector<std::pair<int, std::function<void(const PlayerOptions&)>>> appliers_;
    int next_ = 1;
    bool devicesBindKeys_ = false;
    bool loaded_ = false;
    bool capturing_ = false;
    std::vector<std::string> held_;
    // The virtual buttons and the engine keys bound to them, from options_.
    std::vector<std::pair<std::string, std::vector<int>>> buttons_;
};

/// The desktop's name of an engine key ("R", "Space", "Left Shift", "Up"); empty when it has none.
std::string desktopKeyName(int engineKey);
/// The engine key of a desktop key name; false when the engine has no such key.
bool engineKeyOf(const std::string& desktopName, int& engineKey);

}  // namespace desktop_ui
