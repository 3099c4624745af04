/*
 * Checks analytics events by reading back the file they are appended to, and banner requests
 * through the calls a fake host records. Each test builds its engine on a temporary data folder
 * before the first call, because the static functions under test work on the current engine.
 * Refusals are checked twice over, by the returned false and by the recorded warning.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/services.h"
#include "engine/services/services_test_support.h"
#include "tests/support/fake_host.h"

using namespace rd;
using rd::test::TempDir;

namespace {

std::vector<json> readLines(const std::filesystem::path& file) {
    std::vector<json> out;
    std::ifstream in(file);
    // json::parse throws on a malformed line, so a record broken across lines fails the test here.
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
}

TEST(Analytics, EachEventIsOneJsonLineWithItsParameters) {
    TempDir dir;
    Engine e(EngineConfig{.dataDir = dir.path, .logToStderr = false});
    EXPECT_TRUE(Analytics::customEvent("gameStart", {{"potions", 1}}));
    EXPECT_TRUE(Analytics::customEvent("levelUp", {{"level", 2}, {"map", "scene2"}, {"ratio", 0.5}}));
    EXPECT_TRUE(Analytics::customEvent("bare"));
    // The byte 0xff never occurs in valid UTF-8; dump's default strict handling would throw on it.
    EXPECT_TRUE(Analytics::customEvent("odd", {{"text", std::string("bad \xff utf8")}}));
    auto lines = readLines(dir.path / "analytics.jsonl");
    // Stops the test on a wrong count, as the lines are indexed below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["event"], "gameStart");
    EXPECT_EQ(lines[0]["parameters"], json({{"potions", 1}}));
    EXPECT_TRUE(lines[0]["parameters"]["potions"].is_number_integer());
    EXPECT_EQ(lines[1]["parameters"]["map"], "scene2");
    EXPECT_EQ(lines[2]["parameters"], json::object());
    EXPECT_TRUE(lines[0]["time"].is_string());
    // Appending: a new engine adds to the same file.
    {
        Engine again(EngineConfig{.dataDir = dir.path, .logToStderr = false});
        Analytics::customEvent("gameStart", {{"potions", 1}});
    }
    // The four earlier lines plus the one from the second engine.
    EXPECT_EQ(readLines(dir.path / "analytics.jsonl").size(), 5u);
}

TEST(Analytics, RefusesEventsWithoutANameOrWithParametersThatAreNotNamed) {
    TempDir dir;
    Engine e(EngineConfig{.dataDir = dir.path, .logToStderr = false});
    RecordingLog log;
    EXPECT_FALSE(Analytics::customEvent("", {{"a", 1}}));
    // An array has values but no names, so it is refused like the empty name above.
    EXPECT_FALSE(Analytics::customEvent("list", json::array({1, 2})));
    EXPECT_EQ(log.texts(LogLevel::Warning).size(), 2u);
    // Even the file must be absent: refusal comes before any write.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "analytics.jsonl"));
}

TEST(Banner, GoesToTheHostAndAMissingHostIsAWarning) {
    TempDir dir;
    Engine e(EngineConfig{.dataDir = dir.path, .logToStderr = false});
    RecordingLog log;
    // No host is installed yet, so the call fails and is turned into a warning and false.
    EXPECT_FALSE(Banner::request());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "banner"));
    auto host = rd::test::installFakeHost(e);
    EXPECT_TRUE(Banner::request(BannerType::Automatic, BannerPosition::Top));
    auto calls = host->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "showBanner");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"automatic", "top"}));
    // The request must not leave host handles open behind it.
    EXPECT_EQ(e.service<HostLink>().openHandles(), 0);
}

}  // namespace
