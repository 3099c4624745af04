#pragma once
// Pictures made on the fly for the web tests, so that the repository holds no binary samples.

#include <cstdint>
#include <vector>

namespace rd::test {

/// A width x height RGBA image whose pixel (x, y) is patternPixel(x, y).
std::vector<std::uint8_t> patternImage(int width, int height);

/// The RGBA value of pixel (x, y) in patternImage: distinct per pixel, alpha varies too.
std::vector<std::uint8_t> patternPixel(int x, int y);

/// `rgba` (width * height * 4 bytes) encoded as an 8-bit RGBA PNG.
std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

/// A width x height 8-bit greyscale PNG of value `grey`.
std::vector<std::uint8_t> encodeGreyPng(int width, int height, std::uint8_t grey);

/// A width x height JPEG of one solid colour, at high quality and without subsampling.
std::vector<std::uint8_t> encodeJpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

/// Rewrites a PNG's header to claim width x height, with a correct checksum, so that only a
/// size check (not a checksum) can refuse it.
void setPngSize(std::vector<std::uint8_t>& png, std::uint32_t width, std::uint32_t height);

}  // namespace rd::test
