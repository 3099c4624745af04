/*
 * Runs the engine frame by frame with fixed time steps and checks how long sources play and what
 * the output device is told. Timing tests read isPlaying() and time() after each frame or group of
 * frames. The others install a RecordingBackend and keep its Shared state, since the audio system
 * takes ownership of the backend itself. Whether play() is called inside a frame or between two
 * frames matters to the expected numbers, because a voice gains no time in the frame that started
 * it.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio_test_support.h"
#include "engine/timing.h"

using namespace rd;
using rd::test::assetOf;
using rd::test::RecordingBackend;
using rd::test::silentClip;

namespace {

// Plays its source from onFrame of a chosen frame, as game code does.
struct PlayAt : Component {
    RD_COMPONENT(PlayAt)
public:
    long frame = 1;
    void onFrame() override {
        // A call from within the frame gives the voice this frame's number, so its cursor first
        // moves in the next frame.
        if (Time::frameCount() == frame) getComponent<AudioSource>()->play();
    }
};
void PlayAt::describe(Describe<PlayAt>&) {}

// With playOnAwake off, nothing sounds until the test calls play(), and reactivating the object
// stays silent.
AudioSource& quietSource(Engine& e, float clipSeconds) {
    auto& o = e.createObject("speaker");
    auto& s = o.addComponent<AudioSource>();
    s.playOnAwake = false;
    s.clip = assetOf(silentClip(clipSeconds));
    return s;
}

struct TimingCase {
    const char* name;
    float length, pitch, dt;
    long pauseAtFrame;  // time scale 0 from this frame on, for pauseFrames frames; 0: never
    long pauseFrames;
    long expectedFrames;  // frames after which isPlaying() read true
};

class SourceTiming : public ::testing::TestWithParam<TimingCase> {};

// If both the number of playing frames and the last playing frame equal N, the sound played in
// frames 1 to N without a gap. The 400 frames leave ample room after the longest case, which ends
// at 60.
TEST_P(SourceTiming, PlaysForLengthOverPitchOfScaledTime) {
    const TimingCase& c = GetParam();
    Engine e;
    AudioSource& s = quietSource(e, c.length);
    s.pitch = c.pitch;
    s.object().addComponent<PlayAt>();
    long playingFrames = 0, lastPlaying = 0;
    for (long f = 1; f <= 400; ++f) {
        // The scale is set before the frame runs, so the frame with this number is already paused.
        if (c.pauseAtFrame && f == c.pauseAtFrame) Time::setTimeScale(0);
        if (c.pauseAtFrame && f == c.pauseAtFrame + c.pauseFrames) Time::setTimeScale(1);
        e.runFrame(c.dt);
        if (s.isPlaying()) {
            ++playingFrames;
            lastPlaying = f;
        }
    }
    EXPECT_EQ(playingFrames, c.expectedFrames) << c.name;
    EXPECT_EQ(lastPlaying, c.expectedFrames) << c.name << ": played from frame 1 without a gap";
}

// At pitch 1 the voice starts in frame 1 without gaining time, then frames 2 to 11 add 0.1 each.
// It ends in frame 11, so isPlaying() was true after 10 frames. A pause adds its own length: 10 +
// 50 = 60, and 5 + 30 = 35 at pitch 2. Tests are named by index because the case names contain
// spaces and punctuation, which GoogleTest does not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Audio, SourceTiming,
    ::testing::Values(TimingCase{"pitch 1: one second in ten frames of 0.1", 1, 1, 0.1f, 0, 0, 10},
                      TimingCase{"pitch 2: half as long", 1, 2, 0.1f, 0, 0, 5},
                      TimingCase{"pitch 0.5: twice as long", 1, 0.5f, 0.1f, 0, 0, 20},
                      TimingCase{"a quarter second at 60 frames per second", 0.25f, 1, 1.0f / 60, 0, 0, 15},
                      TimingCase{"time scale 0 holds it for 50 frames", 1, 1, 0.1f, 4, 50, 60},
                      TimingCase{"pitch 2 paused for 30 frames", 1, 2, 0.1f, 3, 30, 35}),
    [](const auto& info) { return std::to_string(info.index); });

// Started before the first frame runs, the voice gains time from that frame on: 0.4 s after four
// frames, and the end at 0.5 s in the fifth. Started inside a frame, it would last one frame
// longer.
TEST(AudioSource, PlayedBetweenFramesCountsTheNextFramesTime) {
    Engine e;
    AudioSource& s = quietSource(e, 0.5f);
    s.play();
    EXPECT_TRUE(s.isPlaying());
    for (int f = 1; f <= 4; ++f) {
        e.runFrame(0.1f);
        EXPECT_TRUE(s.isPlaying()) << f;
    }
    EXPECT_FLOAT_EQ(s.time(), 0.4f);
    e.runFrame(0.1f);
    EXPECT_FALSE(s.isPlaying());
}

TEST(AudioSource, OneShotPlaysOverTheClipAndKeepsTheSourceBusy) {
    Engine e;
    auto rec = std::make_shared<RecordingBackend::Shared>();
    e.service<AudioSystem>().setBackend(std::make_unique<RecordingBackend>(rec));
    AudioSource& s = quietSource(e, 1);
    s.play();
    e.runFrame(0.1f);
    s.playOneShot(assetOf(silentClip(2, "shot")), 0.5f);
    ASSERT_EQ(rec->live.size(), 2u) << "the one-shot does not replace the clip";
    // Handles increase and the map is sorted, so the last entry is the newest voice. Its gain is
    // the source's volume times the one-shot's scale.
    EXPECT_FLOAT_EQ(rec->live.rbegin()->second.gain, 0.5f);
    // The clip has played 0.1 s by now, and nine more frames complete its second. The one-shot has
    // then played 0.9 s of its 2 s.
    for (int f = 2; f <= 10; ++f) e.runFrame(0.1f);
    EXPECT_EQ(rec->live.size(), 1u) << "the clip ended after one second";
    EXPECT_EQ(rec->clips.begin()->second, "shot");
    EXPECT_TRUE(s.isPlaying()) << "the one-shot still plays";
    EXPECT_FLOAT_EQ(s.time(), 0) << "time() follows the clip, which has ended";
    s.play();  // a new play() leaves the one-shot alone
    EXPECT_EQ(rec->live.size(), 2u);
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(rec->live.empty());
}

TEST(AudioSource, PlayReplacesTheClipAndLoopKeepsPlaying) {
    Engine e;
    auto rec = std::make_shared<RecordingBackend::Shared>();
    e.service<AudioSystem>().setBackend(std::make_unique<RecordingBackend>(rec));
    AudioSource& s = quietSource(e, 0.3f);
    s.loop = true;
    s.play();
    for (int f = 0; f < 10; ++f) e.runFrame(0.1f);
    EXPECT_TRUE(s.isPlaying());
    // The cursor wraps each time it reaches 0.3 s, so ten frames make three full rounds and 0.1 s
    // more.
    EXPECT_NEAR(s.time(), 0.1f, 1e-5f) << "1.0 s into a 0.3 s loop";
    s.play();
    EXPECT_EQ(rec->started, 2);
    EXPECT_EQ(rec->live.size(), 1u) << "play() restarts rather than layering";
    EXPECT_FLOAT_EQ(s.time(), 0);
    // The loop flag is read from the source in each frame, so clearing it affects the voice
    // already playing. That voice is at 0 after the restart and ends after three frames.
    s.loop = false;
    for (int f = 0; f < 3; ++f) e.runFrame(0.1f);
    EXPECT_FALSE(s.isPlaying()) << "clearing loop lets the clip end";
}

TEST(AudioSource, DeactivationDestructionAndMissingClipsStopOrStartNothing) {
    Engine e;
    auto rec = std::make_shared<RecordingBackend::Shared>();
    e.service<AudioSystem>().setBackend(std::make_unique<RecordingBackend>(rec));
    AudioSource& s = quietSource(e, 5);
    s.play();
    // No frame runs between this and the check, so deactivation itself must end the sound.
    s.object().setActive(false);
    EXPECT_FALSE(s.isPlaying());
    s.play();
    EXPECT_FALSE(s.isPlaying()) << "an inactive source does not play";
    s.object().setActive(true);
    s.clip = {};
    s.play();
    EXPECT_FALSE(s.isPlaying()) << "no clip, no sound";
    s.playOneShot(Asset<AudioClip>{}, 1);
    EXPECT_FALSE(s.isPlaying());

    auto& other = e.createObject("gone");
    auto& t = other.addComponent<AudioSource>();
    t.playOneShot(assetOf(silentClip(5)), 1);
    EXPECT_EQ(rec->live.size(), 1u);
    e.destroy(other);
    e.runFrame(0.1f);
    EXPECT_TRUE(rec->live.empty()) << "destroying the object ends its sounds";
    // The service's own list is checked as well as the backend's, since a voice could leave one
    // and stay in the other.
    EXPECT_EQ(e.service<AudioSystem>().voiceCount(), 0u);
}

// The object is inactive while the component and its clip are set up, so that the first activation
// already finds a clip to play.
TEST(AudioSource, PlayOnAwakePlaysTheClipOnEachActivation) {
    Engine e;
    auto& o = e.createObject("ambience");
    o.setActive(false);
    auto& s = o.addComponent<AudioSource>();
    s.clip = assetOf(silentClip(1));
    EXPECT_TRUE(s.playOnAwake);
    o.setActive(true);
    EXPECT_TRUE(s.isPlaying());
    o.setActive(false);
    o.setActive(true);
    EXPECT_TRUE(s.isPlaying());
}

// Runs two frames with different settings: first a fully spatial sound at normal time scale, then
// a 2D sound with time stopped.
TEST(AudioSystem, BackendHearsPositionsListenerVolumeAndPause) {
    Engine e;
    auto rec = std::make_shared<RecordingBackend::Shared>();
    e.service<AudioSystem>().setBackend(std::make_unique<RecordingBackend>(rec));
    auto& cam = e.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 2, 0});
    cam.transform().setEulerAngles({0, 90, 0});  // looking along +x
    AudioSource& s = quietSource(e, 10);
    s.object().transform().setPosition({5, 0, 0});
    s.volume = 3;  // clamped
    s.pitch = 1.5f;
    s.play();
    // Output volume reaches the device through the listener alone, so the voice's gain is still
    // expected to be 1.
    AudioListener::setVolume(0);
    e.runFrame(0.1f);
    ASSERT_EQ(rec->live.size(), 1u);
    // This is a copy, so it keeps the first frame's values until it is assigned again below.
    VoiceParams p = rec->live.begin()->second;
    EXPECT_EQ(p.position, glm::vec3(5, 0, 0));
    EXPECT_TRUE(p.positional);
    EXPECT_FLOAT_EQ(p.gain, 1);
    EXPECT_FLOAT_EQ(p.pitch, 1.5f);
    EXPECT_FALSE(p.paused);
    EXPECT_NEAR(glm::distance(rec->listener.position, glm::vec3(0, 2, 0)), 0, 1e-5f);
    // A yaw of 90 degrees turns the default forward +z to +x.
    EXPECT_NEAR(glm::distance(rec->listener.forward, glm::vec3(1, 0, 0)), 0, 1e-5f);
    EXPECT_FLOAT_EQ(rec->listener.volume, 0);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0);

    // The object moves as well, so a position still taken from it would show up in the check
    // below.
    s.object().transform().setPosition({0, 0, -3});
    s.spatialBlend = 0;
    Time::setTimeScale(0);
    // Out of range on purpose: the service clamps it to 1.
    AudioListener::setVolume(7);
    e.runFrame(0.1f);
    p = rec->live.begin()->second;
    EXPECT_FALSE(p.positional);
    EXPECT_NEAR(glm::distance(p.position, glm::vec3(0, 2, 0)), 0, 1e-5f) << "a 2D sound sits at the listener";
    EXPECT_TRUE(p.paused);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1);
}

}  // namespace
