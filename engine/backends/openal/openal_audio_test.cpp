/*
 * Checks the OpenAL backend at three levels: the fallback when no device opens, the backend called
 * directly and compared with what inspect() reads back, and the audio service driving it frame by
 * frame. The last two skip when openDevice() returns null.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/audio/audio_system.h"
#include "engine/backends/openal/openal_audio.h"
#include "engine/timing.h"

using namespace rd;

namespace {

// OpenAL Soft reads its driver list once, at its first call: its silent "null" output gives
// these tests a real device on machines without sound hardware.
const bool kNullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

std::shared_ptr<AudioClip> tone(float seconds) {
    auto c = std::make_shared<AudioClip>();
    c->name = "tone";
    c->sampleRate = 8000;
    c->samples.resize(static_cast<size_t>(seconds * 8000));
    // A square wave that flips every 10 samples: a period of 20 at 8000 Hz makes a 400 Hz tone.
    for (size_t i = 0; i < c->samples.size(); ++i) c->samples[i] = (i / 10) % 2 ? 0.5f : -0.5f;
    return c;
}

std::unique_ptr<OpenAlAudioBackend> openDevice() {
    try {
        return std::make_unique<OpenAlAudioBackend>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

TEST(OpenAlAudio, WithoutADeviceFallsBackToSilenceWithTheSameTiming) {
    ASSERT_TRUE(kNullDriver);
    Engine e(EngineConfig{.logToStderr = false});
    RecordingLog log;
    auto backend = makeOpenAlAudioBackend("no such device");
    EXPECT_STREQ(backend->name(), "null");
    EXPECT_EQ(log.texts(LogLevel::Warning).size(), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no such device"));

    e.service<AudioSystem>().setBackend(std::move(backend));
    auto& s = e.createObject("speaker").addComponent<AudioSource>();
    s.clip = Asset<AudioClip>{tone(0.3f), "tone"};
    s.play();
    int frames = 0;
    // A 0.3 s clip at 0.1 s a frame ends on the third frame. The limit of 100 keeps the test from
    // hanging if the sound never ends.
    while (s.isPlaying() && frames < 100) {
        e.runFrame(0.1f);
        ++frames;
    }
    EXPECT_EQ(frames, 3);
}

TEST(OpenAlAudio, DeviceSourcesFollowTheVoices) {
    auto al = openDevice();
    if (!al) GTEST_SKIP() << "no OpenAL device, not even the null output";
    auto clip = tone(0.5f);
    VoiceParams p;
    p.position = {3, 1, 4};
    p.gain = 0.5f;
    p.pitch = 2;
    // The device plays in real time: 0.5 s at pitch 2 lasts about 0.25 s, so the Playing checks
    // below hold only while the steps between them stay short.
    auto v = al->start(clip, p);
    ASSERT_NE(v, 0);
    auto d = al->inspect(v);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->state, OpenAlAudioBackend::DeviceVoice::State::Playing);
    EXPECT_EQ(d->position, glm::vec3(3, 1, 4)) << "engine coordinates round-trip";
    EXPECT_FALSE(d->relative);
    EXPECT_FLOAT_EQ(d->gain, 0.5f);
    EXPECT_FLOAT_EQ(d->pitch, 2);

    auto w = al->start(clip, p);
    EXPECT_EQ(al->sourceCount(), 2u);
    EXPECT_EQ(al->bufferCount(), 1u) << "one buffer per clip";

    p.paused = true;
    p.positional = false;
    al->update(v, p);
    d = al->inspect(v);
    EXPECT_EQ(d->state, OpenAlAudioBackend::DeviceVoice::State::Paused);
    EXPECT_TRUE(d->relative);
    EXPECT_EQ(d->position, glm::vec3(0)) << "a 2D sound sits on the listener";
    p.paused = false;
    al->update(v, p);
    EXPECT_EQ(al->inspect(v)->state, OpenAlAudioBackend::DeviceVoice::State::Playing);

    al->stop(v);
    al->stop(w);
    EXPECT_FALSE(al->inspect(v));
    EXPECT_EQ(al->sourceCount(), 0u);
    // The backend holds only a weak pointer, so this frees the clip. Its buffer is idle after both
    // stops, and the next start deletes it before adding its own; without that sweep the count
    // would be 2.
    clip.reset();
    al->start(tone(0.1f), p);  // the freed clip's buffer goes back to the device
    EXPECT_EQ(al->bufferCount(), 1u);
}

TEST(OpenAlAudio, TheServiceDrivesTheDeviceThroughAPause) {
    auto al = openDevice();
    if (!al) GTEST_SKIP() << "no OpenAL device, not even the null output";
    Engine e(EngineConfig{.logToStderr = false});
    // The service takes ownership below; this pointer stays usable while the engine keeps the
    // backend.
    OpenAlAudioBackend* device = al.get();
    e.service<AudioSystem>().setBackend(std::move(al));
    auto& s = e.createObject("speaker").addComponent<AudioSource>();
    s.clip = Asset<AudioClip>{tone(0.5f), "tone"};
    s.play();
    s.playOneShot(tone(0.2f), 1);
    EXPECT_EQ(device->sourceCount(), 2u);
    e.runFrame(0.1f);
    Time::setTimeScale(0);
    // These frames would carry 2 s, longer than either sound, if the pause didn't stop their
    // timing.
    for (int f = 0; f < 20; ++f) e.runFrame(0.1f);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(device->sourceCount(), 2u);
    // Voice 1 is the clip from play(), the first voice this backend started; the one-shot is voice
    // 2.
    EXPECT_EQ(device->inspect(1)->state, OpenAlAudioBackend::DeviceVoice::State::Paused);
    Time::setTimeScale(1);
    // Scaled time reaches 0.2 s here, the length of the one-shot. The main clip still plays at 0.4
    // s, two frames on, and ends with the frame that reaches 0.5 s.
    e.runFrame(0.1f);
    EXPECT_EQ(device->sourceCount(), 1u) << "the one-shot ended with its timing";
    e.runFrame(0.1f);
    e.runFrame(0.1f);
    EXPECT_TRUE(s.isPlaying());
    e.runFrame(0.1f);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(device->sourceCount(), 0u);
}

}  // namespace
