// libFuzzer target: arbitrary bytes into the picture decoder must never crash, leak or read
// out of bounds, and must either decode within the limits or fail with an error text.

#include "engine/web.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Smaller caps than the defaults keep each input fast while exercising the same checks.
    rd::PictureLimits limits;
    limits.maxWidth = 1024;
    limits.maxHeight = 1024;

    rd::Texture texture;
    std::string error;
    const bool ok = rd::decodePicture({data, size}, limits, texture, error);
    const bool consistent =
        ok ? error.empty() && texture.width > 0 && texture.height > 0 && texture.width <= limits.maxWidth &&
                 texture.height <= limits.maxHeight &&
                 texture.rgba.size() == std::size_t(texture.width) * texture.height * 4
           : !error.empty() && texture.width == 0 && texture.height == 0 && texture.rgba.empty();
    if (!consistent) {
        std::abort();
    }
    return 0;
}
