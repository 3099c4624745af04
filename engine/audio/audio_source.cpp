/*
 * Turns the calls and activation changes of a source component into requests to the AudioSystem,
 * which owns the playing voices. The system's start() and end() maintain the source's voices_
 * count and mainVoice_ id, and the queries here read them. Listener volume is not kept per
 * component but passed on to the current engine's service.
 */
#include "engine/audio/audio_system.h"

namespace rd {

void AudioSource::describe(Describe<AudioSource>& d) {
    d.field("clip", &AudioSource::clip);
    d.field("volume", &AudioSource::volume);
    d.field("pitch", &AudioSource::pitch);
    d.field("loop", &AudioSource::loop);
    d.field("playOnAwake", &AudioSource::playOnAwake);
    d.field("spatialBlend", &AudioSource::spatialBlend);
    d.field("minDistance", &AudioSource::minDistance);
    d.field("maxDistance", &AudioSource::maxDistance);
    d.op("Play", &AudioSource::play);
    d.op("Stop", &AudioSource::stop);
    d.op("isPlaying", &AudioSource::isPlaying);
}

AudioSource::AudioSource() {
    // Scene data loads the clip field right after construction: its loader must exist by then.
    if (Engine* e = Engine::currentOrNull()) e->service<AudioSystem>();
}

AudioSystem& AudioSource::system() const { return object().engine().service<AudioSystem>(); }

// Starts a main voice, which replaces the one before. The scale is 1 because the source's volume
// is applied by the system in each frame.
void AudioSource::play() {
    if (!isActiveAndEnabled() || !clip) return;
    system().start(*this, clip.ptr, 1, false);
}

void AudioSource::playOneShot(const Asset<AudioClip>& once, float volumeScale) {
    playOneShot(std::shared_ptr<const AudioClip>(once.ptr), volumeScale);
}

// The scale multiplies the source's volume. As a one-shot, the voice leaves mainVoice_ alone, so
// several can overlap.
void AudioSource::playOneShot(std::shared_ptr<const AudioClip> once, float volumeScale) {
    if (!isActiveAndEnabled() || !once) return;
    system().start(*this, std::move(once), volumeScale, true);
}

void AudioSource::stop() {
    if (voices_ > 0) system().stopAll(*this);
}

// One-shots count too, so this can be true after the main clip has ended.
bool AudioSource::isPlaying() const { return voices_ > 0; }

float AudioSource::time() const { return mainVoice_ ? static_cast<float>(system().mainCursor(*this)) : 0.0f; }

void AudioSource::onEnable() {
    if (playOnAwake && clip) system().start(*this, clip.ptr, 1, false);
}

// Ends the voices at once, so isPlaying() is false before the next frame runs.
void AudioSource::onDisable() { stop(); }

float AudioListener::volume() { return Engine::current().service<AudioSystem>().volume(); }

void AudioListener::setVolume(float volume) { Engine::current().service<AudioSystem>().setVolume(volume); }

void registerAudioTypes(TypeRegistry& types) { types.add<AudioSource>(); }

}  // namespace rd
