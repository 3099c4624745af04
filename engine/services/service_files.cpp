/*
 * Encodes identifiers into file names, formats dates and does the disk writes for the services,
 * using POSIX descriptors so that data can be synced before a rename. Both writers first create
 * the parent folder, then send their bytes through one shared loop. They report failure as text,
 * and an empty string means success.
 */
#include "engine/services/service_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace rd::services {

namespace {

// Long enough for any real identifier; short enough that the encoded name fits a file name.
constexpr size_t kMaxIdentifier = 64;

std::string reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than it was given, so the loop goes on with the rest. EINTR
        // means a signal came before anything was written, and the same bytes are tried again.
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string makeFolder(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return "cannot create " + file.parent_path().string() + ": " + ec.message();
    return "";
}

}  // namespace

std::string fileStem(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > kMaxIdentifier) return "";
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : identifier) {
        // '_' is escaped as well, which keeps names distinct: "a/b" gives "a_2Fb", while "a_2Fb"
        // gives "a_5F2Fb".
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '_';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string replaceFile(const std::filesystem::path& file, std::string_view bytes) {
    if (std::string err = makeFolder(file); !err.empty()) return err;
    // The process id separates processes and the atomic counter separates calls within one, so
    // concurrent writers do not share a temporary file.
    static std::atomic<unsigned> serial{0};
    std::string temp = file.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return reason("cannot create " + temp, errno);
    bool ok = writeAll(fd, bytes);
    // Copied at once, because close and unlink below can change errno. It matters only when ok is
    // false.
    int err = errno;
    // The data must be on disk before the rename makes it the file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    ::close(fd);
    // The temporary name extends the target's own path, so both lie in one folder, as an atomic
    // rename needs.
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return reason("cannot write " + file.string(), err);
    }
    return "";
}

std::string appendLine(const std::filesystem::path& file, std::string_view line) {
    if (std::string err = makeFolder(file); !err.empty()) return err;
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return reason("cannot open " + file.string(), errno);
    // Joined first so that text and newline normally go out in a single write, which O_APPEND
    // places at the end of the file.
    std::string whole(line);
    whole += '\n';
    bool ok = writeAll(fd, whole);
    int err = errno;
    ::close(fd);
    return ok ? "" : reason("cannot write " + file.string(), err);
}

std::string utcNow() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace rd::services
