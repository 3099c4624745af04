/*
 * Turns a recipe's JSON into a keyed clip by sampling a formula for each bone channel.
 * clipFromRecipe has clipFromJson read the header members, then asks readShape for each curve's
 * function of time and the times of its corners, merges those with an even grid and evaluates the
 * function at every resulting time. Curves that name the same bone share one BoneCurve. The JSON
 * path of the current place is handed down through the helpers, so that an error can say where the
 * recipe is wrong.
 */
#include "tools/clipgen/recipe.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <numbers>

#include "engine/animation/json_read.h"

namespace rd::clipgen {

using namespace animdata;
using json = nlohmann::json;

namespace {

// The clamp lets callers pass times outside their interval: the result stays 0 before it and 1
// after it.
float smoothstep(float u) {
    u = std::clamp(u, 0.0f, 1.0f);
    return u * u * (3 - 2 * u);
}

glm::vec3 vecOr(const json& j, const char* key, glm::vec3 fallback, const std::string& where) {
    return j.contains(key) ? vec3(j[key], at(where, key)) : fallback;
}

float numOr(const json& j, const char* key, float fallback, const std::string& where) {
    return j.contains(key) ? number(j[key], at(where, key)) : fallback;
}

struct Shape {
    // Holds its parameters by value, since it is called after readShape has returned.
    std::function<glm::vec3(float)> value;
    std::vector<float> extraTimes;  // corners the keys must hit exactly
};

// `neutral` is the channel's rest value, used where base, from or to is absent. Each branch lists
// its own permitted keys, so a parameter of another shape is refused.
Shape readShape(const json& c, const std::string& w, float length, glm::vec3 neutral) {
    std::string shape = c.contains("shape") ? text(c["shape"], at(w, "shape")) : "";
    Shape s;
    if (shape == "wave") {
        onlyKeys(c, {"bone", "channel", "shape", "base", "amplitude", "cycles", "phase"}, w);
        glm::vec3 base = vecOr(c, "base", neutral, w), amp = vecOr(c, "amplitude", glm::vec3(0), w);
        glm::vec3 cycles = vecOr(c, "cycles", glm::vec3(1), w), phase = vecOr(c, "phase", glm::vec3(0), w);
        s.value = [=](float t) {
            // Cycles and phase count whole turns per axis: one cycle over length 1 reaches base +
            // amp at t = 0.25. A whole number of cycles ends on the value it began with, which a
            // looping clip needs.
            glm::vec3 u = cycles * (length > 0 ? t / length : 0.0f) + phase;
            constexpr float k = 2 * std::numbers::pi_v<float>;
            return base + amp * glm::vec3(std::sin(k * u.x), std::sin(k * u.y), std::sin(k * u.z));
        };
    } else if (shape == "kick") {
        onlyKeys(c, {"bone", "channel", "shape", "base", "peak", "attack"}, w);
        glm::vec3 base = vecOr(c, "base", neutral, w), peak = vecOr(c, "peak", glm::vec3(0), w);
        float attack = numOr(c, "attack", 0.05f, w);
        // Both bounds also keep the divisions by attack and by length - attack away from zero.
        if (attack <= 0 || attack >= length)
            fail(at(w, "attack"), "the attack lies between 0 and the length");
        s.value = [=](float t) {
            // Fast out (ease-out), slow settle back (smoothstep) to the base by the end.
            float e = t < attack ? 1 - (1 - t / attack) * (1 - t / attack)
                                 : 1 - smoothstep((t - attack) / (length - attack));
            // The peak is an offset from the base. With length 0.5 and attack 0.05, e is 0.75 at t
            // = 0.025, 1 at 0.05, 0.5 at 0.275 and 0 at 0.5.
            return base + peak * e;
        };
        s.extraTimes = {attack};
    } else if (shape == "ease") {
        onlyKeys(c, {"bone", "channel", "shape", "from", "to", "start", "end"}, w);
        glm::vec3 from = vecOr(c, "from", neutral, w), to = vecOr(c, "to", neutral, w);
        float start = numOr(c, "start", 0, w), end = numOr(c, "end", length, w);
        // A strict start < end keeps the divisor below above zero.
        if (start < 0 || end <= start || end > length) fail(w, "expected 0 <= start < end <= length");
        s.value = [=](float t) { return from + (to - from) * smoothstep((t - start) / (end - start)); };
        // Without keys here, the bends between holding and moving would fall between grid keys and
        // be cut off.
        s.extraTimes = {start, end};
    } else {
        fail(at(w, "shape"), "unknown shape \"" + shape + "\" (wave, kick or ease)");
    }
    return s;
}

}  // namespace

std::shared_ptr<AnimationClip> clipFromRecipe(const json& r, std::string_view defaultName) {
    requireObject(r, "");
    onlyKeys(r, {"name", "length", "wrapMode", "keys", "curves"}, "");
    // The clip header reads as a clip document does.
    json head = json::object();
    for (const char* k : {"name", "length", "wrapMode"})
        if (r.contains(k)) head[k] = r[k];
    auto clip = clipFromJson(head, defaultName);
    if (!r.contains("length") || clip->length <= 0) fail("/length", "a recipe needs a length above 0");
    // 17 keys make 16 equal steps, so a one-cycle wave with no phase has keys exactly on its crest
    // and trough.
    int keys = r.contains("keys") ? static_cast<int>(number(r["keys"], "/keys")) : 17;
    // The grid divides by keys - 1, hence at least two.
    if (keys < 2 || keys > 1000) fail("/keys", "keys per curve lie in 2..1000");
    if (!r.contains("curves")) fail("", "missing \"curves\"");
    const json& curves = requireArray(r["curves"], "/curves");
    for (size_t i = 0; i < curves.size(); ++i) {
        std::string w = at("/curves", i);
        const json& c = requireObject(curves[i], w);
        if (!c.contains("bone")) fail(w, "missing \"bone\"");
        std::string bone = text(c["bone"], at(w, "bone"));
        std::string channel = c.contains("channel") ? text(c["channel"], at(w, "channel")) : "";
        if (channel != "position" && channel != "rotation" && channel != "scale")
            fail(at(w, "channel"), "expected position, rotation (Euler degrees) or scale");
        Shape shape = readShape(c, w, clip->length, channel == "scale" ? glm::vec3(1) : glm::vec3(0));

        std::vector<float> times;
        for (int k = 0; k < keys; ++k)
            times.push_back(clip->length * static_cast<float>(k) / static_cast<float>(keys - 1));
        times.insert(times.end(), shape.extraTimes.begin(), shape.extraTimes.end());
        std::sort(times.begin(), times.end());
        // unique compares neighbours only, so the sort must come first. An ease with default start
        // and end repeats the grid's first and last times, and these repeats go here.
        times.erase(
            std::unique(times.begin(), times.end(), [](float a, float b) { return std::abs(a - b) < 1e-5f; }),
            times.end());

        auto it = std::find_if(clip->curves.begin(), clip->curves.end(),
                               [&](const BoneCurve& b) { return b.bone == bone; });
        if (it == clip->curves.end()) {
            clip->curves.push_back(BoneCurve{bone, {}, {}, {}});
            // push_back may move the elements, so the iterator is taken again.
            it = clip->curves.end() - 1;
        }
        bool taken = channel == "position"   ? !it->position.empty()
                     : channel == "rotation" ? !it->rotation.empty()
                                             : !it->scale.empty();
        // Every accepted curve adds at least one key, so a channel that already has keys was
        // filled by an earlier curve.
        if (taken) fail(w, "bone \"" + bone + "\" has two " + channel + " curves");
        for (float t : times) {
            glm::vec3 v = shape.value(t);
            if (channel == "position")
                it->position.add(t, v);
            else if (channel == "rotation")
                it->rotation.add(t, eulerToQuat(v));
            else
                it->scale.add(t, v);
        }
    }
    return clip;
}

}  // namespace rd::clipgen
