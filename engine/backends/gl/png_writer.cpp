/*
 * Checks the picture, drops its alpha, encodes it to PNG in memory and only then touches the disk,
 * through a temporary file renamed over the target. An encoding failure therefore leaves no file
 * behind.
 */
#include "engine/backends/gl/png_writer.h"

#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace rd::gl {

bool writePng(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = file.string() + ": " + why;
        return false;
    };
    if (width <= 0 || height <= 0) return fail("empty picture");
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // A longer buffer is accepted and its tail ignored.
    if (rgba.size() < pixels * 4) return fail("fewer pixels than width × height");
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        rgb[3 * i] = rgba[4 * i];
        rgb[3 * i + 1] = rgba[4 * i + 1];
        rgb[3 * i + 2] = rgba[4 * i + 2];
    }
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!ctx) return fail("out of memory");
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Fast settings: screenshots are taken while the game runs.
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 3);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int rc = spng_set_ihdr(ctx.get(), &ihdr);
    // The pixels are passed in the layout the header declares, 8-bit RGB, so no conversion takes
    // place; finalizing also writes the chunk that ends the PNG.
    if (rc == 0)
        rc = spng_encode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (rc != 0) return fail(std::string("PNG: ") + spng_strerror(rc));
    size_t length = 0;
    int err = 0;
    // The buffer now belongs to the caller and comes from malloc, hence free rather than delete.
    std::unique_ptr<void, void (*)(void*)> png(spng_get_png_buffer(ctx.get(), &length, &err), std::free);
    if (!png || err) return fail(std::string("PNG: ") + spng_strerror(err));

    std::error_code ec;
    // An error here is not reported by itself; opening the file below then fails.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path temp = file;
    // Kept in the target's own directory, so the rename does not have to cross file systems.
    temp += ".part";
    {
        // The inner scope closes the stream, flushing it before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return fail("cannot be written");
        out.write(static_cast<const char*>(png.get()), static_cast<std::streamsize>(length));
        if (!out) {
            std::filesystem::remove(temp, ec);
            return fail("cannot be written");
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return fail("cannot be renamed into place");
    }
    return true;
}

}  // namespace rd::gl
