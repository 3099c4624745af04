/*
 * Turns the navigation block of a scene's JSON settings into one complete set of mesh settings,
 * starting from the defaults and overwriting a field for each recognised key. A final range check
 * judges the merged result, and problems go into the caller's list.
 */
#include "engine/navigation/scene_nav_settings.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace rd {

nav::NavSettings sceneNavSettings(const Scene& scene, std::vector<std::string>& problems) {
    const nav::NavSettings defaults;
    nav::NavSettings s;
    const json& all = scene.settings();
    if (!all.is_object() || !all.contains("navigation")) return s;
    const json& n = all["navigation"];
    if (!n.is_object()) {
        problems.push_back("\"navigation\": expected an object");
        return s;
    }
    // Pointers to members let one loop fill these fields; a further float setting becomes readable
    // by adding a row.
    const std::pair<const char*, float nav::NavSettings::*> keys[] = {
        {"agentRadius", &nav::NavSettings::agentRadius}, {"agentHeight", &nav::NavSettings::agentHeight},
        {"maxClimb", &nav::NavSettings::maxClimb},       {"maxSlope", &nav::NavSettings::maxSlope},
        {"cellSize", &nav::NavSettings::cellSize},       {"cellHeight", &nav::NavSettings::cellHeight},
    };
    for (const auto& [key, value] : n.items()) {
        bool known = false;
        for (const auto& [name, member] : keys) {
            if (key != name) continue;
            known = true;
            if (value.is_number())
                s.*member = value.get<float>();
            else
                problems.push_back("\"navigation\": \"" + key + "\": expected a number");
        }
        if (!known) problems.push_back("\"navigation\": unknown key \"" + key + "\"");
    }
    // Checked after merging, so one bad value discards the good ones too: radius 0.3 with slope 95
    // returns the default radius.
    if (std::string why = s.validate(); !why.empty()) {
        problems.push_back("\"navigation\": " + why + "; using the defaults");
        return defaults;
    }
    return s;
}

}  // namespace rd
