// icongen: the game's icon at the sizes a desktop asks for, drawn from shapes (no picture file in
// the repository). A walled redoubt seen from above on a dark rounded tile, with a red sight over
// its centre.
//   icongen OUT_DIR SIZE...   writes OUT_DIR/SIZExSIZE.png for each size
#include <spng.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Rgba {
    float r, g, b, a;
};

/// Signed distance to a rounded square of half-size h and corner radius r, centred at 0.
float roundedSquare(float x, float y, float h, float r) {
    float qx = std::abs(x) - h + r, qy = std::abs(y) - h + r;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

/// Signed distance to a regular polygon with n corners, circumradius R, one corner up.
float polygon(float x, float y, int n, float R) {
    const float pi = 3.14159265f;
    float angle = std::atan2(x, y);
    float sector = 2 * pi / static_cast<float>(n);
    float a = std::fmod(angle + sector * 0.5f + 4 * pi, sector) - sector * 0.5f;
    float len = std::hypot(x, y);
    return len * std::cos(a) - R * std::cos(sector * 0.5f);
}

Rgba over(Rgba dst, Rgba src, float coverage) {
    float a = src.a * std::clamp(coverage, 0.0f, 1.0f);
    float outA = a + dst.a * (1 - a);
    if (outA <= 0) return {0, 0, 0, 0};
    auto mix = [&](float s, float d) { return (s * a + d * dst.a * (1 - a)) / outA; };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), outA};
}

/// Coverage of a shape from its signed distance, one pixel of soft edge.
float cover(float d, float pixel) { return std::clamp(0.5f - d / pixel, 0.0f, 1.0f); }

Rgba shade(float x, float y, float pixel) {
    const Rgba panel{0.09f, 0.10f, 0.12f, 1}, rim{0.85f, 0.85f, 0.82f, 1};
    const Rgba wall{0.88f, 0.82f, 0.70f, 1}, yard{0.74f, 0.66f, 0.51f, 1};
    const Rgba sight{0.86f, 0.12f, 0.10f, 1};
    Rgba c{0, 0, 0, 0};
    float tile = roundedSquare(x, y, 0.96f, 0.22f);
    c = over(c, rim, cover(tile, pixel));
    c = over(c, panel, cover(tile + 0.05f, pixel));
    // The fort: a pentagon wall with a lighter rampart and a sand yard inside.
    float fort = polygon(x, y + 0.04f, 5, 0.70f);
    c = over(c, wall, cover(fort, pixel));
    c = over(c, yard, cover(fort + 0.14f, pixel));
    // Bastions at the corners.
    for (int i = 0; i < 5; ++i) {
        float a = 2 * 3.14159265f * static_cast<float>(i) / 5;
        float bx = 0.70f * std::sin(a), by = 0.70f * std::cos(a) - 0.04f;
        c = over(c, wall, cover(std::hypot(x - bx, y - by) - 0.13f, pixel));
    }
    // The sight: a ring and four ticks, thick enough to survive at 16 pixels.
    float stroke = std::max(0.07f, 1.3f * pixel);
    float ring = std::abs(std::hypot(x, y) - 0.34f) - stroke * 0.5f;
    c = over(c, sight, cover(ring, pixel));
    float ticks = std::min(roundedSquare(x * 6, (std::abs(y) - 0.34f) * 1.6f, 0.34f, 0.05f) / 6,
                           roundedSquare((std::abs(x) - 0.34f) * 1.6f, y * 6, 0.34f, 0.05f) / 6);
    c = over(c, sight, cover(ticks, pixel));
    c = over(c, sight, cover(std::hypot(x, y) - std::max(0.06f, pixel), pixel));
    return c;
}

bool writeIcon(const std::filesystem::path& file, int size) {
    std::vector<std::uint8_t> rgba(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    const float pixel = 2.0f / static_cast<float>(size);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            // Four samples a pixel keep the small sizes clean.
            Rgba sum{0, 0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                float x = (static_cast<float>(px) + 0.25f + 0.5f * static_cast<float>(s % 2)) * pixel - 1;
                float y = 1 - (static_cast<float>(py) + 0.25f + 0.5f * static_cast<float>(s / 2)) * pixel;
                Rgba c = shade(x, y, pixel);
                sum = {sum.r + c.r * c.a, sum.g + c.g * c.a, sum.b + c.b * c.a, sum.a + c.a};
            }
            size_t i = (static_cast<size_t>(py) * static_cast<size_t>(size) + static_cast<size_t>(px)) * 4;
            float a = sum.a / 4;
            auto byte = [](float v) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            rgba[i] = byte(a > 0 ? sum.r / sum.a : 0);
            rgba[i + 1] = byte(a > 0 ? sum.g / sum.a : 0);
            rgba[i + 2] = byte(a > 0 ? sum.b / sum.a : 0);
            rgba[i + 3] = byte(a);
        }
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!ctx) return false;
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = ihdr.height = static_cast<std::uint32_t>(size);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return false;
    if (spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
        return false;
    size_t length = 0;
    int err = 0;
    std::unique_ptr<void, void (*)(void*)> png(spng_get_png_buffer(ctx.get(), &length, &err), std::free);
    if (!png || err) return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(png.get()), static_cast<std::streamsize>(length));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: icongen OUT_DIR SIZE...\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (int i = 2; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "icongen: size %s: expected 8 to 1024 pixels\n", argv[i]);
            return 2;
        }
        auto file = dir / (std::to_string(size) + "x" + std::to_string(size) + ".png");
        if (!writeIcon(file, size)) {
            std::fprintf(stderr, "icongen: %s: cannot be written\n", file.string().c_str());
            return 1;
        }
    }
    return 0;
}
