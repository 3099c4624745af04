#pragma once
// Sampling clip tracks, and the JSON form of clips (the clip itself is in engine/animation.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation.h"

namespace rd {

namespace detail {

// The key pair around t: times[a] <= t < times[a + 1]; false when t lies outside the keys (a is
// then the nearest end) or the track steps (a is the key in force).
template <class V>
inline bool bracket(const KeyTrack<V>& k, float t, size_t& a, float& u, std::uint32_t* cursor) {
    const std::vector<float>& times = k.times;
    size_t n = times.size();
    size_t i;  // the first key after t
    size_t c = cursor ? *cursor : 0;
    if (c + 1 < n && times[c] <= t && t < times[c + 1]) {
        i = c + 1;
    } else if (c + 2 < n && times[c + 1] <= t && t < times[c + 2]) {
        i = c + 2;
    } else {
        i = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    }
    if (i == 0 || i == n) {
        a = i == 0 ? 0 : n - 1;
        return false;
    }
    a = i - 1;
    if (cursor) *cursor = static_cast<std::uint32_t>(a);
    if (k.interpolation == KeyInterpolation::Step) return false;
    u = (t - times[a]) / (times[i] - times[a]);
    return true;
}

inline glm::quat slerpShort(const glm::quat& a, const glm::quat& b, float u) {
    // Written out in floats: the sampler spends most of its time here.
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float sb = d < 0 ? -1.0f : 1.0f;
    d *= sb;
    float wa, wb;
    if (d > 0.95f) {
        // Below about 36 degrees of turn between keys, normalised linear interpolation strays
        // from the arc by under 0.06 degrees. Its length is then within 2.5% of 1, where
        // 1.5 - x/2 is 1/sqrt(x) to 3e-4: close enough for weighting; the pose written to a
        // bone is normalised exactly.
        wa = 1 - u;
        wb = u * sb;
        float x = wa * a.x + wb * b.x, y = wa * a.y + wb * b.y, z = wa * a.z + wb * b.z,
              w = wa * a.w + wb * b.w;
        float k = 1.5f - 0.5f * (x * x + y * y + z * z + w * w);
        return glm::quat(w * k, x * k, y * k, z * k);
    }
    float theta = std::acos(d);
    float s = 1.0f / std::sin(theta);
    wa = std::sin((1 - u) * theta) * s;
    wb = std::sin(u * theta) * s * sb;
    return glm::quat(wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z);
}

}  // namespace detail

/// Value of a track at time t (held before the first and after the last key). Rotation tracks
/// interpolate along the shorter arc; the result has unit length to within 3e-4. `cursor` (optional)
/// remembers the last key pair: players sample forward in small steps, so the next lookup needs no search.
inline glm::vec3 sampleTrack(const KeyTrack<glm::vec3>& k, float t, std::uint32_t* cursor = nullptr) {
    size_t a;
    float u;
    if (!detail::bracket(k, t, a, u, cursor)) return k.values[a];
    return k.values[a] + (k.values[a + 1] - k.values[a]) * u;
}

inline glm::quat sampleTrack(const KeyTrack<glm::quat>& k, float t, std::uint32_t* cursor = nullptr) {
    size_t a;
    float u;
    if (!detail::bracket(k, t, a, u, cursor)) return k.values[a];
    return detail::slerpShort(k.values[a], k.values[a + 1], u);
}

/// Reads a clip from its JSON form; throws DataError naming the place inside the document.
/// defaultName is used when the document has no "name".
std::shared_ptr<AnimationClip> clipFromJson(const nlohmann::json& j, std::string_view defaultName);
/// The JSON form of a clip (rotations as quaternions, so that writing and reading loses nothing).
nlohmann::json clipToJson(const AnimationClip& clip);
/// clipToJson as text, one curve per line.
std::string clipToText(const AnimationClip& clip);
/// Reads a clip file; throws DataError or std::runtime_error with the reason.
std::shared_ptr<AnimationClip> loadClipFile(const std::filesystem::path& file);

}  // namespace rd
