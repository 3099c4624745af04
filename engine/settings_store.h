#pragma once
// The persistent settings store: typed values (int32, float, UTF-8 text) under UTF-8 text keys.
// Writes go to memory; flush() saves them to one JSON file in the data folder, replacing it
// atomically, so a crash at any moment leaves the previous or the new complete file.
// Not thread-safe: one store per data folder, used from the main thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>  // dump() callers include the library itself

namespace rd {

/// The kinds of value the store keeps.
enum class SettingType { Int, Float, String };

/// A stored or registered value; the alternative held is its type.
using SettingValue = std::variant<std::int32_t, float, std::string>;

/// The type of a value.
SettingType settingTypeOf(const SettingValue& value);

enum class SettingsReportLevel { Warning, Error };

/// Receives the store's warnings and errors, one UTF-8 line each. Called on the thread that uses
/// the store, from its destructor too, so whatever it captures must outlive the store.
using SettingsReporter = std::function<void(SettingsReportLevel, const std::string&)>;

/// The folder the settings file lives in when the command line names none:
/// $XDG_DATA_HOME/redoubt when that variable is an absolute path, else
/// $HOME/.local/share/redoubt (the account's home folder when HOME is unset). Empty when no
/// home folder is known either.
std::filesystem::path defaultDataDir();

/// The same rule from given variable values (null or empty = unset); `home` is already resolved.
std::filesystem::path dataDirFrom(const char* xdgDataHome, const char* home);

/// Typed settings kept in `folder/settings.json`.
///
/// Reads of a missing key, or of a key stored with another type, give the caller's default (or,
/// without one, the key's registered default when it has that type, else 0 / 0.0 / "").
/// A file that cannot be read at start is renamed aside (kept, reported as an error) and the
/// store starts empty; it is never overwritten in place.
class SettingsStore {
public:
    /// Name of the file inside the data folder.
    static constexpr std::string_view fileName = "settings.json";

    /// Loads `folder/settings.json` if present. Does not create the folder (the first flush does).
    /// Without a reporter, warnings and errors go to standard error.
    explicit SettingsStore(std::filesystem::path folder, SettingsReporter report = {});
    /// Saves unflushed changes (failures go to the reporter).
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const;
    float getFloat(std::string_view key, float defaultValue) const;
    std::string getString(std::string_view key, const std::string& defaultValue) const;
    /// As above with the registered default, or 0 / 0.0 / "" when none of that type is registered.
    std::int32_t getInt(std::string_view key) const;
    float getFloat(std::string_view key) const;
    std::string getString(std::string_view key) const;

    /// Store a value in memory, replacing any value of any type under the key. A key or text
    /// that is not valid UTF-8 is refused (reported, nothing stored). Writing a type other than
    /// the registered one is stored but reported as a warning.
    void setInt(std::string_view key, std::int32_t value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string_view value);

    /// True if a value is stored under the key (registration alone does not count).
    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    /// Removes every stored value; registrations stay.
    void deleteAll();

    /// Declares a key the game uses, with its type (the alternative held) and default on read,
    /// e.g. registerKey("lens", 5.0f). Registering again replaces the default.
    void registerKey(std::string_view key, SettingValue defaultValue);

    /// The stored value as JSON, else the registered default, else null.
    nlohmann::json dump(std::string_view key) const;

    /// Saves every value to disk now. False (and an error reported) if it could not be saved;
    /// the changes then stay pending.
    bool flush();
    /// Saves unflushed changes, if any; the store stays usable. False if saving failed.
    bool close();
    /// True while some change has not been saved.
    bool hasUnsavedChanges() const { return dirty_; }

    const std::filesystem::path& filePath() const { return file_; }

private:
    using Values = std::map<std::string, SettingValue, std::less<>>;

    void load();
    bool acceptKey(std::string_view key, const char* operation);
    void store(std::string_view key, SettingValue value);
    const SettingValue* registered(std::string_view key) const;
    void report(SettingsReportLevel level, const std::string& text) const;

    std::filesystem::path folder_;
    std::filesystem::path file_;
    SettingsReporter reporter_;
    Values values_;
    Values registered_;
    bool dirty_ = false;
    // False when an unreadable file could not be moved aside: saving would destroy it.
    bool canSave_ = true;
};

}  // namespace rd
