// A settings file that cannot be read is kept aside, reported, and never overwritten.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/settings/store/settings_test_support.h"
#include "engine/settings_store.h"

namespace rd {
namespace {

namespace fs = std::filesystem;
using testing::ReportRecorder;

// Reads raw bytes, since some cases hold invalid UTF-8. A file that cannot be opened gives an
// empty string, the same as an empty one, so the tests first check the number of copies.
std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, so the file is closed and its bytes written out when the statement
// ends, before a store opens it.
void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> brokenCopies(const test::TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& name : testing::entries(dir.path)) {
        if (name.rfind("settings.json.broken-", 0) == 0) out.push_back(name);
    }
    return out;
}

// For BrokenSettingsFile the bytes are a whole file; for BadSettingsEntry they are one JSON
// member, spliced into an otherwise valid file. The name becomes part of the test's name, so it
// may hold only letters, digits and underscores.
struct BrokenCase {
    const char* name;
    std::string bytes;
};

// GoogleTest finds this by its name and prints the case name in place of the raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenSettingsFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenSettingsFile, IsMovedAsideNamedAndReplacedByDefaults) {
    test::TempDir dir;
    ReportRecorder rec;
    const fs::path file = dir.path / "settings.json";
    writeFile(file, GetParam().bytes);
    {
        // The block closes this store before the file is opened again below, so the second store
        // sees only what reached the disk.
        SettingsStore store(dir.path, rec.reporter());
        // A registered default of 1 can be told from the built-in 0 for a missing key.
        store.registerKey("sound", std::int32_t{1});
        EXPECT_EQ(store.getInt("sound"), 1);
        EXPECT_FALSE(store.hasKey("bestscore"));

        const auto copies = brokenCopies(dir);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(fileText(dir.path / copies[0]), GetParam().bytes) << "the copy keeps the bytes";
        EXPECT_FALSE(fs::exists(file));
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_NE(rec.errors[0].find(copies[0]), std::string::npos) << rec.errors[0];

        store.setInt("bestscore", 4);
        ASSERT_TRUE(store.flush());
    }
    // The recorder is shared by both stores, so an error count still at 1 means that reopening
    // reported nothing.
    SettingsStore reopened(dir.path, rec.reporter());
    EXPECT_EQ(reopened.getInt("bestscore", 0), 4);
    EXPECT_EQ(rec.errors.size(), 1u) << "the new file reads back cleanly";
    EXPECT_EQ(brokenCopies(dir).size(), 1u);
}

// Each of these spoils the whole file. 1e400 is beyond the largest double, about 1.8e308, so the
// number cannot be read at all, and version 2 is refused even though its JSON is well formed.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSettingsFile,
    ::testing::Values(
        BrokenCase{"Empty", ""}, BrokenCase{"Truncated", R"({"version":1,"values":{"bestscore":{"int":3})"},
        BrokenCase{"NotJson", "bestscore=3\n"}, BrokenCase{"TopLevelArray", "[1,2]"},
        BrokenCase{"NoVersion", R"({"values":{}})"},
        BrokenCase{"FutureVersion", R"({"version":2,"values":{}})"},
        BrokenCase{"ValuesNotObject", R"({"version":1,"values":[]})"},
        BrokenCase{"NumberBeyondDouble", R"({"version":1,"values":{"bestscore":{"int":1e400}}})"},
        BrokenCase{"InvalidUtf8", "{\"version\":1,\"values\":{\"name\":{\"string\":\"\xff\"}}}"}),
    [](const auto& info) { return std::string(info.param.name); });

// One bad entry costs only itself: the best score and the unlock beside it stay.
class BadSettingsEntry : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BadSettingsEntry, IsDroppedAndReportedWhileTheOthersAreKept) {
    test::TempDir dir;
    ReportRecorder rec;
    const fs::path file = dir.path / "settings.json";
    // The bad member sits between two good ones, so a reader that stopped at it would lose
    // "unlock".
    const std::string bytes = R"({"version":1,"values":{"bestscore":{"int":900},)" + GetParam().bytes +
                              R"(,"unlock":{"string":"yes"}}})";
    writeFile(file, bytes);
    {
        SettingsStore store(dir.path, rec.reporter());
        EXPECT_EQ(store.getInt("bestscore", 0), 900);
        EXPECT_EQ(store.getString("unlock", ""), "yes");
        EXPECT_FALSE(store.hasKey("bad"));
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_NE(rec.errors[0].find("\"bad\""), std::string::npos) << rec.errors[0];
        const auto copies = brokenCopies(dir);
        // A copy is kept although the other entries could be used, because the next flush rewrites
        // settings.json without the bad one.
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(fileText(dir.path / copies[0]), bytes) << "the file as it was is kept for inspection";
        EXPECT_NE(rec.errors[0].find(copies[0]), std::string::npos) << rec.errors[0];
        store.setInt("sound", 1);
        ASSERT_TRUE(store.flush());
    }
    SettingsStore reopened(dir.path, rec.reporter());
    EXPECT_EQ(reopened.getInt("bestscore", 0), 900);
    EXPECT_EQ(reopened.getString("unlock", ""), "yes");
    EXPECT_EQ(rec.errors.size(), 1u) << "the rewritten file reads back cleanly";
}

// Each value parses as JSON but breaks a rule for one entry. 2147483648 is one more than the
// largest 32-bit int, and 1e39 fits a double but not a float, whose limit is about 3.4e38.
// TwoTypes fails although both numbers are equal.
INSTANTIATE_TEST_SUITE_P(Cases, BadSettingsEntry,
                         ::testing::Values(BrokenCase{"UntypedValue", R"("bad":3)"},
                                           BrokenCase{"TwoTypes", R"("bad":{"int":3,"float":3})"},
                                           BrokenCase{"UnknownType", R"("bad":{"long":3})"},
                                           BrokenCase{"IntOutOfRange", R"("bad":{"int":2147483648})"},
                                           BrokenCase{"IntFarOutOfRange", R"("bad":{"int":99999999999})"},
                                           BrokenCase{"IntNotInteger", R"("bad":{"int":1.5})"},
                                           BrokenCase{"FloatOutOfRange", R"("bad":{"float":1e39})"},
                                           BrokenCase{"StringNotString", R"("bad":{"string":5})"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFile, APipeInItsPlaceIsNotWaitedOnButMovedAside) {
    test::TempDir dir;
    ReportRecorder rec;
    // Opening a pipe for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo((dir.path / "settings.json").c_str(), 0600), 0);
    SettingsStore store(dir.path, rec.reporter());  // would block here reading a pipe
    ASSERT_EQ(brokenCopies(dir).size(), 1u);
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_NE(rec.errors[0].find("not a regular file"), std::string::npos) << rec.errors[0];
    store.setInt("bestscore", 1);
    EXPECT_TRUE(store.flush());
}

TEST(SettingsFile, AnUnreadableEntryIsMovedAsideToo) {
    test::TempDir dir;
    ReportRecorder rec;
    // A folder cannot be read as a settings file, but it can be renamed whole, so the file inside
    // must move along with it.
    fs::create_directory(dir.path / "settings.json");
    writeFile(dir.path / "settings.json" / "inside", "kept");
    SettingsStore store(dir.path, rec.reporter());
    const auto copies = brokenCopies(dir);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fileText(dir.path / copies[0] / "inside"), "kept");
    ASSERT_EQ(rec.errors.size(), 1u);
    store.setInt("bestscore", 1);
    EXPECT_TRUE(store.flush());
}

TEST(SettingsFile, EarlierBrokenCopiesAreNeverReplaced) {
    test::TempDir dir;
    ReportRecorder rec;
    // Each store is destroyed before the next file is written, so three moves happen in quick
    // succession and need three different names.
    for (const char* bytes : {"first", "second", "third"}) {
        writeFile(dir.path / "settings.json", bytes);
        SettingsStore store(dir.path, rec.reporter());
    }
    const auto copies = brokenCopies(dir);
    ASSERT_EQ(copies.size(), 3u);
    std::vector<std::string> contents;
    for (const auto& c : copies) contents.push_back(fileText(dir.path / c));
    // The order of the copies' names need not be the order they were made in, so the contents are
    // sorted before comparing.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(SettingsFile, UnknownTopLevelMembersAreIgnored) {
    test::TempDir dir;
    ReportRecorder rec;
    writeFile(dir.path / "settings.json",
              R"({"version":1,"note":"hand edited","values":{"lens":{"float":7},"bestscore":{"int":-2}}})");
    SettingsStore store(dir.path, rec.reporter());
    EXPECT_EQ(store.getFloat("lens", 0), 7.0f) << "an integral float is still a float";
    EXPECT_EQ(store.getInt("bestscore", 0), -2);
    EXPECT_TRUE(rec.errors.empty());
}

TEST(SettingsFile, TemporaryFilesOfAnInterruptedWriteAreRemovedAtStart) {
    test::TempDir dir;
    ReportRecorder rec;
    {
        SettingsStore store(dir.path, rec.reporter());
        store.setInt("bestscore", 8);
        ASSERT_TRUE(store.flush());
    }
    // This has the temporary prefix and half a document, as a write cut short would leave it.
    // other.txt lacks the prefix and must survive the clean-up.
    writeFile(dir.path / "settings.json.tmp-abc123", R"({"version":1,"val)");
    writeFile(dir.path / "other.txt", "not ours");
    SettingsStore store(dir.path, rec.reporter());
    EXPECT_EQ(store.getInt("bestscore", 0), 8);
    EXPECT_EQ(testing::entries(dir.path), (std::vector<std::string>{"other.txt", "settings.json"}));
    // Removing the leftover is routine, so it must cause neither an error nor a warning.
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_TRUE(rec.warnings.empty());
}

}  // namespace
}  // namespace rd
