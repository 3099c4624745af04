// A writer killed at any moment leaves a complete settings file holding a value it flushed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "engine/settings/store/settings_test_support.h"
#include "engine/settings_store.h"

namespace rd {
namespace {

using testing::ReportRecorder;

// A value large enough that a kill often lands inside a write.
const std::string padding = [] {
    std::string s;
    for (int i = 0; s.size() < 64 * 1024; ++i) s += "填充" + std::to_string(i) + ' ';
    return s;
}();

// Child side: counts up from the stored counter, flushing each value and then reporting it on
// the pipe. Never returns; the parent kills it (the bound only guards against an orphan).
[[noreturn]] void runWriter(const std::filesystem::path& folder, int reportFd) {
    SettingsStore store(folder, [](SettingsReportLevel, const std::string&) {});
    store.setString("padding", padding);
    for (std::int32_t v = store.getInt("counter", 0) + 1, end = v + 100000; v < end; ++v) {
        store.setInt("counter", v);
        if (!store.flush()) _exit(2);
        if (::write(reportFd, &v, sizeof v) != sizeof v) _exit(3);
    }
    _exit(0);
}

TEST(SettingsCrash, KilledWriterLeavesACompleteFlushedFile) {
    test::TempDir dir;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 12000);

    std::int32_t onDisk = 0;  // the counter the file held after the previous kill
    for (int round = 0; round < 200; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            runWriter(dir.path, fds[1]);
        }
        ::close(fds[1]);
        // Odd rounds first wait for a flush, so that a slow machine (or a sanitizer build)
        // still gets values to disk; even rounds kill at any moment, start-up included.
        std::int32_t firstReport = 0;
        if (round % 2 == 1) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 10000) == 1) {
                std::int32_t v = 0;
                if (::read(fds[0], &v, sizeof v) == sizeof v) firstReport = v;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself, status " << status;

        std::int32_t lastReported = std::max(onDisk, firstReport);
        std::int32_t v = 0;
        while (::read(fds[0], &v, sizeof v) == sizeof v) lastReported = v;
        ::close(fds[0]);

        ReportRecorder rec;
        SettingsStore store(dir.path, rec.reporter());
        ASSERT_TRUE(rec.errors.empty()) << "round " << round << ": " << rec.errors.front();
        const std::int32_t counter = store.getInt("counter", 0);
        // Every reported value was flushed; at most one more may have been flushed unreported.
        ASSERT_GE(counter, lastReported) << "round " << round;
        ASSERT_LE(counter, lastReported + 1) << "round " << round;
        if (counter > 0) {
            ASSERT_EQ(store.getString("padding", ""), padding) << "round " << round;
        }
        onDisk = counter;
    }
    EXPECT_GT(onDisk, 0) << "the writer never got a value to disk";
}

}  // namespace
}  // namespace rd
