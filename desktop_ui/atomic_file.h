#pragma once
// Files the player keeps (options, run history), through the engine's crash-safe file operations:
// replaced whole so that a crash at any moment leaves the old or the new complete file, and a
// damaged one moved aside instead of overwritten.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/files.h"

namespace desktop_ui {

using WriteFaults = rd::files::WriteFaults;
using rd::files::replaceFileAtomically;

/// Temporary files an interrupted replace left beside `file` are removed.
inline void removeStaleTemps(const std::filesystem::path& file) { rd::files::removeStaleTemps(file); }

/// Renames `file` to `file.broken-<UTC time>` (never replacing one). Returns the new path, or
/// nothing with `error` set.
inline std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file, std::string* error) {
    std::string e;
    auto kept = rd::files::moveAside(file, e);
    if (error) *error = e;
    return kept;
}

/// Reads a whole regular file of at most `maxBytes`; nothing when missing, unreadable or larger
/// (the reason in `error`, empty when the file is simply missing).
inline std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::size_t maxBytes,
                                                std::string* error) {
    std::string bytes, e;
    const auto status = rd::files::readWholeFile(file, bytes, e, maxBytes);
    if (error) *error = e;
    if (status != rd::files::ReadStatus::Ok) return std::nullopt;
    return bytes;
}

}  // namespace desktop_ui
