/*
 * Tests the settings store through its public calls and the file it leaves in a folder. Each test
 * gets its own folder and a recorder that collects the reported warnings and errors. Tests of
 * saving write with one store and then open another on the same folder, so what the second one
 * reads must have come from disk. The helpers pick the getter from the type of a default and
 * compare floats by their bits, which lets one table hold ints, floats and strings together.
 */
#include "engine/settings_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/settings/store/settings_test_support.h"

namespace rd {
namespace {

using testing::ReportRecorder;

// Reads a key with the getter matching the default's type.
SettingValue read(const SettingsStore& store, const std::string& key, const SettingValue& def) {
    // The type of the default stands for the type the caller asks for, so reading "i" with 9.5f
    // goes to getFloat even though an int is stored.
    switch (settingTypeOf(def)) {
        case SettingType::Int:
            return store.getInt(key, std::get<std::int32_t>(def));
        case SettingType::Float:
            return store.getFloat(key, std::get<float>(def));
        case SettingType::String:
            return store.getString(key, std::get<std::string>(def));
    }
    return {};
}

// Floats compared by bits so NaN, -0.0 and infinities count as round-tripped only when exact.
bool sameBits(const SettingValue& a, const SettingValue& b) {
    // The types must match before the get below, which would throw on a variant holding something
    // else.
    if (a.index() != b.index()) return false;
    if (const auto* fa = std::get_if<float>(&a)) {
        const float fb = std::get<float>(b);
        return std::memcmp(fa, &fb, sizeof fb) == 0;
    }
    return a == b;
}

// Used for failure messages only. The lambda is compiled for each alternative, so a new one must
// be printable to a stream.
std::string show(const SettingValue& v) {
    return std::visit(
        [](const auto& x) {
            std::ostringstream s;
            s << x;
            return s.str();
        },
        v);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a search in it fails the test.
std::string storeFileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The members outlive the stores made inside a test body. That matters because a store's
// destructor may still save into the folder and report to the recorder.
class SettingsStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    ReportRecorder rec;
};

TEST_F(SettingsStoreTest, TypedReadsGiveTheDefaultForMissingOrOtherTypedKeys) {
    SettingsStore store(dir.path, rec.reporter());
    store.setInt("i", 7);
    store.setFloat("f", 2.5f);
    store.setString("s", "text");
    // The same key is written with two types; the second write must replace the first completely,
    // so an int read no longer finds the 1.
    store.setInt("replaced", 1);
    store.setString("replaced", "now a string");

    struct Case {
        const char* key;
        SettingValue def;
        SettingValue expected;
    };
    // Each stored key is read once with its own type and with the others. The defaults differ from
    // the stored values, so a row shows which of the two came back.
    const Case cases[] = {
        {"i", std::int32_t{-1}, std::int32_t{7}},
        {"i", 9.5f, 9.5f},
        {"i", std::string("d"), std::string("d")},
        {"f", 0.0f, 2.5f},
        {"f", std::int32_t{-1}, std::int32_t{-1}},
        {"f", std::string("d"), std::string("d")},
        {"s", std::string("d"), std::string("text")},
        {"s", std::int32_t{-1}, std::int32_t{-1}},
        {"s", 1.5f, 1.5f},
        {"missing", std::int32_t{4}, std::int32_t{4}},
        {"missing", 4.5f, 4.5f},
        {"missing", std::string("x"), std::string("x")},
        {"replaced", std::int32_t{-1}, std::int32_t{-1}},
        {"replaced", std::string(), std::string("now a string")},
    };
    for (const auto& c : cases) {
        const SettingValue got = read(store, c.key, c.def);
        EXPECT_TRUE(sameBits(got, c.expected))
            << c.key << " with default " << show(c.def) << " read " << show(got);
    }
    // Reading with the wrong type is an ordinary case and reports no error.
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(SettingsStoreTest, DeleteAndHasKey) {
    SettingsStore store(dir.path, rec.reporter());
    store.registerKey("sound", std::int32_t{1});
    EXPECT_FALSE(store.hasKey("sound")) << "registration alone stores nothing";
    // Stores 0 against a registered 1, so the later reads can tell a stored value from the
    // default.
    store.setInt("sound", 0);
    store.setString("name", "x");
    EXPECT_TRUE(store.hasKey("sound"));

    store.deleteKey("sound");
    EXPECT_FALSE(store.hasKey("sound"));
    EXPECT_EQ(store.getInt("sound"), 1) << "back to the registered default";
    EXPECT_TRUE(store.hasKey("name"));
    store.deleteKey("never there");

    // Written again so that deleteAll has both keys to remove; "sound" was deleted above.
    store.setInt("sound", 0);
    store.deleteAll();
    EXPECT_FALSE(store.hasKey("sound"));
    EXPECT_FALSE(store.hasKey("name"));
    EXPECT_EQ(store.getInt("sound"), 1) << "registrations survive deleteAll";
}

TEST_F(SettingsStoreTest, RegisteredDefaultsAndDump) {
    SettingsStore store(dir.path, rec.reporter());
    store.registerKey("bestscore", std::int32_t{0});
    store.registerKey("sound", std::int32_t{1});
    store.registerKey("unlockLevel2", std::int32_t{0});
    store.registerKey("lens", 5.0f);
    store.registerKey("Agree to the privacy policy", std::string());

    EXPECT_EQ(store.dump("bestscore"), nlohmann::json(0));
    EXPECT_EQ(store.dump("sound"), nlohmann::json(1));
    EXPECT_EQ(store.dump("unlockLevel2"), nlohmann::json(0));
    EXPECT_EQ(store.dump("lens"), nlohmann::json(5.0));
    // Needed beside the comparison above, because the JSON library treats 5 and 5.0 as equal.
    EXPECT_TRUE(store.dump("lens").is_number_float());
    EXPECT_EQ(store.dump("Agree to the privacy policy"), nlohmann::json(""));
    EXPECT_TRUE(store.dump("unknown").is_null());

    EXPECT_EQ(store.getInt("sound"), 1);
    EXPECT_EQ(store.getFloat("lens"), 5.0f);
    EXPECT_EQ(store.getInt("lens"), 0) << "a float default does not serve an int read";
    EXPECT_EQ(store.getInt("unknown"), 0);
    EXPECT_EQ(store.getString("unknown"), "");
    EXPECT_EQ(store.getInt("sound", 7), 7) << "an explicit default wins over the registered one";

    store.setInt("bestscore", 42);
    store.setString("unregistered", "v");
    EXPECT_EQ(store.dump("bestscore"), nlohmann::json(42));
    EXPECT_EQ(store.dump("unregistered"), nlohmann::json("v"));
    EXPECT_EQ(store.getInt("bestscore"), 42);
    // Writing an int to an int key gives no warning, and an unregistered key has no type to
    // conflict with.
    EXPECT_TRUE(rec.warnings.empty());
}

TEST_F(SettingsStoreTest, WritingAnotherTypeThanRegisteredIsStoredWithAWarning) {
    SettingsStore store(dir.path, rec.reporter());
    store.registerKey("lens", 5.0f);
    store.setInt("lens", 3);
    // An assertion that ends the test, because the next check reads the first warning.
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_NE(rec.warnings[0].find("\"lens\" is registered as float but written as int"), std::string::npos)
        << rec.warnings[0];
    // The stored int 3 is not converted; the float read falls back to the registered 5.0f, while
    // dump shows what is really stored.
    EXPECT_EQ(store.getFloat("lens"), 5.0f);
    EXPECT_EQ(store.dump("lens"), nlohmann::json(3));
}

TEST_F(SettingsStoreTest, FlushAndReopenKeepEveryValueExactly) {
    // Picked for values that a loose round trip would alter: the int32 limits, 0.1f with no exact
    // decimal of that length, a negative zero that equals 0.0f under ==, the smallest denormal,
    // the values JSON numbers cannot hold, an empty key, an empty text and a text with a nul
    // inside.
    const std::pair<std::string, SettingValue> values[] = {
        {"bestscore", std::int32_t{123456}},
        {"min", std::numeric_limits<std::int32_t>::min()},
        {"max", std::numeric_limits<std::int32_t>::max()},
        {"tenth", 0.1f},
        {"negzero", -0.0f},
        {"tiny", std::numeric_limits<float>::denorm_min()},
        {"huge", std::numeric_limits<float>::max()},
        {"nan", std::numeric_limits<float>::quiet_NaN()},
        {"inf", std::numeric_limits<float>::infinity()},
        {"-inf", -std::numeric_limits<float>::infinity()},
        {"Agree to the privacy policy", std::string("Agreed")},
        {"玩家名字", std::string("反恐精英·第二关 😀")},
        {"", std::string("empty key")},
        {"empty", std::string()},
        {"escapes", std::string("quote\" backslash\\ newline\n tab\t nul") + std::string(1, '\0') + "end"},
    };
    {
        // The inner scope ends this store before the file is opened again.
        SettingsStore store(dir.path, rec.reporter());
        for (const auto& [key, value] : values) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // The branches must be chosen at compile time: with a plain if, the call to
                    // setInt would also be compiled for a string and fail.
                    if constexpr (std::is_same_v<T, std::int32_t>)
                        store.setInt(key, v);
                    else if constexpr (std::is_same_v<T, float>)
                        store.setFloat(key, v);
                    else
                        store.setString(key, v);
                },
                value);
        }
        ASSERT_TRUE(store.flush());
        EXPECT_FALSE(store.hasUnsavedChanges());
    }
    // Texts are stored as raw UTF-8, so the file stays readable.
    EXPECT_NE(storeFileText(dir.path / "settings.json").find("反恐精英·第二关"), std::string::npos);

    SettingsStore reopened(dir.path, rec.reporter());
    for (const auto& [key, value] : values) {
        // The defaults "?", 1.25f and -7 appear nowhere in the table, so a lost key or a changed
        // type cannot pass as a match.
        const SettingValue got = read(reopened, key,
                                      value.index() == 2   ? SettingValue{std::string("?")}
                                      : value.index() == 1 ? SettingValue{1.25f}
                                                           : SettingValue{std::int32_t{-7}});
        EXPECT_TRUE(sameBits(got, value))
            << "key \"" << key << "\": wrote " << show(value) << ", read " << show(got);
    }
    EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();
}

TEST_F(SettingsStoreTest, UnflushedChangesArePersistedByDestructionAndClose) {
    {
        SettingsStore store(dir.path, rec.reporter());
        store.setInt("unlockLevel2", 1);
        store.setString("Agree to the privacy policy", "Agreed");
        store.setInt("gone", 5);
        ASSERT_TRUE(store.flush());
        // Changed after the flush, so the new state can reach the disk only through the
        // destructor. The deleted key also shows that a save replaces the old file and does not
        // merge with it.
        store.deleteKey("gone");
        store.setInt("unlockLevel2", 2);
        EXPECT_TRUE(store.hasUnsavedChanges());
    }
    {
        SettingsStore store(dir.path, rec.reporter());
        EXPECT_EQ(store.getInt("unlockLevel2", 0), 2);
        EXPECT_EQ(store.getString("Agree to the privacy policy", ""), "Agreed");
        EXPECT_FALSE(store.hasKey("gone"));
        store.setInt("sound", 0);
        EXPECT_TRUE(store.close());
        EXPECT_FALSE(store.hasUnsavedChanges());
        // Opened while the first store is still alive, so the 0 must have been written by close();
        // a missing key would read as 1.
        SettingsStore other(dir.path, rec.reporter());
        EXPECT_EQ(other.getInt("sound", 1), 0) << "close() saved before destruction";
    }
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(SettingsStoreTest, AStoreWithoutChangesWritesNothing) {
    // The folder does not exist. Loading finds no file, and without changes the destructor does
    // not flush, so the step that creates folders is not reached.
    const auto folder = dir.path / "not yet";
    {
        SettingsStore store(folder, rec.reporter());
        EXPECT_EQ(store.getInt("bestscore", 0), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(SettingsStoreTest, FlushCreatesMissingFolders) {
    // Neither level exists yet, so the save has to create both.
    const auto folder = dir.path / "a" / "b";
    SettingsStore store(folder, rec.reporter());
    store.setInt("bestscore", 3);
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "settings.json"));
    EXPECT_EQ(store.filePath(), folder / "settings.json");
}

TEST_F(SettingsStoreTest, AFailedFlushIsReportedAndKeepsChangesPending) {
    const auto blocker = dir.path / "file";
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // store looks at it.
    std::ofstream(blocker) << "a file where the folder should be";
    // A path below a regular file counts as a missing settings file, so construction reports
    // nothing and the one error counted below comes from flush().
    SettingsStore store(blocker / "sub", rec.reporter());
    store.setInt("bestscore", 9);
    EXPECT_FALSE(store.flush());
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_NE(rec.errors[0].find("cannot save"), std::string::npos) << rec.errors[0];
    // Still pending, so the destructor will try once more and report again; the error count is
    // therefore checked before the store goes out of scope.
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_EQ(store.getInt("bestscore", 0), 9);
}

TEST_F(SettingsStoreTest, InvalidUtf8IsRefused) {
    SettingsStore store(dir.path, rec.reporter());
    // In order: a byte that cannot start a character, an overlong form of 2F, the surrogate D800,
    // a three-byte character cut after two bytes, and 110000, one past the last code point.
    const std::string bad[] = {"\xff", "\xc0\xaf", "\xed\xa0\x80", "abc\xe4\xb8", "\xf4\x90\x80\x80"};
    for (const auto& b : bad) {
        store.setString("k", b);
        store.setInt(b, 1);
    }
    // Each string is refused twice, once as a text and once as a key, which makes ten errors for
    // the five strings.
    EXPECT_EQ(rec.errors.size(), 2 * std::size(bad));
    EXPECT_FALSE(store.hasKey("k"));
    EXPECT_FALSE(store.hasUnsavedChanges());
    store.setString("k", "中文 ok");
    // Also shows that no refused bytes got into the map, since encoding them would throw.
    EXPECT_TRUE(store.flush());
}

}  // namespace
}  // namespace rd
