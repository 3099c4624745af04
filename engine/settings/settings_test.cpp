// The Settings façade: the current engine's store, in that engine's data folder, saved when the
// engine ends; the store's reports go to the engine's log.
#include "engine/settings.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "tests/support/temp_dir.h"

using namespace rd;

namespace {

TEST(Settings, WritesReachTheCurrentEnginesFolderAndAreSavedWhenItEnds) {
    test::TempDir dir;
    {
        // No flush is called in this block. Destroying the engine at its end is what saves the
        // values for the second engine to find.
        Engine e{EngineConfig{.dataDir = dir.path, .logToStderr = false}};
        Settings::setInt("bestscore", 120);
        Settings::setString("name", "玩家");
        EXPECT_EQ(Settings::store().filePath(), dir.path / SettingsStore::fileName);
        EXPECT_FALSE(std::filesystem::exists(dir.path / SettingsStore::fileName)) << "not before a flush";
    }
    Engine again{EngineConfig{.dataDir = dir.path, .logToStderr = false}};
    // The defaults -1 and "" differ from the stored values, so a lost setting cannot pass
    // unnoticed.
    EXPECT_EQ(Settings::getInt("bestscore", -1), 120);
    EXPECT_EQ(Settings::getString("name", ""), "玩家");
}

TEST(Settings, FollowsTheCurrentEngine) {
    test::TempDir outerDir, innerDir;
    Engine outer{EngineConfig{.dataDir = outerDir.path, .logToStderr = false}};
    Settings::setInt("sound", 1);
    {
        // The inner engine is the current one until its block ends; then the outer one is current
        // again.
        Engine inner{EngineConfig{.dataDir = innerDir.path, .logToStderr = false}};
        EXPECT_FALSE(Settings::hasKey("sound"));
        Settings::setInt("sound", 0);
    }
    // A 0 here would mean the inner write reached the outer store, and -1 that the outer value was
    // lost.
    EXPECT_EQ(Settings::getInt("sound", -1), 1);
}

TEST(Settings, TheStoresRefusalsAreLoggedAsErrors) {
    test::TempDir dir;
    Engine e{EngineConfig{.dataDir = dir.path, .logToStderr = false}};
    RecordingLog log;
    // The byte 0xFF never occurs in UTF-8. setInt returns nothing, so the log is where the refusal
    // shows.
    Settings::setInt("bad\xff", 1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "not valid UTF-8"));
    EXPECT_FALSE(Settings::hasKey("bad\xff"));
}

}  // namespace
