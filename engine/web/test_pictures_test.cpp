// Test helper (compiled into the test binary only): see test_pictures.h.

#include "engine/web/test_pictures.h"

#include <spng.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace rd::test {
namespace {

// Most significant byte first, as PNG stores integers: 20000 (0x4e20) becomes 00 00 4e 20. The
// caller must ensure that four bytes exist from `at`.
void putBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// The CRC-32 that PNG puts on each chunk: bits go in lowest first, the register starts as all ones
// and the result is inverted.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // A low bit of 1 makes the mask all ones and applies the polynomial; a 0 makes it
            // zero, leaving just the shift.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// `pixels` must already match `colourType` at 8 bits per channel: four bytes per pixel for RGBA,
// one for greyscale. The context is freed on the throwing paths too.
std::vector<std::uint8_t> encode(int width, int height, std::uint8_t colourType,
                                 const std::vector<std::uint8_t>& pixels) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx{spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free};
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = colourType;
    spng_set_ihdr(ctx.get(), &ihdr);
    // SPNG_FMT_PNG takes the pixels in the layout the header declares, without conversion;
    // FINALIZE also writes the closing chunk.
    if (spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
        throw std::runtime_error("PNG encoding failed");
    }
    std::size_t size = 0;
    int error = 0;
    // The buffer now belongs to this function, so it is copied and then released with free.
    void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
    if (!buffer) {
        throw std::runtime_error("PNG encoding gave no buffer");
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> png(bytes, bytes + size);
    std::free(buffer);
    return png;
}

}  // namespace

// Red depends on x alone and green on y alone. Pixel (6, 4) gives 243, 247, 110, 135; from x = 7
// red wraps past 255, since 283 is stored as 27.
std::vector<std::uint8_t> patternPixel(int x, int y) {
    return {static_cast<std::uint8_t>(40 * x + 3), static_cast<std::uint8_t>(60 * y + 7),
            static_cast<std::uint8_t>(11 * (x + y)), static_cast<std::uint8_t>(255 - 20 * x)};
}

// Rows run top to bottom without padding, so pixel (x, y) starts at byte (y * width + x) * 4.
std::vector<std::uint8_t> patternImage(int width, int height) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto p = patternPixel(x, y);
            rgba.insert(rgba.end(), p.begin(), p.end());
        }
    }
    return rgba;
}

std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    return encode(width, height, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, rgba);
}

std::vector<std::uint8_t> encodeGreyPng(int width, int height, std::uint8_t grey) {
    return encode(width, height, SPNG_COLOR_TYPE_GRAYSCALE,
                  std::vector<std::uint8_t>(std::size_t(width) * height, grey));
}

std::vector<std::uint8_t> encodeJpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < width * height; ++i) {
        rgb.insert(rgb.end(), {r, g, b});
    }
    std::unique_ptr<void, int (*)(tjhandle)> tj{tjInitCompress(), tjDestroy};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Pitch 0 means tightly packed rows. `out` starts null so that the library allocates it, which
    // is why tjFree must release it on both paths.
    if (tjCompress2(tj.get(), rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0) != 0) {
        tjFree(out);
        throw std::runtime_error("JPEG encoding failed");
    }
    std::vector<std::uint8_t> jpeg(out, out + size);
    tjFree(out);
    return jpeg;
}

void setPngSize(std::vector<std::uint8_t>& png, std::uint32_t width, std::uint32_t height) {
    // Signature (8), IHDR length (4) and type (4), then width, height, ..., and the checksum
    // over type and data at 29.
    putBigEndian(png, 16, width);
    putBigEndian(png, 20, height);
    // The checksum covers 17 bytes from offset 12: the 4-byte type and 13 bytes of header data. It
    // comes last because it must include the new sizes.
    putBigEndian(png, 29, crc32(png.data() + 12, 17));
}

}  // namespace rd::test
