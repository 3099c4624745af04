/*
 * Tests the path of the player's options from config.json through the service to its appliers, the
 * stored file and the virtual buttons. The fixture gives a test its own data folder and engine, so
 * a test can write config.json first, call load(), and read the file again after a change. One
 * test calls readPlayerOptions directly because it needs the list of problems. The last one runs
 * whole frames, with key events fed in ahead of the service.
 */
#include "desktop_ui/OptionsService.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "engine/input.h"

namespace desktop_ui {
namespace {

namespace fs = std::filesystem;

/// Feeds a key in the input phase, before the options' binding looks, as a device would.
struct KeyFeed : rd::EngineService {
    explicit KeyFeed(rd::Engine&) {}
    // Holds at most one event. input() sends it once and clears it, so a press is not repeated in
    // later frames and its release has to be fed separately.
    std::optional<std::pair<rd::Key, bool>> next;
    void input() override {
        if (next) rd::InputDevices::keyEvent(next->first, next->second);
        next.reset();
    }
    int order() const override { return -10; }
};

struct Fixture : ::testing::Test {
    fs::path dir;
    std::unique_ptr<rd::Engine> engine;
    Fixture() {
        // This variable hides the namespace rd for plain uses of the name, but a name in front of
        // :: is looked up without variables, so rd::Engine below still means the namespace.
        std::random_device rd;
        dir = fs::temp_directory_path() / ("redoubt-options-" + std::to_string(rd()));
        fs::create_directories(dir);
        engine = std::make_unique<rd::Engine>(rd::EngineConfig{.dataDir = dir, .logToStderr = false});
    }
    ~Fixture() override {
        // The engine goes first, while its data folder still exists. The error_code form of
        // remove_all reports a failure without throwing, which in a destructor would end the test
        // program.
        engine.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    OptionsService& options() { return engine->service<OptionsService>(); }
    // Parses the file afresh at each call, so a check sees what is on disk and not what the
    // service holds in memory.
    rd::json file() {
        std::ifstream in(dir / "config.json");
        return rd::json::parse(in);
    }
};

TEST_F(Fixture, ChangesApplyAtOnceAndAreStoredKeepingOtherKeys) {
    {
        // PlayerOptions has no field for width, shadowMapSize or mine, so they survive only if
        // storing merges into the existing file.
        std::ofstream out(dir / "config.json");
        out << R"({"window": {"width": 1600, "fullscreen": true}, "shadowMapSize": 1024, "mine": [1]})";
    }
    options().load();
    EXPECT_TRUE(options().options().fullscreen);
    std::vector<PlayerOptions> applied;
    options().addApplier([&](const PlayerOptions& o) { applied.push_back(o); });
    PlayerOptions o = options().options();
    o.fieldOfView = 80;
    o.accessibility.reduceFlashes = true;
    options().change(o);
    ASSERT_EQ(applied.size(), 2u);  // once when added, once at the change
    EXPECT_FLOAT_EQ(applied.back().fieldOfView, 80);
    rd::json j = file();
    EXPECT_EQ(j["fieldOfView"], 80);
    EXPECT_EQ(j["accessibility"]["reduceFlashes"], true);
    EXPECT_EQ(j["window"]["width"], 1600);  // the runtime's own keys are left as they were
    EXPECT_EQ(j["shadowMapSize"], 1024);
    EXPECT_EQ(j["mine"], rd::json::array({1}));
    // A second engine reads back what was stored.
    OptionsService again(*engine);
    again.load();
    EXPECT_EQ(again.options(), o);
}

TEST_F(Fixture, DuplicateBindingsAreRefusedAndResetRestoresTheDefaults) {
    options().load();
    std::string message;
    EXPECT_FALSE(options().bind("Reload", "Space", &message));
    EXPECT_EQ(message, "\"Space\" is already bound to Jump");
    EXPECT_EQ(options().options().keys.at("Reload"), std::vector<std::string>{"R"});
    EXPECT_TRUE(options().bind("Reload", "T", &message));
    EXPECT_EQ(options().options().keys.at("Reload"), std::vector<std::string>{"T"});
    EXPECT_TRUE(options().bind("Reload", "T", &message));  // its own key again is no duplicate
    EXPECT_EQ(file()["keys"]["Reload"], rd::json::array({"T"}));
    EXPECT_TRUE(options().bind("Jump", "R", &message));  // R is free once Reload left it
    // By now Reload is on T and Jump on R, so equality with a fresh PlayerOptions shows that the
    // key lists went back too.
    options().resetToDefaults();
    EXPECT_EQ(options().options(), PlayerOptions{});
    EXPECT_EQ(file()["keys"]["Reload"], rd::json::array({"R"}));
}

TEST_F(Fixture, ADamagedFileIsKeptAsideAndTheDefaultsUsed) {
    {
        std::ofstream out(dir / "config.json");
        // The object breaks off after a comma, so it does not parse and even its valid
        // lookMultiplier of 2 is not taken.
        out << R"({"lookMultiplier": 2, )";
    }
    rd::RecordingLog log;
    options().load();
    EXPECT_EQ(options().options(), PlayerOptions{});
    EXPECT_TRUE(log.contains(rd::LogLevel::Warning, "kept as"));
    int aside = 0;
    // rfind with position 0 can match only at the start, so this finds names beginning with the
    // prefix, whatever follows it.
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("config.json.broken-", 0) == 0) {
            ++aside;
            std::ifstream in(e.path());
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), R"({"lookMultiplier": 2, )");
        }
    EXPECT_EQ(aside, 1);
    // Storing unchanged options still writes a new config.json. Its 1 is the default, not the 2 of
    // the damaged file.
    options().change(options().options());
    EXPECT_EQ(file()["lookMultiplier"], 1);
}

TEST(PlayerOptions, BadValuesKeepTheirDefaults) {
    std::vector<std::string> problems;
    PlayerOptions o = readPlayerOptions(rd::json::parse(R"({"fieldOfView": 500, "quality": "ultra",
        "masterVolume": 0.5, "keys": {"Reload": "R", "Jump": ["J"]},
        "accessibility": {"crosshairColor": "green", "crosshairSize": "big"}})"),
                                        &problems);
    EXPECT_FLOAT_EQ(o.fieldOfView, 60);
    EXPECT_EQ(o.quality, "medium");
    EXPECT_FLOAT_EQ(o.masterVolume, 0.5f);
    EXPECT_EQ(o.keys.at("Reload"), std::vector<std::string>{"R"});
    EXPECT_EQ(o.keys.at("Jump"), std::vector<std::string>{"J"});
    EXPECT_EQ(o.accessibility.crosshairColor, "green");
    EXPECT_FLOAT_EQ(o.accessibility.crosshairSize, 1);
    // One each for fieldOfView (above 100), quality (not a preset), Reload (a bare string, not a
    // list) and crosshairSize (text).
    EXPECT_EQ(problems.size(), 4u);
}

TEST_F(Fixture, WithoutWindowTheEngineKeysPressTheBoundButtons) {
    options().load();
    std::string message;
    ASSERT_TRUE(options().bind("Reload", "T", &message));
    auto frame = [&](std::optional<std::pair<rd::Key, bool>> key = {}) {
        engine->service<KeyFeed>().next = key;
        engine->runFrame(1.0f / 60);
    };
    // R was Reload's default key and must do nothing once T has replaced it.
    frame({{rd::Key::R, true}});
    frame();
    EXPECT_FALSE(rd::Input::getButton("Reload"));
    frame({{rd::Key::R, false}});
    frame({{rd::Key::T, true}});
    frame();
    EXPECT_TRUE(rd::Input::getButton("Reload"));
    frame({{rd::Key::T, false}});
    frame();
    EXPECT_FALSE(rd::Input::getButton("Reload"));
    int k = 0;
    ASSERT_TRUE(engineKeyOf("Left Shift", k));
    EXPECT_EQ(desktopKeyName(k), "Left Shift");
}

}  // namespace
}  // namespace desktop_ui
