#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/engine.h"

namespace rd {
namespace {

class EnvOverride {
public:
    EnvOverride(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvOverride() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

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
