// The display server the window tests start must go with a test binary that dies without
// cleaning up, and must not keep that binary's output open (ctest would wait for it).
#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

TEST(VirtualDisplay, ACrashedTestBinaryLeavesNoServerAndNoOpenOutput) {
    if (!rd::test::VirtualDisplay::reason.empty()) GTEST_SKIP() << rd::test::VirtualDisplay::reason;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A test binary of its own: no display yet, a server started, then a crash (no TearDown).
        close(out[0]);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[1]);
        unsetenv("DISPLAY");
        rd::test::VirtualDisplay display;
        display.SetUp();
        const char* d = std::getenv("DISPLAY");
        const std::string line = std::string(d ? d : "none") + "\n";
        if (write(1, line.data(), line.size()) < 0) _exit(2);
        _exit(1);
    }
    close(out[1]);
    std::string said;
    bool closed = false;
    pollfd p{out[0], POLLIN, 0};
    // Generous: the server's start-up is most of it.
    while (poll(&p, 1, 30000) > 0) {
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) {
            closed = n == 0;
            break;
        }
        said.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(closed) << "the output stayed open after the test binary ended; it wrote: " << said;
    ASSERT_EQ(said.rfind(':', 0), 0u) << "no display was started: " << said;
    const std::string socket = "/tmp/.X11-unix/X" + said.substr(1, said.find('\n') - 1);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        struct stat st {};
        gone = stat(socket.c_str(), &st) != 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "the display server of the crashed binary still runs: " << socket;
}

}  // namespace
