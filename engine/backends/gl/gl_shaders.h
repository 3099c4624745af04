#pragma once
// The renderer's shader programs as source text. Each body compiles both as desktop GLSL 3.30
// and as GLSL ES 3.00 (the mobile build): only the version line in front of it differs.
#include <string>
#include <vector>

namespace rd::gl {

enum class GlslDialect { Desktop330, Es300 };

/// The version line for a dialect, with its newline.
const char* versionLine(GlslDialect dialect);

/// One program: its name (for logs) and the bodies of its two stages, without a version line;
/// `defines` (preprocessor lines) go between the version line and each body.
struct ShaderSource {
    const char* name;
    const char* vertex;
    const char* fragment;
    const char* defines = "";
};

/// Lit meshes: one directional light with a shadow map, hemisphere ambient, up to 8 point and
/// spot lights, texture times colour, exponential distance fog.
const ShaderSource& litShader();
/// The lit program for the cheapest quality: sky and sun light computed at the vertices, no
/// specular, no shadow lookup; surfaces with point lights on them or an emissive colour are
/// shaded per pixel as litShader() does. Boxy geometry looks nearly the same (a flat face has one
/// normal) for a fraction of the per-pixel work on software GL.
const ShaderSource& litVertexLightingShader();
/// Depth only, into the directional light's shadow map.
const ShaderSource& shadowShader();
/// The sky: a full-screen triangle at the far plane with a vertical gradient and a sun glow.
const ShaderSource& skyShader();
/// The cheap preset's sky: a dome of directions round the camera coloured at its vertices (a
/// square root for the gradient's curve instead of a pow), drawn at the far plane.
const ShaderSource& skyDomeShader();
/// The sun's disc over the dome: a cap of directions round the sun, added per pixel.
const ShaderSource& sunDiscShader();
/// Camera-facing particle quads, instanced, premultiplied colour (alpha 0 adds light).
const ShaderSource& particleShader();
/// Trail ribbons: world-space strips with premultiplied colour.
const ShaderSource& ribbonShader();
/// What a UI quad's pixels take from its texture.
enum class UiFill {
    Solid,     ///< nothing: the vertex colour alone (plain rectangles)
    Coverage,  ///< a one-channel texture (glyph pages, the corner disc) scales the colour's alpha
    Picture,   ///< an RGBA picture tinted by the colour
};
/// UI quads in screen pixels, one program per fill.
const ShaderSource& uiShader(UiFill fill);

/// Post-process anti-aliasing of the 3D view when there is no multisampling: a full-screen
/// triangle that reads the view from a texture and blends across the edges it finds.
const ShaderSource& edgeSmoothShader();

/// A view drawn at a lower resolution, stretched over the window with bilinear filtering.
const ShaderSource& upscaleShader();

/// Every program, for compile checks.
std::vector<const ShaderSource*> allShaders();

/// The most point and spot lights a lit draw takes.
inline constexpr int kMaxPointLights = 8;

}  // namespace rd::gl
