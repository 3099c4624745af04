/*
 * Plays engine voices as OpenAL sources. Starting a voice finds or uploads the clip's mono buffer,
 * creates a source on it, applies the parameters and files it under a new voice id; later calls
 * look that id up and ignore one they don't know. Buffers outlive their voices and are reclaimed
 * at a later start, once no voice uses them and the clip is gone. Calls on voices and the listener
 * first make this backend's context current.
 */
#include "engine/backends/openal/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/log.h"

namespace rd {

namespace {

// The engine's axes are x right, y up, z forward; OpenAL's are right-handed with the listener
// looking down -z. Mirroring z maps one onto the other without swapping left and right.
glm::vec3 toAl(const glm::vec3& v) { return {v.x, v.y, -v.z}; }

}  // namespace

struct OpenAlAudioBackend::Impl {
    // The weak pointer shows when a clip is gone without keeping it alive. `users` counts the
    // voices on the buffer, which is reclaimed only at zero because OpenAL refuses to delete an
    // attached one.
    struct Buffer {
        std::weak_ptr<const AudioClip> clip;
        ALuint id = 0;
        int users = 0;
    };
    struct Source {
        ALuint id = 0;
        // Serves only as a key into `buffers`; the clip may already be freed, so it must not be
        // dereferenced.
        const AudioClip* clip = nullptr;
        bool paused = false;
    };

    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::unordered_map<const AudioClip*, Buffer> buffers;
    std::unordered_map<Voice, Source> sources;
    Voice last = 0;

    // Several engines (tests) may each hold a backend; OpenAL has one current context.
    void makeCurrent() const {
        if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
    }

    // Returns 0 when OpenAL fails; the failure isn't stored, so the next start tries again. The
    // sweep comes before the lookup because the key is a bare address, which a new clip may take
    // over from a freed one.
    ALuint bufferFor(const std::shared_ptr<const AudioClip>& clip) {
        // Clips freed since the last start give their buffers back.
        for (auto it = buffers.begin(); it != buffers.end();) {
            if (it->second.users == 0 && it->second.clip.expired()) {
                alDeleteBuffers(1, &it->second.id);
                it = buffers.erase(it);
            } else {
                ++it;
            }
        }
        auto it = buffers.find(clip.get());
        if (it != buffers.end()) return it->second.id;
        // Positional sound needs mono: the channels are averaged.
        const long frames = clip->frames();
        const int ch = std::max(clip->channels, 1);
        std::vector<ALshort> pcm(static_cast<size_t>(frames));
        for (long f = 0; f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < ch; ++c) sum += clip->samples[static_cast<size_t>(f * ch + c)];
            // Clamping before scaling keeps loud input from overflowing 16 bits. A stereo frame of
            // 0.5 and 1.0 averages to 0.75 and is stored as 24575.
            pcm[static_cast<size_t>(f)] = static_cast<ALshort>(std::clamp(sum / ch, -1.0f, 1.0f) * 32767.0f);
        }
        // Clears an error left by earlier calls, which would otherwise pass for a failure of
        // alGenBuffers.
        alGetError();
        ALuint id = 0;
        alGenBuffers(1, &id);
        if (alGetError() != AL_NO_ERROR) return 0;
        alBufferData(id, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(ALshort)),
                     clip->sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &id);
            return 0;
        }
        buffers[clip.get()] = Buffer{clip, id, 0};
        return id;
    }

    void apply(Source& s, const VoiceParams& p) {
        // A non-positional sound sits at the origin relative to the listener, so it moves along
        // with it and distance doesn't quieten it.
        const glm::vec3 pos = p.positional ? toAl(p.position) : glm::vec3(0.0f);
        alSourcei(s.id, AL_SOURCE_RELATIVE, p.positional ? AL_FALSE : AL_TRUE);
        alSource3f(s.id, AL_POSITION, pos.x, pos.y, pos.z);
        alSourcef(s.id, AL_GAIN, p.gain);
        alSourcef(s.id, AL_PITCH, p.pitch);
        alSourcei(s.id, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
        alSourcef(s.id, AL_REFERENCE_DISTANCE, std::max(p.minDistance, 0.001f));
        // A maximum below the minimum is raised to it: limits of 5 and 2 give 5 for both.
        alSourcef(s.id, AL_MAX_DISTANCE, std::max(p.maxDistance, p.minDistance));
        // Only a change of state reaches the source, since playing one that already plays restarts
        // it from the beginning. A voice started paused records the flag too, so its first
        // unpaused update sets it playing.
        if (p.paused && !s.paused) alSourcePause(s.id);
        if (!p.paused && s.paused) alSourcePlay(s.id);
        s.paused = p.paused;
    }
};

OpenAlAudioBackend::OpenAlAudioBackend(const char* deviceName) : impl_(std::make_unique<Impl>()) {
    impl_->device = alcOpenDevice(deviceName);
    const std::string which = deviceName ? std::string("\"") + deviceName + "\"" : "the default device";
    if (!impl_->device) throw std::runtime_error("cannot open " + which);
    impl_->context = alcCreateContext(impl_->device, nullptr);
    if (!impl_->context) {
        // The destructor doesn't run when the constructor throws, so the device is closed here.
        alcCloseDevice(impl_->device);
        throw std::runtime_error("cannot create a context on " + which);
    }
    impl_->makeCurrent();
    // With the rolloff factor of 1 that start() sets, gain falls as minDistance / distance between
    // the two limits: a minimum of 2 heard from 8 away gives 0.25.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
}

OpenAlAudioBackend::~OpenAlAudioBackend() {
    impl_->makeCurrent();
    // Sources go before buffers, which can't be deleted while attached. The context must stop
    // being current before it is destroyed, and the device closes last.
    for (auto& [v, s] : impl_->sources) {
        alSourceStop(s.id);
        alDeleteSources(1, &s.id);
    }
    for (auto& [c, b] : impl_->buffers) alDeleteBuffers(1, &b.id);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(impl_->context);
    alcCloseDevice(impl_->device);
}

AudioBackend::Voice OpenAlAudioBackend::start(const std::shared_ptr<const AudioClip>& clip,
                                              const VoiceParams& p) {
    if (!clip || clip->frames() == 0) return 0;
    impl_->makeCurrent();
    ALuint buffer = impl_->bufferFor(clip);
    if (!buffer) return 0;
    alGetError();
    Impl::Source s;
    alGenSources(1, &s.id);
    // Out of device sources: the sound stays silent, its timing goes on in the service.
    if (alGetError() != AL_NO_ERROR) return 0;
    s.clip = clip.get();
    alSourcei(s.id, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(s.id, AL_ROLLOFF_FACTOR, 1);
    impl_->apply(s, p);
    if (!p.paused) alSourcePlay(s.id);
    // Counted only once the source exists, so a failed start doesn't pin the buffer.
    ++impl_->buffers[clip.get()].users;
    // Ids count up from 1, which leaves 0 to mean that nothing started.
    Voice v = ++impl_->last;
    impl_->sources[v] = s;
    return v;
}

void OpenAlAudioBackend::update(Voice v, const VoiceParams& p) {
    auto it = impl_->sources.find(v);
    if (it == impl_->sources.end()) return;
    impl_->makeCurrent();
    impl_->apply(it->second, p);
}

void OpenAlAudioBackend::stop(Voice v) {
    auto it = impl_->sources.find(v);
    if (it == impl_->sources.end()) return;
    impl_->makeCurrent();
    alSourceStop(it->second.id);
    alSourcei(it->second.id, AL_BUFFER, 0);
    alDeleteSources(1, &it->second.id);
    // The buffer stays for the next start of the same clip; if the clip is freed, a later start's
    // sweep deletes it.
    if (auto b = impl_->buffers.find(it->second.clip); b != impl_->buffers.end()) --b->second.users;
    impl_->sources.erase(it);
}

void OpenAlAudioBackend::setListener(const ListenerParams& p) {
    impl_->makeCurrent();
    const glm::vec3 pos = toAl(p.position), at = toAl(p.forward), up = toAl(p.up);
    // OpenAL takes the forward vector first, then up.
    const ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alListener3f(AL_POSITION, pos.x, pos.y, pos.z);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, std::clamp(p.volume, 0.0f, 1.0f));
}

std::optional<OpenAlAudioBackend::DeviceVoice> OpenAlAudioBackend::inspect(Voice v) const {
    auto it = impl_->sources.find(v);
    if (it == impl_->sources.end()) return std::nullopt;
    impl_->makeCurrent();
    const ALuint id = it->second.id;
    ALint state = 0, relative = 0;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    alGetSourcei(id, AL_SOURCE_RELATIVE, &relative);
    DeviceVoice d{};
    d.state = state == AL_PLAYING   ? DeviceVoice::State::Playing
              : state == AL_PAUSED  ? DeviceVoice::State::Paused
              : state == AL_STOPPED ? DeviceVoice::State::Stopped
                                    : DeviceVoice::State::Initial;
    glm::vec3 pos;
    alGetSource3f(id, AL_POSITION, &pos.x, &pos.y, &pos.z);
    // Mirroring z twice restores it, so toAl also converts back to engine axes.
    d.position = toAl(pos);
    d.relative = relative == AL_TRUE;
    alGetSourcef(id, AL_GAIN, &d.gain);
    alGetSourcef(id, AL_PITCH, &d.pitch);
    return d;
}

size_t OpenAlAudioBackend::sourceCount() const { return impl_->sources.size(); }
size_t OpenAlAudioBackend::bufferCount() const { return impl_->buffers.size(); }

std::unique_ptr<AudioBackend> makeOpenAlAudioBackend(const char* deviceName) {
    try {
        return std::make_unique<OpenAlAudioBackend>(deviceName);
    } catch (const std::exception& e) {
        Log::warning(std::string("sound: ") + e.what() + "; playing silently");
        return std::make_unique<NullAudioBackend>();
    }
}

}  // namespace rd
