#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "engine/settings_store.h"

namespace rd {

namespace fs = std::filesystem;

namespace {
constexpr const char* appFolder = "redoubt";

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

// HOME can be unset under service managers and some launchers; the account record still knows.
std::string accountHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        isSet(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}
}  // namespace

fs::path dataDirFrom(const char* xdgDataHome, const char* home) {
    // A relative XDG_DATA_HOME is invalid by that convention and is ignored.
    if (isSet(xdgDataHome) && fs::path(xdgDataHome).is_absolute()) {
        return fs::path(xdgDataHome) / appFolder;
    }
    if (isSet(home)) return fs::path(home) / ".local" / "share" / appFolder;
    return {};
}

fs::path defaultDataDir() {
    const char* home = std::getenv("HOME");
    const std::string fallback = isSet(home) ? std::string() : accountHome();
    return dataDirFrom(std::getenv("XDG_DATA_HOME"), isSet(home) ? home : fallback.c_str());
}

}  // namespace rd
