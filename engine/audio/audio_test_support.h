#pragma once
// Fixtures shared by the audio tests: silent clips of a given length and a backend that records
// what the audio service asked of it.
#include <map>
#include <memory>
#include <vector>

#include "engine/audio/audio_system.h"

namespace rd::test {

/// A mono clip of silence, `seconds` long at 1000 frames per second (so lengths are exact).
inline std::shared_ptr<AudioClip> silentClip(float seconds, const char* name = "silence") {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->sampleRate = 1000;
    c->samples.assign(static_cast<size_t>(seconds * 1000 + 0.5f), 0.0f);
    return c;
}

inline Asset<AudioClip> assetOf(std::shared_ptr<AudioClip> c) {
    return Asset<AudioClip>{std::move(c), "test"};
}

/// Remembers the last parameters of each live voice and the listener.
class RecordingBackend : public AudioBackend {
public:
    struct Shared {
        std::map<Voice, VoiceParams> live;
        std::map<Voice, std::string> clips;
        ListenerParams listener;
        int started = 0, stopped = 0;
    };
    explicit RecordingBackend(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    const char* name() const override { return "recording"; }
    Voice start(const std::shared_ptr<const AudioClip>& clip, const VoiceParams& p) override {
        ++s_->started;
        s_->live[++last_] = p;
        s_->clips[last_] = clip->name;
        return last_;
    }
    void update(Voice v, const VoiceParams& p) override { s_->live.at(v) = p; }
    void stop(Voice v) override {
        ++s_->stopped;
        s_->live.erase(v);
        s_->clips.erase(v);
    }
    void setListener(const ListenerParams& p) override { s_->listener = p; }

private:
    std::shared_ptr<Shared> s_;
    Voice last_ = 0;
};

}  // namespace rd::test
