/*
 * Records what happens to test components. Hooks and damage() go through Probe::note(), which
 * appends to the one list returned by events(), so a test can check the order of calls across
 * several objects. Nothing here clears that list; entries stay until a test removes them.
 */
#pragma once
// Small fixtures shared by the core tests.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/random.h"
#include "engine/timing.h"

namespace rd::test {

/// Every hook call of Probe components, as "name:hook".
inline std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

class Probe : public Component {
    RD_COMPONENT(Probe)
public:
    int hits = 0;
    std::string label = "p";
    void onCreate() override { note("create"); }
    void onEnable() override { note("enable"); }
    void onFirstFrame() override { note("first"); }
    void onFrame() override { note("frame"); }
    void onPhysicsStep() override { note("physics"); }
    void onLateFrame() override { note("late"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
    void damage(int n) {
        hits += n;
        note("damage" + std::to_string(n));
    }
    // The label is read at the time of the call, so renaming a probe affects later entries only.
    void note(const std::string& h) { events().push_back(label + ":" + h); }
};

inline void Probe::describe(Describe<Probe>& d) {
    d.field("hits", &Probe::hits);
    d.field("label", &Probe::label);
    d.op("damage", &Probe::damage);
}

}  // namespace rd::test
