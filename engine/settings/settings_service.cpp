/*
 * Connects the static Settings calls to the settings store owned by the current engine. The
 * service opens the store in the engine's data folder, passes the store's reports to the log and
 * closes the store when it is destroyed. The calls keep no state of their own.
 */
#include "engine/settings/settings_service.h"

#include "engine/log.h"
#include "engine/settings.h"

namespace rd {

SettingsService::SettingsService(Engine& engine)
    : store_(engine.dataDir(), [](SettingsReportLevel level, const std::string& text) {
          // Any level other than Error is logged as a warning.
          if (level == SettingsReportLevel::Error)
              Log::error(text);
          else
              Log::warning(text);
      }) {}

SettingsService::~SettingsService() { store_.close(); }

namespace {
// Looked up on each call and not cached, because the current engine can change, as when one engine
// is nested in another.
SettingsStore& s() { return Engine::current().service<SettingsService>().store(); }
}  // namespace

int Settings::getInt(std::string_view key, int def) { return s().getInt(key, def); }
float Settings::getFloat(std::string_view key, float def) { return s().getFloat(key, def); }
std::string Settings::getString(std::string_view key, const std::string& def) {
    return s().getString(key, def);
}
void Settings::setInt(std::string_view key, int v) { s().setInt(key, v); }
void Settings::setFloat(std::string_view key, float v) { s().setFloat(key, v); }
void Settings::setString(std::string_view key, std::string_view v) { s().setString(key, v); }
bool Settings::hasKey(std::string_view key) { return s().hasKey(key); }
void Settings::deleteKey(std::string_view key) { s().deleteKey(key); }
void Settings::deleteAll() { s().deleteAll(); }
bool Settings::flush() { return s().flush(); }
SettingsStore& Settings::store() { return s(); }

}  // namespace rd
