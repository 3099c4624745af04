/*
 * Runs PictureRequest end to end against a loopback HTTP server living in the test process. The
 * fixture turns each path into a canned response, so a path selects a scenario: a good picture, an
 * error status, an oversized body, a redirect chain or a stall. A test adjusts the limits, starts
 * a request, polls until it is done and then checks the error text and texture. Responses are
 * built on the server's thread, so they draw only on constant pictures encoded before that thread
 * starts.
 */
#include "engine/web.h"
#include "engine/web/test_http_server.h"
#include "engine/web/test_pictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace rd {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

std::string asText(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Polls like the main-thread routine would; bounded so that a hang fails instead of blocking.
bool waitDone(const PictureRequest& request, std::chrono::milliseconds limit = 15s) {
    // The steady clock keeps the bound right even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!request.done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class PictureRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A proxy from the environment must not take the loopback traffic elsewhere.
        setenv("no_proxy", "127.0.0.1", 1);
        // Both spellings are set because libcurl accepts either; the last argument replaces a
        // value inherited from the environment.
        setenv("NO_PROXY", "127.0.0.1", 1);
    }

    PictureRequestTest() : server_([this](const std::string& path) { return route(path); }) {
        // 64 * 1024 is the 65536 that the expected error texts quote; the 200 KiB bodies below
        // exceed it.
        limits_.maxBodyBytes = 64 * 1024;
        limits_.maxWidth = 64;
        limits_.maxHeight = 64;
        limits_.totalTimeout = 10s;
    }

    // Called on the server's thread. Each branch sets only what differs from a plain 200 with a
    // Content-Length, and an unknown path falls through to the 404.
    test::TestResponse route(const std::string& path) {
        test::TestResponse r;
        if (path == "/pic.png") {
            r.body = asText(png_);
        } else if (path == "/pic.jpg") {
            r.body = asText(jpeg_);
        } else if (path == "/broken") {
            r.status = 500;
            r.body = "oops";
        } else if (path == "/big") {
            r.body.assign(200 * 1024, 'x');
        } else if (path == "/big-unannounced") {
            r.body.assign(200 * 1024, 'x');
            // With no length announced, the client can find the excess only by counting bytes as
            // they arrive.
            r.sendLength = false;
        } else if (path == "/big-announced") {
            // Announces a huge body and sends none: only an up-front length check ends this.
            r.headers = {{"Content-Length", std::to_string(64 << 20)}};
            // Keeps the server from adding its own "Content-Length: 0" beside the announced
            // 67108864.
            r.sendLength = false;
            r.hang = true;
        } else if (path == "/huge.png") {
            Bytes huge = png_;
            // The file stays a few bytes long and passes the body cap, but its header claims 20000
            // x 20000 pixels, which would take 1.6 GB as RGBA.
            test::setPngSize(huge, 20000, 20000);
            r.body = asText(huge);
        } else if (path == "/corrupt") {
            r.body = "\x01\x02garbage, not an image";
        } else if (path == "/to-file") {
            r.status = 302;
            r.headers = {{"Location", "file:///etc/passwd"}};
        } else if (path.starts_with("/hop/")) {
            // /hop/N redirects N times before serving the picture.
            const int n = std::stoi(path.substr(5));
            // /hop/3 leads to /hop/2, /hop/1 and /hop/0, so the picture arrives after exactly
            // three redirects.
            if (n == 0) {
                r.body = asText(png_);
            } else {
                r.status = 302;
                r.headers = {{"Location", "/hop/" + std::to_string(n - 1)}};
            }
        } else if (path == "/slow") {
            // Promises 1000 bytes and delivers four, so the transfer can neither complete nor fail
            // until a time-out or a cancel ends it.
            r.headers = {{"Content-Length", "1000"}};
            r.sendLength = false;
            r.body = "\x89PNG";
            r.hang = true;
        } else {
            r.status = 404;
            r.body = "no such picture";
        }
        return r;
    }

    std::shared_ptr<PictureRequest> fetch(const std::string& path) {
        auto request = PictureRequest::start(server_.url(path), limits_);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(waitDone(*request)) << path;
        return request;
    }

    // Unequal sides and distinct pixels make swapped dimensions or a wrong row length show up in
    // the comparison.
    const Bytes png_ = test::encodePng(7, 5, test::patternImage(7, 5));
    const Bytes jpeg_ = test::encodeJpeg(40, 30, 20, 180, 90);
    PictureLimits limits_;
    // Declared last: its thread starts after the pictures exist and is joined before they are
    // destroyed.
    test::TestHttpServer server_;
};

TEST_F(PictureRequestTest, DownloadsAndDecodesAPng) {
    auto request = fetch("/pic.png");
    ASSERT_EQ(request->error(), "");
    EXPECT_EQ(request->texture().width, 7);
    EXPECT_EQ(request->texture().height, 5);
    EXPECT_EQ(request->texture().rgba, test::patternImage(7, 5));
}

TEST_F(PictureRequestTest, DownloadsAndDecodesAJpeg) {
    auto request = fetch("/pic.jpg");
    ASSERT_EQ(request->error(), "");
    const Texture& t = request->texture();
    EXPECT_EQ(t.width, 40);
    EXPECT_EQ(t.height, 30);
    ASSERT_EQ(t.rgba.size(), 40u * 30u * 4u);
    // (29 * 40 + 39) * 4 = 4796, the last four of the 4800 bytes whose count was just asserted.
    const std::size_t at = (std::size_t(29) * 40 + 39) * 4;  // bottom-right pixel
    // JPEG is lossy, so the colours get a tolerance; it carries no alpha, so the decoded value
    // must be exactly opaque.
    EXPECT_NEAR(t.rgba[at + 0], 20, 4);
    EXPECT_NEAR(t.rgba[at + 1], 180, 4);
    EXPECT_NEAR(t.rgba[at + 2], 90, 4);
    EXPECT_EQ(t.rgba[at + 3], 255);
}

TEST_F(PictureRequestTest, FollowsUpToThreeRedirects) {
    // The fixture leaves maxRedirects alone, so this pins the default: three pass here, and /hop/4
    // fails in the table below.
    auto request = fetch("/hop/3");
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->texture().width, 7);
}

TEST_F(PictureRequestTest, BodyExactlyAtTheCapIsAccepted) {
    limits_.maxBodyBytes = png_.size();
    EXPECT_EQ(fetch("/pic.png")->error(), "");
    // One byte less than the file needs, to prove that the cap is inclusive.
    limits_.maxBodyBytes = png_.size() - 1;
    EXPECT_NE(fetch("/pic.png")->error().find("larger than"), std::string::npos);
}

TEST_F(PictureRequestTest, FailuresEndWithAReasonAndNoTexture) {
    const struct {
        const char* path;
        const char* expected;  // part of the error text
    } cases[] = {
        {"/missing", "HTTP 404"},
        {"/broken", "HTTP 500"},
        {"/big", "response body larger than 65536 bytes"},
        {"/big-unannounced", "response body larger than 65536 bytes"},
        {"/big-announced", "response body larger than 65536 bytes"},
        {"/huge.png", "20000 x 20000 exceeds the limit of 64 x 64"},
        {"/corrupt", "not a picture"},
        {"/to-file", "file"},
        {"/hop/4", "redirects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto request = fetch(c.path);
        EXPECT_NE(request->error().find(c.expected), std::string::npos) << request->error();
        // A failed request hands out the shared empty texture, hence zero width and no pixels.
        EXPECT_EQ(request->texture().width, 0);
        EXPECT_TRUE(request->texture().rgba.empty());
    }
}

TEST_F(PictureRequestTest, RefusedConnectionFailsWithCurlsReason) {
    test::RefusingPort nothing;
    ASSERT_NE(nothing.port(), 0);
    auto request =
        PictureRequest::start("http://127.0.0.1:" + std::to_string(nothing.port()) + "/x", limits_);
    ASSERT_TRUE(waitDone(*request));
    // The missing first letter lets the check match both "Connect" and "connect" in libcurl's
    // wording.
    EXPECT_NE(request->error().find("onnect"), std::string::npos) << request->error();
}

TEST_F(PictureRequestTest, OnlyHttpAndHttpsAreAllowed) {
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "", "not a url"}) {
        SCOPED_TRACE(url);
        auto request = PictureRequest::start(url, limits_);
        ASSERT_TRUE(waitDone(*request));
        EXPECT_FALSE(request->error().empty());
        EXPECT_TRUE(request->texture().rgba.empty());
    }
}

TEST_F(PictureRequestTest, StalledServerHitsTheTotalTimeout) {
    // Far below both the server's hang limit and the wait in fetch(), so the client's own time-out
    // must end this.
    limits_.totalTimeout = 300ms;
    auto request = fetch("/slow");
    EXPECT_NE(request->error().find("timed out"), std::string::npos) << request->error();
}

TEST_F(PictureRequestTest, CancelEndsARunningDownload) {
    auto request = PictureRequest::start(server_.url("/slow"), limits_);
    // Not a race: /slow cannot finish by itself, and the total time-out is 10 s away.
    EXPECT_FALSE(request->done());
    EXPECT_EQ(request->error(), "");  // nothing to read before the end
    request->cancel();
    // Shorter than the 10 s total time-out, so that a time-out cannot pass for a working cancel.
    ASSERT_TRUE(waitDone(*request, 5s));
    EXPECT_EQ(request->error(), "cancelled");
    request->cancel();  // harmless after the end
    EXPECT_EQ(request->error(), "cancelled");
}

TEST_F(PictureRequestTest, RunningCountsDownloadsUntilTheyEndHoweverTheyEnd) {
    // The count is shared by the whole process. Requests of earlier tests are joined by their
    // destructors, so none is left over here.
    EXPECT_EQ(PictureRequest::running(), 0);
    auto quick = fetch("/pic.png");
    EXPECT_EQ(PictureRequest::running(), 0) << "the ended download no longer counts";
    // The test server serves one connection at a time: the stalled one comes last.
    auto slow = PictureRequest::start(server_.url("/slow"), limits_);
    EXPECT_EQ(PictureRequest::running(), 1);
    PictureLimits bad = limits_;
    bad.maxWidth = 0;
    // The limits are refused before the count is raised, and finish() lowers it only for counted
    // requests.
    auto refused = PictureRequest::start(server_.url("/pic.png"), bad);
    EXPECT_EQ(PictureRequest::running(), 1) << "a request refused at once never counts";
    slow->cancel();
    ASSERT_TRUE(waitDone(*slow, 5s));
    EXPECT_EQ(PictureRequest::running(), 0);
}

TEST_F(PictureRequestTest, DroppingTheLastOwnerAbortsTheTransfer) {
    auto request = PictureRequest::start(server_.url("/slow"), limits_);
    // Let the transfer reach the stalled body before the owner goes away.
    for (int i = 0; i < 1000 && server_.requests() == 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    // The server counts a request before it answers, so this pause gives the headers and partial
    // body time to arrive.
    std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(request->done());
    // This is the only owner, so the destructor runs here: it cancels, wakes the transfer and
    // joins the worker.
    request.reset();
    // The worker has been joined; the server sees the connection closed soon after.
    for (int i = 0; i < 1000 && server_.clientsGone() == 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(server_.clientsGone(), 1);
}

TEST_F(PictureRequestTest, InvalidLimitsEndTheRequestAtOnce) {
    PictureLimits bad = limits_;
    bad.maxRedirects = -1;
    auto request = PictureRequest::start(server_.url("/pic.png"), bad);
    // No polling needed: bad limits are handled on the calling thread, before start() returns.
    EXPECT_TRUE(request->done());
    EXPECT_NE(request->error().find("invalid limits"), std::string::npos);
}

}  // namespace
}  // namespace rd
