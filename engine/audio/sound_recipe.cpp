// Sound recipes: a few layered oscillators and noise with envelopes and filters, enough for
// footsteps, shots, clicks, a knife's swish and growls. The repository keeps these small texts
// instead of sound files; the format is described in assets/sounds/README.md.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>

#include "engine/audio.h"

namespace rd {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// Times are in seconds and frequencies in hertz. A negative length means up to the clip's end, and
// a zero attack, decay, release, lowpass or highpass leaves that stage out.
struct Layer {
    Wave wave = Wave::Sine;
    double freq = 440, freqEnd = -1;
    double start = 0, length = -1;
    double gain = 1;
    double attack = 0.002, decay = 0, release = 0.005;
    double lowpass = 0, highpass = 0;
    double tremoloRate = 0, tremoloDepth = 0;
};

// Small and seedable: a recipe sounds the same on every machine and in every run.
struct Noise {
    std::uint64_t s;
    // Adding 1 keeps seed 0 from giving a zero state, which the shifts and xors in next() could
    // never leave.
    explicit Noise(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // The top 53 bits fit a double exactly and give [0, 1), which is then stretched to [-1,
        // 1).
        return static_cast<double>(s >> 11) / static_cast<double>(1ull << 53) * 2 - 1;
    }
};

// A misspelt key is an error here, not a setting silently left at its default.
void onlyKeys(const json& j, const std::set<std::string>& allowed, const std::string& where) {
    for (auto& [k, v] : j.items())
        if (!allowed.count(k)) throw DataError(where + "unknown key \"" + k + "\"");
}

double number(const json& j, const char* key, double def, double lo, double hi, const std::string& where) {
    auto it = j.find(key);
    // The default skips the range check, so a caller can use a value outside [lo, hi] to mean "not
    // given", as readLayer does with -1 for length.
    if (it == j.end()) return def;
    if (!it->is_number()) throw DataError(where + "\"" + key + "\" must be a number");
    double v = it->get<double>();
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(v >= lo && v <= hi))
        throw DataError(where + "\"" + key + "\" must lie in [" + std::to_string(lo) + ", " +
                        std::to_string(hi) + "]");
    return v;
}

Wave waveOf(const json& j, const std::string& where) {
    auto it = j.find("wave");
    if (it == j.end()) return Wave::Sine;
    static const std::pair<const char*, Wave> names[] = {{"sine", Wave::Sine},
                                                         {"square", Wave::Square},
                                                         {"saw", Wave::Saw},
                                                         {"triangle", Wave::Triangle},
                                                         {"noise", Wave::Noise}};
    // A wave that is not a string ends in the same error as an unknown name.
    if (it->is_string())
        for (auto& [n, w] : names)
            if (*it == n) return w;
    throw DataError(where + "\"wave\" must be one of sine, square, saw, triangle, noise");
}

Layer readLayer(const json& j, const std::string& where) {
    if (!j.is_object()) throw DataError(where + "expected an object");
    onlyKeys(j,
             {"wave", "freq", "freqEnd", "start", "length", "gain", "attack", "decay", "release", "lowpass",
              "highpass", "tremoloRate", "tremoloDepth"},
             where);
    Layer l;
    l.wave = waveOf(j, where);
    l.freq = number(j, "freq", 440, 1, 20000, where);
    // Without freqEnd the pitch stays constant. The lower bound of 1 on both frequencies keeps the
    // ratio in render() finite and above zero.
    l.freqEnd = number(j, "freqEnd", l.freq, 1, 20000, where);
    l.start = number(j, "start", 0, 0, 10, where);
    l.length = number(j, "length", -1, 0, 10, where);
    l.gain = number(j, "gain", 1, 0, 4, where);
    l.attack = number(j, "attack", 0.002, 0, 10, where);
    l.decay = number(j, "decay", 0, 0, 10, where);
    l.release = number(j, "release", 0.005, 0, 10, where);
    l.lowpass = number(j, "lowpass", 0, 0, 20000, where);
    l.highpass = number(j, "highpass", 0, 0, 20000, where);
    l.tremoloRate = number(j, "tremoloRate", 0, 0, 200, where);
    l.tremoloDepth = number(j, "tremoloDepth", 0, 0, 1, where);
    return l;
}

// Phase is the position within one cycle, in [0, 1). The triangle rises from -1 at 0 through 0 at
// 0.25 to 1 at 0.5, then falls back. Noise ignores the phase and advances the shared generator.
double oscillator(Wave w, double phase, Noise& noise) {
    switch (w) {
        case Wave::Sine:
            return std::sin(kTwoPi * phase);
        case Wave::Square:
            return phase < 0.5 ? 1 : -1;
        case Wave::Saw:
            return 2 * phase - 1;
        case Wave::Triangle:
            return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
        case Wave::Noise:
            return noise.next();
    }
    return 0;
}

// Adds one layer onto what out already holds, so layers mix by summing and nothing is clamped
// until all of them are in.
void render(const Layer& l, int rate, double clipLength, Noise& noise, std::vector<float>& out) {
    // A layer never outlasts the clip: one starting at 0.8 s with length 0.5 in a 1 s clip gets
    // 0.2 s. One that starts at or after the end is silent.
    const double len = l.length < 0 ? clipLength - l.start : std::min(l.length, clipLength - l.start);
    if (len <= 0) return;
    const long first = std::lround(l.start * rate);
    // Start and length are rounded separately, so the count is also held to the samples left in
    // the buffer.
    const long count = std::min(static_cast<long>(out.size()) - first, std::lround(len * rate));
    // One-pole smoothing factor: 1000 Hz at a rate of 22050 gives about 0.25, so each sample moves
    // a quarter of the way to the input. The value 1 passes the input through.
    const double lpA = l.lowpass > 0 ? 1 - std::exp(-kTwoPi * l.lowpass / rate) : 1;
    // The high-pass subtracts a low-passed copy of the signal; with a factor of 0 that copy stays
    // 0 and nothing is removed.
    const double hpA = l.highpass > 0 ? 1 - std::exp(-kTwoPi * l.highpass / rate) : 0;
    double phase = 0, lp = 0, hpLow = 0;
    for (long i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // From 800 to 200 Hz the halfway pitch is 400, equal steps to the ear.
        const double f = l.freq * std::pow(l.freqEnd / l.freq, t / len);  // exponential glide
        double x = oscillator(l.wave, phase, noise);
        // Adding up the phase step by step, instead of computing it from t, keeps the wave
        // continuous while the frequency glides.
        phase += f / rate;
        phase -= std::floor(phase);
        lp += lpA * (x - lp);
        x = lp;
        hpLow += hpA * (x - hpLow);
        x -= hpLow;
        double env = l.attack > 0 && t < l.attack ? t / l.attack : 1;
        // The stages multiply, so attack, decay and release may overlap in a short layer. Decay
        // falls to about 37% after its own time.
        if (l.decay > 0) env *= std::exp(-t / l.decay);
        if (l.release > 0 && len - t < l.release) env *= std::max(0.0, (len - t) / l.release);
        // The tremolo starts at full level and dips to 1 - depth: a depth of 0.5 swings between 1
        // and 0.5.
        if (l.tremoloDepth > 0) env *= 1 - l.tremoloDepth * 0.5 * (1 - std::cos(kTwoPi * l.tremoloRate * t));
        out[static_cast<size_t>(first + i)] += static_cast<float>(x * env * l.gain);
    }
}

}  // namespace

std::shared_ptr<AudioClip> clipFromRecipe(const json& recipe, std::string name) {
    if (!recipe.is_object()) throw DataError("a sound recipe is an object");
    onlyKeys(recipe, {"rate", "length", "seed", "gain", "layers"}, "");
    const int rate = static_cast<int>(number(recipe, "rate", 22050, 8000, 96000, ""));
    if (!recipe.contains("length")) throw DataError("missing \"length\"");
    const double length = number(recipe, "length", 0, 0.001, 10, "");
    const double gain = number(recipe, "gain", 1, 0, 4, "");
    auto seedIt = recipe.find("seed");
    // An unsigned value too large for a signed 64-bit integer turns negative in this test and is
    // refused as well.
    if (seedIt != recipe.end() && !(seedIt->is_number_integer() && seedIt->get<std::int64_t>() >= 0))
        throw DataError("\"seed\" must be a whole number >= 0");
    // All layers draw from this one generator in list order, so adding or moving a noise layer
    // changes the noise of those after it.
    Noise noise(seedIt != recipe.end() ? seedIt->get<std::uint64_t>() : 1);
    auto layers = recipe.find("layers");
    if (layers == recipe.end() || !layers->is_array() || layers->empty())
        throw DataError("\"layers\" must be a non-empty list");
    if (layers->size() > 16) throw DataError("\"layers\" holds at most 16 layers");

    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = rate;
    clip->channels = 1;
    clip->samples.assign(static_cast<size_t>(std::lround(length * rate)), 0.0f);
    for (size_t i = 0; i < layers->size(); ++i) {
        Layer l = readLayer((*layers)[i], "layers/" + std::to_string(i) + ": ");
        render(l, rate, length, noise, clip->samples);
    }
    // Up to 16 layers with gains up to 4 can sum far beyond full scale, so the mix is scaled first
    // and then cut to [-1, 1].
    for (float& s : clip->samples) s = std::clamp(static_cast<float>(s * gain), -1.0f, 1.0f);
    return clip;
}

}  // namespace rd
