#pragma once
// Files the game keeps (settings, options, run history): whole-file reads, crash-safe replaces,
// damaged files moved aside instead of overwritten.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rd::files {

enum class ReadStatus { Ok, Missing, Failed };

/// Reads a whole file into `bytes`. Missing when it does not exist; Failed with `error` set when
/// it exists but cannot be read (a folder, no permission, I/O error, larger than `maxBytes`).
ReadStatus readWholeFile(const std::filesystem::path& file, std::string& bytes, std::string& error,
                         std::size_t maxBytes);

/// Where a write can be cut short, for tests that stop the process at every point of it.
struct WriteFaults {
    /// Called before each step ("open", "write" with the bytes written so far, "sync", "rename");
    /// returning false stops the write there, as a kill would, leaving what was done.
    std::function<bool(std::string_view step, std::size_t written)> proceed;
};

/// Replaces `file` with `bytes` so that a crash at any moment leaves the old or the new complete
/// file: writes a temporary file in the same folder, syncs it, renames it over `file`, syncs the
/// folder. Creates the folder if missing. The file ends up readable by its owner only (0600).
/// Returns an empty string, or what went wrong ("stopped" where `faults` stopped it).
std::string replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                  const WriteFaults* faults = nullptr);

/// Prefix of the temporary files replaceFileAtomically leaves behind if the process dies mid-write.
std::string tempPrefix(const std::filesystem::path& file);

/// Removes temporary files an interrupted write of `file` left in its folder. Returns the names
/// it could not remove.
std::string removeStaleTemps(const std::filesystem::path& file);

/// Renames `file` to `file.broken-<UTC time>` (with "-2", "-3", ... if taken), never replacing an
/// existing file. Returns the new path, or nothing with `error` set.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file, std::string& error);

/// Writes `bytes` (the file as read) under the same kind of name beside `file`, which stays: a copy
/// kept for inspection when only some entries could be read. Returns its path, or nothing with
/// `error` set.
std::optional<std::filesystem::path> copyAside(const std::filesystem::path& file, std::string_view bytes,
                                               std::string& error);

}  // namespace rd::files
