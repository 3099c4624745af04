/*
 * Checks that desktop leaderboards are stored one file per identifier inside their own folder, and
 * that sign-in and score results arrive through callbacks in a later frame. The LeaderboardFiles
 * tests call DesktopGameServices directly and look at what it leaves on disk. The GameServices
 * tests use the static LocalPlayer and Leaderboard calls with a running Engine, where an Outcome
 * records what a callback saw and nothing arrives until runFrame is called.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <thread>

#include "engine/services.h"
#include "engine/services/service_files.h"
#include "engine/services/services_test_support.h"

using namespace rd;
using rd::test::TempDir;

namespace {

// "2024-05-01T12:00:00Z"
bool isUtcDate(const std::string& d) {
    // A 'd' stands for any digit and every other character must match itself. Only the shape is
    // checked, so month 99 would pass.
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    if (d.size() != shape.size()) return false;
    for (size_t i = 0; i < d.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(d[i])) : d[i] != shape[i])
            return false;
    return true;
}

TEST(LeaderboardFiles, IdentifiersNeverLeaveTheFolderAndNeverShareAFile) {
    TempDir dir;
    DesktopGameServices s(dir.path, "ann");
    const std::filesystem::path folder = dir.path / "leaderboards";
    // The length 8 keeps the zero byte inside the string; without it the identifier would end at
    // "nul". The pair "a/b" and "a_2Fb" would collide if '_' were left unescaped, since '/' is
    // encoded as "_2F".
    const std::string ids[] = {
        "CgkIleaderboard", "../../etc/passwd",          "..",    "a/b", "a_2Fb", "/abs", "C:\\x",
        "name.json",       std::string("nul\0byte", 8), "排行榜"};
    std::set<std::filesystem::path> files;
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        std::filesystem::path f = s.fileOf(id);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f.parent_path(), folder);
        EXPECT_EQ(f.filename().string().find(".."), std::string::npos);
        files.insert(f);
    }
    EXPECT_EQ(files.size(), std::size(ids));
    EXPECT_EQ(s.fileOf("CgkIleaderboard").filename(), "CgkIleaderboard.json");
    EXPECT_TRUE(s.fileOf("").empty());
    EXPECT_TRUE(s.fileOf(std::string(65, 'a')).empty());
    // The limit counts bytes before encoding. At three characters per slash this name has 192,
    // plus ".json", which still fits the usual 255-byte file name.
    EXPECT_FALSE(s.fileOf(std::string(64, '/')).empty());
}

TEST(LeaderboardFiles, AHostileIdentifierWritesInsideTheLeaderboardFolderOnly) {
    TempDir dir;
    DesktopGameServices s(dir.path / "data", "ann");
    std::string error;
    // Taken literally from data/leaderboards, this path would land beside data, still within the
    // temporary folder, where the recursive walk below would find it.
    ASSERT_TRUE(s.reportScore("ann", "../../escaped", 5, error)) << error;
    std::vector<std::filesystem::path> written;
    for (auto& f : std::filesystem::recursive_directory_iterator(dir.path))
        if (f.is_regular_file()) written.push_back(f.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].parent_path(), dir.path / "data" / "leaderboards");
    EXPECT_EQ(s.read("../../escaped").at(0).score, 5);
}

TEST(LeaderboardFiles, KeepTheBestScoreOfEachPlayerWithItsDateBestFirst) {
    TempDir dir;
    DesktopGameServices s(dir.path);
    std::string error;
    // This is 9007199254740993; a detour through a double would give 9007199254740992 and fail the
    // exact comparison below.
    const std::int64_t big = (std::int64_t{1} << 53) + 1;  // not exact as a double
    ASSERT_TRUE(s.reportScore("ann", "board", 100, error)) << error;
    ASSERT_TRUE(s.reportScore("ann", "board", 50, error)) << "a lower score is reported, not kept";
    ASSERT_TRUE(s.reportScore("bob", "board", big, error)) << error;
    ASSERT_TRUE(s.reportScore("cy", "board", 100, error)) << error;
    auto entries = s.read("board");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "bob");
    EXPECT_EQ(entries[0].score, big);
    EXPECT_EQ(entries[1].name, "ann");  // reached 100 first
    EXPECT_EQ(entries[1].score, 100);
    EXPECT_EQ(entries[2].name, "cy");
    EXPECT_TRUE(isUtcDate(entries[0].date)) << entries[0].date;
    ASSERT_TRUE(s.reportScore("ann", "board", 101, error)) << error;
    EXPECT_EQ(s.read("board")[1].score, 101);
    EXPECT_TRUE(s.read("other").empty()) << "one file per identifier";
    // No temporary files are left beside it.
    int files = 0;
    // Exactly one file also shows that reading "other" created nothing.
    for (auto& f : std::filesystem::directory_iterator(dir.path / "leaderboards"))
        files += f.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(LeaderboardFiles, AnUnreadableFileIsKeptAsideAndANewOneStarted) {
    TempDir dir;
    Engine e(EngineConfig{.dataDir = dir.path, .logToStderr = false});
    RecordingLog log;
    DesktopGameServices s(dir.path, "ann");
    std::filesystem::create_directories(dir.path / "leaderboards");
    // Neither the array nor the outer object is closed, so the text does not parse as JSON.
    std::ofstream(s.fileOf("board")) << "{\"scores\": [ {\"name\": 3}";
    std::string error;
    ASSERT_TRUE(s.reportScore("ann", "board", 7, error)) << error;
    EXPECT_EQ(s.read("board").at(0).score, 7);
    int aside = 0;
    for (auto& f : std::filesystem::directory_iterator(dir.path / "leaderboards"))
        aside += f.path().filename().string().find(".broken-") != std::string::npos;
    EXPECT_EQ(aside, 1);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "unreadable"));
}

// What a callback made by recordInto saw. Calls are counted, so a result delivered twice shows as
// 2, and frame stays -1 until the first delivery.
struct Outcome {
    int calls = 0;
    bool ok = false;
    long frame = -1;
    std::thread::id thread;
};

// The callback keeps references to both arguments, so they must outlive its delivery.
ResultCallback recordInto(Engine& e, Outcome& o) {
    return [&e, &o](bool ok) {
        ++o.calls;
        o.ok = ok;
        o.frame = e.clock().frameCount;
        o.thread = std::this_thread::get_id();
    };
}

TEST(GameServices, SignInAndReportsAnswerOnTheMainThreadInALaterFrame) {
    TempDir dir;
    Engine e(EngineConfig{.dataDir = dir.path, .logToStderr = false});
    e.service<GameServices>().setBackend(std::make_unique<DesktopGameServices>(dir.path, "ann"));
    // This is frame 1, so the answers below are due in frames 2 and 3.
    e.runFrame(0.02f);

    Outcome report1;
    // The sign-in requested next is answered in the same frame, yet it must not rescue this
    // earlier report.
    Leaderboard::reportScore("board", 10, recordInto(e, report1));  // signed out: fails
    Outcome login;
    LocalPlayer::authenticate(recordInto(e, login));
    EXPECT_EQ(login.calls, 0) << "never inside the call";
    EXPECT_FALSE(LocalPlayer::isAuthenticated());
    e.runFrame(0.02f);
    EXPECT_EQ(login.calls, 1);
    EXPECT_TRUE(login.ok);
    EXPECT_EQ(login.frame, 2);
    EXPECT_EQ(login.thread, std::this_thread::get_id());
    EXPECT_TRUE(LocalPlayer::isAuthenticated());
    EXPECT_EQ(LocalPlayer::userName(), "ann");
    EXPECT_EQ(report1.calls, 1);
    EXPECT_FALSE(report1.ok);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "leaderboards")) << "nothing was reported";

    Outcome report2;
    Leaderboard::reportScore("board", 1234567890123, recordInto(e, report2));
    EXPECT_EQ(report2.calls, 0);
    e.runFrame(0.02f);
    EXPECT_EQ(report2.calls, 1);
    EXPECT_TRUE(report2.ok);
    EXPECT_EQ(report2.frame, 3);
    // A second store on the same folder reads the score, so it reached the disk. The value needs
    // more than 32 bits, which would expose narrowing on the way.
    EXPECT_EQ(DesktopGameServices(dir.path).read("board").at(0).score, 1234567890123);
}

TEST(GameServices, AReportToAnImpossibleIdentifierFailsLater) {
    TempDir dir;
    Engine e(EngineConfig{.dataDir = dir.path, .logToStderr = false});
    RecordingLog log;
    // Signing in first rules out the signed-out failure, so the empty identifier is the cause the
    // warning must name.
    LocalPlayer::authenticate({});
    e.runFrame(0.02f);
    Outcome o;
    Leaderboard::reportScore("", 1, recordInto(e, o));
    e.runFrame(0.02f);
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "identifier"));
}

TEST(GameServices, AResultAskedForInsideACallbackWaitsForTheNextFrame) {
    TempDir dir;
    Engine e(EngineConfig{.dataDir = dir.path, .logToStderr = false});
    Outcome inner;
    // The inner request is made while results are being delivered. Answering it in the same frame
    // would let a callback that keeps asking hold up that frame forever.
    LocalPlayer::authenticate([&](bool) { LocalPlayer::authenticate(recordInto(e, inner)); });
    e.runFrame(0.02f);
    EXPECT_EQ(inner.calls, 0);
    e.runFrame(0.02f);
    EXPECT_EQ(inner.calls, 1);
    EXPECT_EQ(inner.frame, 2);
}

}  // namespace
