// Drawing under a real (virtual) X display: scenes are built in code, drawn into a hidden window
// and read back. Without DISPLAY the tests start Xvfb themselves; without either they skip,
// saying why (see tests/support/virtual_display.h). Software OpenGL (Mesa's llvmpipe) is enough.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/backends/gl/effects_renderer.h"
#include "engine/backends/gl/gl_program.h"
#include "engine/backends/gl/gl_renderer.h"
#include "engine/backends/gl/png_writer.h"
#include "engine/backends/gl/render_settings.h"
#include "engine/backends/gl/scene_renderer.h"
#include "engine/backends/sdl/sdl_window.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "engine/web.h"
#include "tests/support/virtual_display.h"

using namespace rd;

namespace {

// Every picture here is drawn at this one size: the hidden window, Screen::setSize, render and
// readPixels all take it, so a pixel that worldToScreenPoint names can be looked up in the
// read-back picture. Many tests also name pixels outright, such as the bar edges and label
// rectangles, and those were worked out for 640 by 360. A change here means working them out
// again.
constexpr int kW = 640, kH = 360;

/// A hidden window with its context current, or the reason there is none.
std::unique_ptr<SdlWindow> openWindow(std::string& why, bool gles = false, bool depth = true) {
    // A reason left by the display set-up means there is nothing to open a window on, so it is
    // handed on before any window is tried.
    if (!rd::test::VirtualDisplay::reason.empty()) {
        why = rd::test::VirtualDisplay::reason;
        return nullptr;
    }
    WindowSettings s;
    s.width = kW;
    s.height = kH;
    s.hidden = true;
    s.resizable = false;
    s.vsync = false;
    s.gles = gles;
    s.depthBuffer = depth;
    // The window's constructor reports failure by throwing. Catching it here turns a machine
    // without usable OpenGL into a skipped test with a reason instead of a failed one.
    try {
        return std::make_unique<SdlWindow>(s);
    } catch (const std::exception& e) {
        why = std::string("no usable OpenGL on the display: ") + e.what();
        return nullptr;
    }
}

// Declares the window in the test's own scope, so its context lasts until the test ends. Put it
// first in the body: locals are destroyed in reverse order, so renderers and caches declared after
// it go while the window still exists. GTEST_SKIP returns from the enclosing function, which must
// therefore return void. It also declares why_, so it fits once per scope. __VA_OPT__ adds the
// comma when openWindow gets further arguments.
#define OPEN_WINDOW_OR_SKIP(window, ...)                       \
    std::string why_;                                          \
    auto window = openWindow(why_ __VA_OPT__(, ) __VA_ARGS__); \
    if (!window) GTEST_SKIP() << why_;

// ---- pictures ----

struct Picture {
    int w = 0, h = 0;
    // Four bytes a pixel, rows from the top of the picture down, which is the order writePng
    // takes; at() turns the row round for callers that count y upwards.
    std::vector<std::uint8_t> rgba;
    /// Pixel at screen coordinates (x right, y up from the bottom, as the engine counts).
    glm::ivec3 at(int x, int y) const {
        // Row 0 is the top one, so y is flipped: in a 640 by 360 picture at(0, 0) reads row 359,
        // byte 359 * 640 * 4 = 919040. The index is not checked, so x must lie in 0 to w - 1 and y
        // in 0 to h - 1.
        const size_t i =
            (static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    // Drops the fraction, so a projected point of (320.7, 180.2) reads pixel (320, 180), the one
    // that contains it.
    glm::ivec3 at(glm::vec2 p) const { return at(static_cast<int>(p.x), static_cast<int>(p.y)); }
};

/// Builds a scene in its own engine: a camera at the origin looking along +z.
struct World {
    // Each World owns its engine, so objects, lights and particles of one scene can't leak into
    // the next. References returned by box and light point into this engine and must not outlive
    // the World.
    Engine e{EngineConfig{.logToStderr = false}};
    Camera* camera = nullptr;
    explicit World(glm::vec4 background = {0.2f, 0.3f, 0.5f, 1}) {
        // The screen size is shared by all engines and not held by this one, so it is set here to
        // agree with what draw renders and reads back.
        Screen::setSize(kW, kH);
        auto& cam = e.createObject("Main Camera");
        cam.setTag("MainCamera");
        camera = &cam.addComponent<Camera>();
        camera->backgroundColor = background;
    }
    // Returns the renderer so that a test can go on to change it, for example into a sphere or to
    // give it a material. The position is the box's centre and the scale its edge lengths: centre
    // y -0.5 with height 1 puts the top face at y = 0, which the ground boxes rely on.
    MeshRenderer& box(const char* name, glm::vec3 at, glm::vec4 color, glm::vec3 scale = glm::vec3(1)) {
        auto& o = e.createObject(name);
        o.transform().setPosition(at);
        o.transform().setLocalScale(scale);
        auto& mr = o.addComponent<MeshRenderer>();
        mr.primitive = PrimitiveShape::Box;
        mr.color = color;
        return mr;
    }
    // Range and colour stay at the component's defaults; the point light tests set both on the
    // returned reference.
    Light& light(LightType type, glm::vec3 at, glm::vec3 eulerDegrees, float intensity = 1) {
        auto& o = e.createObject("light");
        o.transform().setPosition(at);
        o.transform().setEulerAngles(eulerDegrees);
        auto& l = o.addComponent<Light>();
        l.type = type;
        l.intensity = intensity;
        return l;
    }
    // Gives window pixels with y up, the convention of Picture::at, and drops the depth. It reads
    // the camera as it stands now, so ask for points while the camera is where it was for the
    // picture.
    glm::vec2 screenOf(glm::vec3 world) const { return glm::vec2(camera->worldToScreenPoint(world)); }
    // Steps the engine by a sixtieth of a second before rendering, so two calls show two
    // successive frames. Comparing them pixel by pixel works for scenes in which nothing moves by
    // itself.
    Picture draw(GlRenderer& r) {
        e.runFrame(1.0f / 60.0f);
        // Created after the engine's step, so the warnings checked below are those logged while
        // rendering.
        RecordingLog log;
        r.render(e, kW, kH);
        // Waits until GL has carried out all commands before the pixels are read.
        glFinish();
        // Any warning while rendering fails the test, whatever the picture looks like. The
        // streamed message is evaluated on failure alone, so front() is not called on an empty
        // list.
        EXPECT_TRUE(log.texts(LogLevel::Warning).empty()) << log.texts(LogLevel::Warning).front();
        return {kW, kH, GlRenderer::readPixels(kW, kH)};
    }
};

/// A smaller shadow map than the game's: software GL draws it faster, and it is enough here.
GlRendererOptions testOptions() {
    GlRendererOptions o;
    o.shadowMapSize = 1024;
    return o;
}

/// The test options without shadows, lit per pixel or at the vertices (as `low` does).
GlRendererOptions unshadowed(bool atVertices) {
    GlRendererOptions o = testOptions();
    o.shadowMapSize = 0;
    // Besides lighting, this switch selects what the tests below call the cheap preset: coarser
    // round shapes and its own way of drawing sky and fog. With shadows off in both variants, a
    // comparison is left with those differences.
    o.vertexLighting = atVertices;
    return o;
}

/// A root canvas, as the pixel-sized UI tests draw into.
SceneObject& rootCanvas(Engine& e) {
    auto& canvasObject = e.createObject("Canvas");
    canvasObject.addComponent<RectTransform>();
    canvasObject.addComponent<Canvas>();
    return canvasObject;
}

/// A label in a root canvas: rectangle (pixels) from its lower-left corner.
Text& label(Engine& e, const std::string& text, Rect r, int size = 28) {
    auto& canvasObject = rootCanvas(e);
    auto& o = e.createObject("Label", &canvasObject);
    auto& rt = o.addComponent<RectTransform>();
    // With both anchors and the pivot at the parent's lower-left corner, anchoredPosition and
    // sizeDelta are plain pixels. The rectangle {20, 280, 300, 60} then covers x from 20 to 320
    // and y from 280 to 340.
    rt.anchorMin = rt.anchorMax = glm::vec2(0);
    rt.pivot = glm::vec2(0);
    rt.anchoredPosition = {r.x, r.y};
    rt.sizeDelta = {r.width, r.height};
    auto& t = o.addComponent<Text>();
    t.text = text;
    t.fontSize = size;
    t.color = {1, 1, 1, 1};
    t.alignment = TextAnchor::MiddleCenter;
    return t;
}

/// A plain image under `canvas`: rectangle (pixels) from its lower-left corner.
Image& image(Engine& e, SceneObject& canvas, const char* name, Rect r, glm::vec4 color) {
    // Children draw in the order they are created, which the overlap tests depend on: of two
    // images under the same canvas the later one covers the earlier.
    auto& o = e.createObject(name, &canvas);
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = glm::vec2(0);
    rt.anchoredPosition = {r.x, r.y};
    rt.sizeDelta = {r.width, r.height};
    auto& img = o.addComponent<Image>();
    img.color = color;
    return img;
}

// Red must be more than twice each other channel: (200, 90, 80) passes, (200, 110, 80) does not,
// and greys can't. The floor of 90 keeps out near-black pixels such as (3, 1, 1), where the ratio
// alone would mean nothing.
bool reddish(glm::ivec3 c) { return c.r > 90 && c.r > 2 * c.g && c.r > 2 * c.b; }
// The plain sum of the channels, from 0 for black to 765 for white; thresholds such as 700 are on
// that scale.
int brightness(glm::ivec3 c) { return c.r + c.g + c.b; }

// Returns a path in a folder that is made when needed and left in place afterwards, so pictures
// can be looked at after a run. The file itself is not created or cleared, so one from an earlier
// run may still be there.
std::filesystem::path artifact(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / "redoubt-gl-test";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// ---- tests ----

TEST(GlRender, ALitObjectAndALabelShowWhereTheyStand) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    World w;
    w.light(LightType::Directional, {0, 5, 0}, {40, 20, 0});
    w.box("Crate", {0, 0, 6}, {0.9f, 0.15f, 0.1f, 1}, glm::vec3(2));
    const Rect labelRect{20, 280, 300, 60};
    // Mixes Chinese and Latin letters, so the label needs glyphs of both scripts. The reference is
    // kept because the text is emptied later for the second picture.
    Text& text = label(w.e, "开火 Fire 换弹", labelRect);
    Picture pic = w.draw(renderer);
    ASSERT_TRUE(gl::writePng(artifact("lit_object_and_label.png"), pic.w, pic.h, pic.rgba));

    // Not blank: many colours over the frame.
    std::set<int> colours;
    // Looks at every 97th pixel, 2376 of the 230400. As 97 does not divide the width of 640, the
    // samples wander across the columns instead of reading the same few. Stepping by whole pixels
    // keeps i on a red byte.
    for (size_t i = 0; i + 3 < pic.rgba.size(); i += 4 * 97)
        colours.insert(pic.rgba[i] << 16 | pic.rgba[i + 1] << 8 | pic.rgba[i + 2]);
    EXPECT_GT(colours.size(), 20u);

    // The crate's colour where it stands, the sky's beside it.
    const glm::vec2 centre = w.screenOf({0, 0, 6});
    EXPECT_TRUE(reddish(pic.at(centre)))
        << "crate pixel " << pic.at(centre).r << "," << pic.at(centre).g << "," << pic.at(centre).b;
    EXPECT_FALSE(reddish(pic.at(30, 180))) << "left of the crate is sky";

    // The label: drawing it changes pixels, and only inside its rectangle.
    text.text = "";
    // The same scene with an empty label, so whatever differs between the two pictures was drawn
    // by the text.
    Picture without = w.draw(renderer);
    int changed = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (pic.at(x, y) == without.at(x, y)) continue;
            ++changed;
            // Tests the pixel's centre, so column 319 (centre 319.5) counts as inside a rectangle
            // ending at 320 and column 320 (centre 320.5) as outside.
            if (!labelRect.contains({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f})) ++outside;
        }
    EXPECT_GT(changed, 400) << "text pixels where the label is";
    EXPECT_EQ(outside, 0) << "no text pixels outside the label";
    int white = 0;
    // The bounds repeat labelRect: y from 280 up to 340, x from 20 up to 320. Above 700 of 765
    // every channel is at least 191, which leaves out the blended rims of the glyphs.
    for (int y = 280; y < 340; ++y)
        for (int x = 20; x < 320; ++x) white += brightness(pic.at(x, y)) > 700;
    EXPECT_GT(white, 150) << "glyph cores are the label's white";
}

TEST(GlRender, DistantRoundShapesDrawWithFewerTrianglesAndKeepTheirOutline) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    World w;
    w.light(LightType::Directional, {0, 5, 0}, {40, 20, 0});
    MeshRenderer& ball = w.box("Ball", {0, 0, 3}, {0.9f, 0.15f, 0.1f, 1});
    ball.primitive = PrimitiveShape::Sphere;
    w.draw(renderer);
    // The statistics belong to the latest render, so they are copied before the next draw replaces
    // them.
    const long near = renderer.stats().triangles;

    // The same ball far off: a few pixels across, drawn with a fraction of the triangles, and
    // still where it stands, as large as a fine sphere would be.
    ball.transform().setPosition({0, 0, 60});
    Picture far = w.draw(renderer);
    const long coarse = renderer.stats().triangles;
    EXPECT_LT(coarse * 4, near) << near << " triangles near, " << coarse << " far";
    // Disabled instead of removed: the frame without the ball is the backdrop that covered()
    // compares against.
    ball.setEnabled(false);
    Picture none = w.draw(renderer);
    const glm::vec2 c = w.screenOf({0, 0, 60});
    // The ball's radius in pixels, from projecting its centre and a point half a unit to the
    // right, since its diameter is 1.
    const float r = w.screenOf({0.5f, 0, 60}).x - c.x;
    // Below two pixels the probes at 0.6 and 1.6 radii would fall on or next to the centre pixel
    // and say nothing about the outline. At a radius of 3 they lie 1.8 and 4.8 pixels out.
    ASSERT_GT(r, 2.0f);
    auto covered = [&](glm::vec2 p) { return far.at(p) != none.at(p); };
    EXPECT_TRUE(covered(c));
    EXPECT_TRUE(covered(c + glm::vec2(r * 0.6f, 0)));
    EXPECT_TRUE(covered(c - glm::vec2(0, r * 0.6f)));
    EXPECT_FALSE(covered(c + glm::vec2(r * 1.6f, 0)));
}

// Draws the ball at the same seven distances with both presets and compares the triangle counts of
// each pair of frames.
TEST(GlRender, TheCheapPresetDrawsRoundShapesCoarserFromNearerOn) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRendererOptions fullOptions = testOptions();
    fullOptions.shadowMapSize = 0;
    // Copied after shadows are turned off, so the two sets of options differ in vertexLighting
    // alone and no shadow pass adds triangles to either count.
    GlRendererOptions cheapOptions = fullOptions;
    cheapOptions.vertexLighting = true;
    GlRenderer full(fullOptions), cheap(cheapOptions);
    World w;
    w.light(LightType::Directional, {0, 5, 0}, {40, 20, 0});
    MeshRenderer& ball = w.box("Ball", {0, 0, 3}, {0.9f, 0.15f, 0.1f, 1});
    ball.primitive = PrimitiveShape::Sphere;
    int coarser = 0;
    for (float z : {2.0f, 4.0f, 7.0f, 12.0f, 20.0f, 35.0f, 60.0f}) {
        ball.transform().setPosition({0, 0, z});
        w.draw(full);
        const long fine = full.stats().triangles;
        w.draw(cheap);
        const long few = cheap.stats().triangles;
        EXPECT_LE(few, fine) << "at " << z;
        if (few < fine) ++coarser;
    }
    // Equal counts are allowed at some distances, since both presets may pick the same detail
    // there. Two clearly coarser ones out of seven show that the cheap preset switches sooner.
    EXPECT_GE(coarser, 2);
}

TEST(GlRender, AScreenshotFileReadsBackAsTheFrame) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    World w({0.1f, 0.6f, 0.2f, 1});
    Picture pic = w.draw(renderer);
    const auto file = artifact("screenshot.png");
    std::string error;
    ASSERT_TRUE(gl::writePng(file, pic.w, pic.h, pic.rgba, &error)) << error;
    std::ifstream in(file, std::ios::binary);
    // Takes the file's raw bytes; the binary mode above keeps them from being altered on platforms
    // that translate line ends.
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Texture back;
    ASSERT_TRUE(decodePicture(bytes, PictureLimits{}, back, error)) << error;
    ASSERT_EQ(back.width, kW);
    ASSERT_EQ(back.height, kH);
    // The first, middle and last pixels, at byte 0, byte 460800 (the start of row 180) and the
    // final four bytes. Both buffers are read at the same offset, so the decoded picture must also
    // have its rows in the frame's order.
    for (size_t i : {size_t{0}, back.rgba.size() / 2, back.rgba.size() - 4}) {
        EXPECT_EQ(back.rgba[i], pic.rgba[i]);
        EXPECT_EQ(back.rgba[i + 1], pic.rgba[i + 1]);
        EXPECT_EQ(back.rgba[i + 2], pic.rgba[i + 2]);
        // Alpha is held against 255 and not against the frame's own value: the picture must come
        // back opaque.
        EXPECT_EQ(back.rgba[i + 3], 255);
    }
    // A picture of 4 by 4 needs 64 bytes and gets 8. The call has to refuse, say why, and leave no
    // file behind. As the folder survives between runs, a stray short.png there would fail the
    // last check.
    EXPECT_FALSE(gl::writePng(artifact("short.png"), 4, 4, std::vector<std::uint8_t>(8), &error));
    EXPECT_NE(error.find("fewer pixels"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(artifact("short.png")));
}

TEST(GlRender, APointLightLightsTheWallInFrontOfIt) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    World w;
    w.box("Wall", {0, 0, 8}, {0.6f, 0.6f, 0.6f, 1}, {20, 20, 1});
    Light& muzzle = w.light(LightType::Point, {0.5f, 0, 6}, {0, 0, 0}, 3);
    muzzle.range = 5;
    muzzle.color = {1, 0.8f, 0.4f, 1};
    // The wall's face is at z = 7.5. The first point is 1.5 units from the light, well inside its
    // range of 5. The second is 6.5 across, 3 down and 1.5 in depth away, about 7.3 units, so the
    // light must not change it at all.
    const glm::vec2 nearLight = w.screenOf({0.5f, 0, 7.5f}), far = w.screenOf({-6, -3, 7.5f});
    Picture lit = w.draw(renderer);
    // Switching the light off leaves everything else in the scene alone, so the second picture is
    // the reference for both points.
    muzzle.setEnabled(false);
    Picture dark = w.draw(renderer);
    EXPECT_GT(brightness(lit.at(nearLight)), brightness(dark.at(nearLight)) + 120)
        << "the flash lights the wall";
    EXPECT_EQ(lit.at(far), dark.at(far)) << "beyond its range nothing changes";
}

/// The shadow tests' stage: a wide ground looked down on at 45 degrees from 6 units up.
void groundSeenFromAbove(World& w) {
    // The middle of the view meets the ground 6 units ahead, as the camera is 6 units up and
    // tilted by 45 degrees. The ground box has its top at y = 0, the height at which the shadow
    // test works out where shadows land.
    w.camera->transform().setPosition({0, 6, 0});
    w.camera->transform().setEulerAngles({45, 0, 0});
    w.box("Ground", {0, -0.5f, 8}, {0.8f, 0.8f, 0.8f, 1}, {40, 1, 40});
}

TEST(GlRender, TheSunCastsShadowsOfObjectsOntoTheGround) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    World w;
    groundSeenFromAbove(w);
    w.box("Pillar", {0, 1.5f, 8}, {0.8f, 0.8f, 0.8f, 1}, {1, 3, 1});
    Light& sun = w.light(LightType::Directional, {0, 10, 0}, {45, -90, 0});  // low, from one side
    Picture pic = w.draw(renderer);
    ASSERT_TRUE(gl::writePng(artifact("shadow.png"), pic.w, pic.h, pic.rgba));
    // Where the sun's ray past the pillar's middle meets the ground lies in shadow; the same spot
    // mirrored to the pillar's sunny side is lit as brightly as the open ground.
    const glm::vec3 d = sun.transform().forward();
    const glm::vec3 shade = glm::vec3(0, 1.5f, 8) + d * (1.5f / -d.y);
    const glm::vec3 sunny{-shade.x, 0, shade.z};
    // The pillar reaches 0.5 to each side, so a spot more than 1 unit out is on open ground and
    // not on the pillar itself.
    EXPECT_GT(std::abs(shade.x), 1.0f);
    const int inShadow = brightness(pic.at(w.screenOf(shade))), inSun = brightness(pic.at(w.screenOf(sunny)));
    EXPECT_LT(inShadow, inSun - 90) << "shadow " << inShadow << " vs sun " << inSun;
}

// Checks drawnFrame, the frame number left on a renderer when it was drawn, for two pillars
// outside the view that differ in where their shadows fall.
TEST(GlRender, ARendererOutOfViewCountsAsDrawnWhenItsShadowIs) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    World w;
    groundSeenFromAbove(w);
    // Its nearest side is at x = 13.5. Being 3 units tall under a 45-degree sun, it throws a
    // shadow about 3 units further towards the view, to x = 10.5.
    MeshRenderer& beside = w.box("Beside", {14, 1.5f, 8}, {0.8f, 0.8f, 0.8f, 1}, {1, 3, 1});
    // Far behind the camera, with a shadow that runs sideways and so stays behind as well.
    MeshRenderer& behind = w.box("Behind", {0, 1.5f, -60}, {0.8f, 0.8f, 0.8f, 1}, {1, 3, 1});
    w.light(LightType::Directional, {0, 10, 0}, {45, -90, 0});  // its shadows fall towards -x
    w.draw(renderer);
    // Confirms the set-up: x = 13 is nearer the view than the pillar's side at 13.5 and is already
    // past the right border. Without this the next check could pass because the pillar itself was
    // seen.
    EXPECT_GT(w.screenOf({13, 1.5f, 8}).x, kW) << "the pillar beside the view is out of it";
    EXPECT_EQ(beside.drawnFrame, w.e.clock().frameCount) << "its shadow falls in view";
    EXPECT_NE(behind.drawnFrame, w.e.clock().frameCount);
}

TEST(GlRender, LightingAtTheVerticesLooksLikePerPixelLightingOnFlatFacesAndTakesPointLights) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer perPixel(unshadowed(false)), atVertices(unshadowed(true));
    World w;
    w.camera->transform().setPosition({0, 4, 0});
    w.camera->transform().setEulerAngles({25, 0, 0});
    w.box("Ground", {0, -0.5f, 10}, {0.75f, 0.68f, 0.5f, 1}, {40, 1, 40});
    w.box("Crate", {-1.5f, 0.75f, 9}, {0.63f, 0.43f, 0.24f, 1}, glm::vec3(1.5f));
    w.box("Wall", {2.5f, 1.5f, 12}, {0.88f, 0.82f, 0.7f, 1}, {3, 3, 0.3f});
    w.light(LightType::Directional, {0, 10, 0}, {50, 30, 0}).intensity = 1.2f;
    const Picture a = w.draw(perPixel);
    const Picture b = w.draw(atVertices);
    ASSERT_TRUE(gl::writePng(artifact("vertex_lighting.png"), b.w, b.h, b.rgba));
    // Sunlit and shaded faces, the ground and a bright wall (near the tone curve's shoulder).
    for (glm::vec3 p : {glm::vec3(-1.5f, 1.5f, 8.8f), glm::vec3(-1.5f, 0.75f, 8.25f), glm::vec3(0, 0, 6),
                        glm::vec3(2.5f, 1.5f, 11.85f)}) {
        // The points lie on the crate's top (y = 1.5), its front (z = 8.25), the ground (y = 0)
        // and the wall's front (z = 12 - 0.15 = 11.85). All are in the middle of flat faces, where
        // light blended between corners should come close to light worked out per pixel.
        const glm::ivec3 pa = a.at(w.screenOf(p)), pb = b.at(w.screenOf(p));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pa[i], pb[i], 10) << "channel " << i << " at " << p.x << "," << p.y << "," << p.z;
    }
    // A point light in front of the wall brightens it, though the wall's face has four vertices.
    const glm::vec2 wall = w.screenOf({2.5f, 1.5f, 11.85f});
    const int before = brightness(b.at(wall));
    // The lamp is 1.35 units in front of the wall's face. The face's corners are about 2.5 units
    // from it, within the range of 6, so they receive light that is blended across to the middle,
    // where the pixel is read.
    Light& lamp = w.light(LightType::Point, {2.5f, 1.5f, 10.5f}, {0, 0, 0}, 3);
    lamp.color = {1, 0.5f, 0.2f, 1};
    lamp.range = 6;
    const Picture lit = w.draw(atVertices);
    // Compares red, the lamp's strongest channel, with the picture taken by the same renderer
    // before the lamp existed.
    EXPECT_GT(lit.at(wall).r, b.at(wall).r + 15)
        << "lamp-lit " << brightness(lit.at(wall)) << " vs " << before;
}

TEST(GlRender, TheCheapPresetsFogAndSkyLookLikeTheFullOnes) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer perPixel(unshadowed(false)), atVertices(unshadowed(true));
    World w;
    w.camera->transform().setPosition({0, 2, 0});
    w.camera->transform().setEulerAngles({6, 0, 0});
    // One face spans the whole floor: fog read from its four corners alone would be wrong near
    // the camera.
    w.box("Ground", {0, -0.5f, 150}, {0.75f, 0.68f, 0.5f, 1}, {400, 1, 400});
    w.light(LightType::Directional, {0, 10, 0}, {50, 30, 0});
    const Picture a = w.draw(perPixel);
    const Picture b = w.draw(atVertices);
    ASSERT_TRUE(gl::writePng(artifact("vertex_lighting_fog.png"), b.w, b.h, b.rgba));
    const glm::vec3 eye{0, 2, 0};
    // Ground points near the camera, off to one side and far away, all on the floor's top at y =
    // 0. The floor reaches from z = -50 to z = 350, so the camera stands over the middle of one
    // huge face.
    const glm::vec3 nearGround{0, 0, 5}, sideGround{-6, 0, 8}, farGround{0, 0, 70};
    const glm::vec3 skyLow = eye + glm::vec3(0, 0.2f, 1) * 50.0f,
                    skyHigh = eye + glm::vec3(0, 0.3f, 1) * 50.0f;
    for (glm::vec3 p : {nearGround, sideGround, farGround, skyLow, skyHigh}) {
        const glm::ivec3 pa = a.at(w.screenOf(p)), pb = b.at(w.screenOf(p));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pa[i], pb[i], 12) << "channel " << i << " at " << p.x << "," << p.y << "," << p.z;
    }
    // The far floor is fogged, the near floor is not.
    const glm::ivec3 clear = b.at(w.screenOf(nearGround)), fogged = b.at(w.screenOf(farGround));
    // Two frames could agree by both leaving fog out; this makes sure that the fog is there to be
    // compared.
    EXPECT_GT(std::abs(clear.r - fogged.r) + std::abs(clear.b - fogged.b), 40)
        << "near " << clear.r << "," << clear.b << " far " << fogged.r << "," << fogged.b;
}

TEST(GlRender, TheCheapPresetsSkyShowsTheSunsDiscWhereTheFullOneDoes) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer perPixel(unshadowed(false)), atVertices(unshadowed(true));
    World w;
    // The sun 20 degrees up ahead, the camera looking straight at it.
    w.light(LightType::Directional, {0, 10, 0}, {20, 180, 0});
    // The light travels towards the camera and down by 20 degrees, so the sun stands 20 degrees
    // above the horizon ahead. Turning the camera up by the same angle puts it in the centre of
    // the picture.
    w.camera->transform().setEulerAngles({-20, 0, 0});
    const Picture a = w.draw(perPixel);
    const Picture b = w.draw(atVertices);
    ASSERT_TRUE(gl::writePng(artifact("cheap_sky_sun.png"), b.w, b.h, b.rgba));
    // Any point along the sun's direction projects to the same pixel as seen from the origin, so
    // one at distance 1 will do: (0, 0.34, 0.94).
    const glm::vec2 sun =
        w.screenOf(glm::vec3(0, std::sin(glm::radians(20.0f)), std::cos(glm::radians(20.0f))));
    // The offsets below are measured from this point. A sun elsewhere would make them probe the
    // wrong parts of the sky, so the test stops here if it is off by more than two pixels.
    ASSERT_NEAR(sun.x, kW / 2, 2) << "the sun is in the middle of the view";
    ASSERT_NEAR(sun.y, kH / 2, 2);
    // On the disc, at its edge and well away from it (the gradient and the glow alone).
    for (float dx : {0.0f, 12.0f, 60.0f, 200.0f}) {
        const glm::ivec3 pa = a.at(sun + glm::vec2(dx, 0)), pb = b.at(sun + glm::vec2(dx, 0));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pa[i], pb[i], 12) << "channel " << i << " at +" << dx;
    }
    // The comparison above would also hold if neither sky had a disc, so the disc has to stand out
    // from the sky 60 pixels beside it.
    EXPECT_GT(brightness(b.at(sun)), brightness(b.at(sun + glm::vec2(60, 0))) + 60) << "the disc shows";
}

TEST(GlRender, ParticlesAndTrailsShowInTheirColours) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    World w({0.05f, 0.05f, 0.05f, 1});
    auto& smoke = w.e.createObject("Smoke");
    smoke.transform().setPosition({-1.5f, 0, 6});
    auto& ps = smoke.addComponent<ParticleSystem>();
    // Start and end colour are the same, so the particles' age does not change what the pixel
    // check sees.
    ps.startColor = ps.endColor = {0.1f, 1, 0.1f, 1};
    ps.startSize = 1.5f;
    // No speed, a single burst and a life of 10 seconds keep all five particles at the emitter.
    // The 22 frames that pass before the picture take about 0.37 seconds.
    ps.startSpeed = 0;
    ps.startLifetime = 10;
    ps.emissionRate = 0;
    ps.burstCount = 5;
    ps.play();
    auto& tracer = w.e.createObject("Tracer");
    tracer.transform().setPosition({1, -1, 6});
    auto& trail = tracer.addComponent<TrailRenderer>();
    trail.color = {1, 0.1f, 0.1f, 1};
    trail.width = 0.4f;
    trail.minVertexDistance = 0.05f;
    // Raises the tracer from y = -1 to y = 1 in steps of 0.1, twice the trail's minimum distance,
    // and runs a frame after each so the trail can follow. It passes y = 0, where the pixel is
    // read, at i = 10.
    for (int i = 0; i <= 20; ++i) {
        tracer.transform().setPosition({1.5f, -1 + 0.1f * static_cast<float>(i), 6});
        w.e.runFrame(1.0f / 60.0f);
    }
    Picture pic = w.draw(renderer);
    ASSERT_TRUE(gl::writePng(artifact("effects.png"), pic.w, pic.h, pic.rgba));
    const glm::ivec3 p = pic.at(w.screenOf({-1.5f, 0, 6}));
    EXPECT_TRUE(p.g > 150 && p.g > 2 * p.r) << "particle " << p.r << "," << p.g << "," << p.b;
    const glm::ivec3 t = pic.at(w.screenOf({1.5f, 0, 6}));
    EXPECT_TRUE(reddish(t)) << "trail " << t.r << "," << t.g << "," << t.b;
    const glm::ivec3 between = pic.at(w.screenOf({0, 0, 6}));
    // The background is a dark grey with equal channels, so neither the trail's red nor the
    // particles' green may dominate here.
    EXPECT_TRUE(!reddish(between) && between.g < 2 * between.r) << "between them, the background";
}

TEST(GlRender, ParticlesAtTheEyeFadeOutInsteadOfFillingTheView) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    // The camera looks along +z from the origin: a red puff nearer and nearer the eye.
    struct Case {
        float depth;
        bool drawn;
        int minRed, maxRed;  // at the middle of the view
    };
    // The fade runs between the depths 0.3 and 0.8 that are checked after the loop. 0.2 lies
    // before it and must not be drawn, 0.55 is half-way and shows weakened, and 3 is past it with
    // full colour.
    for (const Case& c : {Case{0.2f, false, 0, 40}, Case{0.55f, true, 90, 200}, Case{3, true, 200, 255}}) {
        // A new World for each case: a puff from the case before would otherwise still hang in
        // view and be counted.
        World w({0.05f, 0.05f, 0.05f, 1});
        auto& spray = w.e.createObject("Spray");
        spray.transform().setPosition({0, 0, c.depth});
        auto& ps = spray.addComponent<ParticleSystem>();
        ps.startColor = ps.endColor = {1, 0.1f, 0.1f, 1};
        ps.startSize = 0.1f;
        ps.startSpeed = 0;
        ps.startLifetime = 10;
        ps.emissionRate = 0;
        ps.burstCount = 1;
        ps.play();
        Picture pic = w.draw(renderer);
        EXPECT_EQ(renderer.stats().particles, c.drawn ? 1 : 0) << "at " << c.depth;
        const int red = pic.at(kW / 2, kH / 2).r;
        EXPECT_TRUE(red >= c.minRed && red <= c.maxRed) << "red " << red << " at " << c.depth;
    }
    EXPECT_FLOAT_EQ(gl::nearFade(0.3f), 0.0f);
    EXPECT_FLOAT_EQ(gl::nearFade(0.8f), 1.0f);
}

TEST(GlRender, ThinnedParticlesFadeWhenTheySpanMuchOfTheView) {
    OPEN_WINDOW_OR_SKIP(window);
    // A puff a metre away that spans most of the view's height: drawn at full density, left out
    // when thinned; a small one is drawn either way.
    struct Case {
        float size, density;
        bool drawn;
    };
    // The first two cases differ in density alone and the last two in size alone. The third also
    // shows that halving the density does not by itself drop the single particle.
    for (const Case& c : {Case{1.5f, 1, true}, Case{1.5f, 0.5f, false}, Case{0.2f, 0.5f, true}}) {
        // Density is part of the options a renderer is built with, so each case builds its own.
        GlRendererOptions o = testOptions();
        o.particleDensity = c.density;
        GlRenderer renderer(o);
        World w({0.05f, 0.05f, 0.05f, 1});
        auto& puff = w.e.createObject("Puff");
        puff.transform().setPosition({0, 0, 1});
        auto& ps = puff.addComponent<ParticleSystem>();
        ps.startSize = c.size;
        ps.startSpeed = 0;
        ps.startLifetime = 10;
        ps.emissionRate = 0;
        ps.burstCount = 1;
        ps.play();
        w.draw(renderer);
        EXPECT_EQ(renderer.stats().particles, c.drawn ? 1 : 0) << c.size << " at density " << c.density;
    }
    EXPECT_FLOAT_EQ(gl::largeFade(0.25f), 1.0f);
    EXPECT_FLOAT_EQ(gl::largeFade(0.5f), 0.0f);
}

// Drives SceneRenderer directly, without GlRenderer, so that the test can hold the texture cache
// and count the pictures in it after each draw.
TEST(GlRender, TexturesOfInactiveRenderersAreUploadedBeforeTheyShow) {
    OPEN_WINDOW_OR_SKIP(window);
    World w;
    auto picture = [] {
        auto t = std::make_shared<Texture>();
        t->width = t->height = 8;
        // An even grey of 256 bytes. Each call makes a separate Texture object, so the crate, the
        // pooled box and the late one bring three different pictures.
        t->rgba.assign(8 * 8 * 4, 200);
        return t;
    };
    // A pooled enemy waits inactive; a textured crate stands in view.
    MeshRenderer& pooled = w.box("Pooled", {1, 0, 6}, {1, 1, 1, 1});
    pooled.texture = {picture(), "textures/pooled.png"};
    pooled.object().setActive(false);
    MeshRenderer& crate = w.box("Crate", {-1, 0, 6}, {1, 1, 1, 1});
    crate.texture = {picture(), "textures/crate.png"};
    // The caches are declared before the scene renderer that is built on them, so they are
    // destroyed after it.
    gl::MeshCache meshes;
    gl::TextureCache textures;
    gl::SceneRenderer scene(gl::GlslDialect::Desktop330, meshes, textures, {.shadowMapSize = 0});
    w.e.runFrame(1.0f / 60.0f);
    // Neither the camera nor the settings change afterwards, so one prepared view serves all the
    // draws, and no further engine frame is run between them.
    const gl::FrameView view = gl::SceneRenderer::prepare(*w.camera, gl::RenderSettings{}, kW, kH);
    gl::DrawStats stats;
    scene.draw(w.e, *w.camera, view, gl::RenderSettings{}, stats);
    EXPECT_EQ(textures.size(), 1u) << "the first frame uploads what it shows";
    scene.draw(w.e, *w.camera, view, gl::RenderSettings{}, stats);
    EXPECT_EQ(textures.size(), 2u) << "then both pictures, the hidden one's too";
    // Showing the pooled one and adding a third later: each picture is uploaded once.
    pooled.object().setActive(true);
    MeshRenderer& late = w.box("Late", {0, 1, 6}, {1, 1, 1, 1});
    late.texture = {picture(), "textures/late.png"};
    late.object().setActive(false);
    // The pooled box is now shown with a picture that is already uploaded, so the late one's is
    // the single addition: 3 pictures, not 4.
    scene.draw(w.e, *w.camera, view, gl::RenderSettings{}, stats);
    EXPECT_EQ(textures.size(), 3u);
}

/// Level 0 of a GL texture, as RGBA bytes.
std::vector<std::uint8_t> texturePixels(unsigned id, int w, int h) {
    // GL writes the whole level into this buffer without knowing its size, so w and h must be the
    // texture's true dimensions.
    std::vector<std::uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Leaves this texture bound and the pack alignment at 1; nothing is put back.
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // This call exists in desktop OpenGL but not in OpenGL ES, so the helper needs a desktop
    // context.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

TEST(GlRender, APictureFromAFileDropsItsPixelsOnceUploadedAndANewContextReadsTheFileAgain) {
    OPEN_WINDOW_OR_SKIP(window);
    Engine e{EngineConfig{.logToStderr = false}};
    // Has to come before the load below, which needs the loader for textures.
    registerRenderAssets(e.assets());
    auto shipped = e.assets().load<Texture>("textures/soft.png");
    ASSERT_TRUE(shipped);
    ASSERT_FALSE(shipped->file.empty()) << "the loader names the file it decoded";
    // Copied before any upload, since uploading empties the texture's own pixels. It is the
    // reference for everything read back from the GPU.
    const std::vector<std::uint8_t> original = shipped->rgba;
    ASSERT_EQ(original.size(), static_cast<size_t>(shipped->width * shipped->height * 4));
    // A copy of the file, so that it can be taken away at the end.
    const auto dir = std::filesystem::temp_directory_path() / "rd-texture-reread";
    std::filesystem::create_directories(dir);
    // Overwriting lets the test run again after one that stopped before removing its folder;
    // otherwise an existing copy would make this throw.
    std::filesystem::copy_file(shipped->file, dir / "a.png",
                               std::filesystem::copy_options::overwrite_existing);
    // A texture of its own, pointed at the copied file. Dropping its pixels leaves the shipped one
    // as loaded, and deleting its file touches nothing else.
    auto tex = std::make_shared<Texture>(*shipped);
    tex->file = (dir / "a.png").string();
    const int w = tex->width, h = tex->height;
    {
        // The block ends this cache's life, so the next one starts with no entry for the texture
        // and has to begin again.
        gl::TextureCache first;
        const unsigned id = first.get(tex, true);
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(tex->rgba.empty()) << "the GPU holds the only copy";
        EXPECT_EQ(tex->width, w);
        EXPECT_EQ(first.get(tex, true), id) << "uploaded once";
        EXPECT_EQ(texturePixels(id, w, h), original);
        // By now the texture has no pixels in memory, so this second texture can come from the
        // file alone.
        const unsigned plain = first.get(tex, false);
        ASSERT_NE(plain, 0u) << "the other kind of texture is made from the file";
        EXPECT_EQ(texturePixels(plain, w, h), original);
    }
    {
        gl::TextureCache afterLoss;  // a lost context: the GPU copies are gone
        const unsigned id = afterLoss.get(tex, true);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(texturePixels(id, w, h), original);
    }
    // With the pixels dropped and the file gone there is no source left. The next cache must then
    // answer 0 instead of handing out an empty texture.
    std::filesystem::remove_all(dir);
    {
        gl::TextureCache fileGone;
        EXPECT_EQ(fileGone.get(tex, true), 0u) << "nothing to upload: drawn untextured";
    }
    // A picture made in code has no file to come back from: it keeps its pixels.
    auto made = std::make_shared<Texture>();
    made->width = made->height = 2;
    // 2 by 2 pixels of four bytes each: the 16 that must still be there after the upload.
    made->rgba.assign(16, 90);
    gl::TextureCache cache;
    EXPECT_NE(cache.get(made, false), 0u);
    EXPECT_EQ(made->rgba.size(), 16u);
}

TEST(GlRender, FilledImagesShowTheirFillAmount) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    World w({0, 0, 0, 1});
    auto& canvasObject = rootCanvas(w.e);
    // The bars are 200 by 80 pixels, starting at x = 100. A quarter of the horizontal one ends at
    // x = 150, between the probes at 145 and 160. Half of the vertical one, which starts at y =
    // 260, ends at y = 300, between 270 and 330.
    auto bar = [&](const char* name, float y, FillMethod method, float amount) {
        auto& img = image(w.e, canvasObject, name, {100, y, 200, 80}, {0, 0, 1, 1});
        img.type = ImageType::Filled;
        img.fillMethod = method;
        img.setFillAmount(amount);
    };
    bar("Health", 20, FillMethod::Horizontal, 0.25f);
    bar("Reload", 140, FillMethod::Radial360, 0.25f);
    bar("Level", 260, FillMethod::Vertical, 0.5f);
    Picture pic = w.draw(renderer);
    auto blue = [&](int x, int y) { return pic.at(x, y).b > 200; };
    EXPECT_TRUE(blue(110, 60));
    EXPECT_TRUE(blue(145, 60));
    EXPECT_FALSE(blue(160, 60)) << "a quarter of the horizontal bar";
    // The radial bar's centre is (200, 180), so this pixel is in the upper right quarter; the two
    // after it are in the upper left and lower right.
    EXPECT_TRUE(blue(250, 200)) << "a clockwise quarter from the top: upper right";
    EXPECT_FALSE(blue(150, 200)) << "upper left is not filled";
    EXPECT_FALSE(blue(250, 160)) << "lower right is not filled";
    EXPECT_TRUE(blue(200, 270));
    EXPECT_FALSE(blue(200, 330)) << "the vertical bar's upper half is empty";
}

TEST(GlRender, RoundedImagesCutTheirCornersAndNestedLayersDrawByTheirOwnOrder) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    World w({0, 0, 0, 1});
    auto& canvasObject = rootCanvas(w.e);
    auto panel = [&](const char* name, Rect r, glm::vec4 color, float radius) -> SceneObject& {
        Image& img = image(w.e, canvasObject, name, r, color);
        img.cornerRadius = radius;
        return img.object();
    };
    panel("Rounded", {20, 20, 200, 100}, {0, 0, 1, 1}, 30);
    panel("Square", {260, 20, 200, 100}, {0, 0, 1, 1}, 0);
    // A later sibling that is a layer of its own below the canvas: the panel drawn before it covers it.
    panel("Menu", {20, 200, 200, 100}, {0, 1, 0, 1}, 0);
    // Lies wholly inside the menu and is created after it, so by creation order alone it would be
    // on top. The lower sort order given to its own canvas has to reverse that.
    SceneObject& mark = panel("Mark", {60, 220, 40, 40}, {1, 0, 0, 1}, 0);
    auto& layer = mark.addComponent<Canvas>();
    layer.overrideSorting = true;
    layer.sortOrder = -1;
    Picture pic = w.draw(renderer);
    auto blue = [&](int x, int y) { return pic.at(x, y).b > 200; };
    // The corner's arc has radius 30 around (50, 50). The centre of this pixel is about 39 from
    // there, so it is cut away. Pixel (217, 117) is the same distance from the opposite corner's
    // arc centre.
    EXPECT_FALSE(blue(22, 22)) << "the rounded corner is cut";
    EXPECT_FALSE(blue(217, 117));
    EXPECT_TRUE(blue(120, 70)) << "its middle is filled";
    // The left edge is straight from y = 50 to y = 90, between the two arcs, so at half height it
    // is filled right to the side.
    EXPECT_TRUE(blue(30, 70)) << "its edges are filled between the corners";
    EXPECT_TRUE(blue(262, 22)) << "the square one keeps its corner";
    EXPECT_GT(pic.at(80, 240).g, 200) << "the menu covers the mark of the lower layer";
    EXPECT_LT(pic.at(80, 240).r, 50);
}

TEST(GlRender, AnEdgeBandColoursTheEdgesFadingInwardAndLeavesTheMiddle) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    World w({0, 0, 0, 1});
    auto& canvasObject = rootCanvas(w.e);
    Image& band = image(w.e, canvasObject, "Band", {0, 0, kW, kH}, {1, 0, 0, 1});
    band.edgeBand = 60;
    band.setEnabled(false);
    // A picture without the band is taken first, so the middle can be held against the real
    // backdrop pixel for pixel instead of against an assumed black.
    const Picture without = w.draw(renderer);
    band.setEnabled(true);
    Picture pic = w.draw(renderer);
    for (glm::ivec2 edge : {glm::ivec2{1, kH / 2}, {kW - 2, kH / 2}, {kW / 2, 1}, {kW / 2, kH - 2}, {1, 1}})
        EXPECT_GT(pic.at(edge.x, edge.y).r, 230) << "at " << edge.x << "," << edge.y;
    // 30 of the band's 60 pixels inward, so about half the red is expected; the wide limits leave
    // the shape of the fade open.
    const int halfway = pic.at(30, kH / 2).r;
    EXPECT_GT(halfway, 80) << "the band fades inward";
    EXPECT_LT(halfway, 180);
    EXPECT_EQ(pic.at(kW / 2, kH / 2), without.at(kW / 2, kH / 2)) << "the middle is left as it was";
    EXPECT_EQ(pic.at(62, kH / 2), without.at(62, kH / 2)) << "nothing past the band";
}

TEST(GlRender, UiQuadsOfOneFillShareADrawAndOverlapsKeepTheirOrder) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    // No camera: the frame is the UI alone, so the draw count is the UI's.
    Engine e{EngineConfig{.logToStderr = false}};
    Screen::setSize(kW, kH);
    auto& canvasObject = rootCanvas(e);
    // A HUD's row of buttons: rounded plates with labels, side by side, and a faint panel.
    image(e, canvasObject, "Panel", {10, 10, 620, 100}, {1, 1, 1, 0.06f});
    for (int i = 0; i < 4; ++i) {
        // The plates start at x = 20, 170, 320 and 470 and are 120 wide, so gaps of 30 pixels
        // separate them. As they do not overlap, quads of one kind can be gathered into a draw
        // without changing the picture.
        const Rect r{20.0f + 150.0f * static_cast<float>(i), 20, 120, 80};
        image(e, canvasObject, "Button", r, {1, 1, 1, 0.35f}).cornerRadius = 12;
        // The image itself is fully transparent; it supplies the rectangle in which the text is
        // placed.
        Text& t = image(e, canvasObject, "Label", r, {1, 1, 1, 0}).object().addComponent<Text>();
        t.text = "开火";
        t.fontSize = 26;
        t.color = {1, 1, 1, 0.9f};
    }
    e.runFrame(1.0f / 60.0f);
    // Calls the renderer directly, since World::draw would bring a camera and with it a view whose
    // draws would be counted too.
    renderer.render(e, kW, kH);
    glFinish();
    EXPECT_LE(renderer.stats().drawCalls, 3) << "plain colour, corners and glyphs: a draw each";

    // Overlaps: a label over a plate, then an opaque bar over half the label.
    Engine e2{EngineConfig{.logToStderr = false}};
    auto& c2 = rootCanvas(e2);
    image(e2, c2, "Plate", {100, 150, 300, 120}, {0.8f, 0, 0, 1});
    Text& t = image(e2, c2, "Label", {100, 150, 300, 120}, {1, 1, 1, 0}).object().addComponent<Text>();
    t.text = "开火开火开火";
    t.fontSize = 40;
    t.color = {1, 1, 1, 1};
    t.alignment = TextAnchor::MiddleCenter;
    // Covers x from 250 to 450 and y from 140 to 280, so it hides the right half of the label's
    // rectangle and leaves x from 100 to 250 open. Gathering quads by kind must not move it in
    // front of the plate and behind the text.
    image(e2, c2, "Bar", {250, 140, 200, 140}, {0, 0, 0.9f, 1});
    image(e2, c2, "Late", {80, 130, 10, 10}, {0, 1, 0, 1});  // a plain quad after the bar
    e2.runFrame(1.0f / 60.0f);
    renderer.render(e2, kW, kH);
    glFinish();
    Picture pic{kW, kH, GlRenderer::readPixels(kW, kH)};
    int white = 0, underBar = 0;
    for (int y = 150; y < 270; ++y) {
        for (int x = 100; x < 250; ++x) white += brightness(pic.at(x, y)) > 600;
        // The bar is opaque with blue 0.9, which is 230 of 255. Any other value in the label's
        // right half means that text or plate came out on top.
        for (int x = 250; x < 400; ++x) underBar += pic.at(x, y) != glm::ivec3(0, 0, 230);
    }
    EXPECT_GT(white, 200) << "the label shows over the plate";
    EXPECT_EQ(underBar, 0) << "the bar drawn after the label covers it";
    EXPECT_GT(pic.at(85, 135).g, 200);
}

namespace {

// Stores the material in the engine's assets under the path and returns a handle to the same
// object. The material is taken by value, so the caller's copy stays usable.
Asset<Material> material(Engine& e, const std::string& path, Material m) {
    auto ptr = std::make_shared<Material>(std::move(m));
    e.assets().put<Material>(path, ptr);
    return Asset<Material>{ptr, path};
}

}  // namespace

TEST(GlRender, AnObjectTreeDrawsInOneCallPerLookAndMatchesItsPartsDrawnAlone) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRendererOptions options = testOptions();
    options.shadowMapSize = 0;  // only the view's draws are counted
    GlRenderer renderer(options);
    World w;
    w.light(LightType::Directional, {0, 5, 0}, {40, 20, 0});
    auto checker = std::make_shared<Texture>();
    checker->width = checker->height = 16;
    for (int i = 0; i < 16 * 16; ++i) {
        // Cells of 4 by 4 pixels: i % 16 / 4 is the cell's column and i / 64 its row. Pixel 70 is
        // in row 4, column 6, which gives cell (1, 1); the sum is even, so it is dark.
        const std::uint8_t v = ((i % 16 / 4 + i / 64) & 1) ? 230 : 60;
        checker->rgba.insert(checker->rgba.end(), {v, v, v, 255});
    }
    Material textured;
    textured.texture = checker;
    const Asset<Material> cloth = material(w.e, "materials/cloth.json", textured);
    // A figure of 31 parts: boxes and spheres turned and squashed every way, in their own
    // colours; every fourth textured, one mirrored.
    SceneObject& figure = w.e.createObject("Figure");
    figure.transform().setPosition({0, 0, 6});
    figure.transform().setEulerAngles({0, 15, 0});
    std::vector<SceneObject*> parts;
    for (int i = 0; i < 31; ++i) {
        SceneObject& o = w.e.createObject("Part", &figure);
        o.transform().setLocalPosition(
            {-3.2f + static_cast<float>(i % 8) * 0.9f, -1.8f + static_cast<float>(i / 8) * 1.1f, 0});
        o.transform().setLocalEulerAngles({10.0f * static_cast<float>(i), 23.0f * static_cast<float>(i), 0});
        // The last part has a negative width, which mirrors it and reverses the winding of its
        // triangles. Drawn like the others it would show its inside, so it can't share their
        // batches.
        o.transform().setLocalScale({i == 30 ? -0.5f : 0.5f, 0.7f, 0.4f});
        auto& mr = o.addComponent<MeshRenderer>();
        // Both shapes occur among the textured parts (9 and 21 are spheres), so the single draw
        // expected for those has to hold different shapes.
        mr.primitive = i % 3 == 0 ? PrimitiveShape::Sphere : PrimitiveShape::Box;
        mr.color = {0.2f + 0.02f * static_cast<float>(i), 0.9f - 0.02f * static_cast<float>(i), 0.5f, 1};
        // Picks parts 1, 5, 9 and so on up to 29, eight in all. The mirrored part 30 is not among
        // them, which leaves 22 plain ones.
        if (i % 4 == 1) mr.material = cloth;
        parts.push_back(&o);
    }
    Picture batched = w.draw(renderer);
    // 22 plain parts in two batches (at most 20 a draw), 8 textured in one, the mirrored one
    // alone, and the sky.
    EXPECT_EQ(renderer.stats().drawCalls, 5);
    EXPECT_EQ(renderer.stats().meshes, 31);

    // Each part moved to a tree of its own, where it stands: drawn one by one, the same pixels.
    for (SceneObject* p : parts) p->transform().setParent(nullptr, true);
    Picture alone = w.draw(renderer);
    // One draw for each of the 31 parts, and one for the sky.
    EXPECT_EQ(renderer.stats().drawCalls, 32);
    int differ = 0, covered = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Batched and single drawing may round differently, so a pixel counts as different
            // when a channel is more than 2 levels apart.
            const glm::ivec3 d = glm::abs(batched.at(x, y) - alone.at(x, y));
            differ += std::max({d.r, d.g, d.b}) > 2;
        }
    figure.setActive(false);
    // The parts left the figure when they were given no parent, so switching the figure off does
    // not reach them.
    for (SceneObject* p : parts) p->setActive(false);
    Picture empty = w.draw(renderer);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) covered += batched.at(x, y) != empty.at(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_GT(covered, kW * kH / 10) << "the figure is drawn";
    const glm::vec2 mirrored = w.screenOf(parts[30]->transform().position());
    EXPECT_NE(batched.at(mirrored), empty.at(mirrored)) << "the mirrored part shows its outside";
}

TEST(GlRender, EachMaterialKindDrawsAsItSays) {
    OPEN_WINDOW_OR_SKIP(window);
    GlRenderer renderer(testOptions());
    World w({0.05f, 0.05f, 0.05f, 1});
    w.light(LightType::Directional, {0, 5, 0}, {30, 10, 0});
    // A textured plane: a checker of 8 × 8 cells, tiled twice, unlit so only the texture shows.
    auto checker = std::make_shared<Texture>();
    checker->width = checker->height = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t v = ((x / 8 + y / 8) & 1) ? 230 : 40;
            checker->rgba.insert(checker->rgba.end(), {v, v, v, 255});
        }
    Material textured;
    textured.texture = checker;
    // Eight cells across the picture, tiled twice, give 16 cells across the plane's face.
    textured.tiling = {2, 2};
    textured.unlit = true;
    MeshRenderer& plane = w.box("Plane", {-2.2f, 0, 8}, {1, 1, 1, 1}, {2, 2, 0.1f});
    plane.material = material(w.e, "materials/checker.json", textured);

    // A grey wall with an additive quad and an alpha quad in front of it.
    Material greyWall;
    greyWall.unlit = true;
    // The wall's front is at z = 8.95, behind the two blended quads at 8.5, so both have an even
    // grey to blend over.
    w.box("Wall", {1.8f, 0, 9}, {0.4f, 0.4f, 0.4f, 1}, {3.5f, 3, 0.1f}).material =
        material(w.e, "materials/grey.json", greyWall);
    Material add;
    add.blend = BlendMode::Additive;
    add.unlit = true;
    // Blue is zero, so adding this colour must leave the wall's blue as it was, which is checked
    // below along with the rise in red and green.
    add.color = {0.5f, 0.5f, 0.0f, 1};
    MeshRenderer& addQuad = w.box("Additive", {1.0f, 0.6f, 8.5f}, {1, 1, 1, 1}, {1, 1, 0.05f});
    addQuad.material = material(w.e, "materials/add.json", add);
    Material alpha;
    alpha.blend = BlendMode::Alpha;
    alpha.unlit = true;
    alpha.color = {0.0f, 0.0f, 1.0f, 0.5f};
    MeshRenderer& alphaQuad = w.box("Alpha", {2.6f, -0.6f, 8.5f}, {1, 1, 1, 1}, {1, 1, 0.05f});
    alphaQuad.material = material(w.e, "materials/alpha.json", alpha);
    // Emissive and vertex colours: a cube glowing red in a dark corner, a vertex-coloured one.
    Material glow;
    glow.emissive = {0.8f, 0, 0};
    glow.color = {0.1f, 0.1f, 0.1f, 1};
    w.box("Glow", {-2.2f, -2.2f, 8}, {1, 1, 1, 1}, glm::vec3(0.8f)).material =
        material(w.e, "materials/glow.json", glow);

    Picture pic = w.draw(renderer);
    ASSERT_TRUE(gl::writePng(artifact("materials.png"), pic.w, pic.h, pic.rgba));

    // The textured plane is not flat: dark and light cells across it.
    const glm::vec2 pc = w.screenOf({-2.2f, 0, 8});
    int lo = 255, hi = 0;
    // Samples a square of 61 pixels in steps of 3 around the plane's centre. The darkest and
    // brightest values found should come from the two kinds of cell, with limits of 80 and 180
    // that leave room for blurring between 40 and 230.
    for (int dy = -30; dy <= 30; dy += 3)
        for (int dx = -30; dx <= 30; dx += 3) {
            const int v = pic.at(static_cast<int>(pc.x) + dx, static_cast<int>(pc.y) + dy).r;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    EXPECT_LT(lo, 80);
    EXPECT_GT(hi, 180);

    // Low on the wall and between the two quads, so this is the wall's own colour, the base for
    // both comparisons.
    const glm::ivec3 wall = pic.at(w.screenOf({1.8f, -1.2f, 9}));
    const glm::ivec3 added = pic.at(w.screenOf({1.0f, 0.6f, 8.5f}));
    const glm::ivec3 blended = pic.at(w.screenOf({2.6f, -0.6f, 8.5f}));
    // Additive brightens what is behind it (red and green up, blue kept).
    EXPECT_GT(added.r, wall.r + 40) << added.r << " over " << wall.r;
    EXPECT_GT(added.g, wall.g + 40);
    EXPECT_NEAR(added.b, wall.b, 12);
    // Alpha blends: half the wall's grey, half blue.
    EXPECT_LT(blended.r, wall.r - 20);
    EXPECT_GT(blended.r, 20);
    EXPECT_GT(blended.b, wall.b + 30);
    EXPECT_LT(blended.b, 240);
    // Emissive shows in the dark.
    const glm::ivec3 glowing = pic.at(w.screenOf({-2.2f, -2.2f, 7.6f}));
    EXPECT_GT(glowing.r, 150);
    EXPECT_LT(glowing.g, 80);
}

TEST(GlRender, MultisamplingSmoothsEdgesAndKeepsTheFrame) {
    OPEN_WINDOW_OR_SKIP(window);
    // Draws the same slanted crate with the given options and returns how many different red
    // values the frame has. Blended edges add values between crate and background, so more shades
    // mean smoother edges.
    auto edgeShades = [](GlRendererOptions o, bool& reddishCentre) {
        GlRenderer renderer(o);
        World w({0, 0, 0, 1});
        w.light(LightType::Directional, {0, 5, 0}, {40, 20, 0});
        auto& mr = w.box("Crate", {0, 0, 6}, {1, 0, 0, 1}, glm::vec3(2));
        // At 17 degrees the edges cut the pixels at many different places, so smoothing has plenty
        // of intermediate shades to produce.
        mr.transform().setEulerAngles({0, 0, 17});  // slanted edges
        Picture pic = w.draw(renderer);
        reddishCentre = reddish(pic.at(w.screenOf({0, 0, 6})));
        std::set<int> shades;
        for (size_t i = 0; i + 3 < pic.rgba.size(); i += 4) shades.insert(pic.rgba[i]);
        return shades.size();
    };
    GlRendererOptions plain = testOptions(), smooth = testOptions(), filtered = testOptions();
    smooth.msaaSamples = 4;
    filtered.postAntiAliasing = true;
    bool a = false, b = false, c = false;
    const size_t without = edgeShades(plain, a), with = edgeShades(smooth, b),
                 withFilter = edgeShades(filtered, c);
    // A frame without the crate would make the shade counts meaningless, so its presence is
    // checked in all three.
    EXPECT_TRUE(a && b && c) << "the crate shows in all three";
    EXPECT_GT(with, without) << "edges blend into more shades";
    EXPECT_GT(withFilter, without) << "the post filter blends edges too";
}

TEST(GlRender, ThePostFilterSmoothsAStairEdgeAndLeavesFlatAreas) {
    OPEN_WINDOW_OR_SKIP(window);
    auto draw = [](bool filter) {
        GlRendererOptions o = testOptions();
        o.postAntiAliasing = filter;
        GlRenderer renderer(o);
        World w({0, 0, 0, 1});
        Material white;
        // Unlit white on black: the crate has no shading of its own, so values in between can
        // appear at its edges alone.
        white.unlit = true;
        auto& mr = w.box("Crate", {0, 0, 6}, {1, 1, 1, 1}, glm::vec3(2));
        mr.material = material(w.e, "materials/white.json", white);
        mr.transform().setEulerAngles({0, 0, 17});
        return std::make_pair(w.draw(renderer), w.screenOf({0, 0, 6}));
    };
    auto [plain, centre] = draw(false);
    auto [filtered, centre2] = draw(true);
    // Along a row through the crate: the plain frame steps from black to white at its edge, the
    // filtered one has pixels in between; the crate's middle and the background stay as they were.
    auto between = [](const Picture& p, int y) {
        int n = 0;
        for (int x = 0; x < p.w; ++x)
            if (p.at(x, y).r > 30 && p.at(x, y).r < 225) ++n;
        return n;
    };
    int plainMid = 0, filteredMid = 0;
    // Sums over 80 rows around the crate's centre, so the result does not hang on how one row
    // happens to cross the edge.
    for (int y = static_cast<int>(centre.y) - 40; y < static_cast<int>(centre.y) + 40; ++y) {
        plainMid += between(plain, y);
        filteredMid += between(filtered, y);
    }
    EXPECT_GT(filteredMid, plainMid + 20);
    EXPECT_EQ(filtered.at(centre2), plain.at(centre));
    EXPECT_EQ(filtered.at(5, 5), plain.at(5, 5));
}

TEST(GlRender, AScaledViewFillsTheWholeWindowWithTheLabelSharp) {
    OPEN_WINDOW_OR_SKIP(window);
    for (bool filter : {false, true}) {
        GlRendererOptions o = testOptions();
        // The view is drawn at half the width and height, 320 by 180, and has to be stretched over
        // the window.
        o.renderScale = 0.5f;
        o.postAntiAliasing = filter;
        GlRenderer renderer(o);
        World w;
        w.light(LightType::Directional, {0, 5, 0}, {40, 20, 0});
        w.box("Crate", {1.5f, 0, 6}, {1, 0, 0, 1});
        Picture pic = w.draw(renderer);
        // The position is in pixels of the full window. A half-size view left unstretched in a
        // corner would not have the crate here.
        EXPECT_TRUE(reddish(pic.at(w.screenOf({1.5f, 0, 6})))) << "the crate where the camera sees it";
        EXPECT_FALSE(reddish(pic.at(kW - 3, kH - 3))) << "sky in the far corner";
        EXPECT_FALSE(reddish(pic.at(2, 2)));
    }
}

TEST(GlRender, AWindowWithoutDepthDrawsTheViewAsOneWithDepth) {
    // Two slabs crossing in an X: each is in front over one half, which only depth can sort out.
    auto frame = [](bool depth, std::string& why) -> std::optional<Picture> {
        // The window lives inside the lambda, so each run has its own context and the renderer
        // goes with it. The picture is a plain copy of the pixels and outlasts both.
        auto window = openWindow(why, false, depth);
        if (!window) return std::nullopt;
        GlRenderer renderer(unshadowed(true));
        World w;
        w.light(LightType::Directional, {0, 5, 0}, {40, 20, 0});
        // Both slabs share a centre and are turned 35 degrees in opposite directions, so no order
        // of drawing one after the other gives the right picture.
        w.box("A", {0, 0, 6}, {1, 0, 0, 1}, {3, 1, 0.3f}).transform().setEulerAngles({0, 35, 0});
        w.box("B", {0, 0, 6}, {0, 1, 0, 1}, {3, 1, 0.3f}).transform().setEulerAngles({0, -35, 0});
        return w.draw(renderer);
    };
    std::string why;
    auto with = frame(true, why);
    if (!with) GTEST_SKIP() << why;
    auto without = frame(false, why);
    // The first window has shown that OpenGL works here, so a failure to open the one without
    // depth is an error and not a reason to skip.
    ASSERT_TRUE(without) << why;
    // The same frame, to a level of rounding: the view is copied through a texture of its own.
    int most = 0;
    for (size_t i = 0; i < with->rgba.size(); ++i)
        most = std::max(most, std::abs(int(with->rgba[i]) - int(without->rgba[i])));
    EXPECT_LE(most, 2);
    int red = 0, green = 0;
    for (int x = 0; x < kW; ++x) {
        // Reads the middle row, which crosses both slabs. The extra 20 in the tests keeps dark
        // pixels from counting, and both colours must turn up, so two frames that are equally
        // wrong by missing a slab do not pass.
        const glm::ivec3 c = without->at(x, kH / 2);
        red += c.r > 2 * c.g + 20;
        green += c.g > 2 * c.r + 20;
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(green, 20);
}

TEST(GlShaders, EveryProgramBuildsAsGlslEs300) {
    // The argument asks for an OpenGL ES context, which the ES dialect below is compiled in.
    OPEN_WINDOW_OR_SKIP(window, true);
    for (const gl::ShaderSource* s : gl::allShaders()) {
        // A new program for each source, released while the context is still current. The check
        // does not stop the loop, so one run reports every shader that fails, each with its own
        // log.
        gl::Program p;
        std::string error;
        EXPECT_TRUE(p.build(*s, gl::GlslDialect::Es300, &error)) << error;
    }
}

}  // namespace
