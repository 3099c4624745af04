#pragma once
// The log a player can send: every line the engine logs, also appended to a file in the state
// folder ($XDG_STATE_HOME/redoubt/redoubt.log, else ~/.local/state/redoubt/redoubt.log). The file
// is kept below a size: when a line would pass it, the file becomes redoubt.log.1 (replacing the
// one before) and a new one starts, so at most two files of about that size exist.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/log.h"

namespace rd {
class Engine;
}

namespace desktop_ui {

/// $XDG_STATE_HOME/redoubt when that is an absolute path, else $HOME/.local/state/redoubt; empty
/// when no home folder is known.
std::filesystem::path defaultStateDir();
std::filesystem::path stateDirFrom(const char* xdgStateHome, const char* home);

class LogFile {
public:
    static constexpr std::size_t kDefaultMaxBytes = 1 << 20;

    /// Opens (appending) or creates the file and its folder; a file already at the size limit is
    /// turned over first. isOpen() is false when it cannot be written.
    explicit LogFile(std::filesystem::path file, std::size_t maxBytes = kDefaultMaxBytes);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool isOpen() const { return out_ != nullptr; }
    const std::filesystem::path& path() const { return file_; }
    /// The previous file, `path()` + ".1".
    std::filesystem::path previousPath() const;
    /// One line: "2026-12-25T03:04:05Z warning text". Flushed at once, so a crash keeps it.
    void write(const rd::LogLine& line);

private:
    void turnOver();

    std::filesystem::path file_;
    std::size_t maxBytes_;
    std::size_t size_ = 0;
    std::FILE* out_ = nullptr;
};

/// Sends the engine's log lines to a LogFile at `file` (default: redoubt.log in the state folder)
/// as long as the engine lives. Returns the file, or nullptr (with a warning logged) when it
/// cannot be written.
std::shared_ptr<LogFile> attachLogFile(rd::Engine& engine, std::filesystem::path file = {});

}  // namespace desktop_ui
