/*
 * Turns run records into JSON lines and back, keeps them in one file, and scales the last scores
 * for a chart. append() reads the whole file, adds a line and replaces the file in one step,
 * carrying the old bytes over unparsed. read() parses line by line and puts what it cannot use
 * into a list of problems, so one bad line does not cost the others. makeScoreChart() works on
 * records already in memory, oldest first.
 */
#include "desktop_ui/RunHistory.h"

#include <algorithm>
#include <cmath>

#include "engine/json.h"

namespace desktop_ui {

using rd::json;

double RunRecord::accuracy() const { return shots > 0 ? static_cast<double>(hits) / shots : 0.0; }

int RunRecord::totalKills() const {
    int n = 0;
    for (const auto& [kind, k] : kills) n += k;
    return n;
}

std::string recordToJsonLine(const RunRecord& r) {
    json kills = json::object();
    for (const auto& [kind, n] : r.kills) kills[kind] = n;
    // Duration is rounded to hundredths and accuracy to thousandths, so 1 hit in 3 shots is stored
    // as 0.333. Accuracy is there for other readers of the file; recordFromJsonLine ignores it and
    // it is worked out again from hits and shots.
    json j = {{"date", r.date},
              {"map", r.map},
              {"duration", std::round(r.duration * 100) / 100},
              {"kills", kills},
              {"shots", r.shots},
              {"hits", r.hits},
              {"accuracy", std::round(r.accuracy() * 1000) / 1000},
              {"level", r.level},
              {"score", r.score},
              {"end", r.end}};
    // Never a raw line break inside a record: dump escapes them, and invalid UTF-8 is replaced.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Fields are collected in a local record and moved to out at the very end, so a refused line
// leaves out untouched. A missing field keeps its RunRecord default, except score, which is
// required.
bool recordFromJsonLine(const std::string& line, RunRecord& out, std::string* why) {
    auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    auto parsed = rd::parseJson(line, why);
    if (!parsed) return false;
    const json& j = *parsed;
    if (!j.is_object()) return fail("expected an object");
    RunRecord r;
    auto text = [&](const char* k, std::string& v) {
        if (!j.contains(k)) return true;
        if (!j[k].is_string()) return false;
        v = j[k].get<std::string>();
        return true;
    };
    auto whole = [&](const char* k, int& v) {
        if (!j.contains(k)) return true;
        // The range is checked as a double, which holds every int exactly, before the conversion:
        // 2147483648 is refused here and does not wrap to a negative count.
        if (!j[k].is_number_integer() || j[k].get<double>() < 0 || j[k].get<double>() > 2147483647.0)
            return false;
        v = j[k].get<int>();
        return true;
    };
    if (!text("date", r.date) || !text("map", r.map) || !text("end", r.end))
        return fail("a text field is not text");
    if (!whole("shots", r.shots) || !whole("hits", r.hits) || !whole("level", r.level) ||
        !whole("score", r.score))
        return fail("a count is not a whole number from 0");
    if (j.contains("duration")) {
        if (!j["duration"].is_number() || !(j["duration"].get<double>() >= 0)) return fail("bad duration");
        r.duration = j["duration"].get<double>();
    }
    if (j.contains("kills")) {
        if (!j["kills"].is_object()) return fail("kills: expected an object");
        for (const auto& [kind, n] : j["kills"].items()) {
            if (!n.is_number_integer() || n.get<double>() < 0 || n.get<double>() > 2147483647.0)
                return fail("kills." + kind + ": expected a whole number from 0");
            r.kills[kind] = n.get<int>();
        }
    }
    if (!j.contains("score")) return fail("no score");
    out = std::move(r);
    return true;
}

RunHistory::RunHistory(std::filesystem::path dataDir) : file_(std::move(dataDir) / kFileName) {}

RunHistoryRead RunHistory::read() const {
    RunHistoryRead out;
    std::string error;
    auto bytes = readWholeFile(file_, kMaxBytes, &error);
    if (!bytes) {
        // No bytes and no error text means there is no history yet, which is not a problem to
        // report.
        if (!error.empty()) out.problems.push_back(file_.string() + ": " + error);
        return out;
    }
    std::size_t start = 0, lineNo = 0;
    while (start < bytes->size()) {
        std::size_t end = bytes->find('\n', start);
        // A last line without a line break runs to the end of the data; start then lands past the
        // end and the loop stops.
        if (end == std::string::npos) end = bytes->size();
        std::string line = bytes->substr(start, end - start);
        start = end + 1;
        // Blank lines are counted before they are skipped, so the number in a problem matches what
        // an editor shows.
        ++lineNo;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        RunRecord r;
        std::string why;
        if (recordFromJsonLine(line, r, &why))
            out.runs.push_back(std::move(r));
        else
            out.problems.push_back(file_.string() + ":" + std::to_string(lineNo) + ": " + why + " (skipped)");
    }
    return out;
}

std::string RunHistory::append(const RunRecord& record, const WriteFaults* faults) const {
    std::string error;
    auto bytes = readWholeFile(file_, kMaxBytes, &error);
    // Going on here would replace a history that could not be read with a file holding only the
    // new run.
    if (!bytes && !error.empty()) return file_.string() + ": " + error + " (the run is not recorded)";
    std::string text = bytes ? *bytes : std::string();
    // A file edited by hand may lack the final line break, and the new record would join its last
    // line and spoil both.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += recordToJsonLine(record) + "\n";
    removeStaleTemps(file_);
    if (auto e = replaceFileAtomically(file_, text, faults); !e.empty()) return file_.string() + ": " + e;
    return {};
}

ScoreChart makeScoreChart(const std::vector<RunRecord>& runs, std::size_t last) {
    ScoreChart c;
    // The comparison comes first because the sizes are unsigned and the difference would wrap with
    // fewer runs than last. 30 runs with last 20 start at index 10.
    std::size_t from = runs.size() > last ? runs.size() - last : 0;
    for (std::size_t i = from; i < runs.size(); ++i) c.scores.push_back(runs[i].score);
    int best = c.scores.empty() ? 0 : *std::max_element(c.scores.begin(), c.scores.end());
    // A round top: 1, 2 or 5 times a power of ten, at least 100 so a few kills do not fill it.
    long long top = 100;
    // For a best of 450 top goes 100, 200, 500 and stops; for 501 it goes on to 1000.
    for (long long p = 100; top < best && p <= 1000000000LL; p *= 10)
        for (long long m : {1LL, 2LL, 5LL})
            if (top < best) top = p * m;
    // Above 2000000000 the next step is 5000000000, too large for an int, so the top becomes
    // 2147483647.
    c.top = static_cast<int>(std::min<long long>(std::max<long long>(top, best), 2147483647LL));
    for (int i = 0; i <= 4; ++i) c.gridLines.push_back(static_cast<int>(static_cast<long>(c.top) * i / 4));
    const std::size_t n = c.scores.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A single score would divide by n - 1 = 0, so it is placed in the middle.
        float x = n == 1 ? 0.5f : static_cast<float>(i) / static_cast<float>(n - 1);
        float y = static_cast<float>(static_cast<double>(c.scores[i]) / c.top);
        c.points.emplace_back(x, y);
    }
    return c;
}

}  // namespace desktop_ui
