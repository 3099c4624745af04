#pragma once
// The settings-store keys the game uses, registered with their types and defaults so that a
// fresh install reads and dumps them.
#include "engine/settings_store.h"

void registerGameSettings(rd::SettingsStore& store);
