#include "game_state/GameSettings.h"

void registerGameSettings(rd::SettingsStore& store) {
    store.registerKey("bestscore", std::int32_t{0});
    store.registerKey("sound", std::int32_t{1});
    store.registerKey("unlockLevel2", std::int32_t{0});
    store.registerKey("lens", 5.0f);
    // "Agree to the privacy policy" has no default: reads of it give the caller's.
}
