#pragma once
// For tests that need a window: a display server for the whole test binary. With DISPLAY set it
// uses that one; otherwise it starts Xvfb (picking a free display number itself) and stops it
// at the end; without Xvfb it leaves the reason in VirtualDisplay::reason, so that tests skip
// saying why. Including it registers the environment (once per binary). REDOUBT_XVFB, when set,
// names the server binary to start (empty: none).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Under LeakSanitizer: D-Bus (opened by SDL) and the system's GL driver keep allocations past
// the end of the process. The driver is pinned in memory so that what it keeps is attributed to
// it (not to an unloaded, unknown module) and can be left out of the leak report (GL objects a
// test forgets to delete are thus not reported either).
// Thread-local storage is not scanned: the driver's libraries, loaded at run time, get blocks of
// it that this toolchain's leak checker sometimes takes for a header of an older C library, reads
// a bogus range from and crashes on, after the tests passed. Unscanned, thread-local storage only
// adds reports, never hides a leak; what it alone reaches at exit is the dynamic loader's own.
// Weak, so that several test files of one binary may include these.
extern "C" __attribute__((weak, used)) const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus\nleak:swrast_dri\nleak:libGLX_mesa\nleak:libLLVM\n"
           "leak:add_to_global_resize\nleak:_dl_map_object_deps\n";
}

namespace rd::test {

inline const bool kGlDriverPinned = [] {
    for (const char* lib : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
    return true;
}();

class VirtualDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* d = std::getenv("DISPLAY"); d && *d) return;
        // REDOUBT_XVFB names another server binary (empty: none, to try the skip).
        std::string xvfb;
        if (const char* v = std::getenv("REDOUBT_XVFB")) {
            if (*v && access(v, X_OK) == 0) xvfb = v;
        } else {
            for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
                std::string p = std::string(dir) + "/Xvfb";
                if (access(p.c_str(), X_OK) == 0) xvfb = p;
            }
        }
        if (xvfb.empty()) {
            reason = "no display server: DISPLAY is unset and Xvfb is not installed (apt-get install xvfb)";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            reason = "no display server: cannot create a pipe for Xvfb";
            return;
        }
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            // The server must not outlive a test binary that crashes (no TearDown then), nor
            // hold the binary's output open: ctest waits for that to close, and a crashed test
            // would otherwise take the whole time-out to be reported.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
            if (const int null = open("/dev/null", O_RDWR); null >= 0) {
                for (int std : {0, 1, 2}) dup2(null, std);
                if (null > 2) close(null);
            }
            const std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb picks a free display and writes its number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            reason = "no display server: Xvfb did not start within 10 s";
            stop();
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    void TearDown() override { stop(); }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    static inline std::string reason;

private:
    pid_t pid_ = -1;
};

inline ::testing::Environment* const kVirtualDisplay =
    ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

}  // namespace rd::test
