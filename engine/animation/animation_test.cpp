/*
 * Runs real engine frames on a small bone chain, then reads back state weights, state times and
 * the bones' local x. Most tests build clips in code, start them with play, crossFade or blend,
 * and step frames of a known length. Each pose clip holds its own x, so the blend shares can be
 * read straight from a bone's position. The time wrapping is checked separately, against fmod.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/animation/animation_test_support.h"
#include "engine/animation/pose.h"
#include "engine/log.h"
#include "engine/timing.h"

using namespace rd;
using rd::test::Body;
using rd::test::poseClip;
using rd::test::slideClip;

namespace {

// Paths start below the object that holds the player and name every ancestor on the way, so they
// must match the chain built in Body.
const std::vector<std::string> kAllBones = {"Hips", "Hips/Spine", "Hips/Spine/Arm"};

// Weights and pose of two states of one layer, frame by frame (dt 0.1 s).
struct FadeRow {
    float weightA, weightB;
    bool playingA, playingB;
    float x;  // the blended pose: A holds x=0, B holds x=1
};

// A frame runs before each row is compared, so the first row describes the state after one step. A
// second call goes on from the frame where the first one ended.
void expectRows(Body& b, const std::vector<FadeRow>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        b.frames(1);
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        EXPECT_NEAR(b.anim["A"].weight, rows[i].weightA, 1e-5f);
        EXPECT_NEAR(b.anim["B"].weight, rows[i].weightB, 1e-5f);
        EXPECT_EQ(b.anim.isPlaying("A"), rows[i].playingA);
        EXPECT_EQ(b.anim.isPlaying("B"), rows[i].playingB);
        EXPECT_NEAR(b.x(b.hips), rows[i].x, 1e-5f);
    }
}

TEST(Animation, CrossFadeMovesWeightOverTheFadeAndStopsWhatFadedOut) {
    Body b;
    b.anim.addClip(poseClip("A", kAllBones, 0));
    b.anim.addClip(poseClip("B", kAllBones, 1));
    b.anim.play("A");
    b.frames(1);
    b.anim.crossFade("B", 0.3f);
    // Each 0.1 s frame is a third of the 0.3 s fade, so a third of the weight changes hands. The
    // two weights sum to 1, which makes x equal to B's weight. A reaches 0 on the third frame and
    // is stopped there, while B stays at 1.
    expectRows(b, {
                      {2 / 3.0f, 1 / 3.0f, true, true, 1 / 3.0f},
                      {1 / 3.0f, 2 / 3.0f, true, true, 2 / 3.0f},
                      {0, 1, false, true, 1},
                      {0, 1, false, true, 1},
                  });
}

// Game code often asks for the same fade on every frame. If each call began a new 0.3 s fade from
// the current weights, A would go 2/3, 4/9, 8/27 and still be playing after the third frame.
TEST(Animation, CrossFadeAskedAgainEveryFrameStillArrivesInTime) {
    Body b;
    b.anim.addClip(poseClip("A", kAllBones, 0));
    b.anim.addClip(poseClip("B", kAllBones, 1));
    b.anim.play("A");
    b.anim.crossFade("B", 0.3f);
    b.frames(1);
    b.anim.crossFade("B", 0.3f);  // from 2/3 and 1/3: the rest takes the remaining 0.2 s
    b.frames(1);
    b.anim.crossFade("B", 0.3f);
    b.frames(1);
    EXPECT_FALSE(b.anim.isPlaying("A"));
    EXPECT_FLOAT_EQ(b.anim["B"].weight, 1);
    EXPECT_FALSE(b.anim["B"].isFading());
}

TEST(Animation, CrossFadeLeavesOtherLayersUnlessAllAreAsked) {
    // A sits on layer 1 and B does not, so only StopAll may fade A out. Three frames of 0.1 s
    // outlast the 0.2 s fade, so a state that was going to stop has stopped by the time it is
    // checked.
    for (PlayMode mode : {PlayMode::StopSameLayer, PlayMode::StopAll}) {
        Body b;
        b.anim.addClip(poseClip("A", kAllBones, 0)).layer = 1;
        b.anim.addClip(poseClip("B", kAllBones, 1));
        b.anim.play("A");
        b.anim.crossFade("B", 0.2f, mode);
        b.frames(3);
        EXPECT_EQ(b.anim.isPlaying("A"), mode == PlayMode::StopSameLayer);
    }
}

TEST(Animation, BlendFadesTowardsItsWeightAndStopsNothing) {
    Body b;
    b.anim.addClip(poseClip("A", kAllBones, 0));
    b.anim.addClip(poseClip("B", kAllBones, 1));
    b.anim.play("A");
    // The target weight is not cut to 1: B climbs by 5/3 per frame for three frames, while A keeps
    // its weight of 1 because blend leaves other states alone.
    b.anim.blend("B", 5, 0.3f);
    // The layer's weights sum above 1, so the pose is B's share of the sum.
    expectRows(b, {
                      {1, 5 / 3.0f, true, true, (5 / 3.0f) / (8 / 3.0f)},
                      {1, 10 / 3.0f, true, true, (10 / 3.0f) / (13 / 3.0f)},
                      {1, 5, true, true, 5 / 6.0f},
                      {1, 5, true, true, 5 / 6.0f},
                  });
    // The way down starts from the 5 reached above and takes 2.5 per frame, so the first row gives
    // x = 2.5 / 3.5 and the second leaves A alone in the pose.
    b.anim.blend("B", 0, 0.2f);
    expectRows(b, {
                      {1, 2.5f, true, true, 2.5f / 3.5f},
                      {1, 0, true, true, 0},  // faded to 0 by a blend: still playing
                  });
}

// A higher layer restricted to Spine (and, recursive, its descendants) over a lower layer
// that moves every bone.
struct LayerCase {
    bool recursive;
    float upperWeight;
    // The x expected on each bone, where the lower clip holds 1 and the upper one 3.
    float hips, spine, arm;
};

class Layers : public ::testing::TestWithParam<LayerCase> {};

TEST_P(Layers, HigherLayerOverridesOnlyTheBonesItTouches) {
    auto c = GetParam();
    Body b;
    b.anim.addClip(poseClip("walk", kAllBones, 1));
    AnimationState& aim = b.anim.addClip(poseClip("aim", kAllBones, 3));
    aim.layer = 5;
    // The clip has curves for all three bones; this call alone keeps it off Hips, which must go on
    // showing the lower layer's 1.
    aim.addMixingTransform(b.spine.transform(), c.recursive);
    b.anim.play("walk");
    // A fade time of 0 gives the state its full target weight at once, so a single frame is enough
    // to see the result.
    b.anim.blend("aim", c.upperWeight, 0);
    b.frames(1);
    EXPECT_NEAR(b.x(b.hips), c.hips, 1e-5f);
    EXPECT_NEAR(b.x(b.spine), c.spine, 1e-5f);
    EXPECT_NEAR(b.x(b.arm), c.arm, 1e-5f);
}

// At weight 0.5 the upper layer covers half of the lower one: 1 * 0.5 + 3 * 0.5 = 2. Weight 5 must
// act like 1 and give 3; unlimited, it would overshoot to 1 + 5 * 2 = 11. Without recursion Arm
// falls back to the lower layer's 1, although its parent is overridden.
INSTANTIATE_TEST_SUITE_P(Animation, Layers,
                         ::testing::Values(LayerCase{true, 1, 1, 3, 3}, LayerCase{false, 1, 1, 3, 1},
                                           LayerCase{true, 0.5f, 1, 2, 2}, LayerCase{true, 5, 1, 3, 3}));

TEST(Animation, StatesOfOneLayerShareByWeight) {
    Body b;
    b.anim.addClip(poseClip("A", kAllBones, 0));
    b.anim.addClip(poseClip("B", kAllBones, 4));
    b.anim.blend("A", 1, 0);
    b.anim.blend("B", 1, 0);
    b.frames(1);
    // Equal weights of 1 give the mean of 0 and 4, not their sum.
    EXPECT_NEAR(b.x(b.arm), 2, 1e-5f);
    // A lone state below full weight still shows its whole pose.
    b.anim.stop("B");
    // A drops to 0.25 and C joins it below at 0.25. The weights sum to only 0.5, yet the pose is
    // complete: (0 * 0.25 + 7 * 0.25) / 0.5 = 3.5.
    b.anim.blend("A", 0.25f, 0);
    b.anim.addClip(poseClip("C", kAllBones, 7));
    b.anim.blend("C", 0.25f, 0);
    b.frames(1);
    EXPECT_NEAR(b.x(b.arm), 3.5f, 1e-5f);
}

// A clip moving x from 0 to 1 in 1 s, sampled every 0.25 s.
struct WrapCase {
    WrapMode mode;
    std::vector<float> x;
    // Whether the state still plays after the frame with the same index in x, so both lists need
    // the same length.
    std::vector<bool> playing;
};

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrapping, FollowsTheWrapMode) {
    auto c = GetParam();
    Body b;
    // The mode is set on the state that addClip returns; the clip itself keeps Once, so the
    // state's setting must be the one that counts.
    b.anim.addClip(slideClip("slide", "Hips", 0, 1, 1)).wrapMode = c.mode;
    b.anim.play("slide");
    for (size_t i = 0; i < c.x.size(); ++i) {
        b.frames(1, 0.25f);
        EXPECT_NEAR(b.x(b.hips), c.x[i], 1e-5f) << "frame " << i + 1;
        EXPECT_EQ(b.anim.isPlaying("slide"), c.playing[i]) << "frame " << i + 1;
    }
}

// The fourth sample falls exactly on the clip's end. Loop wraps 1.0 to 0, PingPong and the
// clamping modes show 1. At 1.25 s PingPong is on its way back, at 2 - 1.25 = 0.75. ClampForever
// shows the same poses as Once but keeps playing.
INSTANTIATE_TEST_SUITE_P(
    Animation, Wrapping,
    ::testing::Values(
        // Once shows its last frame, then stops; the bone stays where it was left.
        WrapCase{WrapMode::Once, {0.25f, 0.5f, 0.75f, 1, 1, 1}, {true, true, true, false, false, false}},
        WrapCase{WrapMode::Loop, {0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f}, {true, true, true, true, true, true}},
        WrapCase{
            WrapMode::PingPong, {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f}, {true, true, true, true, true, true}},
        WrapCase{
            WrapMode::ClampForever, {0.25f, 0.5f, 0.75f, 1, 1, 1}, {true, true, true, true, true, true}}));

TEST(Animation, OnceClipPlayedAgainStartsOverAndRewindRestarts) {
    Body b;
    b.anim.addClip(slideClip("slide", "Hips", 0, 1, 0.5f));
    b.anim.play("slide");
    // Three steps of 0.25 s run past the 0.5 s clip, so it has stopped by itself.
    b.frames(3, 0.25f);
    EXPECT_FALSE(b.anim.isPlaying());
    b.anim.play("slide");
    // Half of the clip has played since the new start, so x is 0.5. Had the old time been kept,
    // the bone would still be at 1.
    b.frames(1, 0.25f);
    EXPECT_NEAR(b.x(b.hips), 0.5f, 1e-5f);
    // Rewind sets the time back without stopping the state: the next 0.125 s, a quarter of the
    // clip, puts x at 0.25 with no new call to play.
    b.anim.rewind("slide");
    b.frames(1, 0.125f);
    EXPECT_NEAR(b.x(b.hips), 0.25f, 1e-5f);
}

TEST(Animation, SpeedScalesTimeAndTimeScaleZeroHoldsIt) {
    Body b;
    AnimationState& s = b.anim.addClip(slideClip("slide", "Hips", 0, 1, 1));
    s.speed = 2;
    b.anim.play("slide");
    b.frames(1, 0.25f);
    EXPECT_NEAR(s.time, 0.5f, 1e-6f);
    // Frames still run, but with no scaled time passing. The state must hold its time and stay
    // enabled, not count as finished.
    Time::setTimeScale(0);
    b.frames(3, 0.25f);
    EXPECT_NEAR(s.time, 0.5f, 1e-6f);
    EXPECT_TRUE(s.enabled);
}

TEST(Animation, OnlyActiveEnabledPlayersAdvance) {
    Body b;
    // Ten seconds is far longer than the frames run here, so the time cannot reach the end and
    // blur the result.
    AnimationState& s = b.anim.addClip(slideClip("slide", "Hips", 0, 1, 10));
    b.anim.play("slide");
    b.anim.setEnabled(false);
    b.frames(2);
    EXPECT_FLOAT_EQ(s.time, 0);
    b.anim.setEnabled(true);
    b.root.setActive(false);
    b.frames(2);
    EXPECT_FLOAT_EQ(s.time, 0);
    b.root.setActive(true);
    // Neither pause left a trace: the state is still playing and has only these two frames of 0.1
    // s behind it.
    b.frames(2);
    EXPECT_NEAR(s.time, 0.2f, 1e-6f);
}

// A pooled enemy: its first clip must not restart when it is handed out again, and the death it
// held must not carry into its next life.
TEST(Animation, StopOnDisableWithoutAutomaticPlayComesBackWithNothingPlaying) {
    for (bool stopOnDisable : {false, true}) {
        Body b;
        b.anim.playAutomatically = false;
        b.anim.stopOnDisable = stopOnDisable;
        b.anim.addClip(slideClip("walk", "Hips", 0, 1, 1, WrapMode::Loop));
        AnimationState& dead = b.anim.addClip(slideClip("dead1", "Hips", 0, 5, 0.5f, WrapMode::ClampForever));
        // The player was created before it had any clips, so the root goes off and on again to
        // enable it with the clips in place.
        b.root.setActive(false);
        b.root.setActive(true);
        EXPECT_FALSE(b.anim.isPlaying());  // nothing played on enable
        b.anim.play("dead1", PlayMode::StopAll);
        b.frames(10);
        // Ten frames make 1.0 s, twice the clip's length; a clamped clip stays enabled past its
        // end, which is the held death pose.
        ASSERT_TRUE(dead.enabled);
        b.root.setActive(false);
        b.root.setActive(true);
        b.frames(1);
        EXPECT_EQ(b.anim.isPlaying(), !stopOnDisable);
        // The state's time is not cut at the clip's length. Kept through the disable, it goes from
        // 1.0 to 1.1 in the one frame after; stopped by the disable, it is back at 0 and does not
        // advance.
        EXPECT_NEAR(dead.time, stopOnDisable ? 0.0f : 1.1f, 1e-5f);
    }
}

TEST(Animation, StatesFollowTheClipsListInItsOrder) {
    Engine e;
    auto& o = e.createObject("Enemy");
    // Kept inactive until the list and the default clip are filled in, so that the first enable
    // finds both.
    o.setActive(false);
    auto& anim = o.addComponent<Animation>();
    for (auto& [name, len] :
         std::vector<std::pair<std::string, float>>{{"walk_b", 1}, {"idleall", 2}, {"Attack", 0.5f}}) {
        Asset<AnimationClip> a;
        a.ptr = slideClip(name, "", 0, 1, len);
        a.path = "clips/" + name + ".json";
        anim.clips.push_back(a);
    }
    anim.defaultClip = "idleall";
    std::vector<std::string> names;
    std::vector<float> lengths;
    // The states are there to read before the object has ever been active.
    for (auto& s : anim.states()) {
        names.push_back(s->name());
        lengths.push_back(s->length());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"walk_b", "idleall", "Attack"}));
    EXPECT_EQ(lengths, (std::vector<float>{1, 2, 0.5f}));
    o.setActive(true);  // plays the default clip automatically
    EXPECT_TRUE(anim.isPlaying("idleall"));
    EXPECT_FALSE(anim.isPlaying("walk_b"));
    // A state keeps its settings while its clip stays listed.
    anim["Attack"].layer = 5;
    // The entry moves from index 2 to index 1, so its settings must be matched by clip and not by
    // position.
    anim.clips.erase(anim.clips.begin());
    ASSERT_EQ(anim.states().size(), 2u);
    EXPECT_EQ(anim.states()[1]->name(), "Attack");
    EXPECT_EQ(anim.states()[1]->layer, 5);
}

// `clips` may be changed element by element, and may hold a clip that failed to load.
TEST(Animation, StatesFollowAClipReplacedInPlaceAndSkipAMissingOne) {
    Body b;
    auto asset = [](std::shared_ptr<AnimationClip> c) {
        Asset<AnimationClip> a;
        a.ptr = std::move(c);
        return a;
    };
    // The public list is assigned directly, without addClip, so the player has to work out the
    // states from the list itself.
    b.anim.clips = {asset(slideClip("walk", "Hips", 0, 1, 1)), asset(slideClip("run", "Hips", 0, 2, 1))};
    auto names = [&] {
        std::vector<std::string> n;
        for (auto& s : b.anim.states()) n.push_back(s->name());
        return n;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"walk", "run"}));
    b.anim.play("walk");
    b.frames(1);
    // The list keeps its length here, so comparing sizes would not notice the change.
    b.anim.clips[1] = asset(slideClip("crawl", "Hips", 0, 3, 1));
    b.frames(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"walk", "crawl"}));
    EXPECT_NEAR(b.anim["walk"].time, 0.2f, 1e-6f);  // kept with its clip
    // An entry without a clip gets no state. It also pushes the others back by one, and walk must
    // keep its state and time even so.
    b.anim.clips.insert(b.anim.clips.begin(), Asset<AnimationClip>{});
    b.frames(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"walk", "crawl"}));
    // Index 2 is crawl now, because the empty entry took index 0.
    b.anim.clips[2] = asset(slideClip("limp", "Hips", 0, 4, 1));
    b.frames(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"walk", "limp"}));
    // Four frames have run since play, 0.1 s each; none of the three list changes restarted walk.
    EXPECT_NEAR(b.anim["walk"].time, 0.4f, 1e-6f);
}

TEST(Animation, APlayingClipReplacedByCodeIsFollowedOnTheNextFrame) {
    // No call on the player in between: the frame itself must notice, whether the entry or the
    // whole list was replaced.
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole);
        Body b;
        b.anim.clips.push_back(Asset<AnimationClip>{slideClip("walk", "Hips", 0, 1, 1), "walk"});
        b.anim.clips.push_back(Asset<AnimationClip>{slideClip("run", "Hips", 0, 2, 1), "run"});
        b.anim.play("walk");
        b.frames(1);
        // Kept for later: once the walk is gone nothing drives the bone, so it must stay exactly
        // here.
        const float x = b.x(b.hips);
        EXPECT_GT(x, 0.0f);
        Asset<AnimationClip> crawl{slideClip("crawl", "Hips", 5, 6, 1), "crawl"};
        if (whole)
            b.anim.clips = {crawl, b.anim.clips[1]};
        else
            b.anim.clips[0] = crawl;
        b.frames(2);
        // The walk went with its clip; crawl's fresh state is not playing.
        EXPECT_EQ(b.x(b.hips), x);
        EXPECT_FALSE(b.anim.isPlaying());
        EXPECT_EQ(b.anim.findState("walk"), nullptr);
        // The new clip starts from its own beginning: 0.1 s into a 1 s slide from 5 to 6 is 5.1.
        b.anim.play("crawl");
        b.frames(1);
        EXPECT_NEAR(b.x(b.hips), 5.1f, 1e-5f);
    }
}

TEST(Animation, UnknownNamesAreLoggedOrThrown) {
    Body b;
    RecordingLog log;
    b.anim.addClip(slideClip("idle", "Hips", 0, 1, 1));
    EXPECT_FALSE(b.anim.play("run"));
    EXPECT_FALSE(b.anim.crossFade("run"));
    EXPECT_FALSE(b.anim.isPlaying("run"));
    // The message starts with the path of the object that holds the player, so a log line leads to
    // the right object.
    EXPECT_TRUE(log.contains(LogLevel::Error, "Body: cannot play animation \"run\""));
    // Indexing returns a reference and has nothing to refer to here, so it throws, while findState
    // can answer with null.
    EXPECT_THROW(b.anim["run"], SetupError);
    EXPECT_EQ(b.anim.findState("run"), nullptr);
}

TEST(Animation, BonesMissingOrDestroyedAreSkipped) {
    Body b;
    // The unknown path sits between two good ones, so skipping it must not end the search for the
    // bones after it.
    b.anim.addClip(poseClip("A", {"Hips", "Nowhere", "Hips/Spine/Arm"}, 2));
    b.anim.play("A");
    b.frames(1);
    EXPECT_FLOAT_EQ(b.x(b.hips), 2);
    // The first frame has already posed Arm, so the player must let go of a bone it was using, not
    // merely fail to find one.
    b.engine.destroy(b.arm);
    b.frames(2);  // destroyed at the end of the first
    EXPECT_FLOAT_EQ(b.x(b.hips), 2);
}

// The wrapped time is what the library remainder gives, bit for bit: poses, and the muzzle
// that shots leave from, must not move by a rounding.
TEST(WrapTime, EqualsTheLibraryRemainderExactly) {
    // fmod keeps the sign of the time, so a negative remainder is moved up by one period. PingPong
    // works on twice the length and folds the second half back. For -7.25 s in 0.75 s both give
    // 0.25: Loop from -0.5 + 0.75, PingPong from -1.25 + 1.5.
    auto reference = [](float time, float length, WrapMode mode) {
        if (mode == WrapMode::Loop) {
            float t = std::fmod(time, length);
            return t < 0 ? t + length : t;
        }
        float t = std::fmod(time, 2 * length);
        if (t < 0) t += 2 * length;
        return t > length ? 2 * length - t : t;
    };
    // Picked for their edges: both zeros, exact multiples, values just beside one length, and
    // times so long that a float is coarse. For -1e-9 in 1 s the sum rounds to exactly 1, so Loop
    // yields the length itself, and that must match too.
    std::vector<std::pair<float, float>> cases = {
        {0, 1},         {-0.0f, 1},        {1, 1},         {2, 1},
        {0.999999f, 1}, {1.0000001f, 1},   {-1, 1},        {-1e-9f, 1},
        {3.3f, 1.1f},   {0.1f * 33, 0.1f}, {1e6f, 0.7f},   {1e7f + 3, 1.3f},
        {4e7f, 0.25f},  {5.7f, 5.7f},      {1e-30f, 0.5f}, {-7.25f, 0.75f}};
    // A fixed seed, so a failure comes back on the next run. Unsigned arithmetic wraps around by
    // definition, which the generator relies on.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the result is at least 0 and stays below 1.
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0.05 to about 3.05 s and are never 0, for which fmod would give NaN.
        const float length = 0.05f + 3 * next();
        // Times as players reach them: many small steps, long runs, some backwards.
        const float time = (next() < 0.1f ? -1 : 1) * std::pow(10.0f, 4 * next() - 1) * next();
        cases.emplace_back(time, length);
    }
    for (auto [time, length] : cases)
        for (WrapMode mode : {WrapMode::Loop, WrapMode::PingPong}) {
            const float want = reference(time, length, mode), got = detail::wrapTime(time, length, mode);
            // Comparing the bits also tells -0 from 0, which == would take as equal.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                << time << " in " << length << (mode == WrapMode::Loop ? " loop" : " ping-pong");
        }
}

}  // namespace

// A pose held still (a clamped clip past its end) is not sampled again, so whatever changes
// meanwhile must still show on the next frame.
struct HeldChange {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture; they get all they need from
    // the Body.
    void (*change)(Body&);
    float x;
};

class HeldPose : public ::testing::TestWithParam<HeldChange> {};

TEST_P(HeldPose, ChangesMadeWhileAClipIsHeldShowOnTheNextFrame) {
    Body b;
    b.anim.addClip(slideClip("slide", "Hips", 0, 1, 0.2f, WrapMode::ClampForever));
    b.anim.play("slide");
    // The clip ends at 0.2 s and four frames make 0.4 s, so the clamped pose has been repeated
    // before the change comes.
    b.frames(4);
    ASSERT_NEAR(b.x(b.hips), 1, 1e-6f);
    GetParam().change(b);
    b.frames(1);
    EXPECT_NEAR(b.x(b.hips), GetParam().x, 1e-5f);
}

// What each case expects: the moved bone is put back to 1, a clip replaced under the same name
// plays on and shows 3, and a rewound clip is 0.1 s into 0.2 s, so at 0.5.
INSTANTIATE_TEST_SUITE_P(
    Animation, HeldPose,
    ::testing::Values(HeldChange{"CodeMovesTheBone",
                                 [](Body& b) {
                                     b.hips.transform().setLocalPosition({7, 0, 0});
                                 },
                                 1},
                      HeldChange{"ClipReplaced",
                                 [](Body& b) { b.anim.addClip(poseClip("slide", {"Hips"}, 3)); }, 3},
                      HeldChange{"SecondStateBlendsIn",
                                 [](Body& b) {
                                     // Same layer and equal weights, so the held 1 and the new 4
                                     // meet at 2.5.
                                     b.anim.addClip(poseClip("B", {"Hips"}, 4));
                                     b.anim.blend("B", 1, 0);
                                 },
                                 2.5f},
                      HeldChange{"HigherLayerPlays",
                                 [](Body& b) {
                                     // A full weight on the layer above hides the held clip
                                     // completely, although that clip goes on playing.
                                     b.anim.addClip(poseClip("top", {"Hips"}, 5)).layer = 1;
                                     b.anim.play("top");
                                 },
                                 5},
                      HeldChange{"Rewound", [](Body& b) { b.anim.rewind("slide"); }, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });
