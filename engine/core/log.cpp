/*
 * Sends log text to the current engine's logger, or to a plain standard-error logger when no
 * engine is current. EngineLogger prints the line if its standard-error output is on, then hands
 * it to the registered sinks. RecordingLog is one such sink for as long as it lives: it keeps the
 * lines it receives, so a caller can search them by level.
 */
#include "engine/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/engine.h"

namespace rd {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    // Reached only by a value outside the enumerators, which then counts as info.
    return "info";
}

namespace {
spdlog::level::level_enum toSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

// Used when no engine is current (start-up, tools): plain lines on standard error.
spdlog::logger& fallbackLogger() {
    // Built on the first call and kept for the process. The _mt sink locks, so threads can share
    // it; the engine's own logger below uses the unlocked _st kind.
    static auto logger = [] {
        auto l = std::make_shared<spdlog::logger>("redoubt",
                                                  std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
        l->set_pattern("[%l] %v");
        return l;
    }();
    return *logger;
}
}  // namespace

void Log::info(std::string_view text) { write(LogLevel::Info, text); }
void Log::warning(std::string_view text) { write(LogLevel::Warning, text); }
void Log::error(std::string_view text) { write(LogLevel::Error, text); }

void Log::write(LogLevel level, std::string_view text) {
    if (Engine* e = Engine::currentOrNull()) {
        e->logger().write(level, text);
    } else {
        // The text is passed as an argument, so braces in it print as they are instead of being
        // read as a format.
        fallbackLogger().log(toSpd(level), "{}", text);
    }
}

EngineLogger::EngineLogger() {
    stderr_ =
        std::make_shared<spdlog::logger>("engine", std::make_shared<spdlog::sinks::stderr_color_sink_st>());
    stderr_->set_pattern("[%l] %v");
}

EngineLogger::~EngineLogger() = default;

void EngineLogger::write(LogLevel level, std::string_view text) {
    if (toStderr_) stderr_->log(toSpd(level), "{}", text);
    // With nobody listening, the text is not copied into a LogLine.
    if (sinks_.empty()) return;
    LogLine line{level, std::string(text)};
    // A sink may add or remove sinks while it runs; walk a copy of the ids.
    auto ids = sinks_;
    // Because of the copy, a sink removed during the walk still gets this line, and one added gets
    // only later lines.
    for (auto& [id, sink] : ids) sink(line);
}

int EngineLogger::addSink(LogSink sink) {
    // Ids only go up, so the id of a removed sink never comes to mean another one.
    int id = nextSink_++;
    sinks_.emplace_back(id, std::move(sink));
    return id;
}

void EngineLogger::removeSink(int id) {
    std::erase_if(sinks_, [id](const auto& s) { return s.first == id; });
}

RecordingLog::RecordingLog() {
    // The sink captures this, so the recorder must stay at one address until its destructor
    // removes the sink.
    sinkId_ = Engine::current().logger().addSink([this](const LogLine& l) { lines_.push_back(l); });
}

RecordingLog::~RecordingLog() {
    // The engine may have ended first, and its logger and sinks with it; then there is nothing to
    // remove.
    if (Engine* e = Engine::currentOrNull()) e->logger().removeSink(sinkId_);
}

std::vector<std::string> RecordingLog::texts(LogLevel level) const {
    std::vector<std::string> out;
    for (auto& l : lines_)
        if (l.level == level) out.push_back(l.text);
    return out;
}

bool RecordingLog::contains(LogLevel level, std::string_view fragment) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.level == level && l.text.find(fragment) != std::string::npos;
    });
}

}  // namespace rd
