// The project's layer collision matrix: "layerCollisionMatrix" in assets/project.json names, for
// a layer, the layers it never touches (both ways):
//   "layerCollisionMatrix": {"Bullet": ["Player", "Bullet"], "BulletEnemy": ["Enemy"]}
// Layer names are those of the same file's "layers". The world applies it when it is created.
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/log.h"
#include "engine/physics/physics_world.h"

namespace rd::phys {

// Only ever turns pairs off, so without a file or key the matrix stays as it was. A bad entry is
// logged and skipped while the rest still apply.
void PhysicsWorld::applyLayerMatrix(const std::filesystem::path& projectFile) {
    std::error_code ec;
    if (!std::filesystem::exists(projectFile, ec)) return;
    std::ifstream in(projectFile);
    // Told not to throw: broken or empty input gives a discarded value, caught below.
    nlohmann::json p = nlohmann::json::parse(in, nullptr, false);
    const std::string file = projectFile.string();
    if (p.is_discarded() || !p.is_object()) {
        Log::error(file + ": not a JSON object; no layer collision matrix applied");
        return;
    }
    auto matrix = p.find("layerCollisionMatrix");
    if (matrix == p.end()) return;
    if (!matrix->is_object()) {
        Log::error(file + ": /layerCollisionMatrix: expected an object of layer name to layer names");
        return;
    }
    // The layers object maps index to name, so it is searched by value: {"8": "Bullet"} gives 8.
    // Keys run in text order, so a name under both "10" and "9" resolves to 10.
    auto indexOf = [&](const std::string& name) {
        auto layers = p.find("layers");
        if (layers != p.end() && layers->is_object())
            for (auto& [k, v] : layers->items())
                if (v.is_string() && v.get<std::string>() == name) {
                    // std::stoi throws on a key that does not start with a number; such a key,
                    // like one outside 0..31, is passed over and the search goes on.
                    try {
                        int i = std::stoi(k);
                        if (i >= 0 && i <= 31) return i;
                    } catch (const std::exception&) {
                    }
                }
        return -1;
    };
    for (auto& [name, others] : matrix->items()) {
        const std::string at = file + ": /layerCollisionMatrix/" + name;
        int a = indexOf(name);
        if (a < 0) {
            Log::error(at + ": unknown layer \"" + name + "\"");
            continue;
        }
        if (!others.is_array()) {
            Log::error(at + ": expected a list of layer names");
            continue;
        }
        for (size_t i = 0; i < others.size(); ++i) {
            const auto& o = others[i];
            // An entry that is not a string becomes -1 and is reported like an unknown name.
            int b = o.is_string() ? indexOf(o.get<std::string>()) : -1;
            if (b < 0) {
                Log::error(at + "/" + std::to_string(i) + ": unknown layer " + o.dump());
                continue;
            }
            // Clears the bit in both layers' masks, so naming a pair from one side is enough and
            // naming it twice changes nothing.
            ignoreLayerCollision(a, b, true);
        }
    }
}

}  // namespace rd::phys
