/*
 * Checks how Camera turns world points into pixels and back, and which camera counts as the main
 * one. A table of hand-worked cases pins worldToScreenPoint to fixed numbers; the matrices and
 * screenToWorldPoint are then held against that function, so the later test relies on the table
 * being right. Another test ties the view's mirrored z to the winding of the box mesh. Each test
 * builds its own Engine, whose render service holds the screen size that the projections read.
 */
#include <gtest/gtest.h>

#include "engine/render/render_service.h"

using namespace rd;

namespace {

// tan(30°): the half-height of the view at depth 1 with the default 60° field of view.
const float kTan30 = std::tan(glm::radians(30.0f));

// The expected pixels hold only for the default field of view, which the test leaves alone. Angles
// are in degrees.
struct ProjectionCase {
    const char* name;
    glm::vec3 cameraPosition, cameraEuler, point;
    glm::vec3 expected;  // pixels on an 800×600 screen, and depth
};

class WorldToScreen : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(WorldToScreen, GivesPixelsFromTheBottomLeftAndDepth) {
    const ProjectionCase& c = GetParam();
    Engine e;
    e.service<RenderService>().setScreenSize(800, 600);
    auto& o = e.createObject("Main Camera");
    o.transform().setPosition(c.cameraPosition);
    o.transform().setEulerAngles(c.cameraEuler);
    Camera& cam = o.addComponent<Camera>();
    const glm::vec3 s = cam.worldToScreenPoint(c.point);
    EXPECT_NEAR(s.x, c.expected.x, 0.01f) << c.name;
    EXPECT_NEAR(s.y, c.expected.y, 0.01f) << c.name;
    // Depth comes back in scene units rather than pixels, hence the tighter tolerance.
    EXPECT_NEAR(s.z, c.expected.z, 1e-4f) << c.name;
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y)) << c.name;
}

// Must match the 800×600 set in the test body. At depth 1 the view's half-width is kTan30 ×
// kAspect, about 0.577 × 1.333 = 0.770.
const float kAspect = 800.0f / 600.0f;

// In "left and below", x is half the half-width at depth 10, so ndcX is -0.5 and the pixel (-0.5 +
// 1) / 2 × 800 = 200. "Behind and right" divides by -5, giving ndcX -1 and pixel 0. On the
// camera's plane the divisor becomes kMinDepth while the returned depth stays 0. Tests are named
// by index, since the case names hold spaces and punctuation that gtest does not allow.
INSTANTIATE_TEST_SUITE_P(
    Render, WorldToScreen,
    ::testing::Values(
        ProjectionCase{"straight ahead", {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {400, 300, 10}},
        ProjectionCase{"beside, on the right edge",
                       {0, 0, 0},
                       {0, 0, 0},
                       {10 * kTan30 * kAspect, 0, 10},
                       {800, 300, 10}},
        ProjectionCase{"above, on the top edge", {0, 0, 0}, {0, 0, 0}, {0, 10 * kTan30, 10}, {400, 600, 10}},
        ProjectionCase{
            "left and below", {0, 0, 0}, {0, 0, 0}, {-5 * kTan30 * kAspect, -5 * kTan30, 10}, {200, 150, 10}},
        ProjectionCase{"outside the view to the right",
                       {0, 0, 0},
                       {0, 0, 0},
                       {20 * kTan30 * kAspect, 0, 10},
                       {1200, 300, 10}},
        ProjectionCase{"behind: negative depth", {0, 0, 0}, {0, 0, 0}, {0, 0, -5}, {400, 300, -5}},
        ProjectionCase{"behind and right: mirrored to the left",
                       {0, 0, 0},
                       {0, 0, 0},
                       {5 * kTan30 * kAspect, 0, -5},
                       {0, 300, -5}},
        ProjectionCase{"on the camera's plane: finite", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {400, 300, 0}},
        ProjectionCase{"moved and turned to +x: ahead", {0, 2, 0}, {0, 90, 0}, {10, 2, 0}, {400, 300, 10}},
        ProjectionCase{"turned to +x: its right is -z",
                       {0, 2, 0},
                       {0, 90, 0},
                       {10, 2, -10 * kTan30* kAspect},
                       {800, 300, 10}},
        ProjectionCase{"pitched down 90: ahead is below", {0, 5, 0}, {90, 0, 0}, {0, 0, 0}, {400, 300, 5}},
        ProjectionCase{
            "turned around: a point at +z is behind", {0, 0, 0}, {0, 180, 0}, {0, 0, 10}, {400, 300, -10}}),
    [](const auto& info) { return std::to_string(info.index); });

// The turn about all three axes and the 2:1 screen make a swapped axis or a lost aspect show up.
TEST(Camera, MatricesAndTheInverseAgreeWithTheProjection) {
    Engine e;
    e.service<RenderService>().setScreenSize(1024, 512);
    auto& o = e.createObject("cam");
    o.transform().setPosition({3, 1, -2});
    o.transform().setEulerAngles({10, 35, 5});
    Camera& cam = o.addComponent<Camera>();
    cam.fieldOfView = 75;
    const glm::mat4 pv = cam.projectionMatrix() * cam.viewMatrix();
    for (glm::vec3 local : {glm::vec3(0, 0, 4), glm::vec3(1, -2, 9), glm::vec3(-3, 1, 20)}) {
        const glm::vec3 world = o.transform().transformPoint(local);
        const glm::vec3 s = cam.worldToScreenPoint(world);
        const glm::vec4 clip = pv * glm::vec4(world, 1);
        EXPECT_NEAR((clip.x / clip.w + 1) / 2 * 1024, s.x, 0.01f);
        EXPECT_NEAR((clip.y / clip.w + 1) / 2 * 512, s.y, 0.01f);
        // The perspective matrix puts minus the view-space z into w, and viewMatrix has mirrored
        // z, so w equals the positive depth in front of the camera.
        EXPECT_NEAR(clip.w, s.z, 1e-4f) << "depth is the distance along the view axis";
        EXPECT_NEAR(glm::distance(cam.screenToWorldPoint(s), world), 0, 1e-3f);
    }
}

TEST(Camera, FacesTowardTheCameraAreCounterClockwiseOnScreen) {
    Engine e;
    auto& o = e.createObject("cam");
    o.transform().setPosition({0.7f, 1.2f, -3});
    o.transform().lookAt({0, 0, 0});
    Camera& cam = o.addComponent<Camera>();
    const glm::mat4 pv = cam.projectionMatrix() * cam.viewMatrix();
    const Mesh& box = primitiveMesh(PrimitiveShape::Box);
    int front = 0;
    for (size_t t = 0; t < box.indices.size(); t += 3) {
        glm::vec2 p[3];
        for (int k = 0; k < 3; ++k) {
            glm::vec4 c = pv * glm::vec4(box.positions[box.indices[t + static_cast<size_t>(k)]], 1);
            p[k] = glm::vec2(c) / c.w;
        }
        // Twice the signed area, positive for counter-clockwise with y up: (0,0), (1,0), (0,1)
        // gives 1.
        const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        const glm::vec3 n = box.normals[box.indices[t]];
        // Decides facing from world positions and normals alone, independent of the matrices under
        // test.
        const bool facing = glm::dot(n, o.transform().position() - box.positions[box.indices[t]]) > 0;
        EXPECT_EQ(area > 0, facing) << "triangle " << t / 3;
        front += facing;
    }
    // The eye lies beyond the box's half-size of 0.5 on +x, +y and -z, so three faces of two
    // triangles each are seen.
    EXPECT_EQ(front, 6) << "three faces of the box are seen";
}

TEST(Camera, MainIsTheFirstActiveEnabledCameraTaggedMainCamera) {
    Engine e;
    EXPECT_EQ(Camera::main(), nullptr);
    auto& untagged = e.createObject("other");
    untagged.addComponent<Camera>();
    EXPECT_EQ(Camera::main(), nullptr);
    auto& first = e.createObject("first");
    first.setTag("MainCamera");
    Camera& a = first.addComponent<Camera>();
    auto& second = e.createObject("second");
    second.setTag("MainCamera");
    Camera& b = second.addComponent<Camera>();
    EXPECT_EQ(Camera::main(), &a);
    // The first tagged object now has no usable camera, so main() must go on to the full list.
    a.setEnabled(false);
    EXPECT_EQ(Camera::main(), &b);
    a.setEnabled(true);
    first.setActive(false);
    EXPECT_EQ(Camera::main(), &b);
    EXPECT_FLOAT_EQ(b.fieldOfView, 60);
    EXPECT_FLOAT_EQ(b.nearClipPlane, 0.3f);
    EXPECT_FLOAT_EQ(b.farClipPlane, 1000);
    EXPECT_EQ(b.pixelWidth(), 1280);
    // A width of 0 would make the aspect 0, and worldToScreenPoint divides by it.
    e.service<RenderService>().setScreenSize(0, 300);
    EXPECT_EQ(b.pixelWidth(), 1) << "sizes below 1 are taken as 1";
    EXPECT_EQ(b.pixelHeight(), 300);
}

}  // namespace
