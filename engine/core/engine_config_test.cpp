#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/support/env_override.h"

namespace rd {
namespace {

using test::EnvOverride;

// A relative XDG_DATA_HOME would put the player's data wherever the game was started from.
TEST(EngineConfig, DataFolderIgnoresARelativeXdgDataHome) {
    EnvOverride xdg("XDG_DATA_HOME", "relative/dir");
    EnvOverride home("HOME", "/home/p");
    Engine engine(EngineConfig{.logToStderr = false});
    EXPECT_EQ(engine.dataDir(), std::filesystem::path("/home/p/.local/share/redoubt"));
}

TEST(EngineConfig, DataFolderFollowsAnAbsoluteXdgDataHome) {
    EnvOverride xdg("XDG_DATA_HOME", "/xdg");
    Engine engine(EngineConfig{.logToStderr = false});
    EXPECT_EQ(engine.dataDir(), std::filesystem::path("/xdg/redoubt"));
}

}  // namespace
}  // namespace rd
