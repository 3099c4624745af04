/*
 * Checks how keyed tracks are sampled and how clips are read from and written to JSON. The
 * sampling tests build their tracks in memory and call sampleTrack without a cursor, so no
 * position carries over from one call to the next. The clip tests parse small documents held in
 * the source: valid ones go through clipFromJson and are compared field by field, one of them
 * again after a round trip through clipToText. Broken ones must end in a DataError whose text
 * contains a given fragment.
 */
#include <gtest/gtest.h>

#include <glm/gtx/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/animation/clip.h"
#include "engine/reflect.h"

using namespace rd;

namespace {

// The x values 0, 10, 20 and 30 sit at times 0, 1, 1 and 2. Keys are added in time order, which
// the binary search in bracket relies on.
KeyTrack<glm::vec3> track(KeyInterpolation mode) {
    KeyTrack<glm::vec3> k;
    k.interpolation = mode;
    k.add(0.0f, {0, 0, 0});
    k.add(1.0f, {10, 0, 0});
    k.add(1.0f, {20, 0, 0});  // two keys at one time: a jump
    k.add(2.0f, {30, 0, 0});
    return k;
}

struct SampleCase {
    KeyInterpolation mode;
    float t;
    float x;
};

class Sampling : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Sampling, StepHoldsLinearInterpolates) {
    auto c = GetParam();
    EXPECT_NEAR(sampleTrack(track(c.mode), c.t).x, c.x, 1e-5f) << "t=" << c.t;
}

// At t = 1 the first later key is the one at 2, so the second key at time 1 is in force and both
// modes give 20. Just before, at 0.999, linear gives 10 * 0.999 = 9.99 while step still holds 0.
// Times before the first key or from the last key on return the end values.
INSTANTIATE_TEST_SUITE_P(
    Keys, Sampling,
    ::testing::Values(
        SampleCase{KeyInterpolation::Linear, -1.0f, 0}, SampleCase{KeyInterpolation::Linear, 0.25f, 2.5f},
        SampleCase{KeyInterpolation::Linear, 0.999f, 9.99f}, SampleCase{KeyInterpolation::Linear, 1.0f, 20},
        SampleCase{KeyInterpolation::Linear, 1.5f, 25}, SampleCase{KeyInterpolation::Linear, 2.0f, 30},
        SampleCase{KeyInterpolation::Linear, 5.0f, 30}, SampleCase{KeyInterpolation::Step, 0.25f, 0},
        SampleCase{KeyInterpolation::Step, 0.999f, 0}, SampleCase{KeyInterpolation::Step, 1.0f, 20},
        SampleCase{KeyInterpolation::Step, 1.9f, 20}, SampleCase{KeyInterpolation::Step, 2.0f, 30}));

TEST(Sampling, RotationTakesTheShorterArcAtEvenSpeed) {
    KeyTrack<glm::quat> k;
    k.add(0, eulerToQuat({0, 0, 0}));
    k.add(1, eulerToQuat({0, 90, 0}));
    k.add(2, eulerToQuat({0, 350, 0}));  // 100 degrees back, not 260 forward
    EXPECT_NEAR(quatToEuler(sampleTrack(k, 0.25f)).y, 22.5f, 1e-3f);
    // Halfway is 50 of the 100 degrees back from 90, which leaves 40; the long way round would
    // lead to 220.
    EXPECT_NEAR(quatToEuler(sampleTrack(k, 1.5f)).y, 40.0f, 1e-3f);
    // Keys close together take the cheaper path; it stays on the arc to a small fraction of a degree.
    KeyTrack<glm::quat> near;
    near.add(0, eulerToQuat({0, 0, 0}));
    // A turn of 30 degrees gives a dot product of cos 15, about 0.966, just over the 0.95 limit. A
    // smaller angle would test the approximation less hard, and one above about 36 would miss it.
    near.add(1, eulerToQuat({30, 0, 0}));
    for (float t : {0.1f, 0.25f, 0.5f, 0.8f}) {
        glm::quat q = sampleTrack(near, t);
        EXPECT_NEAR(glm::length(q), 1, 3e-4f);
        EXPECT_NEAR(quatToEuler(q).x, 30 * t, 0.06f) << t;
    }
}

TEST(ClipData, LengthDefaultsToTheLastKeyAndWrapModeToOnce) {
    // Without a length, the latest last key over the curves counts: 1.25 from the second one, not
    // 0.5 from the first.
    auto c = clipFromJson(nlohmann::json::parse(R"({"curves": [
        {"bone": "A", "position": {"keys": [[0, 0,0,0], [0.5, 1,0,0]]}},
        {"bone": "A/B", "scale": {"keys": [[0, 1,1,1], [1.25, 2,2,2]]}}]})"),
                          "fromfile");
    EXPECT_EQ(c->name, "fromfile");
    EXPECT_FLOAT_EQ(c->length, 1.25f);
    EXPECT_EQ(c->wrapMode, WrapMode::Once);
    auto d = clipFromJson(
        nlohmann::json::parse(R"({"name": "n", "length": 3, "wrapMode": "PingPong", "curves": []})"), "x");
    EXPECT_EQ(d->name, "n");
    EXPECT_FLOAT_EQ(d->length, 3);
    EXPECT_EQ(d->wrapMode, WrapMode::PingPong);
}

TEST(ClipData, QuaternionAndEulerKeysAgreeAndWriteBackLosslessly) {
    // A quaternion key is time, x, y, z, w, so B turns by 2 * asin(0.7071068), which is 90 degrees
    // about y.
    auto c = clipFromJson(nlohmann::json::parse(R"({"name": "r", "curves": [
        {"bone": "A", "rotation": {"keys": [[0, 30, 45, 10]]}},
        {"bone": "B", "quaternion": {"interpolation": "step", "keys": [[0, 0, 0.7071068, 0, 0.7071068]]}}]})"),
                          "r");
    glm::quat a = c->curves[0].rotation.values[0];
    EXPECT_LT(glm::length(glm::vec3(quatToEuler(a)) - glm::vec3(30, 45, 10)), 1e-3f);
    EXPECT_NEAR(quatToEuler(c->curves[1].rotation.values[0]).y, 90, 1e-3f);
    auto back = clipFromJson(nlohmann::json::parse(clipToText(*c)), "x");
    // Compared without a tolerance: the Euler key is converted once, on reading, and the text then
    // carries the quaternion itself.
    EXPECT_EQ(back->curves[0].rotation.values[0], a);
    EXPECT_EQ(back->curves[1].rotation.interpolation, KeyInterpolation::Step);
}

struct BadClip {
    const char* doc;
    const char* fragment;
};

class BadClips : public ::testing::TestWithParam<BadClip> {};

// Only DataError is caught, so a different exception fails the test. The documents must therefore
// be well-formed JSON, wrong only in their content.
TEST_P(BadClips, AreRefusedWithThePlaceAndReason) {
    try {
        clipFromJson(nlohmann::json::parse(GetParam().doc), "c");
        FAIL() << "accepted " << GetParam().doc;
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
    }
}

// Places count from 0: in the first case the key at 0.5 follows the one at 1, so the error points
// to key 2, element 0. A misspelt member must be refused, not ignored.
INSTANTIATE_TEST_SUITE_P(
    Clips, BadClips,
    ::testing::Values(
        BadClip{R"({"curves": [{"bone": "A", "position": {"keys": [[0,0,0,0],[1,0,0,0],[0.5,0,0,0]]}}]})",
                "/curves/0/position/keys/2/0: key times must not decrease"},
        BadClip{R"({"curves": [{"bone": "A", "position": {"keys": [[0,0,0]]}}]})",
                "/curves/0/position/keys/0: expected [time, x, y, z]"},
        BadClip{R"({"curves": [{"bone": "A", "quaternion": {"keys": [[0,0,0,0,0]]}}]})", "cannot be zero"},
        BadClip{
            R"({"curves": [{"bone": "A", "rotation": {"keys": [[0,0,0,0]]}, "quaternion": {"keys": [[0,0,0,0,1]]}}]})",
            "not both"},
        BadClip{R"({"curves": [{"bone": "A", "position": {"keys": []}}]})", "at least one key"},
        BadClip{R"({"curves": [{"bone": "A"}]})", "a curve needs"},
        BadClip{
            R"({"curves": [{"bone": "A", "scale": {"keys": [[0,1,1,1]]}}, {"bone": "A", "scale": {"keys": [[0,1,1,1]]}}]})",
            "has two curves"},
        BadClip{R"({"curves": [{"bone": "A", "position": {"interpolation": "cubic", "keys": [[0,0,0,0]]}}]})",
                "unknown interpolation"},
        BadClip{R"({"wrapMode": "Forever"})", "/wrapMode: unknown wrap mode"},
        BadClip{R"({"length": -1})", "/length"}, BadClip{R"({"lenght": 1})", "/lenght: unknown member"},
        BadClip{R"({"curves": [{"position": {"keys": [[0,0,0,0]]}}]})", "missing \"bone\""},
        BadClip{R"({"curves": [{"bone": "A", "position": {"keys": [[0,"x",0,0]]}}]})",
                "keys/0/1: expected a number"}));

}  // namespace
