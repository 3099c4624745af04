#pragma once
// A decoded picture, drawn by meshes and sprites and produced by the picture decoder.
#include <cstdint>
#include <vector>

namespace rd {

/// 8-bit RGBA, 4 bytes per pixel, rows from top to bottom, no row padding.
/// `rgba.size() == width * height * 4`; an empty texture has width and height 0.
struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace rd
