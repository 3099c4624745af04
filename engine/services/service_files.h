#pragma once
// File helpers of the services: names made from outside data, crash-safe replacement, UTC dates.
#include <filesystem>
#include <string>
#include <string_view>

namespace rd::services {

/// A file name stem for an identifier from outside data: letters, digits and '-' stay, every
/// other byte becomes "_XX" (hex), so no identifier can climb out of its folder ("..", '/'),
/// and two identifiers never share a file. Empty for an empty or over-long identifier.
std::string fileStem(std::string_view identifier);

/// Replaces `file` with `bytes` so that a crash leaves the old or the new whole file: writes a
/// temporary file beside it, syncs it, renames it over. Creates the folder. "" or the reason.
std::string replaceFile(const std::filesystem::path& file, std::string_view bytes);

/// Appends `line` and a newline to `file` in one write, creating the folder. "" or the reason.
std::string appendLine(const std::filesystem::path& file, std::string_view line);

/// The current UTC time as "2024-05-01T12:00:00Z".
std::string utcNow();

}  // namespace rd::services
