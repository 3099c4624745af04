#pragma once
// The history of runs: one JSON object per line in history.jsonl in the game's data folder, one
// line per game from entering a map to leaving it or game over. A new record replaces the file
// whole (see atomic_file.h), so a crash at any moment leaves every earlier record readable and
// no line half written. Lines the reader cannot use (edited by hand) are skipped, reported and
// kept as they are.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "desktop_ui/atomic_file.h"

namespace desktop_ui {

struct RunRecord {
    /// UTC, "2026-12-25T03:04:05Z".
    std::string date;
    std::string map;
    /// Seconds of play (scaled time: pauses do not count).
    double duration = 0;
    /// Kills by kind ("zombie", "terrorist", or the object's name for anything else).
    std::map<std::string, int> kills;
    int shots = 0;
    int hits = 0;
    int level = 1;
    int score = 0;
    /// "gameover" or "left".
    std::string end = "left";

    /// hits / shots, 0 without shots.
    double accuracy() const;
    int totalKills() const;
};

std::string recordToJsonLine(const RunRecord& r);
/// False (with the reason) for a line that is not a usable record.
bool recordFromJsonLine(const std::string& line, RunRecord& out, std::string* why = nullptr);

struct RunHistoryRead {
    std::vector<RunRecord> runs;  // oldest first
    std::vector<std::string> problems;
};

class RunHistory {
public:
    static constexpr const char* kFileName = "history.jsonl";
    /// The file is never read whole beyond this; larger files are left alone.
    static constexpr std::size_t kMaxBytes = 16 << 20;

    explicit RunHistory(std::filesystem::path dataDir);
    const std::filesystem::path& file() const { return file_; }

    RunHistoryRead read() const;
    /// Appends one record. Returns an empty string or what went wrong (the file is then as it was).
    std::string append(const RunRecord& record, const WriteFaults* faults = nullptr) const;

private:
    std::filesystem::path file_;
};

/// What the history screen's line chart draws: the last scores, oldest on the left, on a scale
/// from 0 to a round top at or above the best of them.
struct ScoreChart {
    std::vector<int> scores;
    int top = 100;
    /// Grid lines from 0 to `top`, evenly spaced.
    std::vector<int> gridLines;
    /// Each score's point in 0..1 on both axes (x spread over the width; one score in the middle).
    std::vector<std::pair<float, float>> points;
};
ScoreChart makeScoreChart(const std::vector<RunRecord>& runs, std::size_t last = 20);

}  // namespace desktop_ui
