#pragma once
// How a scene looks beyond its components: ambient light, fog, sky colours and shadows, from
// the active scene's settings ("render" in the scene file), with defaults derived from the main
// camera's background colour:
//   "render": {"ambientSky": [r, g, b], "ambientGround": [r, g, b],
//              "fogDensity": 0.012, "fogStart": 40, "fogColor": [r, g, b],
//              "skyZenith": [r, g, b], "skyHorizon": [r, g, b], "skyGround": [r, g, b],
//              "shadows": true, "shadowDistance": 60, "shadowStrength": 0.85}
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/scene.h"

namespace rd::gl {

struct RenderSettings {
    glm::vec3 ambientSky{0.34f, 0.36f, 0.40f};
    glm::vec3 ambientGround{0.17f, 0.16f, 0.15f};
    /// Exponential-squared fog: visibility exp(-(density × distance)²); 0 turns fog off.
    float fogDensity = 0.012f;
    /// Scene units from the camera that stay clear of fog.
    float fogStart = 0;
    glm::vec3 fogColor{0.0f};
    glm::vec3 skyZenith{0.0f}, skyHorizon{0.0f}, skyGround{0.0f};
    bool shadows = true;
    /// Scene units in front of the camera that the shadow map covers.
    float shadowDistance = 60;
    /// 0..1: how dark full shadow is against direct light.
    float shadowStrength = 0.85f;
};

/// Settings for a scene's "render" object (null or missing: defaults) and a camera background.
/// Bad values are skipped with a reason each in `problems` (the rest still apply).
RenderSettings readRenderSettings(const json& render, const glm::vec3& background,
                                  std::vector<std::string>* problems = nullptr);

}  // namespace rd::gl
