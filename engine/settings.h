#pragma once
// The game's persistent settings: typed values under text keys, in the user's data folder.
// Writes go to memory; flush() persists them; a normal exit persists them too.
#include <string>
#include <string_view>

#include "engine/settings_store.h"

namespace rd {

class Settings {
public:
    /// Without a default: the key's registered default (registerKey), else 0 / 0.0 / "".
    static int getInt(std::string_view key) { return store().getInt(key); }
    static float getFloat(std::string_view key) { return store().getFloat(key); }
    static std::string getString(std::string_view key) { return store().getString(key); }
    /// With a default: the caller's, for a key not stored (or stored with another type).
    static int getInt(std::string_view key, int defaultValue);
    static float getFloat(std::string_view key, float defaultValue);
    static std::string getString(std::string_view key, const std::string& defaultValue);
    static void setInt(std::string_view key, int value);
    static void setFloat(std::string_view key, float value);
    static void setString(std::string_view key, std::string_view value);
    static bool hasKey(std::string_view key);
    static void deleteKey(std::string_view key);
    static void deleteAll();
    static bool flush();
    /// The current engine's store (registration, dumps).
    static SettingsStore& store();
};

}  // namespace rd
