#pragma once
// The audio service: every playing sound of the engine, their play cursors and the backend that
// makes them audible. Joins the animation phase (after animation, before particles).
#include <memory>
#include <vector>

#include "engine/audio.h"
#include "engine/audio/audio_backend.h"
#include "engine/engine.h"

namespace rd {

class AudioSystem : public EngineService {
public:
    explicit AudioSystem(Engine& engine);
    ~AudioSystem() override;

    /// Replaces the output device. Sounds already playing keep their timing; the new device
    /// starts them afresh.
    void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& backend() { return *backend_; }

    /// Global output volume 0..1.
    float volume() const { return volume_; }
    void setVolume(float v);

    /// Starts a sound of a source. A main voice (not oneShot) replaces the source's previous one.
    void start(AudioSource& source, std::shared_ptr<const AudioClip> clip, float volumeScale, bool oneShot);
    /// Ends every sound of a source.
    void stopAll(AudioSource& source);
    /// Clip seconds played by the source's main voice; 0 when none.
    double mainCursor(const AudioSource& source) const;
    /// Sounds now playing, of every source.
    size_t voiceCount() const { return voices_.size(); }

    void animate(float dt) override;
    int order() const override { return 30; }

private:
    struct Voice {
        int id = 0;
        Ref<AudioSource> owner;
        std::shared_ptr<const AudioClip> clip;
        double cursor = 0;  // seconds into the clip
        float volumeScale = 1;
        bool oneShot = false;
        long startFrame = 0;
        AudioBackend::Voice handle = 0;
    };
    VoiceParams paramsOf(const Voice& v, const AudioSource& s) const;
    void end(size_t index);
    void listenerFollowsCamera();

    Engine& engine_;
    std::unique_ptr<AudioBackend> backend_;
    std::vector<Voice> voices_;
    ListenerParams listener_;
    float volume_ = 1;
    int nextId_ = 1;
};

}  // namespace rd
