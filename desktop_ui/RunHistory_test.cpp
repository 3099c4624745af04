/*
 * Tests the history file with real files in a temporary folder, and the chart's scale with records
 * in memory. The file tests append through RunHistory, then look both at what read() returns and
 * at the file or folder itself. One of them stops a write at each step in turn through WriteFaults
 * and checks the history after every stop. The run() helper supplies the records, which differ
 * mainly in their score.
 */
#include "desktop_ui/RunHistory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "tests/support/temp_dir.h"

namespace desktop_ui {
namespace {

namespace fs = std::filesystem;

using rd::test::TempDir;

RunRecord run(int score, std::string map = "scene1") {
    RunRecord r;
    r.date = "2026-12-25T03:00:00Z";
    r.map = std::move(map);
    r.duration = 61.5;
    // Tied to the score so that a test can check kills too: a score of 300 gives 3 zombies.
    r.kills = {{"zombie", score / 100}, {"terrorist", 1}};
    r.shots = 40;
    r.hits = 10;
    r.level = 2;
    r.score = score;
    r.end = "gameover";
    return r;
}

TEST(RunHistory, RecordsRoundTripOneLineEach) {
    TempDir dir;
    RunHistory h(dir.path);
    // The quotes and the line break have to be escaped on writing; a raw break would split the
    // record over two lines.
    RunRecord odd = run(300, "map \"two\"\nwith a break");
    ASSERT_EQ(h.append(run(100)), "");
    ASSERT_EQ(h.append(odd), "");
    auto read = h.read();
    ASSERT_EQ(read.runs.size(), 2u);
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.runs[1].map, odd.map);
    EXPECT_EQ(read.runs[1].kills.at("zombie"), 3);
    EXPECT_DOUBLE_EQ(read.runs[0].accuracy(), 0.25);
    std::ifstream in(h.file());
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) ++lines;
    EXPECT_EQ(lines, 2);
}

// A kill at each step of a write, down to every few bytes of it, leaves the earlier records
// whole; the next run's record then goes in after them.
TEST(RunHistory, KillAtEveryPointOfAWriteKeepsEveryEarlierRecord) {
    TempDir dir;
    RunHistory h(dir.path);
    ASSERT_EQ(h.append(run(100)), "");
    ASSERT_EQ(h.append(run(200)), "");
    int points = 0;
    // Has no end condition of its own: each round lets one more step through, until an append
    // succeeds.
    for (int stopAt = 0;; ++stopAt) {
        int step = 0;
        // Returns true for the first stopAt steps and false from then on, so with stopAt 0 the
        // very first step is stopped. step starts at 0 again for each append.
        WriteFaults faults{[&](std::string_view, std::size_t) { return step++ < stopAt; }};
        std::string e = h.append(run(999), &faults);
        if (e.empty()) break;  // got through every step: no point left to stop at
        ++points;
        auto read = h.read();
        ASSERT_EQ(read.runs.size(), 2u) << "stopped at step " << stopAt;
        EXPECT_TRUE(read.problems.empty());
        EXPECT_EQ(read.runs[1].score, 200);
    }
    // Guards the test itself: if append() stopped asking the faults, the first round would succeed
    // and the checks in the loop would never run.
    EXPECT_GT(points, 20);
    auto read = h.read();
    // Two earlier records and the one from the round that got through; the stopped rounds added
    // nothing.
    ASSERT_EQ(read.runs.size(), 3u);
    EXPECT_EQ(read.runs[2].score, 999);
    for (auto& entry : fs::directory_iterator(dir.path))  // no temporary file left over
        EXPECT_EQ(entry.path().filename(), RunHistory::kFileName);
}

TEST(RunHistory, LinesItCannotUseAreSkippedAndKept) {
    TempDir dir;
    RunHistory h(dir.path);
    {
        std::ofstream out(h.file());
        // The last record is written without a line break on purpose. append() has to add one, or
        // the runs with 200 and 300 would share a line and neither could be read.
        out << recordToJsonLine(run(100)) << "\n{\"score\": \"lots\"}\nnot json\n"
            << recordToJsonLine(run(200));
    }
    ASSERT_EQ(h.append(run(300)), "");
    auto read = h.read();
    ASSERT_EQ(read.runs.size(), 3u);
    EXPECT_EQ(read.runs[2].score, 300);
    // The score that is text and the line that is not JSON are reported separately.
    EXPECT_EQ(read.problems.size(), 2u);
    std::ifstream in(h.file());
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(all.find("not json\n"), std::string::npos);
}

TEST(RunHistory, AnUnreadableFileIsNotReplaced) {
    TempDir dir;
    // A folder cannot be read as a file, so append() gets an error and not an empty history, and
    // must give up before replacing anything.
    fs::create_directories(dir.path / RunHistory::kFileName);  // a folder where the file goes
    RunHistory h(dir.path);
    EXPECT_NE(h.append(run(100)), "");
    EXPECT_TRUE(fs::is_directory(h.file()));
    EXPECT_EQ(h.read().problems.size(), 1u);
}

TEST(ScoreChart, ScaleFromTheLastRuns) {
    struct Case {
        std::vector<int> scores;
        int top;
    };
    // The cases cover no runs, a best exactly on a step (100 stays 100), one just past a step (501
    // goes to 1000), a best that is not the latest run, and the largest int, where the top is
    // capped.
    for (const Case& c : std::vector<Case>{{{}, 100},
                                           {{0, 0}, 100},
                                           {{40, 100}, 100},
                                           {{150}, 200},
                                           {{300, 450}, 500},
                                           {{501}, 1000},
                                           {{1200, 100}, 2000},
                                           {{2147483647}, 2147483647}}) {
        std::vector<RunRecord> runs;
        for (int s : c.scores) runs.push_back(run(s));
        ScoreChart chart = makeScoreChart(runs);
        EXPECT_EQ(chart.top, c.top) << (c.scores.empty() ? -1 : c.scores.back());
        ASSERT_EQ(chart.gridLines.size(), 5u);
        EXPECT_EQ(chart.gridLines.front(), 0);
        EXPECT_EQ(chart.gridLines.back(), c.top);
        for (auto [x, y] : chart.points) {
            EXPECT_GE(y, 0.0f);
            EXPECT_LE(y, 1.0f);
        }
    }
    std::vector<RunRecord> runs;
    // Scores run from 10 to 300. The last 20 start at 110, and their best of 300 lies between the
    // steps 200 and 500, so the top is 500.
    for (int i = 1; i <= 30; ++i) runs.push_back(run(i * 10));
    ScoreChart chart = makeScoreChart(runs);
    ASSERT_EQ(chart.scores.size(), 20u);
    EXPECT_EQ(chart.scores.front(), 110);  // the last 20, oldest first
    EXPECT_EQ(chart.top, 500);
    EXPECT_FLOAT_EQ(chart.points.front().first, 0.0f);
    EXPECT_FLOAT_EQ(chart.points.back().first, 1.0f);
    EXPECT_FLOAT_EQ(chart.points.back().second, 300.0f / 500.0f);
    EXPECT_FLOAT_EQ(makeScoreChart({run(50)}).points[0].first, 0.5f);
}

}  // namespace
}  // namespace desktop_ui
