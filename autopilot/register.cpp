/*
 * Connects the autopilot to an engine and reports on its run. Registration adds the component type
 * and a scenario section; that section or a direct call reaches enableAutopilot, which installs an
 * after-load hook. The hook acts on later loads only, so enabling has to come before the scene is
 * loaded. The summary reads counters from the pilot it finds in the engine, so it has to run while
 * that pilot still exists.
 */
#include "autopilot/register.h"

#include <fmt/format.h>

#include "autopilot/Autopilot.h"
#include "autopilot/AutopilotPad.h"
#include "engine/scenario_steps.h"
#include "engine/scenes.h"

namespace autopilot {

namespace {

/// Switched on once per engine: puts an autopilot into every scene that has a player.
class AutopilotSwitch : public rd::EngineService {
public:
    // The hook lives as long as the engine that owns this service and calls it.
    explicit AutopilotSwitch(rd::Engine& e) : engine_(e) {}
    void enable() {
        // A non-zero id marks the hook as installed; without this check a second call would put
        // two autopilots into one scene.
        if (hook_) return;
        engine_.service<AutopilotPad>();
        hook_ = rd::Scenes::addAfterLoad([this](rd::Scene& scene) {
            if (!engine_.findWithTag("Player")) return;
            engine_.createObjectIn(scene, "Autopilot").addComponent<Autopilot>();
        });
    }

private:
    rd::Engine& engine_;
    int hook_ = 0;
};

// Gives -1 both when the lookup throws and when the value is not a number, so a build without that
// static still gets a summary.
int staticInt(rd::Engine& e, const char* name) {
    try {
        rd::json v = rd::dumpStatic(e, name);
        return v.is_number() ? v.get<int>() : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

void enableAutopilot(rd::Engine& engine) { engine.service<AutopilotSwitch>().enable(); }

std::string autopilotSummary(rd::Engine& engine, double wallSeconds) {
    const rd::Clock& k = engine.clock();
    std::string out = "autopilot:\n";
    const auto* pilot = engine.findFirst<Autopilot>();
    const int score = staticInt(engine, "SpawEnemy.score"), level = staticInt(engine, "SpawEnemy.level");
    // Negative results fall back to the starting figures: score 0 and level 1.
    out += fmt::format("  score {}, level reached {}\n", score < 0 ? 0 : score, level < 0 ? 1 : level);
    if (pilot) {
        std::string kinds;
        for (const auto& [kind, n] : pilot->killsByKind())
            kinds += fmt::format("{}{} {}", kinds.empty() ? "" : ", ", kind, n);
        out += fmt::format("  kills {}{}\n", pilot->kills, kinds.empty() ? "" : " (" + kinds + ")");
        out +=
            fmt::format("  shots {}, hits {}; reloads {}, weapon changes {}, nodes reached {}\n",
                        pilot->shots, pilot->hits, pilot->reloads, pilot->weaponChanges, pilot->nodesReached);
    } else {
        out += "  no scene with a player was played\n";
    }
    // 600 frames in 2 s of wall time give 3.333 ms a frame; with 10 s of game time that is 5x.
    // Zero frames or zero wall time print 0 instead of dividing.
    const double ms = k.frameCount > 0 ? wallSeconds * 1000.0 / static_cast<double>(k.frameCount) : 0.0;
    out += fmt::format(
        "  {} frames, {:.1f} s of game time in {:.2f} s ({:.3f} ms a frame, {:.0f}x real time)\n",
        k.frameCount, k.unscaledTime, wallSeconds, ms, wallSeconds > 0 ? k.unscaledTime / wallSeconds : 0.0);
    return out;
}

}  // namespace autopilot

void registerAutopilotTypes(const rd::Registration& r) {
    if (r.engine) r.engine->types().add<Autopilot>();
    if (r.steps)
        r.steps->addSection("autopilot", {[](const rd::json& v) {
                                              if (!v.is_boolean())
                                                  throw rd::DataError("expected true or false");
                                          },
                                          [](const rd::json& v, rd::ScenarioOutput&) {
                                              // False leaves things as they are; it does not
                                              // remove a hook already installed.
                                              if (v.get<bool>())
                                                  autopilot::enableAutopilot(rd::Engine::current());
                                          },
                                          nullptr});
}
