#pragma once
// Rigs: bone trees with their rest poses, and the helper that builds the bone objects.
#include <filesystem>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene.h"

namespace rd {

class Rig {
public:
    struct Bone {
        std::string name;
        std::string path;  // from the rig's root object, e.g. "Hips/Spine"
        int parent = -1;   // index of the parent bone; -1 for a child of the root object
        glm::vec3 position{0};
        glm::quat rotation{1, 0, 0, 0};
        glm::vec3 scale{1};
    };
    std::string name;
    /// Parents before their children.
    std::vector<Bone> bones;

    int boneIndex(std::string_view path) const;
};

/// Reads a rig; throws DataError naming the place in the document.
std::shared_ptr<Rig> rigFromJson(const nlohmann::json& j, std::string_view defaultName);

/// Creates the rig's bones as objects below `root` (reusing children that already have a bone's
/// name) and puts every bone in its rest pose. Returns the bones' transforms in rig order.
std::vector<Transform*> buildRig(SceneObject& root, const Rig& rig);

}  // namespace rd
