/*
 * Reads a bone tree from JSON into a flat list and builds matching scene objects from it. The
 * reader adds each bone before descending into its children, and buildRig() depends on that order
 * to find a parent's transform already made.
 */
#include "engine/animation/rig.h"

#include "engine/animation/json_read.h"
#include "engine/engine.h"

namespace rd {

using namespace animdata;

int Rig::boneIndex(std::string_view path) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].path == path) return static_cast<int>(i);
    return -1;
}

namespace {
// Appends the list's bones depth first. The parent is passed as an index, not a reference, because
// the bone vector may reallocate while it grows.
void readBones(Rig& rig, const json& list, int parent, const std::string& where) {
    requireArray(list, where);
    for (size_t i = 0; i < list.size(); ++i) {
        std::string w = at(where, i);
        const json& b = requireObject(list[i], w);
        onlyKeys(b, {"name", "position", "rotation", "scale", "children"}, w);
        Rig::Bone bone;
        if (!b.contains("name")) fail(w, "missing \"name\"");
        bone.name = text(b["name"], at(w, "name"));
        // The slash separates path steps, so a name holding one would make paths ambiguous.
        if (bone.name.empty() || bone.name.find('/') != std::string::npos)
            fail(at(w, "name"), "a bone name is not empty and has no '/'");
        bone.parent = parent;
        bone.path = parent < 0 ? bone.name : rig.bones[parent].path + "/" + bone.name;
        // Names may repeat under different parents: "ArmL/Hand" and "ArmR/Hand" can coexist, two
        // "Hand" siblings cannot.
        if (rig.boneIndex(bone.path) >= 0) fail(at(w, "name"), "two bones at \"" + bone.path + "\"");
        if (b.contains("position")) bone.position = vec3(b["position"], at(w, "position"));
        if (b.contains("rotation")) bone.rotation = eulerToQuat(vec3(b["rotation"], at(w, "rotation")));
        if (b.contains("scale")) bone.scale = vec3(b["scale"], at(w, "scale"));
        rig.bones.push_back(bone);
        int self = static_cast<int>(rig.bones.size() - 1);
        if (b.contains("children")) readBones(rig, b["children"], self, at(w, "children"));
    }
}
}  // namespace

std::shared_ptr<Rig> rigFromJson(const json& j, std::string_view defaultName) {
    requireObject(j, "");
    onlyKeys(j, {"name", "bones"}, "");
    auto rig = std::make_shared<Rig>();
    rig->name = j.contains("name") ? text(j["name"], "/name") : std::string(defaultName);
    if (!j.contains("bones")) fail("", "missing \"bones\"");
    readBones(*rig, j["bones"], -1, "/bones");
    return rig;
}

std::vector<Transform*> buildRig(SceneObject& root, const Rig& rig) {
    std::vector<Transform*> made;
    made.reserve(rig.bones.size());
    for (const Rig::Bone& b : rig.bones) {
        // Indexing by parent works because made grows in step with rig.bones and parents come
        // first.
        Transform& parent = b.parent < 0 ? root.transform() : *made[b.parent];
        Transform* t = nullptr;
        // Only direct children are compared, so an object of the same name deeper down is not
        // taken by mistake.
        for (Transform* c : parent.children())
            if (c->object().name() == b.name && !c->object().isDestroyed()) {
                t = c;
                break;
            }
        if (!t) t = &root.engine().createObject(b.name, &parent.object()).transform();
        // Reused objects are reset as well, losing whatever local transform they had.
        t->setLocalPosition(b.position);
        t->setLocalRotation(b.rotation);
        t->setLocalScale(b.scale);
        made.push_back(t);
    }
    return made;
}

}  // namespace rd
