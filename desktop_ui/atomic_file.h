#pragma once
// Files the player keeps (options, run history): replaced whole so that a crash at any moment
// leaves the old or the new complete file, and a damaged one moved aside instead of overwritten.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace desktop_ui {

/// Where a write can be cut short, for tests that stop the process at every point of it.
struct WriteFaults {
    /// Called before each step ("open", "write" with the bytes written so far, "sync", "rename");
    /// returning false stops the write there, as a kill would, leaving what was done.
    std::function<bool(std::string_view step, std::size_t written)> proceed;
};

/// Replaces `file` with `bytes`: a temporary file in the same folder, synced, renamed over
/// `file`, the folder synced. Creates the folder. Returns an empty string or what went wrong.
std::string replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                  const WriteFaults* faults = nullptr);

/// Temporary files an interrupted replace left beside `file` are removed.
void removeStaleTemps(const std::filesystem::path& file);

/// Renames `file` to `file.broken-<UTC time>` (never replacing one). Returns the new path, or
/// nothing with `error` set.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file, std::string* error);

/// Reads a whole regular file of at most `maxBytes`; nothing when missing, unreadable or larger
/// (the reason in `error`, empty when the file is simply missing).
std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::size_t maxBytes,
                                         std::string* error);

}  // namespace desktop_ui
