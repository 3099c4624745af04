/*
 * Checks how the look component turns its target from the "Mouse X" and "Mouse Y" axes in the
 * MouseX, MouseY and MouseXAndY modes. Look builds the scene, and the first frame() call activates
 * the component, so a test that wants its own values sets them between the two. Each frame() feeds
 * the axes in the input phase; the tests then compare wanted angles, eased angles and the target's
 * rotation. The recoil value and the axes are static and outlive a test, so Look resets them.
 */
#include "player/CNMouseLook.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/physics.h"
#include "engine/scenes.h"
#include "engine/timing.h"
#include "game_state/Static.h"
#include "player/player_test_support.h"

using namespace rd;
using player_test::World;
using Axes = CNMouseLook::RotationAxes;

namespace {

const glm::vec3 kUp{0, 1, 0};
// About this axis a positive angle carries +z towards +y, so the signs in the pitch tests depend
// on it being left and not right.
const glm::vec3 kLeft{-1, 0, 0};

glm::quat about(const glm::vec3& axis, float degrees) { return glm::angleAxis(glm::radians(degrees), axis); }

// The dot product of two unit quaternions is the cosine of half the angle between them, so an
// error of up to about half a degree passes here. Compare angles as numbers where that is too
// coarse.
void expectRotation(const glm::quat& got, const glm::quat& want, const char* what) {
    // q and -q are the same rotation.
    EXPECT_NEAR(std::abs(glm::dot(got, want)), 1.0f, 1e-5f) << what;
}

// The rig, a main camera and a look component, activated by the first frame.
struct Look : World {
    Camera* cam = nullptr;
    CNMouseLook* look = nullptr;

    explicit Look(Axes axes, float fov = 60, bool withRig = true, bool withCamera = true) {
        CNMouseLook::fireRateValue = 0;
        Input::setAxis("Mouse X", 0);
        Input::setAxis("Mouse Y", 0);
        if (withRig) e.createObject("TouchControls").addComponent<TouchControls>();
        if (withCamera) {
            auto& camObj = e.createObject("Main Camera");
            camObj.setTag("MainCamera");
            cam = &camObj.addComponent<Camera>();
            cam->fieldOfView = fov;
        }
        look = &e.createObject("Player").addComponent<CNMouseLook>();
        look->axes = axes;
    }
    ~Look() { CNMouseLook::fireRateValue = 0; }

    void frame(float dt, float mx = 0, float my = 0) {
        World::frame(dt, [=] {
            Input::setAxis("Mouse X", mx);
            Input::setAxis("Mouse Y", my);
        });
    }
    glm::quat target() const { return look->targetTrans.checked()->transform().localRotation(); }
};

// One turn is added below -360 or taken off above 360, then the result is limited. So -400 becomes
// -40, 720 becomes 360 and not 0, 360 itself is left alone, and 200 is not turned into -160 but
// cut to 60.
TEST(CNMouseLook, ClampAngleWrapsOnceThenClamps) {
    struct {
        float angle, min, max, want;
    } cases[] = {
        {-400, -60, 60, -40}, {400, -60, 60, 40},        {200, -60, 60, 60},      {-200, -60, 60, -60},
        {30, -60, 60, 30},    {-720, -1000, 1000, -360}, {720, -1000, 1000, 360}, {360, -1000, 1000, 360},
    };
    for (auto& c : cases)
        EXPECT_FLOAT_EQ(CNMouseLook::ClampAngle(c.angle, c.min, c.max), c.want)
            << c.angle << " in " << c.min << ".." << c.max;
}

TEST(CNMouseLook, ActivationTakesTheRigTheCameraAndTheSensitivityWhateverTheSceneSet) {
    Look w(Axes::MouseY);
    auto& body = w.look->object().addComponent<Rigidbody>();
    // Activation must overwrite these; were they kept, the checks below would see 1 and 2.
    w.look->sensitivityX = 1;
    w.look->sensitivityY = 2;
    w.look->transform().setLocalRotation(about(kUp, 30));
    w.frame(0.02f);
    EXPECT_EQ(w.look->touchCtrl.get(), w.e.find("TouchControls")->getComponent<TouchControls>());
    EXPECT_EQ(w.look->mainCam.get(), &w.cam->object());
    EXPECT_EQ(w.look->targetTrans.get(), &w.cam->object());
    EXPECT_FLOAT_EQ(w.look->sensitivityX, Static::sensitivity * 56);
    EXPECT_NEAR(w.look->sensitivityY, 5.6f, 1e-5f);
    EXPECT_TRUE(body.freezeRotation);
    expectRotation(w.look->originalRotation, about(kUp, 30), "originalRotation");
    expectRotation(w.look->fireRateRotate, glm::quat(1, 0, 0, 0), "fireRateRotate");

    w.e.types().add<CNMouseLook>();
    CNMouseLook::fireRateValue = 0.6f;
    EXPECT_FLOAT_EQ(dumpStatic(w.e, "CNMouseLook.fireRateValue").get<float>(), 0.6f);
}

TEST(CNMouseLook, ATargetAndARigSetInTheSceneAreKept) {
    // No object named TouchControls exists here, so a lookup by name would log an error; the empty
    // error log below shows that the preset reference was used instead.
    Look w(Axes::MouseX, 60, /*withRig=*/false);
    RecordingLog log;
    auto& rig = w.e.createObject("OtherRig").addComponent<TouchControls>();
    auto& body = w.e.createObject("Body");
    w.look->touchCtrl = Ref<TouchControls>(rig);
    w.look->targetTrans = Ref<SceneObject>(body);
    w.frame(0.02f, 1);
    EXPECT_EQ(w.look->touchCtrl.get(), &rig);
    EXPECT_EQ(w.look->targetTrans.get(), &body);
    EXPECT_TRUE(log.texts(LogLevel::Error).empty());
    expectRotation(body.transform().localRotation(), about(kUp, w.look->currentRotationX), "body turned");
    expectRotation(w.cam->transform().localRotation(), glm::quat(1, 0, 0, 0), "camera untouched");
}

TEST(CNMouseLook, AMissingRigOrCameraIsASetupError) {
    struct {
        bool rig, camera;
        const char* named;
    } cases[] = {{false, true, "TouchControls"}, {true, false, "MainCamera"}};
    for (auto& c : cases) {
        Look w(Axes::MouseX, 60, c.rig, c.camera);
        RecordingLog log;
        w.frame(0.02f, 1);
        EXPECT_TRUE(log.contains(LogLevel::Error, c.named)) << c.named;
        // Activation stopped where the object was needed.
        EXPECT_EQ(w.look->mainCam.get(), nullptr) << c.named;
        // Still the unscaled 56: the factor Static::sensitivity is applied after both lookups, and
        // with the rig missing the camera is not taken either.
        EXPECT_FLOAT_EQ(w.look->sensitivityX, 56) << c.named;
    }
}

struct YawCase {
    float fov;
    float mx;
    float perFrame;  // wanted yaw gained per frame
};
void PrintTo(const YawCase& c, std::ostream* os) { *os << "fov " << c.fov << ", Mouse X " << c.mx; }

class Yaw : public ::testing::TestWithParam<YawCase> {};

TEST_P(Yaw, ScalesWithTheFieldOfViewAndEasesWithoutLimits) {
    const YawCase& c = GetParam();
    Look w(Axes::MouseX, c.fov);
    w.look->transform().setLocalRotation(about(kUp, 10));
    const float dt = 0.02f;
    float current = 0;
    for (int i = 1; i <= 3; ++i) {
        w.frame(dt, c.mx);
        // The wanted angle grows first, then the eased one covers dt * 10.5 = 0.21 of the gap. For
        // 5.6 per frame that gives 1.176, 3.281 and 6.120 against wanted angles of 5.6, 11.2 and
        // 16.8.
        current += (c.perFrame * i - current) * dt * 10.5f;
        EXPECT_NEAR(w.look->rotationX, c.perFrame * i, 1e-3f) << "frame " << i;
        EXPECT_NEAR(w.look->currentRotationX, current, 1e-3f) << "frame " << i;
    }
    expectRotation(w.target(), about(kUp, 10) * about(kUp, current), "target yaw");
    EXPECT_EQ(w.look->rotationY, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(CNMouseLook, Yaw,
                         ::testing::Values(YawCase{60, 1, 5.6f},  // the initial sensitivity: 5.6 degrees
                                           YawCase{30, 1, 2.8f},  // half the field of view turns half as fast
                                           YawCase{60, -0.5f, -2.8f},
                                           YawCase{60, 100, 560}));  // no limit: past 360 and on

TEST(CNMouseLook, YawOffsetIsAppliedOnceAndThePauseHoldsTheEasing) {
    Look w(Axes::MouseX);
    w.look->offsetX = 10;
    w.frame(0.02f, 1);
    EXPECT_NEAR(w.look->rotationX, 15.6f, 1e-4f);
    EXPECT_EQ(w.look->offsetX, 0.0f);
    const float eased = w.look->currentRotationX;
    // With a time scale of 0 the frame's delta is 0, so the easing step is 0 while the input still
    // adds 5.6 to 15.6.
    Time::setTimeScale(0);
    w.frame(0.02f, 1);
    EXPECT_NEAR(w.look->rotationX, 21.2f, 1e-4f);  // the wanted angle does not depend on time
    EXPECT_FLOAT_EQ(w.look->currentRotationX, eased);
}

TEST(CNMouseLook, PitchIsLimitedAndTheRecoilGoesBeyondTheLimit) {
    Look w(Axes::MouseY);
    const float snap = 1.0f / 10.5f;  // a frame this long eases all the way
    w.frame(snap, 0, 0.1f);
    EXPECT_NEAR(w.look->rotationY, -0.56f, 1e-4f);  // a positive "Mouse Y" lowers the angle
    // -0.56 - 5600 is far below -360; one wrap leaves it near -5240, and the limit then cuts it to
    // -60.
    w.frame(snap, 0, 1000);
    EXPECT_FLOAT_EQ(w.look->rotationY, -60);
    w.frame(snap, 0, -1000);
    EXPECT_FLOAT_EQ(w.look->rotationY, 60);
    EXPECT_NEAR(w.look->currentRotationY, 60, 1e-3f);

    // Recoil joins the eased pitch after the limit and about the same axis, so the angles add up.
    CNMouseLook::fireRateValue = 1.2f;
    w.frame(snap, 0, 0);
    expectRotation(w.target(), about(kLeft, 61.2f), "pitch 60 plus recoil 1.2");
    // Checked as a number too, because 61.0 would still pass expectRotation.
    EXPECT_NEAR(glm::degrees(glm::angle(w.target())), 61.2f, 1e-3f);
    expectRotation(w.look->fireRateRotate, about(kLeft, 1.2f), "fireRateRotate");
    EXPECT_EQ(w.look->rotationX, 0.0f);
}

TEST(CNMouseLook, PitchEasesAndOvershootsOnALongFrame) {
    Look w(Axes::MouseY);
    w.look->offsetY = -20;  // applied once, with the mode's minus: +20
    w.frame(0.02f);
    EXPECT_FLOAT_EQ(w.look->rotationY, 20);
    EXPECT_NEAR(w.look->currentRotationY, 20 * 0.21f, 1e-4f);
    EXPECT_EQ(w.look->offsetY, 0.0f);
    // Here dt * 10.5 is 2.1, and the factor is not capped at 1: 4.2 + (20 - 4.2) * 2.1 = 37.38.
    w.frame(0.2f);  // longer than 1/10.5 s: past the wanted angle
    EXPECT_GT(w.look->currentRotationY, 20);
}

TEST(CNMouseLook, BothAxesTurnAtTwiceTheGainWithLimitsAndNoEasing) {
    Look w(Axes::MouseXAndY);
    w.frame(0.02f, 1, 0.5f);
    EXPECT_NEAR(w.look->rotationX, 11.2f, 1e-4f);
    EXPECT_NEAR(w.look->rotationY, 5.6f, 1e-4f);  // here a positive "Mouse Y" raises the angle
    expectRotation(w.target(), about(kUp, w.look->rotationX) * about(kLeft, w.look->rotationY),
                   "yaw then pitch");
    CNMouseLook::fireRateValue = 3;  // no recoil in this mode
    // 11.2 + 1120 = 1131.2 wraps once to 771.2 and is cut to 60; pitch goes the other way to -60.
    w.frame(0.02f, 100, -100);
    EXPECT_FLOAT_EQ(w.look->rotationX, 60);
    EXPECT_FLOAT_EQ(w.look->rotationY, -60);
    expectRotation(w.target(), about(kUp, 60) * about(kLeft, -60), "at the limits");
    EXPECT_EQ(w.look->currentRotationX, 0.0f);
    EXPECT_EQ(w.look->currentRotationY, 0.0f);
}

TEST(CNMouseLook, ADisabledComponentDoesNotTurn) {
    Look w(Axes::MouseX);
    // One enabled frame comes first, so the component is active and rotationX is not 0 when the
    // comparison starts.
    w.frame(0.02f, 1);
    const float before = w.look->rotationX;
    w.look->setEnabled(false);
    w.frame(0.02f, 1);
    EXPECT_EQ(w.look->rotationX, before);
}

}  // namespace
