/*
 * Checks how the game's data folder is chosen from XDG_DATA_HOME, HOME and the account record. The
 * first test passes values straight to dataDirFrom and leaves the process environment alone. The
 * second changes the real variables step by step and calls defaultDataDir after each change, so
 * its statements depend on their order.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/settings_store.h"
#include "tests/support/env_override.h"

namespace rd {
namespace {

TEST(DataDir, FollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // Null means an unset variable and "" one that is set but empty; both count as missing. With
    // neither variable usable the result is an empty path.
    const Case cases[] = {
        {"/data", "/home/p", "/data/redoubt"},
        {"", "/home/p", "/home/p/.local/share/redoubt"},
        {nullptr, "/home/p", "/home/p/.local/share/redoubt"},
        {"relative/dir", "/home/p", "/home/p/.local/share/redoubt"},
        {"/data", nullptr, "/data/redoubt"},
        {nullptr, "", ""},
        {"/数据", nullptr, "/数据/redoubt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dataDirFrom(c.xdg, c.home), std::filesystem::path(c.expected))
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
    }
}

using test::EnvOverride;

TEST(DataDir, DefaultReadsTheEnvironment) {
    EnvOverride xdg("XDG_DATA_HOME", "/xdg");
    EnvOverride home("HOME", nullptr);
    EXPECT_EQ(defaultDataDir(), std::filesystem::path("/xdg/redoubt"));
    ::unsetenv("XDG_DATA_HOME");
    // An account without a home folder leaves nothing to compare with, so the check is skipped.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir && *account->pw_dir) {
        EXPECT_EQ(defaultDataDir(), std::filesystem::path(account->pw_dir) / ".local/share/redoubt")
            << "the account's home folder stands in for HOME";
    }
    ::setenv("HOME", "/somewhere", 1);
    EXPECT_EQ(defaultDataDir(), std::filesystem::path("/somewhere/.local/share/redoubt"));
}

}  // namespace
}  // namespace rd
