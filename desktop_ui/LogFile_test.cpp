/*
 * Tests the choice of folder, the line format, the size limit and the failure path of LogFile
 * against real files in a temporary folder. The files are read while the log still has them open,
 * which works because write flushes each line.
 */
#include "desktop_ui/LogFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "engine/engine.h"
#include "tests/support/temp_dir.h"

namespace desktop_ui {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The folder is left for the log file to create.
struct LogDir : rd::test::TempDir {
    LogDir() : rd::test::TempDir(false) {}
};

TEST(LogFile, StateFolderFollowsTheBaseDirectoryRules) {
    EXPECT_EQ(stateDirFrom("/x/state", "/home/p"), fs::path("/x/state/redoubt"));
    EXPECT_EQ(stateDirFrom("relative", "/home/p"), fs::path("/home/p/.local/state/redoubt"));
    EXPECT_EQ(stateDirFrom(nullptr, "/home/p"), fs::path("/home/p/.local/state/redoubt"));
    // With no usable folder the path is empty, and attachLogFile gives up on that when it has to
    // choose the file.
    EXPECT_EQ(stateDirFrom("", nullptr), fs::path());
}

TEST(LogFile, EngineLinesGoToTheFile) {
    LogDir dir;
    rd::Engine engine(rd::EngineConfig{.logToStderr = false});
    auto file = attachLogFile(engine, dir.path / "state" / "redoubt.log");
    ASSERT_TRUE(file);
    rd::Log::warning("first\nsecond");
    rd::Log::info("分数");
    std::string text = readAll(file->path());
    // The second line of the text is indented by four spaces, so it does not pass for a new entry.
    EXPECT_NE(text.find(" warning first\n    second\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" info 分数\n"), std::string::npos);
}

// Never more than the limit in each of the two files, and the newest lines in the current one.
TEST(LogFile, BoundedWithOnePreviousFile) {
    LogDir dir;
    const std::size_t limit = 2000;
    for (int session = 0; session < 2; ++session) {  // a second start appends, then turns over
        LogFile log(dir.path / "redoubt.log", limit);
        ASSERT_TRUE(log.isOpen());
        // About 6,900 bytes in the first session (33 to 35 a line), so the file turns over several
        // times and each turn replaces the previous one.
        for (int i = 0; i < 200; ++i)
            log.write({rd::LogLevel::Info, "line " + std::to_string(session * 1000 + i)});
        EXPECT_LE(fs::file_size(log.path()), limit);
        EXPECT_LE(fs::file_size(log.previousPath()), limit);
        EXPECT_NE(readAll(log.path()).find("line " + std::to_string(session * 1000 + 199) + "\n"),
                  std::string::npos);
    }
    int files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 2);
}

TEST(LogFile, AFolderThatCannotBeWrittenIsReported) {
    LogDir dir;
    // Opening a directory for appending fails whoever runs the test, so the result does not hang
    // on file permissions.
    fs::create_directories(dir.path / "redoubt.log");  // a folder in the file's place
    rd::Engine engine(rd::EngineConfig{.logToStderr = false});
    // In place before the attempt, to catch the warning attachLogFile logs.
    rd::RecordingLog log;
    EXPECT_FALSE(attachLogFile(engine, dir.path / "redoubt.log"));
    EXPECT_TRUE(log.contains(rd::LogLevel::Warning, "cannot be written"));
}

}  // namespace
}  // namespace desktop_ui
