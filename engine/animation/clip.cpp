/*
 * Turns JSON into an AnimationClip and back. Reading goes from clipFromJson through readTrack for
 * each track, and a fault ends it with the JSON path of the place and a reason. Writing goes from
 * clipToJson through trackToJson, with clipToText laying the result out one curve to a line. The
 * two directions must agree: what the writer leaves out has to be the reader's default, and
 * rotations are written as quaternions in the reader's x, y, z, w order.
 */
#include "engine/animation/clip.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/animation/json_read.h"

namespace rd {

using namespace animdata;

// Looks at the last key of each track alone, which relies on times being in order as readTrack
// ensures. A clip without keys gives 0.
float AnimationClip::lastKeyTime() const {
    float t = 0;
    for (auto& c : curves) {
        if (!c.position.empty()) t = std::max(t, c.position.times.back());
        if (!c.rotation.empty()) t = std::max(t, c.rotation.times.back());
        if (!c.scale.empty()) t = std::max(t, c.scale.times.back());
    }
    return t;
}

// ---- reading ----

namespace {

// A missing entry means linear, and trackToJson counts on that by writing "step" alone.
KeyInterpolation readInterpolation(const json& track, const std::string& where) {
    if (!track.contains("interpolation")) return KeyInterpolation::Linear;
    std::string s = text(track["interpolation"], at(where, "interpolation"));
    if (s == "linear") return KeyInterpolation::Linear;
    if (s == "step") return KeyInterpolation::Step;
    fail(at(where, "interpolation"), "unknown interpolation \"" + s + "\" (linear or step)");
}

// Reads {"interpolation", "keys": [[t, v...], ...]} with `width` values per key.
template <class V, class Make>
KeyTrack<V> readTrack(const json& j, const std::string& where, size_t width, const char* shape, Make make) {
    requireObject(j, where);
    onlyKeys(j, {"interpolation", "keys"}, where);
    KeyTrack<V> track;
    track.interpolation = readInterpolation(j, where);
    if (!j.contains("keys")) fail(where, "missing \"keys\"");
    std::string kw = at(where, "keys");
    const json& keys = requireArray(j["keys"], kw);
    if (keys.empty()) fail(kw, "a track needs at least one key");
    // Room for the widest key, a quaternion. A larger width would need a larger array.
    float values[4];
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string w = at(kw, i);
        // The time comes on top of the values, so a position with width 3 needs exactly four
        // entries.
        if (!keys[i].is_array() || keys[i].size() != width + 1) fail(w, std::string("expected ") + shape);
        float t = number(keys[i][0], at(w, 0));
        if (t < 0) fail(at(w, 0), "key times start at 0");
        // Equal times are allowed, so two keys at 1 s can describe a jump; 1 followed by 0.5 is
        // refused. lastKeyTime() depends on this order.
        if (!track.times.empty() && t < track.times.back()) fail(at(w, 0), "key times must not decrease");
        for (size_t c = 0; c < width; ++c) values[c] = number(keys[i][c + 1], at(w, c + 1));
        // make also gets the key's path, so a conversion can refuse a value and still name the
        // place.
        track.add(t, make(values, w));
    }
    return track;
}

KeyTrack<glm::vec3> readVec3Track(const json& j, const std::string& where) {
    return readTrack<glm::vec3>(j, where, 3, "[time, x, y, z]", [](const float* v, const std::string&) {
        return glm::vec3(v[0], v[1], v[2]);
    });
}

}  // namespace

// defaultName counts only when "name" is absent. A "name" that is present but empty is refused,
// not replaced.
std::shared_ptr<AnimationClip> clipFromJson(const json& j, std::string_view defaultName) {
    const std::string root;
    requireObject(j, root);
    onlyKeys(j, {"name", "length", "wrapMode", "curves"}, root);
    auto clip = std::make_shared<AnimationClip>();
    clip->name = j.contains("name") ? text(j["name"], "/name") : std::string(defaultName);
    if (clip->name.empty()) fail("/name", "a clip needs a name");
    if (j.contains("wrapMode")) {
        std::string w = text(j["wrapMode"], "/wrapMode");
        bool found = false;
        // Names are matched exactly against the enum's own table, so a new mode is read without a
        // change here. The list in the message below is typed by hand and has to follow.
        for (auto& e : rdEnumNames(WrapMode{}))
            if (e.name == w) {
                clip->wrapMode = e.value;
                found = true;
            }
        if (!found) fail("/wrapMode", "unknown wrap mode \"" + w + "\" (Once, Loop, PingPong, ClampForever)");
    }
    if (j.contains("curves")) {
        const json& curves = requireArray(j["curves"], "/curves");
        std::set<std::string> bones;
        for (size_t i = 0; i < curves.size(); ++i) {
            std::string w = at("/curves", i);
            const json& c = requireObject(curves[i], w);
            onlyKeys(c, {"bone", "position", "rotation", "quaternion", "scale"}, w);
            BoneCurve curve;
            if (!c.contains("bone")) fail(w, "missing \"bone\" (a path below the animated object)");
            curve.bone = text(c["bone"], at(w, "bone"));
            // The insert fails for a path already seen, so with two curves for Hips at 0 and 1 the
            // error points to /curves/1/bone.
            if (!bones.insert(curve.bone).second)
                fail(at(w, "bone"), "bone \"" + curve.bone + "\" has two curves");
            if (c.contains("position")) curve.position = readVec3Track(c["position"], at(w, "position"));
            if (c.contains("scale")) curve.scale = readVec3Track(c["scale"], at(w, "scale"));
            // Both forms fill the same track. Without this check the quaternion keys, read last,
            // would silently replace the Euler ones.
            if (c.contains("rotation") && c.contains("quaternion"))
                fail(w, "give \"rotation\" (Euler degrees) or \"quaternion\", not both");
            if (c.contains("rotation"))
                curve.rotation =
                    readTrack<glm::quat>(c["rotation"], at(w, "rotation"), 3, "[time, x, y, z] in degrees",
                                         [](const float* v, const std::string&) {
                                             return eulerToQuat({v[0], v[1], v[2]});
                                         });
            if (c.contains("quaternion"))
                curve.rotation =
                    readTrack<glm::quat>(c["quaternion"], at(w, "quaternion"), 4, "[time, x, y, z, w]",
                                         [](const float* v, const std::string& where) {
                                             // The file gives x, y, z, w, but the glm constructor
                                             // takes w first.
                                             glm::quat q(v[3], v[0], v[1], v[2]);
                                             // Other lengths are scaled to 1: 0, 0, 0, 2 has
                                             // length 2 and becomes 0, 0, 0, 1. Near zero there is
                                             // no direction to keep, and the division would blow
                                             // up.
                                             float len = glm::length(q);
                                             if (len < 1e-6f)
                                                 fail(where, "a rotation quaternion cannot be zero");
                                             // Unit keys stay bit for bit, so a written clip reads back the
                                             // same.
                                             return std::abs(len - 1) < 1e-6f ? q : q / len;
                                         });
            // readTrack refuses a track without keys, so an empty one here was simply not given.
            if (curve.position.empty() && curve.rotation.empty() && curve.scale.empty())
                fail(w, "a curve needs position, rotation, quaternion or scale");
            clip->curves.push_back(std::move(curve));
        }
    }
    // The default length ends the clip at its last key, for example 0.4 when that key is at 0.4 s.
    // A "length" in the file replaces it and may be shorter or longer.
    clip->length = clip->lastKeyTime();
    if (j.contains("length")) {
        clip->length = number(j["length"], "/length");
        if (clip->length < 0) fail("/length", "a length cannot be negative");
    }
    return clip;
}

namespace {
// The shortest decimal that reads back as the same float: 0.04f is written "0.04".
double tidy(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    // Going through the text matters: widening 0.04f directly gives a double that prints as
    // 0.03999999910593033. to_chars writes no terminating zero, so the string is cut at r.ptr.
    return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
}

// The counterpart of readTrack: the time goes first in each key, then put appends the values in
// the order the reader expects.
template <class V, class Put>
json trackToJson(const KeyTrack<V>& k, Put put) {
    json keys = json::array();
    for (size_t i = 0; i < k.times.size(); ++i) {
        json key = json::array({tidy(k.times[i])});
        put(key, k.values[i]);
        keys.push_back(std::move(key));
    }
    json t = {{"keys", std::move(keys)}};
    if (k.interpolation == KeyInterpolation::Step) t["interpolation"] = "step";
    return t;
}
}  // namespace

// Length and wrap mode are written even where they equal the defaults, so reading back does not
// depend on those.
json clipToJson(const AnimationClip& clip) {
    json j;
    j["name"] = clip.name;
    j["length"] = tidy(clip.length);
    for (auto& e : rdEnumNames(WrapMode{}))
        if (e.value == clip.wrapMode) j["wrapMode"] = std::string(e.name);
    json curves = json::array();
    auto putVec = [](json& key, const glm::vec3& v) {
        key.push_back(tidy(v.x));
        key.push_back(tidy(v.y));
        key.push_back(tidy(v.z));
    };
    for (auto& c : clip.curves) {
        json cj = {{"bone", c.bone}};
        // Empty tracks are left out, since the reader refuses a track without keys.
        if (!c.position.empty()) cj["position"] = trackToJson(c.position, putVec);
        if (!c.rotation.empty())
            cj["quaternion"] = trackToJson(c.rotation, [](json& key, const glm::quat& q) {
                // Keys read from Euler degrees are also written this way, because the clip stores
                // just the resulting quaternion.
                key.push_back(tidy(q.x));
                key.push_back(tidy(q.y));
                key.push_back(tidy(q.z));
                key.push_back(tidy(q.w));
            });
        if (!c.scale.empty()) cj["scale"] = trackToJson(c.scale, putVec);
        curves.push_back(std::move(cj));
    }
    j["curves"] = std::move(curves);
    return j;
}

std::string clipToText(const AnimationClip& clip) {
    json j = clipToJson(clip);
    // The copy without curves is dumped as the opening part, while j keeps the curves for the
    // lines below.
    json head = j;
    head.erase("curves");
    std::string out = head.dump();
    // Takes off the closing brace so the curves can follow inside the same object. The comma after
    // it is valid because the name is always in the head.
    out.pop_back();
    out += ",\n \"curves\": [";
    const json& curves = j["curves"];
    // The separator goes before each curve but the first, which avoids a trailing comma that JSON
    // does not allow.
    for (size_t i = 0; i < curves.size(); ++i) out += (i ? ",\n  " : "\n  ") + curves[i].dump();
    out += "\n ]\n}\n";
    return out;
}

std::shared_ptr<AnimationClip> loadClipFile(const std::filesystem::path& file) {
    // A clip without a name is called after its file: walk_cycle.json gives "walk_cycle".
    return clipFromJson(readFile(file), file.stem().string());
}

}  // namespace rd
