// Sound files through libsndfile, and the AudioClip asset loader.
#include <sndfile.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/audio.h"
#include "engine/engine.h"

namespace rd {

namespace {
// Project sounds are short; this refuses a broken or hostile header before allocating.
constexpr sf_count_t kMaxSamples = sf_count_t(1) << 26;

// Closes the handle on each way out of a function, thrown errors included. A failed open leaves f
// null, and then nothing is closed.
struct SndFile {
    SNDFILE* f = nullptr;
    ~SndFile() {
        if (f) sf_close(f);
    }
};

DataError fileError(const std::filesystem::path& file, const std::string& why) {
    return DataError(file.string() + ": " + why);
}
}  // namespace

std::shared_ptr<AudioClip> loadAudioFile(const std::filesystem::path& file) {
    SF_INFO info{};
    SndFile h;
    h.f = sf_open(file.c_str(), SFM_READ, &info);
    // There is no handle to ask after a failed open, so libsndfile's error is read with a null
    // one.
    if (!h.f) throw fileError(file, sf_strerror(nullptr));
    if (info.channels < 1 || info.channels > 8) throw fileError(file, "unsupported channel count");
    if (info.samplerate < 1) throw fileError(file, "bad sample rate");
    // The limit counts samples over all channels, so it is divided rather than the frame count
    // multiplied, which could overflow: stereo may hold 2^26 / 2 = 33,554,432 frames. The channel
    // check above keeps the divisor from being 0.
    if (info.frames < 0 || info.frames > kMaxSamples / info.channels) throw fileError(file, "too long");
    auto clip = std::make_shared<AudioClip>();
    clip->name = file.stem().string();
    clip->sampleRate = info.samplerate;
    clip->channels = info.channels;
    clip->samples.resize(static_cast<size_t>(info.frames * info.channels));
    // Counts are in frames here, while the buffer holds frames * channels floats.
    sf_count_t got = sf_readf_float(h.f, clip->samples.data(), info.frames);
    if (got < 0) throw fileError(file, sf_strerror(h.f));
    // A truncated file keeps what it holds.
    clip->samples.resize(static_cast<size_t>(got * info.channels));
    return clip;
}

void writeWavFile(const AudioClip& clip, const std::filesystem::path& file) {
    if (clip.channels < 1 || clip.sampleRate < 1) throw fileError(file, "clip has no format");
    SF_INFO info{};
    info.samplerate = clip.sampleRate;
    info.channels = clip.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SndFile h;
    h.f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!h.f) throw fileError(file, sf_strerror(nullptr));
    // Without clipping, a sample beyond full scale would wrap round to the opposite sign in 16
    // bits instead of staying at the limit.
    sf_command(h.f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t frames = clip.frames();
    if (sf_writef_float(h.f, clip.samples.data(), frames) != frames) throw fileError(file, sf_strerror(h.f));
}

void registerAudioAssets(AssetCache& assets) {
    assets.registerLoader<AudioClip>([](const std::filesystem::path& file, std::string_view) {
        if (file.extension() != ".json") return loadAudioFile(file);
        std::ifstream in(file);
        if (!in) throw fileError(file, "cannot be read");
        std::stringstream text;
        text << in.rdbuf();
        // Parsing with exceptions off yields a discarded value for malformed text, which becomes a
        // DataError with the file's name like the other failures.
        json recipe = json::parse(text.str(), nullptr, false);
        if (recipe.is_discarded()) throw fileError(file, "not JSON");
        try {
            return clipFromRecipe(recipe, file.stem().string());
        } catch (const DataError& e) {
            // The recipe's own error is thrown again with the file path in front.
            throw fileError(file, e.what());
        }
    });
}

}  // namespace rd
