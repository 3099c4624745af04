/*
 * Replaces a file by writing a temporary one beside it, syncing it and renaming it over the
 * target, so the old content stays in place until the new is complete. The other functions clean
 * up after an interrupted replace, rename a damaged file out of the way and read a file back under
 * a size limit. Failures come back as text, not as exceptions of their own.
 */
#include "desktop_ui/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace desktop_ui {

namespace fs = std::filesystem;

namespace {

std::string errnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// A bare file name has an empty parent path, which could not be opened as a folder.
fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Shared by the writer and removeStaleTemps, which finds leftovers by this prefix alone.
std::string tempPrefix(const fs::path& file) { return file.filename().string() + ".tmp-"; }

// Makes the rename itself durable, since the new name lives in the folder's data. Best effort:
// nothing is reported.
void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // some file systems cannot sync folders; the rename has happened either way
    ::close(fd);
}

}  // namespace

// Returns an empty string on success, "stopped" when `faults` halts a step, otherwise the error.
std::string replaceFileAtomically(const fs::path& file, std::string_view bytes, const WriteFaults* faults) {
    auto go = [&](std::string_view step, std::size_t written) {
        return !faults || !faults->proceed || faults->proceed(step, written);
    };
    const fs::path folder = folderOf(file);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot create folder " + folder.string() + ": " + ec.message();
    if (!go("open", 0)) return "stopped";
    // The same folder keeps the rename within one file system. mkostemp overwrites the X's in
    // place, so it needs a writable, terminated buffer.
    std::string pattern = (folder / (tempPrefix(file) + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errnoText("cannot create a temporary file in " + folder.string(), errno);
    const std::string temp(name.data());
    auto fail = [&](const std::string& what) {
        // Saved first, because close and unlink may overwrite errno.
        int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return errnoText(what, err);
    };
    // Written in pieces so a test can stop it between any two of them.
    std::size_t done = 0;
    // With faults, 20 bytes go out as 7, 7 and 6. Empty content skips the loop and still replaces
    // the file.
    const std::size_t piece = faults ? 7 : bytes.size();
    while (done < bytes.size()) {
        if (!go("write", done)) {
            ::close(fd);
            // The temporary file stays behind, as after a crash.
            return "stopped";
        }
        std::size_t n = std::min(piece, bytes.size() - done);
        ssize_t w = ::write(fd, bytes.data() + done, n);
        if (w < 0) {
            // Nothing was written, so the same offset is tried again.
            if (errno == EINTR) continue;
            return fail("cannot write " + temp);
        }
        done += static_cast<std::size_t>(w);
    }
    if (!go("sync", done)) {
        ::close(fd);
        return "stopped";
    }
    // On disk before the rename makes it the real file, or a power loss could leave it empty.
    if (::fsync(fd) != 0) return fail("cannot sync " + temp);
    int closed = ::close(fd);
    // Keeps `fail` from closing the descriptor a second time.
    fd = -1;
    if (closed != 0) return fail("cannot close " + temp);
    if (!go("rename", done)) return "stopped";
    if (::rename(temp.c_str(), file.c_str()) != 0)
        return fail("cannot rename " + temp + " over " + file.string());
    syncFolder(folder);
    return {};
}

// Must not run during a replace of the same file, whose temporary would match too. Errors are
// ignored.
void removeStaleTemps(const fs::path& file) {
    const std::string prefix = tempPrefix(file);
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(file), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(prefix, 0) == 0) {
            std::error_code rm;
            fs::remove(it->path(), rm);
        }
}

std::optional<fs::path> moveAside(const fs::path& file, std::string* error) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = file.string() + ".broken-" + stamp;
    // Tries the plain name, then "-2" up to "-999".
    for (int n = 1; n < 1000; ++n) {
        fs::path target = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link also counts as taken.
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        if (::rename(file.c_str(), target.c_str()) != 0) {
            if (error) *error = errnoText("cannot rename to " + target.string(), errno);
            return std::nullopt;
        }
        syncFolder(folderOf(file));
        return target;
    }
    if (error) *error = "too many earlier broken copies beside it";
    return std::nullopt;
}

std::optional<std::string> readWholeFile(const fs::path& file, std::size_t maxBytes, std::string* error) {
    std::error_code ec;
    auto status = fs::status(file, ec);
    if (!fs::exists(status)) {
        // An empty error is how the caller tells a missing file from an unreadable one.
        if (error) error->clear();
        return std::nullopt;
    }
    if (!fs::is_regular_file(status)) {
        if (error) *error = "not a regular file";
        return std::nullopt;
    }
    auto size = fs::file_size(file, ec);
    // A file of exactly `maxBytes` is accepted.
    if (ec || size > maxBytes) {
        if (error) *error = ec ? ec.message() : "larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        if (error) *error = "cannot be read";
        return std::nullopt;
    }
    return text.str();
}

}  // namespace desktop_ui
