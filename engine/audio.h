#pragma once
// Sound as the game sees it: clips (`AudioClip`), sources on scene objects (`AudioSource`) and
// the global output volume (`AudioListener`).
//
// Timing is the engine's, not the device's: a sound started by play() plays for its clip's
// length divided by its pitch, in seconds of scaled time, and isPlaying() is true for exactly
// that long. Play cursors advance in the animation phase of each frame; a time scale of 0 holds
// them, so pausing the game pauses every sound. Headless runs (null output) and the desktop
// (OpenAL output) share this timing. The listener is the object tagged "MainCamera".
// Main thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/registration.h"
#include "engine/scene.h"

namespace rd {

class AssetCache;
class TypeRegistry;
class AudioSystem;

/// Sound data: 32-bit float samples, channels interleaved. Immutable once loaded; shared by
/// every source that plays it.
struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;

    /// Sample frames (one sample per channel each).
    long frames() const { return channels > 0 ? static_cast<long>(samples.size()) / channels : 0; }
    /// Length in seconds: frames / sampleRate.
    float length() const { return sampleRate > 0 ? static_cast<float>(frames()) / sampleRate : 0.0f; }
};

/// Reads a WAV, OGG or FLAC file. Throws DataError naming the file and the reason.
std::shared_ptr<AudioClip> loadAudioFile(const std::filesystem::path& file);
/// Writes a clip as a 16-bit PCM WAV file. Throws DataError on failure.
void writeWavFile(const AudioClip& clip, const std::filesystem::path& file);
/// Synthesises a clip from a sound recipe (format in assets/sounds/README.md). Throws
/// DataError naming the key at fault. The same recipe always gives the same samples.
std::shared_ptr<AudioClip> clipFromRecipe(const json& recipe, std::string name);

/// A sound emitter on a scene object. Sounds come from the object's position (see spatialBlend).
/// Disabling the source or deactivating its object stops its sounds.
class AudioSource : public Component {
    RD_COMPONENT(AudioSource)
public:
    AudioSource();

    /// What play() plays. Changing it leaves a sound already playing alone.
    Asset<AudioClip> clip;
    /// Gain 0..1 (values outside are clamped when heard), read every frame.
    float volume = 1;
    /// Playback rate: 2 plays twice as fast and half as long. Read every frame; 0 or less holds
    /// the cursor.
    float pitch = 1;
    /// play() starts over at the end instead of stopping (one-shots never loop).
    bool loop = false;
    /// Plays `clip` each time the source becomes active and enabled. True by default, as sources
    /// usually are in scene data; set false on sources that code plays.
    bool playOnAwake = true;
    /// 1: heard from the object's position; 0: heard at the listener (no direction, no distance).
    float spatialBlend = 1;
    /// Distance up to which the sound is at full gain, and beyond which it fades no further.
    float minDistance = 1;
    float maxDistance = 500;

    /// Plays `clip` from its start, replacing what play() started before; one-shots go on.
    /// Does nothing without a clip or while the source is not active and enabled.
    void play();
    /// Plays a clip once over whatever plays, at volume × volumeScale and the source's pitch.
    void playOneShot(const Asset<AudioClip>& once, float volumeScale = 1);
    void playOneShot(std::shared_ptr<const AudioClip> once, float volumeScale = 1);
    /// Stops every sound of this source, one-shots included.
    void stop();
    /// True while any sound of this source plays (the clip or a one-shot).
    bool isPlaying() const;
    /// Seconds into the clip that play() started (0 when none plays).
    float time() const;

    void onEnable() override;
    void onDisable() override;

private:
    friend class AudioSystem;
    AudioSystem& system() const;
    int voices_ = 0;     // sounds of this source now playing; kept by AudioSystem
    int mainVoice_ = 0;  // id of the voice play() started, 0 when none
};

/// The listener: the main camera's ears, and the global output volume.
class AudioListener {
public:
    /// Output volume 0..1 over every sound (the game's sound toggle sets 0 or 1). Full at start.
    static float volume();
    /// Values outside 0..1 are clamped.
    static void setVolume(float volume);
};

/// Registers the AudioClip loader: WAV, OGG and FLAC files, and `.json` sound recipes
/// synthesised at load. The audio service does this when first used, which every AudioSource
/// does when constructed.
void registerAudioAssets(AssetCache& assets);
/// Adds AudioSource to a type registry (scene data names it).
void registerAudioTypes(TypeRegistry& types);

/// The audio kind's one registration call: AudioSource; sound clip assets.
void registerAudio(const Registration& r);

}  // namespace rd
