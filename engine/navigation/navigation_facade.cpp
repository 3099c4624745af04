// The Navigation façade and the type registration.
#include "engine/navigation/navigation_system.h"

namespace rd {

namespace {
// Asking for the mesh can also build it: mesh() drops one whose scene is unloaded and tries the
// active scene's, so even hasMesh() may do that work. Fetch the pointer per call, since a later
// build or clear frees it.
nav::NavMesh* currentMesh() { return Engine::current().service<NavigationSystem>().mesh(); }
}  // namespace

std::optional<std::vector<glm::vec3>> Navigation::findPath(const glm::vec3& from, const glm::vec3& to) {
    nav::NavMesh* mesh = currentMesh();
    if (!mesh) return std::nullopt;
    return mesh->findPath(from, to);
}

std::optional<glm::vec3> Navigation::nearestPoint(const glm::vec3& p) {
    nav::NavMesh* mesh = currentMesh();
    if (!mesh) return std::nullopt;
    return mesh->nearestPoint(p);
}

bool Navigation::hasMesh() { return currentMesh() != nullptr; }

void registerNavigationTypes(TypeRegistry& types) { types.add<NavMeshAgent>(); }

}  // namespace rd
