#pragma once
// Screenshots as PNG files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rd::gl {

/// Writes 8-bit RGBA pixels (rows top to bottom, no padding) as an opaque RGB PNG. The file
/// appears whole or not at all (written beside it, then renamed). False with the reason in
/// `error` on failure. Thread-safe.
bool writePng(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string* error = nullptr);

}  // namespace rd::gl
