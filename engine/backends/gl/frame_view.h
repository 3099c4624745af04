#pragma once
// What every 3D pass of a frame shares: the camera's matrices and the fog.
#include <glm/glm.hpp>

namespace rd::gl {

struct FrameView {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 viewProjection{1.0f};
    glm::vec3 cameraPosition{0.0f};
    glm::vec3 fogColor{0.0f};
    float fogDensity = 0;
    /// Distance from the camera where fog begins.
    float fogStart = 0;
    int width = 1, height = 1;  ///< the viewport in pixels
};

/// Counters of one frame, for the frame-time overlay.
struct DrawStats {
    int drawCalls = 0;
    long triangles = 0;
    int meshes = 0;
    int culled = 0;
    int lights = 0;
    int particles = 0;
    int trails = 0;
    int glyphs = 0;
    /// Milliseconds per pass, measured only when GlRendererOptions::timePasses is on (each pass
    /// then waits for the GL to finish, which slows the frame a little).
    double shadowMs = 0, opaqueMs = 0, translucentMs = 0, effectsMs = 0, postMs = 0, uiMs = 0;
};

}  // namespace rd::gl
