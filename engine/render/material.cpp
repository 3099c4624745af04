// Materials from their JSON form (docs/materials.md).
#include "engine/engine.h"
#include "engine/render.h"

namespace rd {

namespace {

// Reads exactly N numbers, each between lo and hi inclusive, and throws DataError naming the key
// otherwise. The messages print the bounds as integers, so pass whole numbers.
template <int N>
glm::vec<N, float> vec(const json& v, const std::string& key, float lo, float hi) {
    const std::string want = std::to_string(N) + " numbers from " + std::to_string(static_cast<int>(lo)) +
                             " to " + std::to_string(static_cast<int>(hi));
    // Checking the size before the loop keeps the indexing below in range.
    if (!v.is_array() || v.size() != N) throw DataError("/" + key + ": expected " + want);
    glm::vec<N, float> out;
    for (int i = 0; i < N; ++i) {
        const json& x = v[static_cast<size_t>(i)];
        // The type test must come first: get<float>() on a string would throw the JSON library's
        // own exception instead of a DataError. The index joins the key, so a bad third colour
        // component is reported as "/color/2".
        if (!x.is_number() || x.get<float>() < lo || x.get<float>() > hi)
            throw DataError("/" + key + "/" + std::to_string(i) + ": expected a number from " +
                            std::to_string(static_cast<int>(lo)) + " to " +
                            std::to_string(static_cast<int>(hi)));
        out[i] = x.get<float>();
    }
    return out;
}

bool flag(const json& v, const std::string& key) {
    if (!v.is_boolean()) throw DataError("/" + key + ": expected true or false");
    return v.get<bool>();
}

template <class E>
E named(const json& v, const std::string& key) {
    // The match is exact and case-sensitive. E{} only selects the name table. A value that is not
    // a string skips the search and gets the same error, which lists the accepted names.
    if (v.is_string())
        for (auto& e : rdEnumNames(E{}))
            if (e.name == v.get<std::string>()) return e.value;
    std::string names;
    for (auto& e : rdEnumNames(E{})) names += (names.empty() ? "\"" : ", \"") + std::string(e.name) + "\"";
    throw DataError("/" + key + ": expected one of " + names);
}

}  // namespace

// Starts from a default Material and overwrites what the object's keys give, so absent keys keep
// their defaults. The first bad key throws, so the caller never receives a half-filled material.
std::shared_ptr<Material> materialFromJson(
    const json& j, std::string name,
    const std::function<std::shared_ptr<Texture>(const std::string& path)>& loadTexture) {
    if (!j.is_object()) throw DataError("/: a material is an object");
    auto m = std::make_shared<Material>();
    m->name = std::move(name);
    for (auto& [k, v] : j.items()) {
        if (k == "color") {
            m->color = vec<4>(v, k, 0, 1);
        } else if (k == "texture") {
            // A null texture means the same as leaving the key out.
            if (v.is_null()) continue;
            if (!v.is_string() || v.get<std::string>().empty())
                throw DataError("/texture: expected a texture path such as \"textures/brick.png\"");
            m->texturePath = v.get<std::string>();
            // An empty loadTexture counts as a texture that was not found, and so does a loader
            // that returns null.
            m->texture = loadTexture ? loadTexture(m->texturePath) : nullptr;
            if (!m->texture) throw DataError("/texture: texture \"" + m->texturePath + "\" not found");
        } else if (k == "tiling") {
            m->tiling = vec<2>(v, k, -1000, 1000);
        } else if (k == "offset") {
            m->offset = vec<2>(v, k, -1000, 1000);
        } else if (k == "mapping") {
            m->mapping = named<UvMapping>(v, k);
        } else if (k == "vertexColors") {
            m->vertexColors = flag(v, k);
        } else if (k == "emissive") {
            m->emissive = vec<3>(v, k, 0, 16);
        } else if (k == "blend") {
            m->blend = named<BlendMode>(v, k);
        } else if (k == "unlit") {
            m->unlit = flag(v, k);
        } else if (k == "doubleSided") {
            m->doubleSided = flag(v, k);
        } else if (k == "specular") {
            if (!v.is_number() || v.get<float>() < 0 || v.get<float>() > 1)
                throw DataError("/specular: expected a number from 0 to 1");
            m->specular = v.get<float>();
        } else {
            // Refusing unknown keys turns a misspelling such as "tilling" into an error instead of
            // a silently unused setting.
            throw DataError("/" + k + ": unknown key");
        }
    }
    return m;
}

}  // namespace rd
