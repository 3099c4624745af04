#pragma once
// A decoded picture, drawn by meshes and sprites and produced by the picture decoder.
#include <cstdint>
#include <string>
#include <vector>

namespace rd {

/// 8-bit RGBA, 4 bytes per pixel, rows from top to bottom, no row padding.
/// `rgba.size() == width * height * 4`; an empty texture has width and height 0.
struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    /// The picture file the pixels were decoded from, when they came from one. The renderer then
    /// drops `rgba` once the GPU holds the picture (width and height stay) and decodes the file
    /// again when it needs the pixels once more (a lost GPU context). Empty: `rgba` is kept.
    std::string file;
};

}  // namespace rd
