// The Physics façade and layer masks: static entry points over the current engine's world.
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/log.h"
#include "engine/physics/physics_world.h"

namespace rd {

namespace {
bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// Gives -1 when there is no current engine, so callers treat that like an unknown name.
int LayerMask::nameToLayer(std::string_view name) {
    Engine* e = Engine::currentOrNull();
    return e ? e->layerIndex(name) : -1;
}

// Unknown names are logged and left out while the others still count: layers 1 and 3 give binary
// 1010, and an empty list gives 0.
LayerMask LayerMask::getMask(const std::vector<std::string>& names) {
    std::uint32_t bits = 0;
    for (const auto& n : names) {
        int i = nameToLayer(n);
        if (i < 0)
            Log::warning("layer mask: no layer named \"" + n + "\"");
        else
            bits |= 1u << i;
    }
    return bits;
}

LayerMask LayerMask::getMask(std::initializer_list<std::string_view> names) {
    std::vector<std::string> v;
    for (auto n : names) v.emplace_back(n);
    return getMask(v);
}

void FieldCodec<LayerMask>::load(LayerMask& v, const json& j, LoadContext&) {
    if (j.is_number_integer()) {
        long long n = j.get<long long>();
        // The range spans both signed and unsigned readings of 32 bits, so -1 is accepted and
        // becomes 0xFFFFFFFF, all layers.
        if (n < -2147483648LL || n > 0xFFFFFFFFLL) throw DataError("layer mask out of 32 bits");
        v.value = static_cast<std::uint32_t>(n);
        return;
    }
    if (!j.is_array()) throw DataError("expected a layer mask: an integer or a list of layer names");
    // Built aside so that a bad entry throws with v unchanged; here, unlike in getMask, an unknown
    // layer is an error.
    std::uint32_t bits = 0;
    for (const auto& e : j) {
        if (!e.is_string()) throw DataError("expected a layer name");
        int i = LayerMask::nameToLayer(e.get<std::string>());
        if (i < 0) throw DataError("no layer named \"" + e.get<std::string>() + "\"");
        bits |= 1u << i;
    }
    v.value = bits;
}

std::optional<RaycastHit> Physics::raycast(const glm::vec3& origin, const glm::vec3& direction,
                                           float maxDistance, std::uint32_t mask) {
    float len = glm::length(direction);
    // Written as negated comparisons so that a NaN length or distance is turned away too. An
    // infinite maxDistance is accepted.
    if (!(len > 1e-12f) || !(maxDistance > 0) || !finite(origin) || !finite(direction)) return std::nullopt;
    // Bullet needs an end point: cap "infinite" rays at a distance far beyond any level.
    float reach = std::min(maxDistance, 1e6f);
    // The direction need not have unit length: (0, 0, 4) with maxDistance 10 is divided by 4 and
    // ends 10 units away.
    return phys::currentWorld().raycast(origin, origin + direction / len * reach, mask);
}

std::optional<RaycastHit> Physics::linecast(const glm::vec3& from, const glm::vec3& to, std::uint32_t mask) {
    if (!finite(from) || !finite(to)) return std::nullopt;
    return phys::currentWorld().raycast(from, to, mask);
}

SightLine Physics::sightLine(const glm::vec3& from, const glm::vec3& to, const SceneObject& target,
                             std::uint32_t mask, bool withDescendants) {
    // Points that are not finite count as an open view, with no query made.
    if (!finite(from) || !finite(to)) return SightLine::Clear;
    return phys::currentWorld().sightLine(from, to, target, mask, withDescendants);
}

std::vector<Collider*> Physics::overlapSphere(const glm::vec3& center, float radius, std::uint32_t mask) {
    if (!finite(center) || !std::isfinite(radius)) return {};
    return phys::currentWorld().overlapSphere(center, radius, mask);
}

void Physics::ignoreCollision(Collider& a, Collider& b, bool ignore) {
    phys::currentWorld().ignoreCollision(a, b, ignore);
}

// Looked up with the lower serial first, so the order of the arguments does not matter.
bool Physics::isCollisionIgnored(const Collider& a, const Collider& b) {
    return phys::currentWorld().isIgnored(a.serial(), b.serial());
}

// Works both ways and throws SetupError outside 0..31. It takes the world's bodies and static
// colliders out and puts them back, so its cost grows with the scene.
void Physics::ignoreLayerCollision(int a, int b, bool ignore) {
    phys::currentWorld().ignoreLayerCollision(a, b, ignore);
}

glm::vec3 Physics::gravity() { return phys::currentWorld().gravity(); }
void Physics::setGravity(const glm::vec3& g) { phys::currentWorld().setGravity(g); }
void Physics::syncTransforms() { phys::currentWorld().syncFromScene(); }

}  // namespace rd
