/*
 * Checks the painter and the server from the outside: the recipes in the assets folder, recipes
 * with one fault each, single pixels of a small picture, respond() called directly, and real
 * downloads over loopback. The server tests write their files into a temporary folder declared
 * before the server, so the server has stopped by the time the folder is removed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "engine/reflect.h"
#include "engine/web.h"
#include "hosts/pictures/ad_picture.h"
#include "hosts/pictures/picture_server.h"

using hosts::PictureServer;
using rd::json;

namespace {

// A temporary folder that lives as long as the object; the random name keeps parallel runs apart.
struct Folder {
    std::filesystem::path path;
    Folder() {
        // This local hides the namespace rd until the constructor ends.
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("rd-pictures-" + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~Folder() {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void write(const std::string& name, const std::string& text) const {
        // The stream is a temporary, so the file is flushed and closed when the statement ends,
        // before a server reads it.
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

// Without the environment variable the path is relative to the working directory.
std::filesystem::path shippedFolder() {
    const char* assets = std::getenv("REDOUBT_ASSETS");
    return std::filesystem::path(assets ? assets : "assets") / "host" / "ads";
}

rd::Texture decoded(const std::string& body) {
    rd::Texture t;
    std::string error;
    // EXPECT lets the test go on after a failed decode, so the caller's size checks are reported
    // as well.
    EXPECT_TRUE(
        rd::decodePicture({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}, {}, t, error))
        << error;
    return t;
}

TEST(AdPicture, EveryShippedRecipePaintsAtItsSizeAndBadRecipesSayWhy) {
    int recipes = 0;
    for (auto& entry : std::filesystem::directory_iterator(shippedFolder())) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path());
        json recipe = json::parse(in);
        rd::Texture t = hosts::paintAdPicture(recipe);
        EXPECT_EQ(t.width, recipe["size"][0].get<int>());
        EXPECT_EQ(t.height, recipe["size"][1].get<int>());
        EXPECT_EQ(t.rgba, hosts::paintAdPicture(recipe).rgba) << "the same recipe gives the same picture";
        ++recipes;
    }
    // Without this, a folder holding no recipes would pass unnoticed.
    EXPECT_GT(recipes, 0);

    struct Case {
        const char* recipe;
        const char* fragment;
    };
    // Each recipe has a single fault, and the fragment names the key, with an index where one
    // element is wrong: in [4, 100] the 4 is below 8, hence "size/0".
    const Case bad[] = {
        {R"([])", "expected a picture recipe"},
        {R"({})", "size: missing"},
        {R"({"size": [4, 100]})", "size/0"},
        {R"({"size": [100, 2000]})", "size/1"},
        {R"({"size": [100.5, 100]})", "size/0"},
        {R"({"size": [64, 64], "top": [1, 2]})", "top"},
        {R"({"size": [64, 64], "bottom": [1, 2, 300]})", "bottom/2"},
        {R"({"size": [64, 64], "emblem": "circle"})", "emblem"},
        {R"({"size": [64, 64], "border": 65})", "border"},
        {R"({"size": [64, 64], "colour": [1, 2, 3]})", "unknown key \"colour\""},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.recipe);
        try {
            hosts::paintAdPicture(json::parse(c.recipe));
            // Reached only if nothing was thrown. An exception other than DataError leaves the
            // loop and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const rd::DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
}

TEST(AdPicture, TheGradientRunsFromTopToBottomAndTheEmblemSitsInTheMiddle) {
    rd::Texture t = hosts::paintAdPicture(json::parse(
        R"({"size": [64, 32], "top": [255, 0, 0], "bottom": [0, 0, 255], "emblem": "target", "emblemColor": [0, 255, 0]})"));
    auto px = [&](int x, int y) { return &t.rgba[(static_cast<size_t>(y) * 64 + x) * 4]; };
    // Column 1 lies about 30 pixels from the middle, while the emblem reaches about 13 (1.2 * 0.34
    // * 32), so these pixels show the bare gradient. The top row is sampled at 0.5 / 32, which
    // leaves red near 251, not 255.
    EXPECT_GT(px(1, 0)[0], 240);    // red at the top
    EXPECT_GT(px(1, 31)[2], 240);   // blue at the bottom
    // This pixel's centre is 0.7 from the middle and the eye's radius is about 1.96, so it is
    // fully covered.
    EXPECT_GT(px(32, 16)[1], 240);  // the bull's eye
    EXPECT_EQ(px(1, 16)[3], 255);
}

TEST(PictureServer, ServesPaintedAndStoredPicturesOfItsFolderOnlyByPlainNames) {
    Folder dir;
    dir.write("banner.json", R"({"size": [40, 20], "emblem": "star"})");
    dir.write("broken.json", R"({"size": [40, 20], "emblem": "circle"})");
    dir.write("photo.jpg", "not really a jpeg, served as it is");
    dir.write("secret.txt", "no");
    PictureServer server(dir.path);
    struct Case {
        const char* path;
        int status;
        const char* type;
    };
    // The refusals differ in cause: "/banner.json" and "/secret.txt" exist but have other
    // extensions, "/broken.png" has a recipe that cannot be painted, and "%2e%2e" is not decoded,
    // so its '%' fails the name check.
    const Case cases[] = {
        {"/banner.png", 200, "image/png"}, {"/banner.png?v=2", 200, "image/png"},
        {"/photo.jpg", 200, "image/jpeg"}, {"/banner.json", 404, ""},
        {"/secret.txt", 404, ""},          {"/missing.png", 404, ""},
        {"/broken.png", 404, ""},          {"/../banner.png", 404, ""},
        {"/sub/banner.png", 404, ""},      {"/%2e%2e/banner.png", 404, ""},
        {"banner.png", 404, ""},           {"/.png", 404, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PictureServer::Response r = server.respond(c.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.contentType, c.type);
        if (c.status == 404) {
            EXPECT_FALSE(r.reason.empty());
        }
    }
    // The loop above has already painted this picture, so these bytes come from the cache.
    rd::Texture t = decoded(server.respond("/banner.png").body);
    EXPECT_EQ(t.width, 40);
    EXPECT_EQ(t.height, 20);
    EXPECT_NE(server.respond("/broken.png").reason.find("emblem"), std::string::npos);
}

TEST(PictureServer, ThePictureDownloadFetchesAPaintedPictureOverLoopback) {
    Folder dir;
    dir.write("icon.json", R"({"size": [16, 12], "emblem": "crate"})");
    PictureServer server(dir.path);
    EXPECT_EQ(server.address(), "http://127.0.0.1:" + std::to_string(server.port()));
    auto ok = rd::PictureRequest::start(server.address() + "/icon.png");
    auto missing = rd::PictureRequest::start(server.address() + "/nothing.png");
    // The deadline turns a download that never ends into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!ok->done() || !missing->done()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // ASSERT stops here, because the results below are meaningful only once both downloads are
    // done.
    ASSERT_TRUE(ok->done() && missing->done());
    EXPECT_EQ(ok->error(), "");
    EXPECT_EQ(ok->texture().width, 16);
    EXPECT_EQ(ok->texture().height, 12);
    EXPECT_NE(missing->error().find("404"), std::string::npos) << missing->error();
    // The 404 counts as an answered request too.
    EXPECT_EQ(server.requests(), 2);
}

TEST(PictureServer, TheAddressTokenIsReplacedEverywhere) {
    EXPECT_EQ(
        hosts::withPictureAddress(R"({"a": "${pictures}/x.png", "b": ["${pictures}/y.png"]})", "http://h:1"),
        R"({"a": "http://h:1/x.png", "b": ["http://h:1/y.png"]})");
    EXPECT_EQ(hosts::withPictureAddress("no token", "http://h:1"), "no token");
    // With the token as its own replacement, the call ends only because the search moves past each
    // inserted text.
    EXPECT_EQ(hosts::withPictureAddress("${pictures}${pictures}", "${pictures}"), "${pictures}${pictures}");
}

}  // namespace
