#pragma once
#include "engine/engine.h"
#include "engine/settings_store.h"

namespace rd {

/// Owns the engine's settings store; closing it (at engine shutdown) persists unflushed writes.
class SettingsService : public EngineService {
public:
    explicit SettingsService(Engine& engine);
    ~SettingsService() override;
    SettingsStore& store() { return store_; }

private:
    SettingsStore store_;
};

}  // namespace rd
