#pragma once
// The game's persistent settings: typed values under text keys, in the user's data folder.
// Writes go to memory; flush() persists them; a normal exit persists them too.
#include <string>
#include <string_view>

#include "engine/settings_store.h"

namespace rd {

class Settings {
public:
    static int getInt(std::string_view key, int defaultValue = 0);
    static float getFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string getString(std::string_view key, const std::string& defaultValue = "");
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
