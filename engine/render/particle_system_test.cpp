/*
 * Runs particle systems frame by frame in a real Engine and checks counts, positions, colours and
 * playback states. Most frames last 0.125 s, which floats hold exactly, so the expected counts can
 * be worked out by hand. A helper builds each system while its object is inactive, so playing on
 * awake begins with the final settings. Other tests compare recorded positions to show that
 * restarts and equal engine seeds repeat a run exactly.
 */
#include <gtest/gtest.h>

#include "engine/render/render_service.h"
#include "engine/timing.h"

using namespace rd;

namespace {

// The tests fill this by position, so the order of the fields matters: {8, 1, 2, 5, true} is rate
// 8, lifetime 1, duration 2, burst 5, looping.
struct Settings {
    float rate = 8, lifetime = 1, duration = 1;
    int burst = 0;
    bool looping = true;
    int maxParticles = 1000;
};

ParticleSystem& makeSystem(Engine& e, const Settings& s, const char* name = "fx") {
    auto& o = e.createObject(name);
    // An active object would start playing as soon as the component is added, before its settings
    // are in place.
    o.setActive(false);
    auto& p = o.addComponent<ParticleSystem>();
    p.emissionRate = s.rate;
    p.startLifetime = s.lifetime;
    p.duration = s.duration;
    p.burstCount = s.burst;
    p.looping = s.looping;
    p.maxParticles = s.maxParticles;
    o.setActive(true);  // plays on awake
    return p;
}

struct Checkpoint {
    int frame;
    int count;
    bool playing;
};

struct CountCase {
    const char* name;
    Settings settings;
    std::vector<Checkpoint> checkpoints;  // after that many frames of 0.125 s
};

class ParticleCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(ParticleCounts, FollowEmissionLifetimeAndCycles) {
    const CountCase& c = GetParam();
    Engine e;
    ParticleSystem& p = makeSystem(e, c.settings);
    EXPECT_TRUE(p.isPlaying());
    int frame = 0;
    for (const Checkpoint& cp : c.checkpoints) {
        // Frames continue from one checkpoint to the next, so the checkpoints of a case must be in
        // rising order.
        while (frame < cp.frame) {
            e.runFrame(0.125f);
            ++frame;
        }
        EXPECT_EQ(p.particleCount(), cp.count) << c.name << ", frame " << frame;
        EXPECT_EQ(p.isPlaying(), cp.playing) << c.name << ", frame " << frame;
    }
}

// Emission follows ageing within a frame, so a particle from frame 1 with lifetime 1 dies in frame
// 9, just as another is born, and the count stays at 8. In the burst case a cycle ends in frame 8
// and its successor bursts in frame 9. In the single cycle, emission ends with frame 8 and the
// last particle lives four frames more, to frame 12. The cap case asks for 12 particles in its
// first frame and gets 5.
INSTANTIATE_TEST_SUITE_P(
    Render, ParticleCounts,
    ::testing::Values(
        CountCase{"steady emission reaches rate × lifetime",
                  {8, 1, 1, 0, true},
                  {{1, 1, true}, {4, 4, true}, {8, 8, true}, {9, 8, true}, {40, 8, true}}},
        CountCase{"a burst at the start of every cycle",
                  {0, 0.5f, 1, 20, true},
                  {{1, 20, true},
                   {4, 20, true},
                   {5, 0, true},
                   {8, 0, true},
                   {9, 20, true},
                   {13, 0, true},
                   {17, 20, true}}},
        CountCase{"one cycle, then the last particles die and it stops",
                  {8, 0.5f, 1, 0, false},
                  {{4, 4, true}, {8, 4, true}, {9, 3, true}, {11, 1, true}, {12, 0, false}, {30, 0, false}}},
        CountCase{"the cap holds emission back", {100, 1, 1, 0, true, 5}, {{1, 5, true}, {20, 5, true}}}),
    [](const auto& info) { return std::to_string(info.index); });

std::vector<glm::vec3> positions(const ParticleSystem& p) {
    std::vector<glm::vec3> out;
    for (auto& q : p.particles()) out.push_back(q.position);
    return out;
}

TEST(ParticleSystem, RestartedFromTimeZeroReplaysTheStartWithChildren) {
    Engine e;
    ParticleSystem& p = makeSystem(e, {8, 1, 2, 5, true});
    auto& child = e.createObject("sparks", &p.object());
    ParticleSystem& c = child.addComponent<ParticleSystem>();
    // The child emits nothing but a burst, so its count shows whether it was restarted.
    c.burstCount = 3;
    c.emissionRate = 0;

    std::vector<std::vector<glm::vec3>> first;
    std::vector<int> firstChild;
    for (int f = 0; f < 6; ++f) {
        e.runFrame(0.125f);
        first.push_back(positions(p));
        firstChild.push_back(c.particleCount());
    }
    // Eleven frames make 1.375 s, well into the cycle, so a clock that was not reset would show.
    for (int f = 0; f < 5; ++f) e.runFrame(0.125f);
    ASSERT_GT(p.time(), 1.3f);

    // What a pooled hit effect does each time it is shown again.
    p.setTime(0);
    // With no time to run, the restart clears the particles and leaves the system paused at its
    // start, its burst still to come.
    p.simulate(0, true, true);
    EXPECT_EQ(p.particleCount(), 0);
    EXPECT_EQ(c.particleCount(), 0) << "children restart too";
    EXPECT_TRUE(p.isPaused());
    // stop() turns the pause into a stop, so play() begins anew and reseeds the random sequence.
    p.stop();
    p.play();
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(c.isPlaying());
    EXPECT_FLOAT_EQ(p.time(), 0);
    for (int f = 0; f < 6; ++f) {
        e.runFrame(0.125f);
        // Exact equality holds only if the random directions repeat in the same order as well.
        EXPECT_EQ(positions(p), first[static_cast<size_t>(f)]) << "frame " << f << " repeats the first run";
        EXPECT_EQ(c.particleCount(), firstChild[static_cast<size_t>(f)]);
    }
}

TEST(ParticleSystem, SimulateFastForwardsAndHoldsUntilPlay) {
    Engine e;
    ParticleSystem& p = makeSystem(e, {8, 5, 5, 0, true});
    e.runFrame(0.25f);
    // 0.25 s at 8 a second gives 2 particles. The 0.5 s simulated without a restart add 4, and
    // none die, as the lifetime is 5 s.
    EXPECT_EQ(p.particleCount(), 2);
    p.simulate(0.5f, true, false);
    EXPECT_TRUE(p.isPaused());
    EXPECT_NEAR(p.time(), 0.75f, 1e-4f);
    EXPECT_EQ(p.particleCount(), 6);
    const auto held = positions(p);
    e.runFrame(0.25f);
    EXPECT_EQ(positions(p), held) << "paused particles stand still";
    p.play();
    e.runFrame(0.25f);
    // Play resumes from the pause, so the 2 new particles join the 6 held ones.
    EXPECT_EQ(p.particleCount(), 8);
    p.simulate(0.25f);  // restart by default
    EXPECT_EQ(p.particleCount(), 2);
    EXPECT_NEAR(p.time(), 0.25f, 1e-4f);
}

TEST(ParticleSystem, StopLetsParticlesDieAndPauseAndDeactivationBehave) {
    Engine e;
    ParticleSystem& p = makeSystem(e, {8, 0.5f, 5, 0, true});
    for (int f = 0; f < 4; ++f) e.runFrame(0.125f);
    // The first particle has reached age 0.375 of 0.5 here and dies in the next frame.
    EXPECT_EQ(p.particleCount(), 4);
    p.stop();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(p.isAlive());
    EXPECT_FLOAT_EQ(p.time(), 0);
    e.runFrame(0.125f);
    EXPECT_EQ(p.particleCount(), 3) << "no new particles, the oldest died";
    // A time scale of 0 makes the frame's time zero, which advance() ignores.
    Time::setTimeScale(0);
    for (int f = 0; f < 10; ++f) e.runFrame(0.125f);
    EXPECT_EQ(p.particleCount(), 3) << "the paused game holds particles";
    // The scale is set through a static call, so it is put back before the test goes on. Three
    // more frames then outlast the three remaining particles.
    Time::setTimeScale(1);
    for (int f = 0; f < 3; ++f) e.runFrame(0.125f);
    EXPECT_FALSE(p.isAlive());

    p.play();
    e.runFrame(0.125f);
    // The earlier stop makes this a fresh start, so one frame gives a single particle.
    EXPECT_EQ(p.particleCount(), 1);
    p.object().setActive(false);
    EXPECT_EQ(p.particleCount(), 0) << "deactivation clears";
    p.object().setActive(true);
    EXPECT_TRUE(p.isPlaying()) << "plays on awake again";
}

TEST(ParticleSystem, GravityMovesAndColourFadesOverLife) {
    Engine e;
    ParticleSystem& p = makeSystem(e, {0, 2, 10, 1, true});
    // Without a start speed gravity is the sole cause of motion, so the values below do not depend
    // on the random direction.
    p.startSpeed = 0;
    p.gravityModifier = 1;
    p.startColor = {1, 0, 0, 1};
    p.endColor = {0, 0, 1, 0};
    // Restarts and holds the system with its burst still due, so the settings changed above apply
    // to the particle.
    p.simulate(0);
    p.play();
    for (int f = 0; f < 9; ++f) e.runFrame(0.125f);  // emitted in frame 1, then 8 steps
    ASSERT_EQ(p.particleCount(), 1);
    const Particle& q = p.particles()[0];
    EXPECT_NEAR(q.velocity.y, -9.81f, 1e-4f);
    // Moving with the already increased velocity gives 9.81 × 0.125² × 36, about 5.52, against
    // 4.905 for the exact formula. The tolerance of 0.7 covers that difference.
    EXPECT_NEAR(q.position.y, -0.5f * 9.81f, 0.7f) << "about half g t²";
    EXPECT_LT(q.position.y, 0);
    // After 8 steps the particle is 1 s old out of 2, so its colour is halfway between start and
    // end.
    EXPECT_NEAR(glm::distance(p.colorOf(q), glm::vec4(0.5f, 0, 0.5f, 0.5f)), 0, 1e-4f);
}

TEST(ParticleSystem, TheEngineSeedRepeatsARun) {
    auto run = [](std::uint64_t seed) {
        Engine e(EngineConfig{.seed = seed});
        ParticleSystem& p = makeSystem(e, {20, 1, 1, 0, true});
        // A cone of zero would send each particle straight ahead, and different seeds could not be
        // told apart.
        p.coneAngle = 60;
        for (int f = 0; f < 5; ++f) e.runFrame(0.1f);
        return positions(p);
    };
    // The sequence also depends on the component's serial(), so that must repeat in a new engine
    // for the runs to match.
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

}  // namespace
