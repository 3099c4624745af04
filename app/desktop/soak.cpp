/*
 * Assembles a scenario in memory, runs it through the scenario runner and judges the run from what
 * two collectors hold afterwards. The soakProbe step appends a Probe, a snapshot of object counts,
 * pool fill and resident memory, to a vector local to runSoak, while ErrorLines takes in the event
 * stream as a stream buffer. Both must outlive the run, because the step and the stream refer to
 * them. The checks then compare early probes with later ones, and each failure is printed before
 * the exit status is formed.
 */
#include "app/desktop/soak.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "app/game_types.h"
#include "engine/data/scenario_runner.h"
#include "engine/scenes.h"

using namespace rd;

namespace {

/// Keeps only the error lines of the event stream (the stream itself would grow for hours).
class ErrorLines : public std::streambuf {
public:
    std::vector<std::string> errors;
    long lines = 0;

protected:
    // No put area is set, so each character written to the stream arrives here singly. A result
    // other than EOF tells the stream that the write succeeded; returning EOF would put it in a
    // failed state.
    int overflow(int c) override {
        if (c == EOF) return 0;
        if (c == '\n') {
            ++lines;
            if (line_.find("\"level\":\"error\"") != std::string::npos && errors.size() < 20)
                errors.push_back(line_);
            line_.clear();
        } else if (line_.size() < 4096) {
            line_.push_back(static_cast<char>(c));
        }
        return c;
    }

private:
    std::string line_;
};

// The first two numbers of statm are total and resident pages, so 25600 resident pages of 4096
// bytes give 102400 KiB. If the file cannot be read the result is 0, which makes runSoak skip the
// memory check.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long countObjects(const Transform& t) {
    long n = 1;
    for (const Transform* c : t.children()) n += countObjects(*c);
    return n;
}

struct Probe {
    double time = 0;
    long objects = 0, pooled = 0, poolSize = 0, rss = 0;
};

// Both pool figures are sums over the ObjectPooler components, read by field name through the
// class description. Without that class registered they stay 0, and runSoak then skips the pool
// check.
Probe probe(Engine& e) {
    Probe p;
    p.time = e.clock().unscaledTime;
    for (Scene* s : e.loadedScenes())
        for (SceneObject* r : s->roots()) p.objects += countObjects(r->transform());
    if (const ClassInfo* pool = e.types().find("ObjectPooler"))
        for (Component* c : e.allOfType(*pool)) {
            json objects = pool->field("pooledObjects")->save(c, SaveContext{});
            json items = pool->field("itemsToPool")->save(c, SaveContext{});
            p.pooled += static_cast<long>(objects.size());
            for (auto& it : items) p.poolSize += it.value("amountToPool", 0);
        }
    p.rss = residentKiB();
    return p;
}

}  // namespace

namespace app {

int runSoak(double hours, bool memory, const std::string& scene) {
    const double seconds = hours * 3600;

    std::vector<Probe> probes;
    ScenarioSteps steps;
    app::registerGame({.steps = &steps});
    steps.add("soakProbe",
              {[](const json&) {},
               [&probes](const json&, ScenarioOutput&) { probes.push_back(probe(Engine::current())); }});

    Scenario sc;
    sc.file = std::filesystem::current_path() / "soak.json";
    sc.scene = scene;
    sc.seed = 3;
    sc.dt = 1.0 / 30.0;
    sc.until = seconds;
    sc.raw = {{"autopilot", true}};
    size_t index = 0;
    auto add = [&](double at, json step) {
        ScenarioStep s;
        // Read before args takes the object by move, which leaves step without its contents.
        s.action = step["do"].get<std::string>();
        s.args = std::move(step);
        s.at = at;
        s.index = index++;
        sc.steps.push_back(std::move(s));
    };
    for (double t = 10; t < seconds; t += 10)
        add(t, {{"do", "set"},
                {"object", "Player"},
                {"component", "CNController"},
                {"field", "hp"},
                {"value", 2000}});
    // Every minute, half a minute off the level rises (every 180 s), so that no probe counts a
    // level-up banner, which lives for 3 seconds.
    for (double t = 30; t <= seconds; t += 60) add(t, {{"do", "soakProbe"}});

    ErrorLines sink;
    std::ostream out(&sink);
    const auto begin = std::chrono::steady_clock::now();
    // The process id keeps soaks running side by side in separate folders.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("redoubt-soak-" + std::to_string(getpid()));
    runScenario(
        sc, steps, dir, [](Engine& e) { app::registerGame({.engine = &e}); }, out);
    std::filesystem::remove_all(dir);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    int failures = 0;
    auto fail = [&](const std::string& why) {
        std::cerr << "soak: " << why << "\n";
        ++failures;
    };
    for (const auto& line : sink.errors) fail("error line: " + line);
    if (probes.size() < 2) fail("too few probes");
    Probe early, last = probes.empty() ? Probe{} : probes.back();
    long earlyMax = 0, laterMax = 0;
    for (const auto& p : probes) {
        // Probes fall at 30 s, 90 s and so on, so the eleventh, at 630 s, is the last one counted
        // as early, and early ends up holding it; the small margin absorbs rounding in the clock.
        // In a run too short to get past it, early equals last and laterMax stays 0, so neither
        // growth check can fail.
        if (p.time <= 630 + 1e-6) {
            early = p;
            earlyMax = std::max(earlyMax, p.objects);
        } else {
            laterMax = std::max(laterMax, p.objects);
        }
        if (p.poolSize > 0 && p.pooled > p.poolSize)
            fail("pooled objects " + std::to_string(p.pooled) + " past the pool sizes " +
                 std::to_string(p.poolSize) + " at " + std::to_string(p.time) + " s");
    }
    // Hit effects and shells destroy themselves after a moment: a few more at a busy probe are no
    // growth; a leak of one object per shot, kill or wave would run into the hundreds.
    if (laterMax > earlyMax + 8)
        fail("live objects grew from " + std::to_string(earlyMax) + " in the first ten minutes to " +
             std::to_string(laterMax));
    // With 200000 KiB in the early probe, the last one may reach 220000 KiB.
    if (memory && early.rss > 0 && static_cast<double>(last.rss) > static_cast<double>(early.rss) * 1.10)
        fail("resident memory grew from " + std::to_string(early.rss) + " KiB at ten minutes to " +
             std::to_string(last.rss) + " KiB");
    std::printf(
        "soak: %.1f h of game time in %.0f s; %ld events; objects %ld (first ten minutes at most %ld), "
        "pooled %ld of "
        "%ld; resident %ld KiB at ten minutes, %ld KiB at the end; %s\n",
        seconds / 3600, wall, sink.lines, last.objects, earlyMax, last.pooled, last.poolSize, early.rss,
        last.rss, failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}

}  // namespace app
