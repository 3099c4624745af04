#pragma once
// Sound output through OpenAL Soft: one device source per playing sound, positioned in the
// world, and one buffer per clip shared by the sounds that play it. The audio service keeps
// the timing; this backend only makes it audible. Main thread only.
#include <memory>
#include <optional>

#include "engine/audio/audio_backend.h"

namespace rd {

class OpenAlAudioBackend : public AudioBackend {
public:
    /// Opens an output device (the default one when deviceName is null) and a context on it.
    /// Throws std::runtime_error naming the device when it cannot.
    explicit OpenAlAudioBackend(const char* deviceName = nullptr);
    ~OpenAlAudioBackend() override;
    OpenAlAudioBackend(const OpenAlAudioBackend&) = delete;
    OpenAlAudioBackend& operator=(const OpenAlAudioBackend&) = delete;

    const char* name() const override { return "openal"; }
    Voice start(const std::shared_ptr<const AudioClip>& clip, const VoiceParams& p) override;
    void update(Voice v, const VoiceParams& p) override;
    void stop(Voice v) override;
    void setListener(const ListenerParams& p) override;

    /// What the device holds for one voice, in engine coordinates (diagnostics and tests).
    struct DeviceVoice {
        enum class State { Initial, Playing, Paused, Stopped } state;
        glm::vec3 position;
        bool relative;
        float gain;
        float pitch;
    };
    std::optional<DeviceVoice> inspect(Voice v) const;
    /// Device sources and clip buffers now allocated.
    size_t sourceCount() const;
    size_t bufferCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// The desktop's sound output: OpenAL on the default device (or the named one), or, when no
/// device opens, the null backend, with one warning in the log saying why.
std::unique_ptr<AudioBackend> makeOpenAlAudioBackend(const char* deviceName = nullptr);

}  // namespace rd
