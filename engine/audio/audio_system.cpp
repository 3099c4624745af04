/*
 * Keeps the list of playing voices and decides from play cursors, not from the device, when each
 * sound ends. start() adds a voice and end() removes it, and both keep the owner's voices_ and
 * mainVoice_ in step with the list. Once per frame animate() places the listener, advances the
 * cursors, ends what is finished and sends the rest to the backend. Parameters are derived anew
 * from the source each time, so changes to its fields reach sounds already playing.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>

namespace rd {

namespace {
// Cursors are sums of float frame times; this keeps a clip of 1 s played in ten frames of 0.1 s
// from lasting an eleventh frame through rounding.
constexpr double kEndSlack = 1e-6;
}  // namespace

AudioSystem::AudioSystem(Engine& engine) : engine_(engine), backend_(std::make_unique<NullAudioBackend>()) {
    registerAudioAssets(engine.assets());
}

AudioSystem::~AudioSystem() {
    for (auto& v : voices_) backend_->stop(v.handle);
}

void AudioSystem::setBackend(std::unique_ptr<AudioBackend> backend) {
    if (!backend) backend = std::make_unique<NullAudioBackend>();
    // Handles belong to the device that issued them, so the old one must stop its voices before it
    // is replaced. The new device begins each clip at its start, while the cursors carry on.
    for (auto& v : voices_) backend_->stop(v.handle);
    backend_ = std::move(backend);
    for (auto& v : voices_)
        if (AudioSource* s = v.owner.get()) v.handle = backend_->start(v.clip, paramsOf(v, *s));
}

void AudioSystem::setVolume(float v) { volume_ = std::clamp(v, 0.0f, 1.0f); }

VoiceParams AudioSystem::paramsOf(const Voice& v, const AudioSource& s) const {
    VoiceParams p;
    const float blend = std::clamp(s.spatialBlend, 0.0f, 1.0f);
    // A partly spatial sound sits between the listener and the object.
    p.position = listener_.position + (s.transform().position() - listener_.position) * blend;
    p.positional = blend > 0;
    p.gain = std::clamp(s.volume, 0.0f, 1.0f) * std::max(v.volumeScale, 0.0f);
    const float scale = engine_.clock().timeScale;
    // The device plays at the rate the cursor moves, so the sound ends when the timing says.
    p.pitch = std::max(s.pitch, 0.01f) * std::max(scale, 0.01f);
    // The floors above keep the pitch over 0, as VoiceParams requires, so stopped time or a pitch
    // of 0 is passed on as a pause. A pitch of 1.5 at time scale 0.5 gives 0.75.
    p.paused = scale <= 0 || s.pitch <= 0;
    p.loop = !v.oneShot && s.loop;
    p.minDistance = std::max(s.minDistance, 0.0f);
    p.maxDistance = std::max(s.maxDistance, p.minDistance);
    return p;
}

void AudioSystem::start(AudioSource& source, std::shared_ptr<const AudioClip> clip, float volumeScale,
                        bool oneShot) {
    // An empty clip has nothing to play, and its zero length would also be the divisor when
    // animate() wraps a loop.
    if (!clip || clip->length() <= 0) return;
    if (!oneShot && source.mainVoice_) {
        auto it = std::find_if(voices_.begin(), voices_.end(),
                               [&](const Voice& v) { return v.id == source.mainVoice_; });
        if (it != voices_.end()) end(static_cast<size_t>(it - voices_.begin()));
    }
    Voice v;
    v.id = nextId_++;
    v.owner = Ref<AudioSource>(&source);
    v.clip = std::move(clip);
    v.volumeScale = volumeScale;
    v.oneShot = oneShot;
    v.startFrame = engine_.clock().frameCount;
    v.handle = backend_->start(v.clip, paramsOf(v, source));
    ++source.voices_;
    if (!oneShot) source.mainVoice_ = v.id;
    voices_.push_back(std::move(v));
}

// Erasing moves the later voices down one place, so a caller looping over the list must not
// advance past this index. References into the list are invalid afterwards.
void AudioSystem::end(size_t index) {
    Voice& v = voices_[index];
    backend_->stop(v.handle);
    if (AudioSource* s = v.owner.get()) {
        --s->voices_;
        // Ending a one-shot must not clear the id of a main voice that still plays.
        if (s->mainVoice_ == v.id) s->mainVoice_ = 0;
    }
    voices_.erase(voices_.begin() + static_cast<long>(index));
}

void AudioSystem::stopAll(AudioSource& source) {
    // Walks backwards, so an erase moves only entries already visited.
    for (size_t i = voices_.size(); i-- > 0;)
        if (voices_[i].owner.get() == &source) end(i);
}

// Ids start at 1, so a mainVoice_ of 0 matches no voice.
double AudioSystem::mainCursor(const AudioSource& source) const {
    for (auto& v : voices_)
        if (v.id == source.mainVoice_) return v.cursor;
    return 0;
}

void AudioSystem::listenerFollowsCamera() {
    // With no tagged camera the listener stays where it last was, but the volume is still updated.
    if (SceneObject* cam = engine_.findWithTag("MainCamera")) {
        const Transform& t = cam->transform();
        listener_.position = t.position();
        listener_.forward = t.forward();
        listener_.up = t.up();
    }
    listener_.volume = volume_;
}

void AudioSystem::animate(float dt) {
    // Must come before the voices, because paramsOf() blends their positions with the listener's.
    listenerFollowsCamera();
    const long frame = engine_.clock().frameCount;
    for (size_t i = 0; i < voices_.size();) {
        Voice& v = voices_[i];
        AudioSource* s = v.owner.get();
        // Catches sources that are gone or inactive. The index stays put because end() moves the
        // next voice into this place.
        if (!s || !s->isActiveAndEnabled()) {
            end(i);
            continue;
        }
        // A sound started earlier in this frame has not yet played any of this frame's time.
        if (v.startFrame < frame && s->pitch > 0) v.cursor += static_cast<double>(dt) * s->pitch;
        const double length = v.clip->length();
        if (v.cursor >= length - kEndSlack) {
            if (!v.oneShot && s->loop) {
                // Keeps the overshoot so the loop stays in time: 0.35 s in a 0.3 s clip continues
                // at 0.05 s.
                v.cursor = std::fmod(v.cursor, length);
                // A cursor just short of the end, within the slack, passes through fmod unchanged
                // and is set to the beginning here.
                if (v.cursor >= length - kEndSlack) v.cursor = 0;
            } else {
                end(i);
                continue;
            }
        }
        backend_->update(v.handle, paramsOf(v, *s));
        ++i;
    }
    backend_->setListener(listener_);
}

}  // namespace rd
