#include "engine/settings/store/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

namespace rd::files {

namespace fs = std::filesystem;

namespace {

std::string errnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Closes a descriptor on every exit path.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result, since close can be where a delayed write error shows.
    int closeNow() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a rename or a new name in the folder durable. Some file systems cannot sync folders;
// the rename itself has happened then, so that is not a failure.
std::string syncFolder(const fs::path& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return errnoText("cannot open folder " + folder.string(), errno);
    if (::fsync(dir.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        return errnoText("cannot sync folder " + folder.string(), errno);
    }
    return {};
}

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

}  // namespace

ReadStatus readWholeFile(const fs::path& file, std::string& bytes, std::string& error, std::size_t maxBytes) {
    bytes.clear();
    // Non-blocking, so a pipe in its place cannot hold the run before it has started.
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        // ENOTDIR: part of the folder path is a file, so there is no settings file to keep.
        if (errno == ENOENT || errno == ENOTDIR) return ReadStatus::Missing;
        error = errnoText("cannot open", errno);
        return ReadStatus::Failed;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = errnoText("cannot stat", errno);
        return ReadStatus::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return ReadStatus::Failed;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errnoText("cannot read", errno);
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            error = "larger than " + std::to_string(maxBytes) + " bytes";
            return ReadStatus::Failed;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return ReadStatus::Ok;
}

std::string tempPrefix(const fs::path& file) { return file.filename().string() + ".tmp-"; }

std::string replaceFileAtomically(const fs::path& file, std::string_view bytes, const WriteFaults* faults) {
    auto go = [&](std::string_view step, std::size_t written) {
        return !faults || !faults->proceed || faults->proceed(step, written);
    };
    const fs::path folder = folderOf(file);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot create folder " + folder.string() + ": " + ec.message();
    if (!go("open", 0)) return "stopped";

    const std::string pattern = (folder / (tempPrefix(file) + "XXXXXX")).string();
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    Fd fd(::mkostemp(tempName.data(), O_CLOEXEC));
    if (fd.get() < 0) return errnoText("cannot create a temporary file in " + folder.string(), errno);
    const std::string temp(tempName.data());

    auto fail = [&](const std::string& what) {
        const int err = errno;
        ::unlink(temp.c_str());
        return errnoText(what, err);
    };
    // Under a fault hook, written in pieces so a test can stop it between any two of them.
    const std::size_t piece = faults ? 7 : std::max<std::size_t>(bytes.size(), 1);
    for (std::size_t done = 0; done < bytes.size(); done += piece) {
        if (!go("write", done)) return "stopped";
        if (!writeAll(fd.get(), bytes.substr(done, piece))) return fail("cannot write " + temp);
    }
    if (!go("sync", bytes.size())) return "stopped";
    // The data must be on disk before the rename makes it the real file; otherwise a power
    // loss could leave the new name pointing at an empty or partial file.
    if (::fsync(fd.get()) != 0) return fail("cannot sync " + temp);
    if (fd.closeNow() != 0) return fail("cannot close " + temp);
    if (!go("rename", bytes.size())) return "stopped";
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        return fail("cannot rename " + temp + " over " + file.string());
    }
    return syncFolder(folder);
}

std::string removeStaleTemps(const fs::path& file) {
    const std::string prefix = tempPrefix(file);
    std::string failed;
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(file), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        std::error_code removeError;
        fs::remove(it->path(), removeError);
        if (removeError) failed += (failed.empty() ? "" : ", ") + name;
    }
    return failed;
}

namespace {

/// A free name beside the file for a copy kept for inspection: FILE.broken-STAMP[-N].
std::optional<fs::path> asideName(const fs::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = file.string() + ".broken-" + stamp;

    for (int n = 1; n < 1000; ++n) {
        fs::path target = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        return target;
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> moveAside(const fs::path& file, std::string& error) {
    auto target = asideName(file);
    if (!target) {
        error = "too many earlier broken copies beside it";
        return std::nullopt;
    }
    if (::rename(file.c_str(), target->c_str()) != 0) {
        error = errnoText("cannot rename to " + target->string(), errno);
        return std::nullopt;
    }
    syncFolder(folderOf(file));  // best effort: the file is kept either way
    return target;
}

std::optional<fs::path> copyAside(const fs::path& file, std::string_view bytes, std::string& error) {
    auto target = asideName(file);
    if (!target) {
        error = "too many earlier broken copies beside it";
        return std::nullopt;
    }
    if (std::string e = replaceFileAtomically(*target, bytes); !e.empty()) {
        error = e;
        return std::nullopt;
    }
    return target;
}

}  // namespace rd::files
