/*
 * Turns a JSON recipe into pixels, and pixels into a PNG. readRecipe checks the keys and fills a
 * Recipe, shaderOf turns that into one function of (u, v), and textureFromRecipe calls the
 * function once per pixel; encodePng is a separate step on the finished picture. The randomness
 * comes from hashing lattice coordinates with the seed, so no generator state exists and the order
 * in which pixels are computed does not matter. Colours stay unclamped floats on a 0 to 255 scale
 * until byte() rounds them at the very end.
 */
#include "tools/texgen/texture_recipe.h"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <numbers>

namespace rd::texgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Unsigned arithmetic wraps by definition, so negative coordinates and overflowing products are
// well defined. The shifts and the second multiplication carry high bits down into the low ones,
// which matters because rand01 keeps just the low 24.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                      static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}
float rand01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // A float holds 24-bit integers exactly, so the result is at least 0 and stays below 1: the
    // largest is 16777215 / 16777216.
    return static_cast<float>(hash(x, y, seed) & 0xffffffu) / 16777216.0f;
}
// The % operator keeps the sign of its left side, hence the second step: for i = -1 and period 4,
// -1 + 4 = 3, and 3 % 4 = 3.
int wrap(int i, int period) { return ((i % period) + period) % period; }

/// Value noise in 0..1 at (u, v) in tile units, with a lattice of `period` cells per tile side.
float noise(float u, float v, int period, std::uint32_t seed) {
    const float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
    // With u = 0.9 and period 4, x is 3.6 and x0 is 3; the right neighbour 4 wraps to column 0, so
    // the last cell blends into the values the first cell starts from.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // Eases the blend so its slope is zero at the lattice points and neighbouring cells join
    // without a crease; a fraction of 0.6 becomes 0.648.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) { return rand01(wrap(i, period), wrap(j, period), seed); };
    const float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

/// Sum of octaves from `period` cells up, each twice as fine and half as strong; 0..1.
float fbm(float u, float v, int period, int octaves, std::uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // Doubling a whole period keeps it whole, so the finer octaves wrap at the tile edge too.
        // The seed offset gives them lattices of their own.
        sum += amp * noise(u, v, period << o, seed + static_cast<std::uint32_t>(o) * 101u);
        norm += amp;
        amp *= 0.5f;
    }
    // Three octaves weigh 0.5 + 0.25 + 0.125 = 0.875; dividing by that restores the 0..1 range. At
    // least one octave is required, or this is 0 / 0.
    return sum / norm;
}

// Channels run from 0 to 255, alpha included, and may overshoot between steps.
struct Rgba {
    float r, g, b, a;
};
Rgba mix(const Rgba& x, const Rgba& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
// Changes brightness and leaves alpha alone; a factor above 1 can push a channel past 255, which
// byte() later cuts off.
Rgba shade(const Rgba& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
// Gives 0 up to e0, 1 from e1 on and an eased ramp between; the two edges must differ because
// their distance is a divisor. Thresholds set close together give a nearly hard edge.
float smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

struct Recipe {
    std::string pattern;
    int size = 256;
    std::uint32_t seed = 1;
    float scale = 1;
    float contrast = 0.25f;
    bool contrastSet = false;
    Rgba color{200, 200, 200, 255}, color2{0, 0, 0, 255}, color3{0, 0, 0, 255};
    bool color2Set = false, color3Set = false;
    // Zero means the recipe gave no count, and the pattern then picks its own: 4 by 8 for bricks,
    // 6 rows for planks, 5 for a crate.
    int cols = 0, rows = 0;
};

Rgba readColor(const json& v, const std::string& key) {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4))
        throw DataError("/" + key + ": expected [r, g, b] or [r, g, b, a] from 0 to 255");
    // The preset 255 makes a three-number colour opaque.
    float c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number() || v[i].get<float>() < 0 || v[i].get<float>() > 255)
            throw DataError("/" + key + "/" + std::to_string(i) + ": expected a number from 0 to 255");
        c[i] = v[i].get<float>();
    }
    return {c[0], c[1], c[2], c[3]};
}

// The names readRecipe accepts. A name added here also needs a branch in shaderOf, where whatever
// matches no branch is drawn as the star.
const std::vector<std::string>& patterns() {
    static const std::vector<std::string> p = {
        "noise", "concrete", "plaster",    "brick", "corrugated", "paintedMetal", "planks", "crate",
        "sand",  "asphalt",  "camouflage", "skin",  "cloth",      "soft",         "smoke",  "star"};
    return p;
}

// Validates while it reads and throws on the first bad key, so a returned Recipe has its pattern
// set and its numbers in range.
Recipe readRecipe(const json& j) {
    if (!j.is_object()) throw DataError("/: a texture recipe is an object");
    Recipe r;
    for (auto& [k, v] : j.items()) {
        if (k == "pattern") {
            if (!v.is_string() ||
                std::find(patterns().begin(), patterns().end(), v.get<std::string>()) == patterns().end()) {
                std::string names;
                for (auto& p : patterns()) names += (names.empty() ? "\"" : ", \"") + p + "\"";
                throw DataError("/pattern: expected one of " + names);
            }
            r.pattern = v.get<std::string>();
        } else if (k == "size") {
            const int s = v.is_number_integer() ? v.get<int>() : 0;
            // s & (s - 1) clears the lowest set bit and leaves 0 only for a power of two: 64 & 63
            // is 0, while 100 & 99 is 96. A value that is not an integer became 0 above and fails
            // the lower bound.
            if (s < 16 || s > 2048 || (s & (s - 1)))
                throw DataError("/size: expected a power of two from 16 to 2048");
            r.size = s;
        } else if (k == "seed") {
            // Read as 64 bits so that -1 is still negative and 4294967295 still fits when the
            // range is checked.
            if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 0xffffffffLL)
                throw DataError("/seed: expected a whole number from 0 to 4294967295");
            r.seed = static_cast<std::uint32_t>(v.get<long long>());
        } else if (k == "scale") {
            if (!v.is_number() || v.get<float>() < 0.125f || v.get<float>() > 16)
                throw DataError("/scale: expected a number from 0.125 to 16");
            r.scale = v.get<float>();
        } else if (k == "contrast") {
            if (!v.is_number() || v.get<float>() < 0 || v.get<float>() > 1)
                throw DataError("/contrast: expected a number from 0 to 1");
            r.contrast = v.get<float>();
            r.contrastSet = true;
        } else if (k == "color") {
            r.color = readColor(v, k);
        } else if (k == "color2") {
            r.color2 = readColor(v, k);
            r.color2Set = true;
        } else if (k == "color3") {
            r.color3 = readColor(v, k);
            r.color3Set = true;
        } else if (k == "count") {
            if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer() ||
                v[0].get<int>() < 1 || v[0].get<int>() > 64 || v[1].get<int>() < 1 || v[1].get<int>() > 64)
                throw DataError("/count: expected [columns, rows], whole numbers from 1 to 64");
            r.cols = v[0].get<int>();
            r.rows = v[1].get<int>();
        } else if (k != "comment") {
            // A "comment" key is accepted and ignored; other unknown keys end here, so a
            // misspelling is reported instead of silently leaving a default in place.
            throw DataError("/" + k + ": unknown key");
        }
    }
    if (r.pattern.empty()) throw DataError("/pattern: missing (the kind of surface)");
    // Derived after the loop so that the final color counts, whatever the order of the keys. A
    // channel of 200 gives 120 for color2 and 250 for color3.
    if (!r.color2Set) r.color2 = shade(r.color, 0.6f);
    if (!r.color3Set) r.color3 = shade(r.color, 1.25f);
    return r;
}

// Lattices need a whole number of cells to close at the tile edge, and at least one: base 2 at
// scale 0.125 rounds to 0 and is raised to 1.
int cells(float base, float scale) { return std::max(1, static_cast<int>(std::lround(base * scale))); }

/// One pixel of a pattern at (u, v) in 0..1 over the tile.
using Shader = std::function<Rgba(float u, float v)>;

// The returned closures capture by value, so the shader stays usable after the Recipe is gone. The
// pattern is chosen here once, and values such as row counts are settled before the first pixel.
Shader shaderOf(const Recipe& r) {
    const std::uint32_t s = r.seed;
    const float k = r.contrast;
    const Rgba c1 = r.color, c2 = r.color2, c3 = r.color3;
    const float sc = r.scale;
    auto grain = [=](float u, float v, int period, int oct) {
        // Recentres the noise to -1..1, so that 1 + k * grain brightens as much as it darkens.
        return (fbm(u, v, period, oct, s) - 0.5f) * 2;
    };
    const std::string& p = r.pattern;
    if (p == "noise")
        return [=](float u, float v) { return shade(c1, 1 + k * grain(u, v, cells(4, sc), 5)); };
    if (p == "concrete")
        return [=](float u, float v) {
            float t = 1 + k * 0.6f * grain(u, v, cells(4, sc), 5);
            // Pores: small dark dots where fine noise peaks.
            const float pore = fbm(u, v, cells(48, sc), 1, s + 7);
            // Noise below 0.78 leaves the surface alone; from 0.9 up the pore is at full depth,
            // which at the default contrast takes 0.2 off the brightness.
            t -= k * 0.8f * smooth(0.78f, 0.9f, pore);
            const float stain = smooth(0.55f, 0.8f, fbm(u, v, cells(2, sc), 3, s + 3));
            return shade(mix(c1, c2, stain * 0.35f), t);
        };
    if (p == "plaster")
        return [=](float u, float v) {
            const float blot = fbm(u, v, cells(3, sc), 4, s);
            const float fine = grain(u, v, cells(64, sc), 2);
            // The same blotch noise drives both tint and brightness, so the two changes line up.
            return shade(mix(c1, c2, smooth(0.5f, 0.85f, blot) * 0.5f),
                         1 + k * (0.25f * fine + 0.3f * (blot - 0.5f)));
        };
    if (p == "brick") {
        const int cols = r.cols ? r.cols : 4, rows = r.rows ? r.rows : 8;
        return [=](float u, float v) {
            const float y = v * static_cast<float>(rows);
            const int row = static_cast<int>(std::floor(y));
            // Odd rows start half a brick further along, giving the running bond.
            const float x = u * static_cast<float>(cols) + ((row & 1) ? 0.5f : 0.0f);
            const int col = static_cast<int>(std::floor(x));
            const float fx = x - static_cast<float>(col), fy = y - static_cast<float>(row);
            // Measured in brick widths, so it grows with the column count: 0.12 at 4 columns and
            // 0.24 at 8, both 3% of the tile.
            const float mortarW = 0.06f * static_cast<float>(cols) / 4.0f * 2, mortarH = 0.1f;
            // Distance to the nearest side of the brick, in joint widths. Below 0.6 the pixel is
            // pure mortar, from 1 on pure brick.
            const float edge = std::min({fx / mortarW, (1 - fx) / mortarW, fy / mortarH, (1 - fy) / mortarH});
            // In a shifted row the last brick crosses the right edge: with 4 columns, u = 0.9
            // gives column 4, which wraps to 0 and so gets the tone of its other half at the left
            // edge.
            const float tone = rand01(wrap(col, cols), row, s);
            Rgba brick = shade(c1, 0.85f + 0.3f * tone);
            brick = shade(brick, 1 + k * grain(u, v, cells(16, sc), 3));
            const Rgba mortar = shade(c2, 1 + 0.5f * k * grain(u, v, cells(64, sc), 2));
            return mix(mortar, brick, smooth(0.6f, 1.0f, edge));
        };
    }
    if (p == "corrugated")
        return [=](float u, float v) {
            const int ridges = cells(16, sc);
            // A whole number of ridges makes the sine end the tile at the phase it began with.
            const float w = std::sin(u * 2 * kPi * static_cast<float>(ridges));
            const float rust = smooth(0.55f, 0.75f, fbm(u, v * 0.5f, cells(4, sc), 5, s));
            // Lies in 0.5..1, so subtracting 0.75 below centres it on zero.
            const float streak = fbm(u, v, cells(32, sc), 1, s + 5) * 0.5f + 0.5f;
            Rgba c = mix(c1, c2, rust * 0.8f);
            return shade(c, (0.82f + 0.18f * w) * (1 + k * 0.4f * (streak - 0.75f)));
        };
    if (p == "paintedMetal")
        return [=](float u, float v) {
            const float chip = fbm(u, v, cells(6, sc), 5, s);
            // Dark lines at u = 0 and u = 0.5, where the value is 0. The 0.02 shift puts the jump
            // of fmod beside the line instead of on it, so the line fades on both sides: u = 0.495
            // gives 0.01 * 60 = 0.6.
            const float seam = std::min(std::abs(std::fmod(u * 2 + 0.02f, 1.0f) - 0.02f) * 60, 1.0f);
            Rgba c = mix(c1, c2, smooth(0.68f, 0.72f, chip));
            return shade(c, (0.75f + 0.25f * seam) * (1 + k * 0.3f * grain(u, v, cells(32, sc), 2)));
        };
    if (p == "planks" || p == "crate") {
        const int rows = r.rows ? r.rows : (p == "crate" ? 5 : 6);
        const bool crate = p == "crate";
        return [=](float u, float v) {
            const float y = v * static_cast<float>(rows);
            const int row = static_cast<int>(std::floor(y));
            const float fy = y - static_cast<float>(row);
            const float tone = rand01(row, 3, s);
            const float warp = fbm(u, v, cells(4, sc), 3, s + 11);
            // Three full waves of grain per plank; warp bends them and tone shifts their phase, so
            // neighbouring planks do not match.
            const float ring =
                0.5f + 0.5f * std::sin((v * static_cast<float>(rows) * 6 + warp * 8 + tone * 5) * kPi);
            Rgba c = shade(c1, 0.8f + 0.35f * tone);
            c = mix(c, c2, ring * 0.35f * (0.5f + k));
            // Falls to 0 at the plank's upper and lower edges, where the last line then leaves 45%
            // of the brightness.
            float gap = smooth(0.0f, 0.06f, fy) * smooth(0.0f, 0.06f, 1 - fy);
            if (crate) {
                // A darker frame around the face and a diagonal brace.
                const float frame = std::min({u, 1 - u, v, 1 - v});
                const float brace = std::abs(u - v);
                if (frame < 0.1f || brace < 0.07f) {
                    c = shade(mix(c1, c2, 0.4f), 0.85f + 0.2f * warp);
                    // On the frame and brace, gap marks the outline of these boards instead of the
                    // plank joints. The frame lies over the brace, so the brace's outline is drawn
                    // only where frame is at least 0.1.
                    gap = smooth(0.0f, 0.015f, std::abs(frame - 0.1f)) *
                          (brace < 0.07f && frame >= 0.1f ? smooth(0.0f, 0.01f, std::abs(brace - 0.07f))
                                                          : 1.0f);
                }
            }
            return shade(c, (0.45f + 0.55f * gap) * (1 + k * 0.3f * grain(u, v, cells(64, sc), 1)));
        };
    }
    if (p == "sand")
        return [=](float u, float v) {
            const float ripple = std::sin(
                (v * static_cast<float>(cells(6, sc)) + fbm(u, v, cells(3, sc), 3, s) * 2) * 2 * kPi);
            // Unsmoothed grain. Even at the largest size, 2048, neighbouring pixels fall in
            // different cells of the 4096 grid.
            const float fine = rand01(static_cast<int>(u * 4096), static_cast<int>(v * 4096), s) - 0.5f;
            return shade(mix(c1, c2, smooth(0.45f, 0.8f, fbm(u, v, cells(2, sc), 4, s + 1)) * 0.4f),
                         1 + k * (0.12f * ripple + 0.5f * fine));
        };
    if (p == "asphalt")
        return [=](float u, float v) {
            const float n = fbm(u, v, cells(8, sc), 4, s);
            const float speck = rand01(static_cast<int>(u * 2048), static_cast<int>(v * 2048), s + 9);
            Rgba c = shade(c1, 1 + k * (n - 0.5f));
            // About 7% of the pixels become light stones and 5% dark pits; the ranges are apart,
            // so no pixel is both.
            if (speck > 0.93f) c = mix(c, c3, 0.7f);
            if (speck < 0.05f) c = shade(c, 0.6f);
            return c;
        };
    if (p == "camouflage" || p == "cloth")
        return [=](float u, float v) {
            const float a = fbm(u, v, cells(3, sc), 4, s), b = fbm(u, v, cells(3, sc), 4, s + 77);
            Rgba c = c1;
            if (p == "camouflage") {
                if (a > 0.56f) c = c2;
                // Tested second, so color3 covers color2 where the two fields overlap.
                if (b > 0.6f) c = c3;
            } else {
                c = mix(c1, c2, smooth(0.5f, 0.8f, a) * 0.5f);
            }
            // The weave: a fine cross-hatch.
            const int threads = cells(96, sc);
            const float wx = std::sin(u * 2 * kPi * static_cast<float>(threads));
            const float wy = std::sin(v * 2 * kPi * static_cast<float>(threads));
            return shade(c, 1 + k * 0.25f * (wx * wy));
        };
    if (p == "skin")
        return [=](float u, float v) {
            const float blot = fbm(u, v, cells(4, sc), 4, s);
            Rgba c = shade(c1, 1 + k * (0.8f * (blot - 0.5f) + 0.2f * grain(u, v, cells(32, sc), 2)));
            // The fallback shade of color2 is not used here: without a color2 in the recipe the
            // skin stays unmarked.
            if (r.color2Set) {  // wounds or stains where a second noise peaks
                const float w = fbm(u, v, cells(5, sc), 4, s + 31);
                c = mix(c, c2, smooth(0.68f, 0.74f, w));
            }
            return c;
        };
    if (p == "soft" || p == "smoke")
        return [=](float u, float v) {
            // Scaled so that 1 is the middle of an edge; corners lie at about 1.41, where the
            // alpha is already 0.
            const float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
            float a = 1 - smooth(0.0f, 1.0f, d);
            // The constants add up to 1, so noise varies the alpha around its plain value. At
            // contrast 1 the factor runs from 0.1 to 1.9, hence the clamp below.
            if (p == "smoke") a *= 0.55f + 0.9f * k * (fbm(u, v, cells(4, sc), 4, s) - 0.5f) * 2 + 0.45f;
            Rgba c = c1;
            c.a = std::clamp(a, 0.0f, 1.0f) * c1.a;
            return c;
        };
    // star: a bright core with rays, for additive flashes.
    return [=](float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        const float d = std::hypot(dx, dy) * 2;
        const int rays = cells(6, sc);
        const float ang = std::atan2(dy, dx);
        // Splits the circle into two sectors per ray, each with a strength of 0.6 to 1, so the two
        // sides of a ray can differ.
        const float jitter = 0.6f + 0.4f * rand01(static_cast<int>(std::floor((ang / (2 * kPi) + 0.5f) *
                                                                              static_cast<float>(rays) * 2)),
                                                  1, s);
        // The absolute cosine peaks once per ray, every 60 degrees for 6 rays. The power thins the
        // peaks: 0.9 drops to about 0.28.
        const float ray = std::pow(std::abs(std::cos(ang * static_cast<float>(rays) * 0.5f)), 12.0f) * jitter;
        const float core = 1 - smooth(0.0f, 0.35f, d);
        const float a = std::clamp(core + ray * (1 - smooth(0.1f, 1.0f, d)), 0.0f, 1.0f);
        Rgba c = mix(c1, c3, core);
        c.a = a * c1.a;
        return c;
    };
}

// Clamps before narrowing, so an overbright 318.75 becomes 255 instead of wrapping round to a dark
// value.
std::uint8_t byte(float x) { return static_cast<std::uint8_t>(std::clamp(std::lround(x), 0L, 255L)); }

}  // namespace

Texture textureFromRecipe(const json& recipe) {
    const Recipe r = readRecipe(recipe);
    const Shader shader = shaderOf(r);
    Texture t;
    t.width = t.height = r.size;
    t.rgba.resize(static_cast<size_t>(r.size) * static_cast<size_t>(r.size) * 4);
    const float inv = 1.0f / static_cast<float>(r.size);
    for (int y = 0; y < r.size; ++y)
        for (int x = 0; x < r.size; ++x) {
            // Samples pixel centres, so u and v stay inside 0..1 and the step from the last column
            // to the repeated first one equals the step inside, 1/64 at size 64.
            const Rgba c = shader((static_cast<float>(x) + 0.5f) * inv, (static_cast<float>(y) + 0.5f) * inv);
            std::uint8_t* px =
                &t.rgba[(static_cast<size_t>(y) * static_cast<size_t>(r.size) + static_cast<size_t>(x)) * 4];
            px[0] = byte(c.r);
            px[1] = byte(c.g);
            px[2] = byte(c.b);
            px[3] = byte(c.a);
        }
    return t;
}

std::vector<std::uint8_t> encodePng(const Texture& picture) {
    // The smart pointer frees the encoder on the throwing paths too.
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!ctx) throw DataError("PNG: out of memory");
    // Must be set before encoding; spng_get_png_buffer below depends on it.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 6);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(picture.width);
    ihdr.height = static_cast<std::uint32_t>(picture.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int rc = spng_set_ihdr(ctx.get(), &ihdr);
    if (rc == 0)
        rc = spng_encode_image(ctx.get(), picture.rgba.data(), picture.rgba.size(), SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
    if (rc != 0) throw DataError(std::string("PNG: ") + spng_strerror(rc));
    size_t length = 0;
    int err = 0;
    // The buffer now belongs to the caller and is released with free, after the return statement
    // has copied it into the vector.
    std::unique_ptr<void, void (*)(void*)> png(spng_get_png_buffer(ctx.get(), &length, &err), std::free);
    if (!png || err) throw DataError(std::string("PNG: ") + spng_strerror(err));
    const auto* b = static_cast<const std::uint8_t*>(png.get());
    return {b, b + length};
}

}  // namespace rd::texgen
