// The on-disk cache of built navigation meshes: one file per (geometry, settings) key.

#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

#include <DetourNavMesh.h>

#include "engine/navmesh/nav_hash.h"
#include "engine/navmesh/navmesh.h"
#include "engine/navmesh/navmesh_format.h"
#include "engine/navmesh/navmesh_impl.h"

namespace rd::nav {

namespace {

namespace fs = std::filesystem;

// Bump when the build pipeline changes its output for the same inputs, so old files miss.
constexpr uint32_t kBuilderVersion = 1;
constexpr uintmax_t kMaxCacheFileBytes = uintmax_t{1} << 30;

std::optional<std::vector<uint8_t>> readFile(const fs::path& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxCacheFileBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
    return bytes;
}

// Writes next to the target and renames over it, so a reader sees the old file or the whole new
// one, and two writers of the same key do not mix their bytes.
std::string writeAtomically(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (!path.parent_path().empty()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return "cannot create " + path.parent_path().string() + ": " + ec.message();
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%016llx",
                  (static_cast<unsigned long long>(std::random_device{}()) << 32) ^
                      static_cast<unsigned long long>(std::random_device{}()));
    fs::path temp = path;
    temp += suffix;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return "cannot write " + temp.string();
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        const std::string why =
            "cannot rename " + temp.string() + " to " + path.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return why;
    }
    return {};
}

}  // namespace

uint64_t NavMesh::cacheKey(const NavGeometry& geometry, const NavSettings& s) {
    Fnv1a h;
    h.value(detail::kFileMagic);
    h.value(detail::kFileVersion);
    h.value(kBuilderVersion);
    h.value(DT_NAVMESH_VERSION);
    for (float f : {s.agentRadius, s.agentHeight, s.maxClimb, s.maxSlope, s.cellSize, s.cellHeight,
                    s.minRegionArea, s.maxEdgeLength}) {
        h.value(f);
    }
    h.value(s.tileSize);
    h.value(static_cast<uint64_t>(geometry.vertices.size()));
    h.bytes(geometry.vertices.data(), geometry.vertices.size() * sizeof(glm::vec3));
    h.value(static_cast<uint64_t>(geometry.indices.size()));
    h.bytes(geometry.indices.data(), geometry.indices.size() * sizeof(uint32_t));
    return h.digest();
}

std::string NavMesh::cacheFileName(uint64_t key) {
    char name[40];
    std::snprintf(name, sizeof name, "navmesh-%016llx.bin", static_cast<unsigned long long>(key));
    return name;
}

std::unique_ptr<NavMesh> NavMesh::loadOrBuild(const NavGeometry& geometry, const NavSettings& settings,
                                              const std::filesystem::path& cacheDir, bool* usedCache,
                                              std::string* error) {
    if (usedCache) *usedCache = false;
    // Bad input is refused the same way whether or not a file happens to exist for it.
    if (std::string why = geometry.validate(); !why.empty()) {
        if (error) *error = "navigation geometry: " + why;
        return nullptr;
    }
    if (std::string why = settings.validate(); !why.empty()) {
        if (error) *error = why;
        return nullptr;
    }
    const uint64_t key = cacheKey(geometry, settings);
    const fs::path path = cacheDir / cacheFileName(key);
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        if (std::optional<std::vector<uint8_t>> bytes = readFile(path)) {
            std::unique_ptr<NavMesh> mesh = deserialize(*bytes, nullptr);
            if (mesh && mesh->key() == key) {
                mesh->impl_->settings.buildThreads = settings.buildThreads;
                if (usedCache) *usedCache = true;
                return mesh;
            }
        }
        // Damaged or foreign: fall through, rebuild and replace it.
    }
    std::unique_ptr<NavMesh> mesh = build(geometry, settings, error);
    if (!mesh) return nullptr;
    if (std::string why = writeAtomically(path, mesh->serialize()); !why.empty()) {
        if (error) *error = "navigation cache not written: " + why;
    }
    return mesh;
}

}  // namespace rd::nav
