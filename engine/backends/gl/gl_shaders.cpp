/*
 * Holds the GLSL text of the renderer's programs and hands each out as a named pair of stage
 * bodies. The long stages are joined from pieces: one light function serves both lit stages, one
 * set of sun terms serves the skies, and preprocessor defines cut the lit and UI texts into
 * variants. The accessors build their ShaderSource in function-local statics on the first call, so
 * the references and the character pointers inside them stay valid afterwards. Attribute
 * locations, uniform names and array sizes in the text are a contract with the code that feeds the
 * programs, and the outputs of a vertex stage must match its fragment stage's inputs under the
 * same defines.
 */
#include "engine/backends/gl/gl_shaders.h"

#include <nlohmann/json.hpp>
#include <string>

namespace rd::gl {

// Rules that keep one body valid in both dialects: explicit float literals (ES converts no int
// to float), precision statements in fragment stages (desktop GLSL accepts and ignores them),
// `layout(location)` on stage inputs and outputs, no texture-size or bit tricks beyond ES 3.00.

const char* versionLine(GlslDialect dialect) {
    // GLSL wants #version ahead of everything but blanks and comments, so this line is kept apart
    // from the bodies and must precede a program's defines as well. The newline ends the
    // directive; without it the text joined on behind would become part of it. A value other than
    // Es300 gives the desktop line.
    return dialect == GlslDialect::Es300 ? "#version 300 es\n" : "#version 330 core\n";
}

namespace {

// Point and spot lights, shared by both stages of the lit program (lit per pixel or at the
// vertices).
constexpr const char* kPointLights = R"(
uniform int uLightCount;
uniform vec4 uLightPosition[8];
uniform vec4 uLightColor[8];
uniform vec4 uLightSpot[8];
// Light i's falloff at p (0 beyond its range or outside its cone); `li` is the way to it.
float pointLight(int i, vec3 p, out vec3 li) {
    vec3 d = uLightPosition[i].xyz - p;
    float dist = length(d);
    float range = uLightPosition[i].w;
    li = d / max(dist, 0.0001);
    if (dist >= range) return 0.0;
    float k = dist / range;
    float att = (1.0 - k * k);
    att = att * att / (1.0 + 4.0 * k * k);
    if (uLightColor[i].w > 0.5) {
        float cosOuter = uLightSpot[i].w;
        att *= smoothstep(cosOuter, cosOuter + (1.0 - cosOuter) * 0.3, dot(-li, uLightSpot[i].xyz));
    }
    return att;
}
)";

// Declarations of the lit vertex stage only; kPointLights and kLitVertexMain follow it. The arrays
// hold 20 parts, so aPart must stay within 0 to 19. An attribute that is not fed reads as GL's
// current value, whose x is 0 by default, so a mesh drawn alone takes its matrices and colour from
// slot 0. The outputs under VERTEX_LIGHTING must change together with the inputs in kLitFragment,
// or the program does not link.
constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
// The part a vertex belongs to: 0 for a mesh drawn alone (the attribute is then not fed).
layout(location = 4) in float aPart;
uniform mat4 uPartModel[20];
uniform mat3 uPartNormal[20];
uniform vec4 uPartColor[20];
uniform mat4 uViewProjection;
uniform mat4 uShadowMatrix;
uniform float uShadowNormalOffset;
uniform vec4 uUvTransform;  // tiling (xy) and offset (zw)
uniform float uWorldUv;
uniform float uVertexColors;
out vec2 vUv;
out vec4 vColor;
#ifndef VERTEX_LIGHTING
out vec3 vWorld;
out vec3 vNormal;
out vec4 vShadow;
#else
// Each interpolated value costs every pixel on software GL: this variant passes the colour
// already lit and, for the fog, the depth along the view (exact under interpolation, unlike
// the distance) instead of the world position.
uniform vec3 uCameraPosition;
uniform vec3 uCameraForward;
uniform float uUnlit;
out float vViewDepth;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
#endif
)";

// Adding 0.5 before the truncating int() rounds aPart, so 2.9999 still picks part 3. The ambient
// mix takes n.y from -1..1 to 0..1: a floor facing up gets the full sky colour, a wall half of
// each, a ceiling the ground colour. The shadow position is pushed out along the normal before
// projection, which keeps a surface from shading itself. With world UVs a box's top, normal (0, 1,
// 0), fails the x test, passes the y test and uses world.xz. The light factor is multiplied in
// last, after vertex and part colours.
constexpr const char* kLitVertexMain = R"(
void main() {
    int part = int(aPart + 0.5);
    vec4 world = uPartModel[part] * vec4(aPosition, 1.0);
    vec3 n = normalize(uPartNormal[part] * aNormal);
#ifndef VERTEX_LIGHTING
    vWorld = world.xyz;
    vNormal = n;
    vShadow = uShadowMatrix * vec4(world.xyz + n * uShadowNormalOffset, 1.0);
#else
    vec3 light = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5) + uSunColor * max(dot(n, -uSunDirection), 0.0);
    for (int i = 0; i < 8; ++i) {
        if (i >= uLightCount) break;
        vec3 li;
        float att = pointLight(i, world.xyz, li);
        light += uLightColor[i].rgb * (max(dot(n, li), 0.0) * att);
    }
    // The light as the sRGB factor it scales a colour by.
    vec3 lightSrgb = uUnlit > 0.5 ? vec3(1.0) : pow(light, vec3(1.0 / 2.2));
    vViewDepth = dot(world.xyz - uCameraPosition, uCameraForward);
#endif
    vec2 uv = aUv;
    if (uWorldUv > 0.5) {
        // Projected along the surface's main axis: a steady density on boxes of any size.
        vec3 a = abs(n);
        uv = a.x >= a.y && a.x >= a.z ? world.zy : (a.y >= a.z ? world.xz : world.xy);
    }
    vUv = uv * uUvTransform.xy + uUvTransform.zw;
    vColor = (uVertexColors > 0.5 ? aColor : vec4(1.0)) * uPartColor[part];
#ifdef VERTEX_LIGHTING
    vColor.rgb *= lightSrgb;
#endif
    gl_Position = uViewProjection * world;
}
)";

// The precision lines do more than please ES. Its fragment stage has no default precision for
// floats or shadow samplers, and its ints default to mediump, while a uniform that both stages use
// must have the same precision in each. The vertex stage defaults to highp, so uLightCount and the
// light arrays need highp here too. These lines also have to come before kPointLights, which is
// joined on next and uses floats.
constexpr const char* kLitFragment = R"(
precision highp float;
precision highp int;
precision highp sampler2DShadow;
in vec2 vUv;
in vec4 vColor;
#ifndef VERTEX_LIGHTING
in vec3 vWorld;
in vec3 vNormal;
in vec4 vShadow;
#else
in float vViewDepth;
#endif
layout(location = 0) out vec4 fragColor;
uniform sampler2D uTexture;
uniform float uTextured;
uniform vec3 uEmissive;  // linear
uniform vec3 uEmissiveSrgb;
uniform float uUnlit;
uniform float uSpecular;
uniform float uAdditive;
uniform vec3 uCameraPosition;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform sampler2DShadow uShadowMap;
uniform float uShadowStrength;
uniform vec2 uShadowTexel;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform float uFogStart;
)";

// sunShadow() gives 1 for lit and treats points outside the map as lit, so the map's border casts
// nothing. Its depth bias grows from 0.0008 for a surface facing the sun to 0.0033 at a grazing
// angle. Both curves leave darker colours alone: toneCurve() maps 1.0 to about 0.93, and
// shoulder() maps 1.0 to 0.95 and approaches 1.0 from below. The normal is turned over on back
// faces so that two-sided surfaces are lit from the side seen. Fog is exp(-f * f), with f zero up
// to uFogStart, so nothing nearer is tinted.
constexpr const char* kLitFragmentMain = R"(
#ifndef VERTEX_LIGHTING
float sunShadow(vec3 n, vec3 l) {
    if (uShadowStrength <= 0.0) return 1.0;
    vec3 p = vShadow.xyz / vShadow.w;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    p.z -= 0.0008 + 0.0025 * (1.0 - max(dot(n, l), 0.0));
    // Four filtered taps half a texel apart: each compares four texels, sixteen in all.
    vec2 o = uShadowTexel * 0.5;
    float sum = texture(uShadowMap, vec3(p.xy + vec2(-o.x, -o.y), p.z)) +
                texture(uShadowMap, vec3(p.xy + vec2(o.x, -o.y), p.z)) +
                texture(uShadowMap, vec3(p.xy + vec2(-o.x, o.y), p.z)) +
                texture(uShadowMap, vec3(p.xy + vec2(o.x, o.y), p.z));
    return mix(1.0, sum * 0.25, uShadowStrength);
}
#endif

// Colours arrive as sRGB; light adds up in linear light, then a soft shoulder keeps bright
// sunlit surfaces from clipping before the result goes back to sRGB.
vec3 toLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 toSrgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }
// x^32 by squaring: the same highlight as pow(), without its log and exp per pixel.
float pow32(float x) {
    float y = x * x;
    y *= y;
    y *= y;
    y *= y;
    return y * y;
}
vec3 toneCurve(vec3 c) {
    const float knee = 0.8;
    vec3 over = max(c - knee, vec3(0.0));
    return min(c, vec3(knee)) + (1.0 - knee) * (1.0 - exp(-over / (1.0 - knee)));
}

// The tone curve's shoulder applied in sRGB, without an exp: bright walls still do not clip.
vec3 shoulder(vec3 c) {
    vec3 over = max(c - 0.9, vec3(0.0));
    return min(c, vec3(0.9)) + over / (1.0 + over * 10.0);
}

void main() {
    vec4 base = vColor;
    if (uTextured > 0.5) base *= texture(uTexture, vec2(vUv.x, 1.0 - vUv.y));
    vec3 color;
#ifdef VERTEX_LIGHTING
    // Lit at the vertices (the light is in vColor), no highlight or shadow, and the colour
    // never converted, since (a^2.2 × L)^(1/2.2) = a × L^(1/2.2); the glow is added in sRGB.
    // Software GL runs both sides of every branch, so this variant has no per-pixel lighting
    // code at all.
    color = (uUnlit > 0.5 ? base.rgb : shoulder(base.rgb)) + uEmissiveSrgb;
    float f = uFogDensity * max(vViewDepth - uFogStart, 0.0);
#else
    vec3 albedo = toLinear(base.rgb);
    if (uUnlit > 0.5) {
        color = albedo + uEmissive;
    } else {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 v = normalize(uCameraPosition - vWorld);
        vec3 light = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
        vec3 specular = vec3(0.0);
        vec3 l = -uSunDirection;
        float ndl = max(dot(n, l), 0.0);
        if (ndl > 0.0) {
            float s = sunShadow(n, l);
            light += uSunColor * (ndl * s);
            specular += uSunColor * (pow32(max(dot(n, normalize(l + v)), 0.0)) * uSpecular * s);
        }
        for (int i = 0; i < 8; ++i) {
            if (i >= uLightCount) break;
            vec3 li;
            float att = pointLight(i, vWorld, li);
            if (att <= 0.0) continue;
            float nl = max(dot(n, li), 0.0);
            light += uLightColor[i].rgb * (nl * att);
            specular += uLightColor[i].rgb * (pow32(max(dot(n, normalize(li + v)), 0.0)) * uSpecular * att);
        }
        color = albedo * light + specular + uEmissive;
    }
    color = toSrgb(toneCurve(color));
    float f = uFogDensity * max(length(uCameraPosition - vWorld) - uFogStart, 0.0);
#endif
    float fog = exp(-f * f);
    if (uAdditive > 0.5) {
        // Added light fades with distance instead of turning into fog.
        fragColor = vec4(color * (fog * base.a), base.a);
    } else {
        fragColor = vec4(mix(uFogColor, color, fog), base.a);
    }
}
)";

// Uses the same attribute locations (0 and 4) and the same part matrices as kLitVertex, so the
// vertex layout of a lit mesh can feed it and the shadow falls where the mesh is drawn. A change
// to how the lit stage places vertices has to be made here as well, or shadows come apart from
// their casters.
constexpr const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 4) in float aPart;
uniform mat4 uPartModel[20];
uniform mat4 uLightViewProjection;
void main() {
    gl_Position = uLightViewProjection * (uPartModel[int(aPart + 0.5)] * vec4(aPosition, 1.0));
}
)";

// The body is empty because depth is written from gl_Position without any help from the stage. It
// exists since an ES program needs a fragment stage to link.
constexpr const char* kShadowFragment = R"(
precision highp float;
void main() {
}
)";

// Makes the triangle from gl_VertexID alone, with no attributes: ids 0, 1 and 2 give (-1, -1), (3,
// -1) and (-1, 3), which covers the whole screen without a diagonal seam. With z equal to w the
// depth is exactly 1, so against a buffer cleared to 1 a strict "less" test would reject it. The
// corners are taken back to world space on the near and far planes, and the line between the two
// points is the view ray of a pixel.
constexpr const char* kSkyVertex = R"(
uniform mat4 uInverseViewProjection;
out vec3 vNear;
out vec3 vFar;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    gl_Position = vec4(p, 1.0, 1.0);
    vec4 a = uInverseViewProjection * vec4(p, -1.0, 1.0);
    vec4 b = uInverseViewProjection * vec4(p, 1.0, 1.0);
    vNear = a.xyz / a.w;
    vFar = b.xyz / b.w;
}
)";

// The sun as every sky program draws it, for s the cosine of the angle to it: a wide glow and a
// sharp disc, the powers by squaring (each pow is a log and an exp per pixel in software GL).
// Put in front of a stage's own source: it opens with the precision fragment stages need first.
constexpr const char* kSunTerms = R"(
precision highp float;
float sunGlow(float s) {
    float s2 = s * s;
    float s8 = s2 * s2;
    s8 *= s8;
    return s8 * s2 * 0.1;
}
float sunDisc(float s) {
    float s8 = s * s;
    s8 *= s8;
    s8 *= s8;
    float s32 = s8 * s8;
    s32 *= s32;
    float s256 = s32 * s32;
    s256 *= s256;
    s256 *= s256;
    float s512 = s256 * s256;
    return s512 * s256 * s32 * 1.2;
}
)";

// Needs kSunTerms in front of it for sunDisc() and sunGlow(). At the horizon t is 0 from both
// sides, so the two halves meet in uHorizon without a step, though their exponents differ.
// uSunDirection is the way the light travels, hence the minus. The clamp of s to 0 matters because
// the sun terms are even powers: a negative cosine would draw a second sun on the opposite side of
// the sky.
constexpr const char* kSkyFragment = R"(
precision highp float;
in vec3 vNear;
in vec3 vFar;
layout(location = 0) out vec4 fragColor;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
void main() {
    vec3 d = normalize(vFar - vNear);
    float h = d.y;
    // One pow for both halves: software GL computes both sides of a choice, and each pow is a
    // log and an exp per pixel.
    bool up = h >= 0.0;
    float t = pow(abs(h), up ? 0.6 : 0.4);
    vec3 c = mix(uHorizon, up ? uZenith : uGround, t);
    float s = max(dot(d, -uSunDirection), 0.0);
    c += uSunColor * (sunDisc(s) + sunGlow(s));
    fragColor = vec4(c, 1.0);
}
)";

// The sky of the cheap preset: a dome of directions round the camera, its colour worked out at
// the vertices (rings close together near the horizon, where the gradient bends), so a sky pixel
// costs no more than a plain colour. The sun's disc, too sharp for the vertices, is a small
// cap drawn after it (sunDiscShader).
constexpr const char* kSkyDomeVertex = R"(
layout(location = 0) in vec3 aDirection;
uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
uniform float uRadius;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
out vec3 vColor;
void main() {
    vec3 d = aDirection;
    gl_Position = uViewProjection * vec4(uCameraPosition + d * uRadius, 1.0);
    float h = d.y;
    vec3 c = mix(uHorizon, h >= 0.0 ? uZenith : uGround, sqrt(abs(h)));
    float s = max(dot(d, -uSunDirection), 0.0);
    vColor = c + uSunColor * sunGlow(s);
}
)";

// Writes the interpolated vertex colour as it is. Gradient and glow are already in it, so this
// stage has no uniforms, and a new sky term costs nothing per pixel as long as it is added in
// kSkyDomeVertex.
constexpr const char* kSkyDomeFragment = R"(
precision highp float;
in vec3 vColor;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = vec4(vColor, 1.0);
}
)";

// The sun's disc over the dome, added: the term the full sky adds per pixel, on a cap of
// directions round the sun only.
constexpr const char* kSunDiscVertex = R"(
layout(location = 0) in vec3 aDirection;
uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
uniform float uRadius;
out vec3 vDirection;
void main() {
    vDirection = aDirection;
    gl_Position = uViewProjection * vec4(uCameraPosition + aDirection * uRadius, 1.0);
}
)";

// The direction is normalised again because interpolation across a triangle shortens it, and
// sunDisc() raises the cosine to the 800th power: a length of 0.999 alone would dim the disc to
// about 45 percent. The same power makes the edge sharp, with about 0.61 of the peak left at two
// degrees from the centre and 0.05 at five. Only the disc is drawn here; the glow is already in
// the dome, and adding it again would leave a visible rim at the cap's edge.
constexpr const char* kSunDiscFragment = R"(
precision highp float;
in vec3 vDirection;
layout(location = 0) out vec4 fragColor;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
void main() {
    float s = max(dot(normalize(vDirection), -uSunDirection), 0.0);
    fragColor = vec4(uSunColor * sunDisc(s), 1.0);
}
)";

// The corner is added after the view transform, so the quad lies parallel to the screen however
// the camera turns. aCentreSize.w is the full width for corners at -1 and 1: a size of 2 moves
// each corner by 1. The view looks down negative z, so vDepth is positive in front of the camera,
// and the fog uses that depth instead of the true distance.
constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aCentreSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uView;
uniform mat4 uProjection;
out vec2 vCorner;
out vec4 vColor;
out float vDepth;
void main() {
    vec4 v = uView * vec4(aCentreSize.xyz, 1.0);
    v.xy += aCorner * (aCentreSize.w * 0.5);
    vCorner = aCorner;
    vColor = aColor;
    vDepth = -v.z;
    gl_Position = uProjection * v;
}
)";

// Corner (-1, 1) reads the texture at (0, 0) and (1, -1) at (1, 1), so the quad's top edge shows
// the row at v = 0. Without a texture the particle is a soft round dot whose opacity eases from 1
// at the centre through 0.5 halfway out to 0 at the rim. The colour is multiplied by alpha once,
// here, so vertex and texture colours must come in unmultiplied. Blending has to add the source as
// it is and scale the target by 1 - alpha; the alpha of 0 in the additive case then leaves the
// target whole.
constexpr const char* kParticleFragment = R"(
precision highp float;
in vec2 vCorner;
in vec4 vColor;
in float vDepth;
layout(location = 0) out vec4 fragColor;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform float uFogStart;
uniform float uAdditive;
uniform sampler2D uTexture;
uniform float uTextured;
void main() {
    vec4 c = vColor;
    float a;
    if (uTextured > 0.5) {
        vec4 t = texture(uTexture, vCorner * vec2(0.5, -0.5) + 0.5);
        c.rgb *= t.rgb;
        a = t.a * vColor.a;
    } else {
        a = clamp(1.0 - length(vCorner), 0.0, 1.0);
        a = a * a * (3.0 - 2.0 * a) * vColor.a;
    }
    if (a <= 0.002) discard;
    float f = uFogDensity * max(vDepth - uFogStart, 0.0);
    float fog = exp(-f * f);
    if (uAdditive > 0.5) {
        fragColor = vec4(c.rgb * (fog * a), 0.0);
    } else {
        fragColor = vec4(mix(uFogColor, c.rgb, fog) * a, a);
    }
}
)";

// The strip's corners arrive finished in world space, so unlike the particle quads nothing is
// turned to the camera here. View and projection stay separate matrices because the fog needs the
// depth in view space.
constexpr const char* kRibbonVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in float aAcross;
uniform mat4 uView;
uniform mat4 uProjection;
out vec4 vColor;
out float vAcross;
out float vDepth;
void main() {
    vec4 v = uView * vec4(aPosition, 1.0);
    vColor = aColor;
    vAcross = aAcross;
    vDepth = -v.z;
    gl_Position = uProjection * v;
}
)";

// Opacity falls off as 1 - vAcross squared: 1 on the centre line, 0.75 at 0.5 and 0 at -1 and 1,
// with the clamp keeping values beyond that from going negative. Fog and output follow
// kParticleFragment, premultiplied with alpha 0 for added light, so both can be drawn under one
// blend state; change them together.
constexpr const char* kRibbonFragment = R"(
precision highp float;
in vec4 vColor;
in float vAcross;
in float vDepth;
layout(location = 0) out vec4 fragColor;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform float uFogStart;
uniform float uAdditive;
void main() {
    float a = vColor.a * clamp(1.0 - vAcross * vAcross, 0.0, 1.0);
    float f = uFogDensity * max(vDepth - uFogStart, 0.0);
    float fog = exp(-f * f);
    if (uAdditive > 0.5) {
        fragColor = vec4(vColor.rgb * (fog * a), 0.0);
    } else {
        fragColor = vec4(mix(uFogColor, vColor.rgb, fog) * a, a);
    }
}
)";

// Gives every vertex the same z of 0, so what lies on top has to come from the draw order. The UVs
// pass through without the vertical flip that the lit program makes. In the coverage fill the
// texture scales alpha but not the colour, so that output is not premultiplied and blending must
// multiply by the alpha itself, unlike for particles.
constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uProjection * vec4(aPosition, 0.0, 1.0);
}
)";

// Three fills, each a program of its own: software GL pays for a texture read at every pixel
// whether a choice inside the shader uses it or not, and the UI's large faint panels need none.
constexpr const char* kUiFragment = R"(
precision highp float;
in vec2 vUv;
in vec4 vColor;
layout(location = 0) out vec4 fragColor;
#ifndef UI_SOLID
uniform sampler2D uTexture;
#endif
void main() {
#if defined(UI_SOLID)
    fragColor = vColor;
#elif defined(UI_COVERAGE)
    fragColor = vec4(vColor.rgb, vColor.a * texture(uTexture, vUv).r);
#else
    fragColor = vColor * texture(uTexture, vUv);
#endif
}
)";

// The same attribute-free triangle as in kSkyVertex, with vUv running from 0 to 2 so that the
// visible part spans exactly 0 to 1. Both full-screen passes over an image use it.
constexpr const char* kEdgeSmoothVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Where the luminance of the neighbourhood changes sharply, blend along the edge's direction:
// five unfiltered reads and two filtered ones a pixel, far cheaper than multisampling's
// several samples of every pixel on software GL.
constexpr const char* kEdgeSmoothFragment = R"(
precision highp float;
precision highp int;
in vec2 vUv;
layout(location = 0) out vec4 fragColor;
uniform sampler2D uImage;
uniform vec2 uTexel;
uniform ivec2 uSize;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float lumaAt(ivec2 p) { return luma(texelFetch(uImage, clamp(p, ivec2(0), uSize - 1), 0).rgb); }
void main() {
    ivec2 p = clamp(ivec2(vUv * vec2(uSize)), ivec2(0), uSize - 1);
    vec3 m = texelFetch(uImage, p, 0).rgb;
    float lnw = lumaAt(p + ivec2(-1, 1));
    float lne = lumaAt(p + ivec2(1, 1));
    float lsw = lumaAt(p + ivec2(-1, -1));
    float lse = lumaAt(p + ivec2(1, -1));
    float lm = luma(m);
    float lo = min(lm, min(min(lnw, lne), min(lsw, lse)));
    float hi = max(lm, max(max(lnw, lne), max(lsw, lse)));
    vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
    float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), vec2(-4.0), vec2(4.0)) * uTexel;
    vec3 a = 0.5 * (texture(uImage, vUv - dir * (1.0 / 6.0)).rgb + texture(uImage, vUv + dir * (1.0 / 6.0)).rgb);
    // Flat areas and blends that overshoot the neighbourhood keep the pixel as it was.
    float la = luma(a);
    bool edge = hi - lo >= max(0.04, hi * 0.125) && la >= lo && la <= hi;
    fragColor = vec4(edge ? a : m, 1.0);
}
)";

// A scaled 3D view stretched over the window: one filtered read a pixel.
constexpr const char* kUpscaleFragment = R"(
precision highp float;
in vec2 vUv;
layout(location = 0) out vec4 fragColor;
uniform sampler2D uImage;
void main() {
    fragColor = vec4(texture(uImage, vUv).rgb, 1.0);
}
)";

// The lit program's stages: declarations, the shared lights, then the body.
const std::string& litVertexSource() {
    // pointLight() has to stand before the main() that calls it, which fixes the order of the
    // pieces. The string is static because ShaderSource keeps only a c_str() pointer into it.
    static const std::string s = std::string(kLitVertex) + kPointLights + kLitVertexMain;
    return s;
}
const std::string& litFragmentSource() {
    // kLitFragment leads because its precision lines must come before the first float in
    // kPointLights. Both lit programs point into this one string.
    static const std::string s = std::string(kLitFragment) + kPointLights + kLitFragmentMain;
    return s;
}

}  // namespace

const ShaderSource& litShader() {
    // No defines are given, so VERTEX_LIGHTING stays undefined in both stages and the per-pixel
    // paths are compiled.
    static const ShaderSource s{"lit", litVertexSource().c_str(), litFragmentSource().c_str()};
    return s;
}
const ShaderSource& litVertexLightingShader() {
    // Same texts as litShader(). The define goes in front of both bodies, which switches the
    // outputs of one stage and the inputs of the other together.
    static const ShaderSource s{"lit (vertex lighting)", litVertexSource().c_str(),
                                litFragmentSource().c_str(), "#define VERTEX_LIGHTING 1\n"};
    return s;
}
const ShaderSource& shadowShader() {
    static const ShaderSource s{"shadow", kShadowVertex, kShadowFragment};
    return s;
}
const ShaderSource& skyShader() {
    // The joined string must be static, like the ShaderSource that points into it; a plain local
    // would leave the pointer dangling after the first call.
    static const std::string fragment = std::string(kSunTerms) + kSkyFragment;
    static const ShaderSource s{"sky", kSkyVertex, fragment.c_str()};
    return s;
}
const ShaderSource& skyDomeShader() {
    // Here the sun terms go in front of the vertex stage, since the glow is worked out per vertex.
    // Their precision line changes nothing there, as highp is the vertex default.
    static const std::string vertex = std::string(kSunTerms) + kSkyDomeVertex;
    static const ShaderSource s{"sky dome", vertex.c_str(), kSkyDomeFragment};
    return s;
}
const ShaderSource& sunDiscShader() {
    // kSunTerms brings both functions along; sunGlow() goes unused in this program.
    static const std::string fragment = std::string(kSunTerms) + kSunDiscFragment;
    static const ShaderSource s{"sun disc", kSunDiscVertex, fragment.c_str()};
    return s;
}
const ShaderSource& particleShader() {
    static const ShaderSource s{"particle", kParticleVertex, kParticleFragment};
    return s;
}
const ShaderSource& ribbonShader() {
    static const ShaderSource s{"ribbon", kRibbonVertex, kRibbonFragment};
    return s;
}
// uSize must be the image's size in pixels, for the exact reads, and uTexel one texel in UV units,
// for the filtered ones, which need linear filtering on the image. A pixel counts as an edge when
// its contrast reaches the larger of 0.04 and an eighth of the brightest luminance: with a
// brightest value of 0.8 that is 0.1. The direction is held to 4 texels per axis and read at a
// sixth of it each way, so samples stay within two thirds of a texel on either axis.
const ShaderSource& edgeSmoothShader() {
    static const ShaderSource s{"edge smoothing", kEdgeSmoothVertex, kEdgeSmoothFragment};
    return s;
}
const ShaderSource& upscaleShader() {
    // Borrows the edge smoothing's vertex stage, whose vUv spans the image once over the window.
    // How smooth the result looks depends on the filter set on uImage.
    static const ShaderSource s{"upscale", kEdgeSmoothVertex, kUpscaleFragment};
    return s;
}
const ShaderSource& uiShader(UiFill fill) {
    // All three programs are built on the first call, whichever fill is asked for. Picture has no
    // define because it is the #else branch of kUiFragment.
    static const ShaderSource picture{"ui (picture)", kUiVertex, kUiFragment};
    static const ShaderSource coverage{"ui (coverage)", kUiVertex, kUiFragment, "#define UI_COVERAGE 1\n"};
    static const ShaderSource solid{"ui (solid)", kUiVertex, kUiFragment, "#define UI_SOLID 1\n"};
    switch (fill) {
        case UiFill::Solid:
            return solid;
        case UiFill::Coverage:
            return coverage;
        case UiFill::Picture:
            break;
    }
    // Reached for Picture and for a value outside the enum, so the function returns a valid
    // program in either case.
    return picture;
}

std::vector<const ShaderSource*> allShaders() {
    // The pointers refer to the accessors' statics and must not be freed. The list is kept by
    // hand: a new program, or a new UiFill, has to be entered here or the compile checks pass it
    // by.
    return {&litShader(),
            &litVertexLightingShader(),
            &shadowShader(),
            &skyShader(),
            &skyDomeShader(),
            &sunDiscShader(),
            &particleShader(),
            &ribbonShader(),
            &uiShader(UiFill::Picture),
            &uiShader(UiFill::Coverage),
            &uiShader(UiFill::Solid),
            &edgeSmoothShader(),
            &upscaleShader()};
}

}  // namespace rd::gl
