/*
 * Turns a JSON recipe into RGBA pixels. The recipe is checked in full before the pixel buffer is
 * sized, so a bad one throws without painting. Each pixel then starts from the vertical gradient
 * and has stripes, emblem and border laid over it in that order, each weighted by a coverage taken
 * from a signed distance to its shape. Colours are floats from 0 to 1 while blending and become
 * bytes only at the end.
 */
#include "hosts/pictures/ad_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "tools/texgen/texture_recipe.h"

namespace hosts {

using rd::DataError;
using rd::json;

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// At t = 0 this gives x, at t = 1 it gives y; t is not clamped, so callers keep it within that
// range.
Rgba mix(const Rgba& x, const Rgba& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

/// `over` drawn over `under` with coverage `t` (its own alpha included).
Rgba over(const Rgba& under, const Rgba& top, float t) {
    // The top colour is mixed in at alpha 1 and its own alpha moves into the weight. A stripe
    // alpha of 30 at full coverage shifts the pixel by 30/255, about 0.12, and an opaque pixel
    // stays opaque.
    return mix(under, {top.r, top.g, top.b, 1}, t * top.a);
}

Rgba colour(const json& recipe, const char* key, Rgba fallback) {
    if (!recipe.contains(key)) return fallback;
    const json& v = recipe[key];
    if (!v.is_array() || v.size() < 3 || v.size() > 4)
        throw DataError(std::string(key) + ": expected [r, g, b] or [r, g, b, a] from 0 to 255");
    // Alpha starts at 255, so a three-number colour is opaque.
    float c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < v.size(); ++i) {
        // The type is tested first, because get<double>() on a text would throw the JSON library's
        // own error instead of a DataError naming the key.
        if (!v[i].is_number() || v[i].get<double>() < 0 || v[i].get<double>() > 255)
            throw DataError(std::string(key) + "/" + std::to_string(i) + ": expected a number from 0 to 255");
        c[i] = v[i].get<float>();
    }
    return {c[0] / 255, c[1] / 255, c[2] / 255, c[3] / 255};
}

int integer(const json& recipe, const char* key, int lo, int hi, int fallback) {
    if (!recipe.contains(key)) return fallback;
    const json& v = recipe[key];
    // A value such as 6.0 is refused too. The range is compared as long long, so 5000000000 fails
    // here instead of being narrowed to int first.
    if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi)
        throw DataError(std::string(key) + ": expected a whole number from " + std::to_string(lo) + " to " +
                        std::to_string(hi));
    return v.get<int>();
}

/// Coverage of a shape edge at signed distance d (negative inside), one pixel wide.
float inside(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

/// Signed distance (pixels) to the emblem around the centre; radius r.
float emblemDistance(const std::string& kind, float x, float y, float r) {
    // Shapes are combined through their distances: min joins two shapes, max keeps only their
    // overlap.
    const float len = std::hypot(x, y);
    const float t = std::max(2.0f, r * 0.09f);  // stroke width
    if (kind == "target") {
        float d = 1e9f;
        // The distance to a circle less half the stroke gives a ring. With r = 100 the stroke is
        // 9, so the outer ring covers radii 95.5 to 104.5.
        for (float ring : {1.0f, 0.62f}) d = std::min(d, std::abs(len - ring * r) - t / 2);
        d = std::min(d, len - 0.18f * r);  // the bull's eye
        // The cross hairs, with a gap around the eye.
        float bar =
            std::max(std::min(std::abs(x), std::abs(y)) - t / 2, std::max(0.3f * r - len, len - 1.2f * r));
        return std::min(d, bar);
    }
    if (kind == "star") {
        constexpr float pi = std::numbers::pi_v<float>;
        const float sector = 2 * pi / 5;
        float a = std::atan2(x, -y);  // 0 upwards
        // fmod keeps the sign of its first argument, so a full turn is added to make the angle
        // positive before it is folded into one fifth.
        a = std::fmod(a + 2 * pi, sector);
        const float f = std::abs(a - sector / 2) / (sector / 2);  // 1 at a point, 0 between two
        // The outline is at r on a point and at 0.42 r midway between two. Squaring f pulls it in
        // quickly: f = 0.5 gives 0.565 r.
        const float edge = r * (0.42f + 0.58f * f * f);
        return len - edge;
    }
    if (kind == "crate") {
        const float half = r * 0.85f;
        float box = std::max(std::abs(x), std::abs(y)) - half;
        // Negative while box lies between -2t and 0, so the frame is two strokes wide. With r =
        // 100 it covers 67 to 85 pixels from the centre.
        float frame = std::abs(box + t) - t;                                   // the frame inside the outline
        float brace = std::abs(x - y) / std::numbers::sqrt2_v<float> - t / 2;  // one diagonal
        // The max with box cuts the endless diagonal off at the crate's outline.
        return std::min(frame, std::max(brace, box));
    }
    // Any other kind is infinitely far away in effect: its coverage is 0.
    return 1e9f;
}

}  // namespace

rd::Texture paintAdPicture(const json& recipe) {
    if (!recipe.is_object()) throw DataError("expected a picture recipe (an object)");
    // Keys outside this list are refused, so a misspelt key fails instead of silently leaving its
    // default. "comment" is accepted but never read.
    static const char* known[] = {"size",        "top",    "bottom",      "stripes", "emblem",
                                  "emblemColor", "border", "borderColor", "comment"};
    for (auto& [k, v] : recipe.items())
        if (std::find_if(std::begin(known), std::end(known), [&](const char* n) { return k == n; }) ==
            std::end(known))
            throw DataError("unknown key \"" + k + "\"");
    if (!recipe.contains("size")) throw DataError("size: missing");
    const json& size = recipe["size"];
    if (!size.is_array() || size.size() != 2)
        throw DataError("size: expected [width, height], each from 8 to 1024");
    int dim[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (!size[i].is_number_integer() || size[i].get<long long>() < 8 || size[i].get<long long>() > 1024)
            throw DataError("size/" + std::to_string(i) + ": expected a whole number from 8 to 1024");
        dim[i] = size[i].get<int>();
    }
    const Rgba top = colour(recipe, "top", {0.25f, 0.25f, 0.28f, 1});
    const Rgba bottom = colour(recipe, "bottom", {0.1f, 0.1f, 0.12f, 1});
    const bool striped = recipe.contains("stripes");
    // The empty fallback is never painted, because striped is false without the key.
    const Rgba stripes = colour(recipe, "stripes", {});
    std::string emblem = "none";
    if (recipe.contains("emblem")) {
        const json& e = recipe["emblem"];
        if (!e.is_string() || (e != "none" && e != "target" && e != "star" && e != "crate"))
            throw DataError("emblem: expected \"none\", \"target\", \"star\" or \"crate\"");
        emblem = e.get<std::string>();
    }
    const Rgba emblemColor = colour(recipe, "emblemColor", {1, 1, 1, 1});
    const int border = integer(recipe, "border", 0, 64, 0);
    const Rgba borderColor = colour(recipe, "borderColor", {1, 1, 1, 1});

    rd::Texture out;
    out.width = dim[0];
    out.height = dim[1];
    // Four bytes a pixel, at most 1024 * 1024 * 4 = 4194304 with the limits above.
    out.rgba.resize(static_cast<size_t>(dim[0]) * dim[1] * 4);
    const float w = static_cast<float>(dim[0]), h = static_cast<float>(dim[1]);
    // The target's cross hairs reach 1.2 radii, about 0.41 of the shorter side, so the emblem
    // stays within the picture.
    const float radius = 0.34f * std::min(w, h);
    const float band = std::max(6.0f, h / 6);
    for (int py = 0; py < dim[1]; ++py) {
        for (int px = 0; px < dim[0]; ++px) {
            // Shapes are sampled at pixel centres, hence the half.
            const float x = static_cast<float>(px) + 0.5f, y = static_cast<float>(py) + 0.5f;
            Rgba c = mix(top, bottom, h > 1 ? y / h : 0);
            if (striped) {
                // Bands across the diagonal; the distance to a band's edge gives a soft edge.
                float u = std::fmod(x + y, 2 * band);
                // A stripe fills the quarter of each period from band / 4 to 3 * band / 4. A
                // height of 48 gives a band of 8, so x + y from 2 to 6 in every 16 is striped.
                c = over(c, stripes, inside(std::abs(u - band / 2) - band / 4));
            }
            if (emblem != "none")
                c = over(c, emblemColor, inside(emblemDistance(emblem, x - w / 2, y - h / 2, radius)));
            if (border > 0) {
                float edge = std::min(std::min(x, w - x), std::min(y, h - y));
                // With a border of 6, the pixel centre at 5.5 gets coverage 1 and the one at 6.5
                // gets 0, so the border is exactly six pixels wide. It is drawn last and covers
                // stripes and emblem.
                c = over(c, borderColor, inside(edge - static_cast<float>(border)));
            }
            std::uint8_t* p = &out.rgba[(static_cast<size_t>(py) * dim[0] + px) * 4];
            const float ch[4] = {c.r, c.g, c.b, c.a};
            for (int i = 0; i < 4; ++i)
                p[i] = static_cast<std::uint8_t>(std::lround(std::clamp(ch[i], 0.0f, 1.0f) * 255));
        }
    }
    return out;
}

std::vector<std::uint8_t> adPicturePng(const rd::Texture& picture) { return rd::texgen::encodePng(picture); }

}  // namespace hosts
