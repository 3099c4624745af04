// Loaders of the render kinds' assets: meshes (JSON), materials (JSON) and textures (PNG, JPEG).
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/engine.h"
#include "engine/render.h"
#include "engine/web.h"

namespace rd {

namespace {

// Largest number of groups one list may hold, 1,048,576; "positions" can thus hold up to 3,145,728
// numbers.
constexpr size_t kMaxVertices = 1u << 20;
// Compared with the size of the file on disk, before its bytes are read.
constexpr std::uintmax_t kMaxTextureBytes = 32u << 20;

/// The list of numbers under `key`, checked to hold whole groups of `groupSize`; null when the
/// key is absent or the list empty. The mesh is filled from the list itself: no copy of it is made.
const json* numbers(const json& j, const char* key, size_t groupSize) {
    auto it = j.find(key);
    if (it == j.end()) return nullptr;
    if (!it->is_array()) throw DataError(std::string("\"") + key + "\" must be a list of numbers");
    // Whole groups keep the later divisions exact: 7 numbers in "positions" leave 7 % 3 = 1 and
    // are refused.
    if (it->size() % groupSize)
        throw DataError(std::string("\"") + key + "\" must hold " + std::to_string(groupSize) +
                        " numbers per vertex");
    if (it->size() / groupSize > kMaxVertices) throw DataError(std::string("\"") + key + "\" is too long");
    // Checking the type of each element here lets at() convert later without json throwing its own
    // error in place of DataError.
    for (auto& v : *it)
        if (!v.is_number()) throw DataError(std::string("\"") + key + "\" must be a list of numbers");
    // The pointer leads into `j`, so the caller must keep `j` alive and unchanged while it reads
    // the list.
    return it->empty() ? nullptr : &*it;  // an empty list counts as none
}

/// Element `i` of a checked list of numbers.
float at(const json& list, size_t i) { return list[i].get<float>(); }

/// The file of an asset path: in the assets folder, else among the generated assets of the
/// build (REDOUBT_GENERATED_ASSETS, then the build tree's folder).
std::filesystem::path locate(const std::filesystem::path& file, std::string_view path) {
    // With an error code the checks return false instead of throwing, so a folder that can't be
    // examined just passes the search on to the next one.
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) return file;
    std::vector<std::filesystem::path> dirs;
    // Added first, so the environment's folder wins over the build tree's; an empty variable
    // counts as unset.
    if (const char* env = std::getenv("REDOUBT_GENERATED_ASSETS"); env && *env) dirs.emplace_back(env);
#ifdef RD_GENERATED_ASSETS_DIR
    dirs.emplace_back(RD_GENERATED_ASSETS_DIR);
#endif
    for (auto& d : dirs) {
        auto p = d / std::filesystem::path(path);
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    // Nothing was found: the assets-folder path goes back, so the caller's read error names that
    // path.
    return file;
}

// Reads the whole file into memory. An empty file gives an empty string, which the callers' JSON
// parse then rejects.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw DataError(file.string() + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

/// Reads a mesh from its JSON form (see registerRenderAssets). Throws DataError with the reason.
std::shared_ptr<Mesh> meshFromJson(const json& j, std::string name) {
    if (!j.is_object()) throw DataError("a mesh is an object");
    // Refusing unknown keys makes a misspelt optional one, such as "normal", an error instead of a
    // mesh that quietly lacks its data.
    for (auto& [k, v] : j.items())
        if (k != "positions" && k != "normals" && k != "uvs" && k != "colors" && k != "indices")
            throw DataError("unknown key \"" + k + "\"");
    const json* pos = numbers(j, "positions", 3);
    if (!pos) throw DataError("\"positions\" is missing or empty");
    // The vertex count the other lists are measured against: 9 numbers make 3 vertices. It is at
    // least 1 here, so n - 1 in the index error below cannot wrap around.
    const size_t n = pos->size() / 3;
    const json* nor = numbers(j, "normals", 3);
    const json* uv = numbers(j, "uvs", 2);
    const json* col = numbers(j, "colors", 4);
    if (col && col->size() / 4 != n) throw DataError("\"colors\" must have one colour per position");
    if (nor && nor->size() != pos->size()) throw DataError("\"normals\" must have one normal per position");
    if (uv && uv->size() / 2 != n) throw DataError("\"uvs\" must have one pair per position");
    auto idx = j.find("indices");
    // Checks only the shape of the list; its elements are checked one by one as they are copied
    // below.
    if (idx == j.end() || !idx->is_array() || idx->empty() || idx->size() % 3)
        throw DataError("\"indices\" must be a non-empty list of triangles (three per triangle)");

    // Sized exactly: the mesh stays in memory as long as it is drawn.
    auto m = std::make_shared<Mesh>();
    m->name = std::move(name);
    m->positions.resize(n);
    for (size_t i = 0; i < n; ++i)
        m->positions[i] = {at(*pos, 3 * i), at(*pos, 3 * i + 1), at(*pos, 3 * i + 2)};
    m->indices.reserve(idx->size());
    for (auto& v : *idx) {
        // The type test must come first, since get on a string would throw json's own error. Then
        // the range: with 3 vertices, 0 to 2 pass, while -1, 3 and 1.0 are refused. The limit on n
        // makes the narrowing to 32 bits lossless.
        if (!v.is_number_integer() || v.get<long long>() < 0 ||
            v.get<long long>() >= static_cast<long long>(n))
            throw DataError("\"indices\" must name vertices 0.." + std::to_string(n - 1));
        m->indices.push_back(v.get<std::uint32_t>());
    }
    // Texture coordinates exist for each vertex, zero when the key is absent, whereas colours stay
    // an empty list when not given.
    m->uvs.resize(n, glm::vec2(0));
    if (uv)
        for (size_t i = 0; i < n; ++i) m->uvs[i] = {at(*uv, 2 * i), at(*uv, 2 * i + 1)};
    if (col) {
        m->colors.resize(n);
        for (size_t i = 0; i < n; ++i)
            m->colors[i] = {at(*col, 4 * i), at(*col, 4 * i + 1), at(*col, 4 * i + 2), at(*col, 4 * i + 3)};
    }
    // The zeros matter when no normals are given, because the face normals are added onto them.
    m->normals.resize(n, glm::vec3(0));
    if (nor) {
        for (size_t i = 0; i < n; ++i)
            m->normals[i] = {at(*nor, 3 * i), at(*nor, 3 * i + 1), at(*nor, 3 * i + 2)};
    } else {
        // Area-weighted face normals, summed per vertex (outward for the winding Mesh documents).
        for (size_t t = 0; t < m->indices.size(); t += 3) {
            // The indices were range-checked above, so they can be used on positions and normals
            // directly.
            const auto a = m->indices[t], b = m->indices[t + 1], c = m->indices[t + 2];
            // The cross product is twice the triangle's area long, which gives the weighting. For
            // a = (0,0,0), b = (1,0,0), c = (0,0,1) it is (0,1,0), length 1 for an area of 0.5.
            const glm::vec3 f =
                glm::cross(m->positions[c] - m->positions[a], m->positions[b] - m->positions[a]);
            m->normals[a] += f;
            m->normals[b] += f;
            m->normals[c] += f;
        }
    }
    // Normals from the file are brought to unit length too. A zero one, as on a vertex that no
    // triangle uses, becomes straight up, because normalizing it would divide by zero.
    for (auto& v : m->normals) v = glm::length(v) > 0 ? glm::normalize(v) : glm::vec3(0, 1, 0);
    return m;
}

// Textures the material names are loaded through the same cache, while the material itself is
// still being built.
std::shared_ptr<Material> loadMaterialFile(AssetCache& assets, const std::filesystem::path& file) {
    json j = json::parse(readText(file), nullptr, false);
    if (j.is_discarded()) throw DataError(file.string() + ": /: not JSON");
    try {
        // The material is named after its file without the extension: "steel.json" gives "steel".
        return materialFromJson(j, file.stem().string(),
                                [&assets](const std::string& p) { return assets.load<Texture>(p); });
    } catch (const DataError& e) {
        // Puts the file in front of the reason, which materialFromJson has no path to name.
        throw DataError(file.string() + ": " + e.what());
    }
}

// Called by registerRender and by RenderService's constructor, so one cache can be given these
// loaders twice.
void registerRenderAssets(AssetCache& assets) {
    assets.registerLoader<Mesh>([](const std::filesystem::path& where, std::string_view path) {
        // Later errors name the file found here, which may be in a generated-assets folder.
        const auto file = locate(where, path);
        json j = json::parse(readText(file), nullptr, false);
        if (j.is_discarded()) throw DataError(file.string() + ": not JSON");
        try {
            return meshFromJson(j, file.stem().string());
        } catch (const DataError& e) {
            throw DataError(file.string() + ": " + e.what());
        }
    });
    // The material loader keeps this address, so the cache must outlive it.
    AssetCache* cache = &assets;
    // Takes the path as it comes: unlike meshes and textures, materials are not looked up among
    // the generated assets.
    assets.registerLoader<Material>([cache](const std::filesystem::path& file, std::string_view) {
        return loadMaterialFile(*cache, file);
    });
    assets.registerLoader<Texture>([](const std::filesystem::path& where, std::string_view path) {
        const auto file = locate(where, path);
        std::error_code ec;
        // The error code turns a missing file into a DataError instead of a filesystem exception.
        const auto size = std::filesystem::file_size(file, ec);
        if (ec) throw DataError(file.string() + ": cannot be read");
        // A file of exactly 32 MiB still passes.
        if (size > kMaxTextureBytes) throw DataError(file.string() + ": larger than 32 MiB");
        // Binary mode, as text mode would alter line-ending bytes on Windows and corrupt the
        // picture.
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        auto tex = std::make_shared<Texture>();
        std::string error;
        // On failure the reason comes back in `error`, and the partly built texture is dropped
        // with its shared pointer.
        if (!decodePicture(bytes, PictureLimits{}, *tex, error))
            throw DataError(file.string() + ": " + error);
        tex->file = file.string();
        return tex;
    });
}

}  // namespace rd
