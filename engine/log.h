#pragma once
// The game's log: info, warning and error lines, UTF-8 texts passed through exactly as given.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

enum class LogLevel { Info, Warning, Error };

/// Text of a level as it appears in event streams: "info", "warning", "error".
std::string_view logLevelName(LogLevel level);

/// One line as delivered to sinks.
struct LogLine {
    LogLevel level;
    std::string text;
};

/// Receives every line the current engine logs. Called on the thread that logs (the main thread).
using LogSink = std::function<void(const LogLine&)>;

/// Façade over the current engine's log. Without a current engine, lines go to standard error.
class Log {
public:
    static void info(std::string_view text);
    static void warning(std::string_view text);
    static void error(std::string_view text);
    static void write(LogLevel level, std::string_view text);
};

/// Collects the lines logged while it lives (tests read them back).
class RecordingLog {
public:
    RecordingLog();
    ~RecordingLog();
    RecordingLog(const RecordingLog&) = delete;
    RecordingLog& operator=(const RecordingLog&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    /// Texts of the lines at a level, in order.
    std::vector<std::string> texts(LogLevel level) const;
    /// True if some line at the level contains the fragment.
    bool contains(LogLevel level, std::string_view fragment) const;
    void clear() { lines_.clear(); }

private:
    std::vector<LogLine> lines_;
    int sinkId_ = -1;
};

}  // namespace rd
