/*
 * Measures how fast scene1 runs with the autopilot playing against a crowd of enemies, and finds
 * the drawing preset this machine can hold. runBench starts with two runs without a window, one
 * for total speed and one split by phase, then plays the scene in a window once per preset if
 * asked. Each run enlarges the enemy pool where the scene file parses, and tops up the fight every
 * 60 frames. The results gather in one report, which is printed as a table, and the chosen preset
 * can be stored in the settings file.
 */
#include "app/desktop/game_bench.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/desktop/desktop_runtime.h"
#include "app/desktop/frame_profile.h"
#include "autopilot/register.h"
#include "engine/data/scene_manager.h"
#include "engine/log.h"
#include "engine/scenes.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

/// What keeps the benchmark's fight going: the player's health topped up and waves as large as
/// the enemies wanted (the pool bounds how many are in play).
void holdTheFight(rd::Engine& e, int enemies) {
    try {
        rd::setStatic(e, "SpawEnemy.level", enemies);
    } catch (const std::exception&) {
        // A build without the spawner's level: its waves stay as they are.
    }
    if (rd::SceneObject* p = e.findWithTag("Player"))
        if (const rd::ClassInfo* ci = e.types().find("CNController"))
            if (rd::Component* c = p->getComponent(*ci)) {
                // The value passes through its JSON form, so this code need not know the type of
                // either field.
                rd::json hp0 = ci->field("hp0")->save(c, rd::SaveContext{});
                rd::setField(e, *c, "hp", hp0);
            }
}

/// scene1 with an object pool that holds the enemies wanted (scene1's own holds fewer); written
/// into the data folder and loaded from there under scene1's name.
bool loadScene1(rd::Engine& e, const BenchOptions& o) {
    auto& mgr = e.service<rd::SceneManager>();
    const int index = mgr.indexOf("scene1");
    if (index < 0) return false;
    const std::filesystem::path assets = e.config().assetsDir;
    std::ifstream in(assets / mgr.build()[static_cast<size_t>(index)].path);
    rd::json scene = rd::json::parse(in, nullptr, false);
    // Parsing without exceptions gives a discarded value for a file that is missing or malformed.
    // The scene then loads the ordinary way, with its own pool.
    if (scene.is_discarded()) return mgr.loadNow(index);
    // A template that cannot be read or parsed is not an object, so it counts as no enemy.
    auto isEnemy = [&](const std::string& templ) {
        std::ifstream t(assets / templ);
        const rd::json j = rd::json::parse(t, nullptr, false);
        return j.is_object() && j.value("tag", "") == "Enemy";
    };
    const std::filesystem::path dir = o.dataDir / "bench";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path file = dir / "scene1.json";
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the scene manager reads it.
    std::ofstream(file) << benchScene(scene, o.enemies, isEnemy).dump(1);
    return mgr.loadFileNow(file);
}

}  // namespace

// Works on a copy and repeats the enemy entries of each ObjectPooler in turn until the pool holds
// enough. With 50 wanted and entries of 10 and 5, the sum goes 15, 25, 30, 40, 45, 55 and stops,
// so it may overshoot. Pools that are already large enough, or hold no enemies, stay as they are.
rd::json benchScene(const rd::json& scene, int enemies,
                    const std::function<bool(const std::string&)>& isEnemyTemplate) {
    rd::json out = scene;
    // A std::function rather than a plain lambda, because it calls itself for the children.
    std::function<void(rd::json&)> visit = [&](rd::json& object) {
        if (!object.is_object()) return;
        if (auto comps = object.find("components"); comps != object.end() && comps->is_array())
            for (auto& c : *comps) {
                if (!c.is_object() || c.value("type", "") != "ObjectPooler") continue;
                auto items = c.find("itemsToPool");
                if (items == c.end() || !items->is_array()) continue;
                // Holds copies, since appending to the items may move the array and leave
                // references into it dangling.
                std::vector<rd::json> pattern;
                int pooled = 0;
                for (const auto& item : *items)
                    if (item.is_object() && item.contains("objectToPool") &&
                        item["objectToPool"].is_string() &&
                        isEnemyTemplate(item["objectToPool"].get<std::string>())) {
                        pattern.push_back(item);
                        pooled += std::max(0, item.value("amountToPool", 0));
                    }
                for (size_t i = 0; !pattern.empty() && pooled < enemies; ++i) {
                    const rd::json& item = pattern[i % pattern.size()];
                    const int amount = std::max(0, item.value("amountToPool", 0));
                    // Without this stop, entries that all have an amount of zero would keep the
                    // loop going forever.
                    if (amount == 0) break;
                    items->push_back(item);
                    pooled += amount;
                }
            }
        if (auto kids = object.find("children"); kids != object.end() && kids->is_array())
            for (auto& k : *kids) visit(k);
    };
    if (auto roots = out.find("objects"); roots != out.end() && roots->is_array())
        for (auto& o : *roots) visit(o);
    return out;
}

namespace {

/// A fresh engine in the benchmark's scene1 with the autopilot; null when the build has no scene1.
std::unique_ptr<rd::Engine> benchEngine(const BenchOptions& o,
                                        const std::function<void(rd::Engine&)>& prepare) {
    auto e =
        std::make_unique<rd::Engine>(rd::EngineConfig{.seed = 1, .dataDir = o.dataDir, .logToStderr = false});
    if (prepare) prepare(*e);
    autopilot::enableAutopilot(*e);
    if (!loadScene1(*e, o)) {
        std::cerr << "bench: no scene1 in this build\n";
        return nullptr;
    }
    return e;
}

// Ten seconds to fill the map before measuring.
constexpr long kWarmFrames = 600;
// The headless runs advance by this fixed step however long a frame took, so the speed of the
// machine does not change the game.
constexpr float kBenchStep = 1.0f / 60.0f;

// The frame count is filled in only after the second run has finished; runBench derives its exit
// code from it.
HeadlessBenchResult runHeadless(const BenchOptions& o, const std::function<void(rd::Engine&)>& prepare) {
    HeadlessBenchResult r;
    r.enemiesWanted = o.enemies;
    // Rounded, because the division by a float step can land just beside a whole number: 30
    // seconds give 1800 frames.
    const auto measuredFrames = std::lround(o.headlessSeconds / kBenchStep);
    // Two runs of the same game (same seed, same steps). The first times the whole loop as the
    // game runs it, for the fast-forward ratio: no phase markers, the enemies counted once a
    // second. The second splits each frame by phase.
    {
        std::unique_ptr<rd::Engine> e = benchEngine(o, prepare);
        if (!e) return r;
        double enemySum = 0;
        long enemySamples = 0;
        Clock::time_point begin;
        for (long f = 0; f < kWarmFrames + measuredFrames; ++f) {
            // The clock starts before this frame's top-up, so the wall time includes the top-ups
            // and enemy counts of the measured part.
            if (f == kWarmFrames) begin = Clock::now();
            if (f % 60 == 0) {
                holdTheFight(*e, o.enemies);
                // With 1800 measured frames the count is taken at frames 600, 660 and so on up to
                // 2340, 30 samples in all.
                if (f >= kWarmFrames) {
                    enemySum += static_cast<double>(e->findAllWithTag("Enemy").size());
                    ++enemySamples;
                }
            }
            e->runFrame(kBenchStep);
        }
        r.wallSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
        r.enemiesInPlay = enemySamples > 0 ? enemySum / static_cast<double>(enemySamples) : 0;
        // The first engine is gone at the end of this block, before the second one is built on the
        // same data folder.
        e->shutdown();
    }
    std::unique_ptr<rd::Engine> e = benchEngine(o, prepare);
    if (!e) return r;
    auto& profile = e->service<FrameProfile>();
    profile.start();
    for (long f = 0; f < kWarmFrames + measuredFrames; ++f) {
        // Done outside beginFrame and endFrame, so the top-up is charged to no phase.
        if (f % 60 == 0) holdTheFight(*e, o.enemies);
        // Clearing before beginFrame makes frame 600 the first one kept, which leaves exactly the
        // measured frames in the samples.
        if (f == kWarmFrames) profile.clear();
        profile.beginFrame();
        e->runFrame(kBenchStep);
        profile.endFrame();
    }
    r.frames = measuredFrames;
    r.gameSeconds = static_cast<double>(measuredFrames) * kBenchStep;
    // Each phase is ranked on its own, so the phase medians need not add up to the median of the
    // whole frame.
    for (int p = 0; p < static_cast<int>(FramePhase::Count); ++p) {
        const auto& s = profile.samples(static_cast<FramePhase>(p));
        r.phases.push_back(
            {framePhaseName(static_cast<FramePhase>(p)), percentileOf(s, 0.5), percentileOf(s, 0.95)});
    }
    r.phases.push_back(
        {"whole frame", percentileOf(profile.frames(), 0.5), percentileOf(profile.frames(), 0.95)});
    e->shutdown();
    return r;
}

// Times one preset at the real pace of the window. Every early return leaves its reason in the
// note, and measured is set only once there are frames to rank.
PresetTiming runWindowPreset(const std::string& preset, const BenchOptions& o, const DesktopSettings& base,
                             const std::function<void(rd::Engine&)>& prepare) {
    PresetTiming t;
    t.preset = preset;
    DesktopSettings s = base;
    s.windowWidth = 1280;
    s.windowHeight = 720;
    s.fullscreen = false;
    s.vsync = false;  // the frame's own cost, not the display's pace
    useQualityPreset(s, preset);
    rd::Engine e(rd::EngineConfig{.seed = 1, .dataDir = o.dataDir, .logToStderr = false});
    auto& desk = e.service<DesktopService>();
    std::string error;
    if (!desk.open(s, &error)) {
        t.note = "no window: " + error;
        return t;
    }
    if (prepare) prepare(e);
    autopilot::enableAutopilot(e);
    if (!loadScene1(e, o)) {
        t.note = "no scene1";
        return t;
    }
    desk.setScenarioRun(true);
    std::vector<double> ms;
    auto last = Clock::now();
    const auto start = last;
    float dt = 1.0f / 60.0f;
    long frame = 0;
    while (desk.isOpen()) {
        if (frame++ % 60 == 0) holdTheFight(e, o.enemies);
        // Taken after the top-up, so the sample covers runFrame alone.
        const auto t0 = Clock::now();
        e.runFrame(dt);
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        // The first two seconds (shader compilation, first uploads) are not the game's pace.
        if (elapsed > 2.0) ms.push_back(std::chrono::duration<double, std::milli>(now - t0).count());
        if (elapsed > 2.0 + o.windowSeconds) break;
        // The next step follows real time, within limits: a stall of 300 ms moves the game on by
        // 0.1 s only.
        dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.0005f, 0.1f);
        last = now;
    }
    // Empty when the window closed within the first two seconds. If it closed later, the frames
    // gathered until then still count.
    if (ms.empty()) {
        t.note = "the window closed";
    } else {
        t.measured = true;
        t.median = percentileOf(ms, 0.5);
        t.p95 = percentileOf(ms, 0.95);
    }
    e.shutdown();
    return t;
}

}  // namespace

// The order from lightest to heaviest matters: choosePreset keeps the last one that fits.
const std::vector<std::string>& qualityPresetNames() {
    static const std::vector<std::string> names = {"low", "medium", "high"};
    return names;
}

// Also clears a shadow map size set by hand, which would otherwise override that of the preset.
void useQualityPreset(DesktopSettings& s, const std::string& name) {
    s.quality = name;
    s.shadowMapSize = -1;
}

// A later preset that fits replaces an earlier one. With limits of 16 and 20 ms, low at 5 and 7,
// medium at 12 and 15 and high at 22 and 30 give medium. Empty when none fits.
std::optional<std::string> choosePreset(const std::vector<PresetTiming>& timings, double medianMs,
                                        double p95Ms) {
    std::optional<std::string> best;
    for (const auto& t : timings)
        if (t.measured && t.median <= medianMs && t.p95 <= p95Ms) best = t.preset;
    return best;
}

std::string formatBenchTable(const BenchReport& r) {
    const HeadlessBenchResult& h = r.headless;
    std::string out;
    out += fmt::format("redoubt bench: scene1, autopilot, {} enemies wanted ({:.1f} in play on average)\n",
                       h.enemiesWanted, h.enemiesInPlay);
    // The title is 28 wide to match the rows, which are indented by 2 and padded to 26.
    out += fmt::format("{:<28} {:>10} {:>10}\n", "headless frame (ms)", "median", "95%");
    for (const auto& p : h.phases)
        out += fmt::format("  {:<26} {:>10.3f} {:>10.3f}\n", p.name, p.median, p.p95);
    out += fmt::format("  {:<26} {:>10.0f}x  ({} frames, {:.0f} s of game time in {:.2f} s)\n",
                       "fast-forward", h.fastForward(), h.frames, h.gameSeconds, h.wallSeconds);
    if (!r.presets.empty()) {
        out += fmt::format("{:<28} {:>10} {:>10}\n", "window 1280x720 (ms)", "median", "95%");
        for (const auto& t : r.presets) {
            // A preset without timings prints its note across both number columns: 10 + 1 + 10 =
            // 21.
            if (t.measured)
                out += fmt::format("  {:<26} {:>10.2f} {:>10.2f}{}\n", t.preset, t.median, t.p95,
                                   r.chosen && *r.chosen == t.preset ? "   <- holds 60 fps" : "");
            else
                out += fmt::format("  {:<26} {:>21}\n", t.preset, t.note);
        }
        out += r.chosen ? fmt::format("chosen preset: {}\n", *r.chosen)
                        : std::string("chosen preset: none holds 60 fps here\n");
    }
    if (!r.applied.empty()) out += r.applied + "\n";
    return out;
}

int runBench(const BenchOptions& o, const std::function<void(rd::Engine&)>& prepare) {
    BenchReport report;
    report.headless = runHeadless(o, prepare);
    const std::filesystem::path file = o.settingsFile.empty() ? defaultDesktopSettingsFile() : o.settingsFile;
    // Loaded before the window part, because each preset run starts from the player's own
    // settings.
    LoadedDesktopSettings loaded = loadDesktopSettings(file);
    if (o.window) {
        if (!desktopAvailable()) {
            // An unmeasured entry carries the reason into the table, and chosen stays empty.
            report.presets.push_back({"(all presets)", false, 0, 0, "no display: window part skipped"});
        } else {
            for (const auto& p : qualityPresetNames())
                report.presets.push_back(runWindowPreset(p, o, loaded.settings, prepare));
            report.chosen = choosePreset(report.presets);
        }
    }
    if (o.apply) {
        // Also the case when the window part was not asked for, since only that part chooses a
        // preset.
        if (!report.chosen) {
            report.applied = "--apply: nothing stored (no preset chosen)";
        } else if (!loaded.writable) {
            report.applied = "--apply: " + file.string() + " does not parse; left untouched";
        } else {
            // Changes the loaded settings rather than fresh ones, so the player's other choices
            // are written back too.
            useQualityPreset(loaded.settings, *report.chosen);
            std::string error;
            report.applied = saveDesktopSettings(file, loaded.settings, &error)
                                 ? "--apply: stored \"" + *report.chosen + "\" in " + file.string()
                                 : "--apply: " + error;
        }
    }
    std::cout << formatBenchTable(report) << std::flush;
    // Only the headless part decides the exit code: a missing display or a preset that does not
    // fit is still a success.
    return report.headless.frames > 0 ? 0 : 1;
}

}  // namespace app
