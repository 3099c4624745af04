/*
 * Builds the render settings from a camera background and an optional JSON object. Sky defaults
 * are derived from the background first, then each known key overrides its field, and last the fog
 * takes the final horizon colour unless it was given one. A bad value or unknown key is reported,
 * when a list is supplied, and leaves the setting as it was, so a usable result comes back
 * whatever the input.
 */
#include "engine/backends/gl/render_settings.h"

#include <algorithm>

namespace rd::gl {

namespace {

bool readColor(const json& j, glm::vec3& out) {
    // A fourth component is tolerated but never read.
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
    glm::vec3 c;
    for (int i = 0; i < 3; ++i) {
        if (!j[static_cast<size_t>(i)].is_number()) return false;
        // Values above 1 are allowed, up to 16; negatives become 0.
        c[i] = std::clamp(j[static_cast<size_t>(i)].get<float>(), 0.0f, 16.0f);
    }
    // Written only once all three components are read, so a half-valid colour leaves the default
    // intact.
    out = c;
    return true;
}

}  // namespace

RenderSettings readRenderSettings(const json& render, const glm::vec3& bg,
                                  std::vector<std::string>* problems) {
    RenderSettings s;
    // The sky blends from the camera's background overhead to a lighter haze at the horizon
    // (lighter in proportion, so a night sky stays dark), and distant things fade into it.
    s.skyZenith = bg;
    // A background component of 0.2 gives 0.38 here and 0.228 for the ground; 0.8 would give 1.34
    // and is held at 1.
    s.skyHorizon = glm::min(bg * 1.6f + glm::vec3(0.06f), glm::vec3(1.0f));
    // Derived before the keys are read: a skyHorizon in the JSON does not change the ground
    // colour.
    s.skyGround = s.skyHorizon * 0.6f;
    bool fogColorSet = false;
    if (render.is_object()) {
        auto bad = [&](const std::string& key, const char* what) {
            if (problems) problems->push_back("render." + key + ": expected " + what);
        };
        for (auto& [k, v] : render.items()) {
            if (k == "ambientSky" || k == "ambientGround" || k == "fogColor" || k == "skyZenith" ||
                k == "skyHorizon" || k == "skyGround") {
                glm::vec3* target = k == "ambientSky"      ? &s.ambientSky
                                    : k == "ambientGround" ? &s.ambientGround
                                    : k == "fogColor"      ? &s.fogColor
                                    : k == "skyZenith"     ? &s.skyZenith
                                    : k == "skyHorizon"    ? &s.skyHorizon
                                                           : &s.skyGround;
                if (!readColor(v, *target))
                    bad(k, "a colour [r, g, b]");
                else if (k == "fogColor")
                    fogColorSet = true;
            } else if (k == "fogDensity" || k == "fogStart" || k == "shadowDistance" ||
                       k == "shadowStrength") {
                if (!v.is_number() || v.get<float>() < 0) {
                    bad(k, "a number of at least 0");
                    continue;
                }
                // Negative numbers were reported above, but values past a limit are adjusted
                // silently: a shadowDistance of 0 becomes 1, a shadowStrength of 3 becomes 1.
                float f = v.get<float>();
                if (k == "fogDensity")
                    s.fogDensity = std::min(f, 10.0f);
                else if (k == "fogStart")
                    s.fogStart = std::min(f, 100000.0f);
                else if (k == "shadowDistance")
                    s.shadowDistance = std::clamp(f, 1.0f, 2000.0f);
                else
                    s.shadowStrength = std::min(f, 1.0f);
            } else if (k == "shadows") {
                if (!v.is_boolean())
                    bad(k, "true or false");
                else
                    s.shadows = v.get<bool>();
            } else if (problems) {
                problems->push_back("render: unknown key \"" + k + "\"");
            }
        }
    } else if (!render.is_null() && problems) {
        // Null means no settings were given and is not a problem.
        problems->push_back("render: expected an object");
    }
    // Must follow the loop, so that a custom horizon also colours the fog. A fogColor that could
    // not be read counts as not given.
    if (!fogColorSet) s.fogColor = s.skyHorizon;
    return s;
}

}  // namespace rd::gl
