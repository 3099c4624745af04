// Decoding of downloaded pictures. The input is untrusted: the dimensions are read from the
// header and checked before any pixel memory is reserved, and both decoders run with their own
// safety limits switched on.

#include "engine/web.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <memory>

namespace rd {
namespace {

constexpr std::array<std::uint8_t, 8> pngMagic{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::array<std::uint8_t, 3> jpegMagic{0xff, 0xd8, 0xff};

// Metadata chunks (text, ICC profiles, ...) are useless here; keep their memory small.
constexpr std::size_t pngChunkCacheBytes = 1u << 20;

template <std::size_t N>
bool startsWith(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& magic) {
    return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

bool fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

std::string sizeText(long long w, long long h) { return std::to_string(w) + " x " + std::to_string(h); }

bool checkSize(long long w, long long h, const PictureLimits& limits, std::string& error) {
    if (w <= 0 || h <= 0) {
        return fail(error, "picture has an empty size " + sizeText(w, h));
    }
    if (w > limits.maxWidth || h > limits.maxHeight) {
        return fail(error, "picture of " + sizeText(w, h) + " exceeds the limit of " +
                               sizeText(limits.maxWidth, limits.maxHeight));
    }
    return true;
}

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

bool decodePng(std::span<const std::uint8_t> bytes, const PictureLimits& limits, Texture& out,
               std::string& error) {
    std::unique_ptr<spng_ctx, SpngFree> ctx{spng_ctx_new(0)};
    if (!ctx) {
        return fail(error, "PNG: out of memory");
    }
    auto spngFail = [&](int rc) { return fail(error, std::string("PNG: ") + spng_strerror(rc)); };

    // The decoder's own limits back up the explicit check below.
    int rc = spng_set_image_limits(ctx.get(), static_cast<std::uint32_t>(limits.maxWidth),
                                   static_cast<std::uint32_t>(limits.maxHeight));
    if (rc == 0) {
        rc = spng_set_chunk_limits(ctx.get(), bytes.size(), std::min(bytes.size(), pngChunkCacheBytes));
    }
    if (rc == 0) {
        rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    }
    if (rc != 0) {
        return spngFail(rc);
    }

    spng_ihdr ihdr{};
    rc = spng_get_ihdr(ctx.get(), &ihdr);
    if ((rc == SPNG_EUSER_WIDTH || rc == SPNG_EUSER_HEIGHT) && bytes.size() >= 24) {
        // Read the raw header fields so the message names the offending size.
        auto field = [&](std::size_t at) {
            return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                   (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        };
        checkSize(field(16), field(20), limits, error);
        return false;
    }
    if (rc != 0) {
        return spngFail(rc);
    }
    if (!checkSize(ihdr.width, ihdr.height, limits, error)) {
        return false;
    }

    std::size_t size = 0;
    rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    if (rc != 0) {
        return spngFail(rc);
    }
    if (size != std::size_t{ihdr.width} * ihdr.height * 4) {
        return fail(error, "PNG: unexpected decoded size");
    }
    std::vector<std::uint8_t> rgba(size);
    rc = spng_decode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (rc != 0) {
        return spngFail(rc);
    }
    out.width = static_cast<int>(ihdr.width);
    out.height = static_cast<int>(ihdr.height);
    out.rgba = std::move(rgba);
    return true;
}

struct TjFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

bool decodeJpeg(std::span<const std::uint8_t> bytes, const PictureLimits& limits, Texture& out,
                std::string& error) {
    std::unique_ptr<void, TjFree> tj{tjInitDecompress()};
    if (!tj) {
        return fail(error, "JPEG: cannot create a decoder");
    }
    auto tjFail = [&] { return fail(error, std::string("JPEG: ") + tjGetErrorStr2(tj.get())); };

    const auto size = static_cast<unsigned long>(bytes.size());
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), bytes.data(), size, &w, &h, &subsampling, &colorspace) != 0) {
        return tjFail();
    }
    if (!checkSize(w, h, limits, error)) {
        return false;
    }

    std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4);
    // The scan limit guards against progressive files built to take forever to decode.
    if (tjDecompress2(tj.get(), bytes.data(), size, rgba.data(), w, 0, h, TJPF_RGBA, TJFLAG_LIMITSCANS) !=
            0 &&
        tjGetErrorCode(tj.get()) != TJERR_WARNING) {
        // A warning (say, a truncated file) still leaves a complete image, as browsers show it.
        return tjFail();
    }
    out.width = w;
    out.height = h;
    out.rgba = std::move(rgba);
    return true;
}

}  // namespace

bool decodePicture(std::span<const std::uint8_t> bytes, const PictureLimits& limits, Texture& out,
                   std::string& error) {
    out = Texture{};
    error.clear();
    bool ok = false;
    // Any exception (out of memory, mostly) must not escape into the worker or the fuzzer.
    try {
        if (startsWith(bytes, pngMagic)) {
            ok = decodePng(bytes, limits, out, error);
        } else if (startsWith(bytes, jpegMagic)) {
            ok = decodeJpeg(bytes, limits, out, error);
        } else {
            ok = fail(error, "not a picture");
        }
    } catch (const std::exception& e) {
        ok = fail(error, std::string("decoding failed: ") + e.what());
    }
    if (!ok) {
        out = Texture{};
        if (error.empty()) {
            error = "decoding failed";
        }
    }
    return ok;
}

}  // namespace rd
