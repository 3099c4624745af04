#pragma once
// The sound output device behind the audio service. The service owns the timing (play cursors,
// the end of each sound); a backend only makes what plays audible. Main thread only.
#include <glm/glm.hpp>
#include <memory>

#include "engine/audio.h"

namespace rd {

/// How one playing sound should sound this frame.
struct VoiceParams {
    glm::vec3 position{0.0f};  // world position the sound comes from
    bool positional = true;    // false: heard at the listener, without direction or distance
    float gain = 1;            // 0..1, before the listener's output volume
    float pitch = 1;           // playback rate, > 0
    bool loop = false;
    bool paused = false;  // the game's time stands still
    float minDistance = 1;
    float maxDistance = 500;
};

/// Where the listener is and what it hears overall.
struct ListenerParams {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0, 0, 1};
    glm::vec3 up{0, 1, 0};
    float volume = 1;  // global output volume 0..1
};

class AudioBackend {
public:
    /// A sound handle; 0 means "not audible" (the device ran out of voices), which the service
    /// accepts: the timing goes on regardless.
    using Voice = int;
    virtual ~AudioBackend() = default;
    /// A name for logs ("null", "openal").
    virtual const char* name() const = 0;
    /// Starts a sound at the clip's beginning. The clip outlives the voice (the caller holds it).
    virtual Voice start(const std::shared_ptr<const AudioClip>& clip, const VoiceParams& p) = 0;
    /// Called every frame for every playing voice.
    virtual void update(Voice v, const VoiceParams& p) = 0;
    /// Ends a voice; the handle is not used again.
    virtual void stop(Voice v) = 0;
    /// Called once per frame, after the voices' updates.
    virtual void setListener(const ListenerParams& p) = 0;
};

/// No device: silence with the same timing (headless runs, tests, a machine without sound).
class NullAudioBackend : public AudioBackend {
public:
    const char* name() const override { return "null"; }
    Voice start(const std::shared_ptr<const AudioClip>&, const VoiceParams&) override { return ++last_; }
    void update(Voice, const VoiceParams&) override {}
    void stop(Voice) override {}
    void setListener(const ListenerParams&) override {}

private:
    Voice last_ = 0;
};

}  // namespace rd
