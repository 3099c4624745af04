/*
 * Holds the player's options, keeps them in a JSON file and turns bound keys into engine button
 * presses. A change replaces the options as a whole, then apply() resolves the key names and calls
 * the registered appliers, and store() writes the file. input() loads the file on its first call
 * if nothing has done so yet, then compares the keys with the buttons it holds down. Appliers get
 * the current options on registration and again at each apply(), so they may be added before or
 * after loading.
 */
#include "desktop_ui/OptionsService.h"

#include <algorithm>

#include "desktop_ui/atomic_file.h"
#include "engine/input.h"
#include "engine/log.h"

namespace desktop_ui {

namespace {

/// Actions that are not virtual buttons: movement keys stand for the rig's keys, the others are
/// the desktop runtime's own.
bool isButtonAction(const std::string& action) {
    // An action missing from this list counts as a virtual button and gets pressed by input(), so
    // a new action of another kind must be added here.
    static const std::vector<std::string> others{"MoveForward", "MoveBack",   "MoveLeft",   "MoveRight",
                                                 "Pause",       "Fullscreen", "FrameTimes", "Options"};
    return std::find(others.begin(), others.end(), action) == others.end();
}

struct KeyName {
    rd::Key key;
    const char* name;
};
// Options hold keys by these names, so renaming an entry leaves bindings made under the old name
// without a key.
constexpr KeyName kSpecial[] = {
    {rd::Key::Escape, "Escape"},
    {rd::Key::Return, "Return"},
    {rd::Key::Space, "Space"},
    {rd::Key::Tab, "Tab"},
    {rd::Key::Backspace, "Backspace"},
    {rd::Key::UpArrow, "Up"},
    {rd::Key::DownArrow, "Down"},
    {rd::Key::LeftArrow, "Left"},
    {rd::Key::RightArrow, "Right"},
    {rd::Key::LeftShift, "Left Shift"},
    {rd::Key::RightShift, "Right Shift"},
    {rd::Key::LeftControl, "Left Ctrl"},
    {rd::Key::RightControl, "Right Ctrl"},
    {rd::Key::LeftAlt, "Left Alt"},
    {rd::Key::RightAlt, "Right Alt"},
};

}  // namespace

// Letters and digits are computed from their distance to the first one, so A + 2 gives "C"; this
// needs both enum ranges to be unbroken. A key with no name here gives an empty string.
std::string desktopKeyName(int engineKey) {
    auto k = static_cast<rd::Key>(engineKey);
    if (k >= rd::Key::A && k <= rd::Key::Z)
        return std::string(1, static_cast<char>('A' + (engineKey - static_cast<int>(rd::Key::A))));
    if (k >= rd::Key::Alpha0 && k <= rd::Key::Alpha9)
        return std::string(1, static_cast<char>('0' + (engineKey - static_cast<int>(rd::Key::Alpha0))));
    for (const auto& s : kSpecial)
        if (s.key == k) return s.name;
    return {};
}

// The inverse of desktopKeyName(), found by trying each key in turn, so both directions share one
// set of names. When nothing matches, engineKey is left alone.
bool engineKeyOf(const std::string& name, int& engineKey) {
    for (int k = static_cast<int>(rd::Key::A); k <= static_cast<int>(rd::Key::RightAlt); ++k)
        if (desktopKeyName(k) == name) {
            engineKey = k;
            return true;
        }
    return false;
}

OptionsService::OptionsService(rd::Engine& engine) : engine_(engine) {}

void OptionsService::setFile(std::filesystem::path file) { file_ = std::move(file); }

std::filesystem::path OptionsService::file() const {
    return file_.empty() ? engine_.dataDir() / "config.json" : file_;
}

void OptionsService::load() {
    // Set before the work, so a failed load counts too and input() doesn't try again at every
    // frame.
    loaded_ = true;
    const auto path = file();
    std::string error;
    auto bytes = readWholeFile(path, 1 << 20, &error);
    // Without an error text there is nothing to report and the defaults are taken silently. Every
    // path out of load() goes through apply(), so the appliers also hear about defaults.
    if (!bytes) {
        if (!error.empty()) rd::Log::warning("options: " + path.string() + ": " + error + " (defaults used)");
        options_ = PlayerOptions{};
        apply();
        return;
    }
    std::string why;
    auto parsed = rd::parseJson(*bytes, &why);
    if (!parsed || !parsed->is_object()) {
        // Kept for the player to look at; the options start again from the defaults.
        std::string aside;
        auto kept = moveAside(path, &aside);
        rd::Log::warning("options: " + path.string() + ": " + (parsed ? "expected an object" : why) +
                         (kept ? "; kept as " + kept->string() : "; " + aside) + " (defaults used)");
        options_ = PlayerOptions{};
        apply();
        return;
    }
    std::vector<std::string> problems;
    options_ = readPlayerOptions(*parsed, &problems);
    for (const auto& p : problems) rd::Log::warning("options: " + path.string() + ": " + p);
    apply();
}

// Starts from the object already in the file and writes the options into it, instead of beginning
// with an empty one. If the present file can't be read, or is unusable and can't be moved aside,
// nothing is written, so its contents are not overwritten.
bool OptionsService::store() {
    const auto path = file();
    rd::json config = rd::json::object();
    std::string error;
    if (auto bytes = readWholeFile(path, 1 << 20, &error)) {
        if (auto parsed = rd::parseJson(*bytes); parsed && parsed->is_object()) {
            config = std::move(*parsed);
        } else {
            std::string aside;
            if (!moveAside(path, &aside)) {
                rd::Log::warning("options: " + path.string() + ": " + aside + " (not stored)");
                return false;
            }
        }
    } else if (!error.empty()) {
        rd::Log::warning("options: " + path.string() + ": " + error + " (not stored)");
        return false;
    }
    writePlayerOptions(options_, config);
    removeStaleTemps(path);
    // The returned text is the error; empty means the file was replaced.
    if (auto e = replaceFileAtomically(path, config.dump(2) + "\n"); !e.empty()) {
        rd::Log::warning("options: " + path.string() + ": " + e);
        return false;
    }
    return true;
}

// Applies before storing, so a failed write still leaves the new options in force for this
// session.
void OptionsService::change(const PlayerOptions& o) {
    options_ = o;
    apply();
    store();
}

void OptionsService::resetToDefaults() { change(PlayerOptions{}); }

// Works on a copy, so a refused key leaves the current options, the appliers and the file
// untouched.
bool OptionsService::bind(const std::string& action, const std::string& key, std::string* message) {
    PlayerOptions o = options_;
    if (!bindKey(o, action, key, message)) return false;
    change(o);
    return true;
}

// Calls f at once with the current options, before it is registered. The ids count upwards, so one
// that was removed isn't handed out again.
int OptionsService::addApplier(std::function<void(const PlayerOptions&)> f) {
    f(options_);
    appliers_.emplace_back(next_, std::move(f));
    return next_++;
}

void OptionsService::removeApplier(int id) {
    std::erase_if(appliers_, [id](const auto& p) { return p.first == id; });
}

void OptionsService::apply() {
    // Key names resolved once per change of the options, not at every frame's input.
    buttons_.clear();
    for (const auto& [action, keys] : options_.keys) {
        if (!isButtonAction(action)) continue;
        std::vector<int> engineKeys;
        for (const auto& name : keys)
            if (int k = 0; engineKeyOf(name, k)) engineKeys.push_back(k);
        // Names without an engine key are left out, but the action is listed even with no keys at
        // all. That lets input() release it if it was held when its last key went away.
        buttons_.emplace_back(action, std::move(engineKeys));
    }
    auto appliers = appliers_;  // an applier may remove itself
    for (auto& [id, f] : appliers) f(options_);
}

void OptionsService::input() {
    if (!loaded_) load();
    if (devicesBindKeys_) return;
    if (capturing_) {
        // Lets go of whatever was down when capturing began, since releases of its keys aren't
        // followed meanwhile. The list is then empty, so this happens once.
        for (const auto& action : held_) rd::Input::releaseButton(action);
        held_.clear();
        return;
    }
    // A button goes down with a new press of one of its keys (a key already held when it was
    // bound does nothing) and up when none of them is held any more.
    std::vector<std::string> held;
    // With two keys on one action, pressing the second while the first is held sends no second
    // press, and releasing the first keeps the button down until the second goes up. A key pressed
    // and let go within one frame still gives a press, with the release on the next call.
    for (const auto& [action, keys] : buttons_) {
        bool down = false, pressed = false;
        for (const int k : keys) {
            down = down || rd::Input::getKey(static_cast<rd::Key>(k));
            pressed = pressed || rd::Input::getKeyDown(static_cast<rd::Key>(k));
        }
        const bool was = std::find(held_.begin(), held_.end(), action) != held_.end();
        if (was && down) held.push_back(action);
        if (!was && pressed) {
            rd::Input::pressButton(action);
            held.push_back(action);
        }
        if (was && !down) rd::Input::releaseButton(action);
    }
    // Replaced only after the loop, which compares each action with the buttons held at the
    // previous call.
    held_ = std::move(held);
}

}  // namespace desktop_ui
