/*
 * Appends the engine's log lines to a file and keeps its size bounded. attachLogFile picks the
 * path, opens a LogFile and hooks it to the logger; write then formats each line and calls
 * turnOver before one that would pass the limit. A null out_ marks the file as unusable, and write
 * then drops lines quietly.
 */
#include "desktop_ui/LogFile.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/engine.h"

namespace desktop_ui {

namespace fs = std::filesystem;

fs::path stateDirFrom(const char* xdgStateHome, const char* home) {
    // The base directory rules ignore relative values.
    if (xdgStateHome && *xdgStateHome && fs::path(xdgStateHome).is_absolute())
        return fs::path(xdgStateHome) / "redoubt";
    if (home && *home) return fs::path(home) / ".local" / "state" / "redoubt";
    return {};
}

fs::path defaultStateDir() { return stateDirFrom(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")); }

LogFile::LogFile(fs::path file, std::size_t maxBytes) : file_(std::move(file)), maxBytes_(maxBytes) {
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    // A failure to make the folder is not checked by itself: it shows here as a failed open.
    out_ = std::fopen(file_.c_str(), "ab");
    if (!out_) return;
    auto size = fs::file_size(file_, ec);
    size_ = ec ? 0 : static_cast<std::size_t>(size);
    if (size_ >= maxBytes_) turnOver();
}

LogFile::~LogFile() {
    if (out_) std::fclose(out_);
}

fs::path LogFile::previousPath() const {
    fs::path p = file_;
    p += ".1";
    return p;
}

void LogFile::turnOver() {
    if (out_) std::fclose(out_);
    std::error_code ec;
    fs::rename(file_, previousPath(), ec);
    out_ = std::fopen(file_.c_str(), ec ? "wb" : "ab");  // cannot keep it: start it afresh anyway
    size_ = 0;
}

void LogFile::write(const rd::LogLine& line) {
    if (!out_) return;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string text = std::string(stamp) + " " + std::string(rd::logLevelName(line.level)) + " ";
    // One line per entry: a text with line breaks is continued on indented lines.
    for (char c : line.text) {
        text += c;
        if (c == '\n') text += "    ";
    }
    text += '\n';
    // With a limit of 1000 and 990 bytes in the file, a line of 20 goes to a new one. An empty
    // file takes a line of any length, as turning over would gain nothing.
    if (size_ > 0 && size_ + text.size() > maxBytes_) turnOver();
    // turnOver may have failed to reopen the file.
    if (!out_) return;
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
    size_ += text.size();
}

std::shared_ptr<LogFile> attachLogFile(rd::Engine& engine, fs::path file) {
    if (file.empty()) {
        fs::path dir = defaultStateDir();
        if (dir.empty()) return nullptr;
        file = dir / "redoubt.log";
    }
    auto log = std::make_shared<LogFile>(file);
    if (!log->isOpen()) {
        rd::Log::warning("log file: " + file.string() +
                         " cannot be written; the log goes to standard error only");
        return nullptr;
    }
    // The sink shares ownership, so the file stays open even if the caller drops the returned
    // pointer.
    engine.logger().addSink([log](const rd::LogLine& line) { log->write(line); });
    return log;
}

}  // namespace desktop_ui
