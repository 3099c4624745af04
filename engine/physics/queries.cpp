// Ray and sphere queries against the colliders in the world, filtered by layer per collider.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/physics/bt_convert.h"
#include "engine/physics/physics_world.h"

namespace rd::phys {

namespace {

// Layers of the colliders behind an object: its broadphase filter group (see PairFilter), so
// that the broadphase walk of a long ray reads nothing else.
std::uint32_t layerBits(const btBroadphaseProxy& p) {
    return static_cast<std::uint32_t>(p.m_collisionFilterGroup);
}

bool onMask(const ColliderRec& c, std::uint32_t mask) { return (mask >> c.layer) & 1u; }

struct ClosestRay : btCollisionWorld::RayResultCallback {
    ClosestRay(const PhysicsWorld& w, const btVector3& f, const btVector3& t, std::uint32_t m)
        : world(w), from(f), to(t), mask(m) {
        // Closed level meshes are not hit from inside, like convex colliders.
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return (layerBits(*proxy) & mask) != 0; }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        // For a body of several colliders the "triangle index" is the compound child.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        btVector3 point = from.lerp(to, r.m_hitFraction);
        ColliderRec* c = world.colliderOf(r.m_collisionObject, child, point);
        if (!c || !onMask(*c, mask)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        hit = c;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
    const PhysicsWorld& world;
    btVector3 from, to;
    std::uint32_t mask;
    ColliderRec* hit = nullptr;
    btVector3 normal{0, 0, 0};
};

// ---- exact ray tests for the primitive shapes ----
// Bullet tests a ray against any convex shape by an iterative cast that stops up to a centimetre
// short of the surface and costs thousands of instructions per candidate; boxes, spheres and
// capsules (all our colliders but meshes) have closed forms. As Bullet's cast does, they miss a
// shape the ray starts inside and hits at or past the ray's end.

struct RayHit {
    double distance;   // along the unit direction
    btVector3 normal;  // in the shape's space, unit length
};

// A ray in a shape's space: origin, unit direction and length.
struct LocalRay {
    double o[3], d[3], length;
};

LocalRay toLocal(const btTransform& shapePose, const btVector3& from, const btVector3& to) {
    const btVector3 a = shapePose.invXform(from), b = shapePose.invXform(to);
    LocalRay r{};
    const double dx = double(b.x()) - a.x(), dy = double(b.y()) - a.y(), dz = double(b.z()) - a.z();
    r.length = std::sqrt(dx * dx + dy * dy + dz * dz);
    r.o[0] = a.x();
    r.o[1] = a.y();
    r.o[2] = a.z();
    const double inv = r.length > 0 ? 1.0 / r.length : 0.0;
    r.d[0] = dx * inv;
    r.d[1] = dy * inv;
    r.d[2] = dz * inv;
    return r;
}

std::optional<RayHit> rayBox(const LocalRay& r, const btVector3& half) {
    double enter = -1e300, leave = 1e300;
    int axis = -1;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const double h = half[i];
        if (r.o[i] < -h || r.o[i] > h) inside = false;
        if (r.d[i] == 0) {
            if (r.o[i] < -h || r.o[i] > h) return std::nullopt;
            continue;
        }
        double t0 = (-h - r.o[i]) / r.d[i], t1 = (h - r.o[i]) / r.d[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            axis = i;
        }
        leave = std::min(leave, t1);
        if (enter > leave) return std::nullopt;
    }
    if (inside || axis < 0 || enter < 0 || enter > r.length) return std::nullopt;
    btVector3 n(0, 0, 0);
    n[axis] = r.d[axis] > 0 ? -1 : 1;
    return RayHit{enter, n};
}

// The nearest t >= 0 at which |o + t d - c| = radius, for a ray starting outside the sphere.
std::optional<double> raySphereAt(const LocalRay& r, const double c[3], double radius) {
    const double m[3] = {r.o[0] - c[0], r.o[1] - c[1], r.o[2] - c[2]};
    const double b = m[0] * r.d[0] + m[1] * r.d[1] + m[2] * r.d[2];
    const double cc = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] - radius * radius;
    if (cc <= 0 || b > 0) return std::nullopt;  // inside, or heading away
    const double disc = b * b - cc;
    if (disc < 0) return std::nullopt;
    return -b - std::sqrt(disc);
}

btVector3 unitFrom(const LocalRay& r, double t, const double c[3]) {
    btVector3 n(btScalar(r.o[0] + t * r.d[0] - c[0]), btScalar(r.o[1] + t * r.d[1] - c[1]),
                btScalar(r.o[2] + t * r.d[2] - c[2]));
    const btScalar len = n.length();
    return len > 0 ? n / len : btVector3(0, 1, 0);
}

std::optional<RayHit> raySphere(const LocalRay& r, double radius) {
    const double c[3] = {0, 0, 0};
    auto t = raySphereAt(r, c, radius);
    if (!t || *t > r.length) return std::nullopt;
    return RayHit{*t, unitFrom(r, *t, c)};
}

// A capsule along its y axis: the points within radius of the segment y in [-half, half].
std::optional<RayHit> rayCapsule(const LocalRay& r, double radius, double half) {
    // Inside: the point's distance to the segment is within the radius.
    const double cy = std::clamp(r.o[1], -half, half);
    const double ix = r.o[0], iy = r.o[1] - cy, iz = r.o[2];
    if (ix * ix + iy * iy + iz * iz <= radius * radius) return std::nullopt;
    std::optional<RayHit> best;
    auto take = [&](double t, const btVector3& n) {
        if (t >= 0 && t <= r.length && (!best || t < best->distance)) best = RayHit{t, n};
    };
    // The side: the infinite cylinder, where the hit lies between the caps' centres.
    const double a = r.d[0] * r.d[0] + r.d[2] * r.d[2];
    if (a > 1e-12) {
        const double b = r.o[0] * r.d[0] + r.o[2] * r.d[2];
        const double c = r.o[0] * r.o[0] + r.o[2] * r.o[2] - radius * radius;
        const double disc = b * b - a * c;
        if (disc >= 0) {
            const double t = (-b - std::sqrt(disc)) / a;
            const double y = r.o[1] + t * r.d[1];
            if (y >= -half && y <= half) {
                btVector3 n(btScalar(r.o[0] + t * r.d[0]), 0, btScalar(r.o[2] + t * r.d[2]));
                const btScalar len = n.length();
                take(t, len > 0 ? n / len : btVector3(1, 0, 0));
            }
        }
    }
    // The two half spheres.
    for (double end : {-half, half}) {
        const double c[3] = {0, end, 0};
        if (auto t = raySphereAt(r, c, radius)) {
            const double y = r.o[1] + *t * r.d[1];
            if ((end > 0 && y >= half) || (end < 0 && y <= -half) || half == 0) take(*t, unitFrom(r, *t, c));
        }
    }
    return best;
}

// A closed form for the shape, if it has one; `handled` says whether it had.
std::optional<RayHit> rayPrimitive(const btCollisionShape& shape, const LocalRay& r, bool& handled) {
    handled = true;
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            return rayBox(r, static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin());
        case SPHERE_SHAPE_PROXYTYPE:
            return raySphere(r, static_cast<const btSphereShape&>(shape).getRadius());
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& c = static_cast<const btCapsuleShape&>(shape);
            if (c.getUpAxis() == 1) return rayCapsule(r, c.getRadius(), c.getHalfHeight());
            break;
        }
        default:
            break;
    }
    handled = false;
    return std::nullopt;
}

// The fraction of the segment at which a shape with a closed form is first hit, and the world
// normal there; `handled` false when the shape has none. Every query computes it this way, so
// that two queries agree to the bit on where a segment meets a shape.
std::optional<btScalar> primitiveFraction(const btCollisionShape& shape, const btTransform& pose,
                                          const btVector3& from, const btVector3& to, bool& handled,
                                          btVector3* normal = nullptr) {
    const LocalRay r = toLocal(pose, from, to);
    if (r.length <= 0) {
        handled = true;
        return std::nullopt;
    }
    auto hit = rayPrimitive(shape, r, handled);
    if (!hit) return std::nullopt;
    if (normal) *normal = pose.getBasis() * hit->normal;
    return btScalar(hit->distance / r.length);
}

bool isPrimitive(const btCollisionShape& shape) {
    const int type = shape.getShapeType();
    return type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE ||
           (type == CAPSULE_SHAPE_PROXYTYPE && static_cast<const btCapsuleShape&>(shape).getUpAxis() == 1);
}

// Whether every child of a compound has a closed form (else Bullet tests the whole compound).
bool closedFormChildren(const btCompoundShape& compound) {
    if (!(compound.getLocalScaling() == btVector3(1, 1, 1))) return false;
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
        if (!isPrimitive(*compound.getChildShape(i))) return false;
    return true;
}

// The broadphase's walk along the ray, testing each candidate object as Bullet's own ray test
// would (the same order, the same filtering), with the closed forms where they apply.
struct RayWalk : btBroadphaseRayCallback {
    RayWalk(const btVector3& f, const btVector3& t, btCollisionWorld::RayResultCallback& cb)
        : from(f), to(t), result(cb) {
        fromPose.setIdentity();
        fromPose.setOrigin(f);
        toPose.setIdentity();
        toPose.setOrigin(t);
        btVector3 dir = (t - f).normalized();
        for (int i = 0; i < 3; ++i) m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
        m_signs[0] = m_rayDirectionInverse[0] < 0;
        m_signs[1] = m_rayDirectionInverse[1] < 0;
        m_signs[2] = m_rayDirectionInverse[2] < 0;
        m_lambda_max = dir.dot(t - f);
    }

    bool process(const btBroadphaseProxy* proxy) override {
        if (result.m_closestHitFraction == 0) return false;
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!result.needsCollision(object->getBroadphaseHandle())) return true;
        const btCollisionShape& shape = *object->getCollisionShape();
        const btTransform& pose = object->getWorldTransform();
        if (shape.getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const auto& compound = static_cast<const btCompoundShape&>(shape);
            if (!closedFormChildren(compound)) {
                btCollisionWorld::rayTestSingle(fromPose, toPose, object, &shape, pose, result);
                return true;
            }
            for (int i = 0; i < compound.getNumChildShapes(); ++i) {
                const btTransform childPose = pose * compound.getChildTransform(i);
                report(*object, *compound.getChildShape(i), childPose, i);
            }
            return true;
        }
        if (!report(*object, shape, pose, -1))
            btCollisionWorld::rayTestSingle(fromPose, toPose, object, &shape, pose, result);
        return true;
    }

    // False when the shape has no closed form.
    bool report(const btCollisionObject& object, const btCollisionShape& shape, const btTransform& pose,
                int child) {
        bool handled = false;
        btVector3 normal;
        auto fraction = primitiveFraction(shape, pose, from, to, handled, &normal);
        if (!handled) return false;
        if (!fraction || !(*fraction < result.m_closestHitFraction)) return true;
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        info.m_triangleIndex = child;
        btCollisionWorld::LocalRayResult local(&object, child >= 0 ? &info : nullptr, normal, *fraction);
        result.addSingleResult(local, true);
        return true;
    }

    btVector3 from, to;
    btTransform fromPose, toPose;
    btCollisionWorld::RayResultCallback& result;
};

struct Touching : btCollisionWorld::ContactResultCallback {
    Touching(const PhysicsWorld& w, const btCollisionObject& q, std::uint32_t m)
        : world(w), query(q), mask(m) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return (layerBits(*proxy) & mask) != 0; }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() > 0) return 0;
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == &query ? w1 : w0;
        // A compound child's wrapper carries the child's shape, which knows its collider.
        auto* c = static_cast<ColliderRec*>(other->getCollisionShape()->getUserPointer());
        if (!c) c = world.colliderOf(other->getCollisionObject(), other->m_index, cp.getPositionWorldOnB());
        if (c && c->world == &world && onMask(*c, mask)) found.push_back(c);
        return 0;
    }
    const PhysicsWorld& world;
    const btCollisionObject& query;
    std::uint32_t mask;
    std::vector<ColliderRec*> found;
};

// ---- sight lines ----

// Whether a collider is one of the target's own.
bool belongsTo(const Collider& c, const SceneObject& target, bool withDescendants) {
    const SceneObject& o = c.object();
    return &o == &target || (withDescendants && o.transform().isChildOf(target.transform()));
}

// A segment, for box tests clipped to a fraction of its length.
struct Segment {
    btVector3 from, inverse;
    btVector3 lo, hi;  // the segment's own box, padded as the boxes are
    bool flat[3];
    Segment(const btVector3& f, const btVector3& t) : from(f) {
        const btVector3 d = t - f;
        const btVector3 pad(1e-3f, 1e-3f, 1e-3f);
        lo = f;
        lo.setMin(t);
        lo -= pad;
        hi = f;
        hi.setMax(t);
        hi += pad;
        for (int i = 0; i < 3; ++i) {
            flat[i] = d[i] == 0;
            inverse[i] = flat[i] ? 0 : 1 / d[i];
        }
    }
    // Whether the segment's part up to `limit` crosses the box, taken a hair wider so that
    // rounding never drops a shape the box holds.
    bool crosses(const btVector3& lo, const btVector3& hi, btScalar limit) const {
        constexpr btScalar pad = 1e-4f;
        btScalar enter = 0, leave = limit + 1e-5f;
        for (int i = 0; i < 3; ++i) {
            const btScalar a = lo[i] - pad, b = hi[i] + pad;
            if (flat[i]) {
                if (from[i] < a || from[i] > b) return false;
                continue;
            }
            btScalar t0 = (a - from[i]) * inverse[i], t1 = (b - from[i]) * inverse[i];
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            if (enter > leave) return false;
        }
        return true;
    }
    bool crosses(const btDbvtVolume& v, btScalar limit) const { return crosses(v.Mins(), v.Maxs(), limit); }
};

// The nearest hit, by Bullet's own test of an object, on a collider that is not the target's.
struct NearestOther : btCollisionWorld::RayResultCallback {
    NearestOther(const PhysicsWorld& w, const btVector3& f, const btVector3& t, std::uint32_t m,
                 const SceneObject& target, bool descendants)
        : world(w), from(f), to(t), mask(m), target(target), descendants(descendants) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return (layerBits(*proxy) & mask) != 0; }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRec* c = world.colliderOf(r.m_collisionObject, child, from.lerp(to, r.m_hitFraction));
        if (!c || !onMask(*c, mask) || belongsTo(*c->comp, target, descendants)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        hit = true;
        return r.m_hitFraction;
    }
    const PhysicsWorld& world;
    btVector3 from, to;
    std::uint32_t mask;
    const SceneObject& target;
    bool descendants;
    bool hit = false;
};

const btDbvtVolume& leafOf(const btCollisionObject& o) {
    return static_cast<const btDbvtProxy*>(o.getBroadphaseHandle())->leaf->volume;
}

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(const glm::vec3& from, const glm::vec3& to,
                                                std::uint32_t mask) {
    const btVector3 f = toBt(from), t = toBt(to);
    if (mask == 0 || f.distance2(t) < 1e-12f) return std::nullopt;
    flush();
    ClosestRay cb(*this, f, t, mask);
    RayWalk walk(f, t, cb);
    world_->getBroadphase()->rayTest(f, t, walk);
    if (!cb.hit) return std::nullopt;
    RaycastHit hit;
    hit.point = toGlm(f.lerp(t, cb.m_closestHitFraction));
    hit.normal = glm::normalize(toGlm(cb.normal));
    hit.distance = cb.m_closestHitFraction * f.distance(t);
    hit.collider = cb.hit->comp;
    hit.object = &hit.collider->object();
    if (cb.hit->body) {
        hit.rigidbody = cb.hit->body->comp;
        hit.rigidbodyObject = &hit.rigidbody->object();
    }
    return hit;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const glm::vec3& center, float radius,
                                                   std::uint32_t mask) {
    std::vector<Collider*> out;
    if (mask == 0 || !(radius >= 0)) return out;
    flush();
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    query.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    Touching cb(*this, query, mask);
    world_->contactTest(&query, cb);
    std::sort(cb.found.begin(), cb.found.end(),
              [](ColliderRec* a, ColliderRec* b) { return a->serial < b->serial; });
    cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
    out.reserve(cb.found.size());
    for (ColliderRec* c : cb.found) out.push_back(c->comp);
    return out;
}

}  // namespace rd::phys

namespace rd::phys {

void PhysicsWorld::refreshSightBodies() {
    sightBodies_.clear();
    // Through the packed entries: the records are not needed for the bounds.
    for (const BodyWatch& w : bodyWatch_) {
        if (!w.inWorld) continue;
        const btBroadphaseProxy* proxy = w.rb->getBroadphaseHandle();
        if (!proxy) continue;
        const btDbvtVolume& v = leafOf(*w.rb);
        sightBodies_.push_back({v.Mins(), v.Maxs(), layerBits(*proxy), w.rb});
    }
    sightStale_ = false;
    for (SightMasked& m : sightMasked_) m.valid = false;
}

const std::vector<std::uint32_t>& PhysicsWorld::sightBodiesOn(std::uint32_t mask) {
    if (sightStale_) refreshSightBodies();
    for (SightMasked& m : sightMasked_)
        if (m.valid && m.mask == mask) return m.bodies;
    SightMasked& m = sightMasked_[sightMaskedNext_];
    sightMaskedNext_ = (sightMaskedNext_ + 1) % std::size(sightMasked_);
    m.mask = mask;
    m.valid = true;
    m.bodies.clear();
    for (size_t i = 0; i < sightBodies_.size(); ++i)
        if (sightBodies_[i].layers & mask) m.bodies.push_back(static_cast<std::uint32_t>(i));
    return m.bodies;
}

// The same answer as the closest hit, by another road: the closest hit is the target's when the
// target is met and nothing else is met before it. Equal fractions are computed the same way
// as the closest hit computes them, so only an exact tie needs the closest hit itself (which
// of the two it keeps depends on the order of its walk).
SightLine PhysicsWorld::sightLine(const glm::vec3& fromPoint, const glm::vec3& toPoint,
                                  const SceneObject& target, std::uint32_t mask, bool withDescendants) {
    const btVector3 from = toBt(fromPoint), to = toBt(toPoint);
    if (mask == 0 || from.distance2(to) < 1e-12f) return SightLine::Clear;
    flush();
    auto closest = [&] {
        auto hit = raycast(fromPoint, toPoint, mask);
        if (!hit) return SightLine::Clear;
        return belongsTo(*hit->collider, target, withDescendants) ? SightLine::Target : SightLine::Blocked;
    };
    const Segment segment(from, to);

    // Where the segment enters the target: its colliders are few and known.
    sightTargets_.clear();
    auto gather = [&](const SceneObject& o, auto& self) -> void {
        for (const auto& comp : o.components())
            if (comp && comp->classInfo().isA(classInfoOf<Collider>()))
                if (const ColliderRec* c = static_cast<const Collider&>(*comp).rec_)
                    sightTargets_.push_back(c);
        if (withDescendants)
            for (size_t i = 0; i < o.transform().childCount(); ++i)
                self(o.transform().child(i)->object(), self);
    };
    gather(target, gather);
    btScalar reach = 1;
    bool met = false;
    for (const ColliderRec* c : sightTargets_) {
        const btCollisionObject* o = objectOf(*c);
        if (!c->shape || !onMask(*c, mask) || !o || !o->getBroadphaseHandle()) continue;
        if (!(layerBits(*o->getBroadphaseHandle()) & mask) || !segment.crosses(leafOf(*o), 1)) continue;
        const btCollisionShape* shape = o->getCollisionShape();
        btTransform pose = o->getWorldTransform();
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const auto& compound = static_cast<const btCompoundShape&>(*shape);
            const auto& list = c->body->colliders;
            const auto at = std::find(list.begin(), list.end(), c);
            const int child = static_cast<int>(at - list.begin());
            if (!closedFormChildren(compound) || at == list.end() || child >= compound.getNumChildShapes() ||
                compound.getChildShape(child) != c->shape.get())
                return closest();
            shape = compound.getChildShape(child);
            pose = pose * compound.getChildTransform(child);
        } else if (!isPrimitive(*shape)) {
            return closest();
        }
        bool handled = false;
        auto fraction = primitiveFraction(*shape, pose, from, to, handled);
        if (fraction && *fraction < reach) {
            reach = *fraction;
            met = true;
        }
    }

    // Anything else before that point (anywhere on the segment when the target is not met).
    const btScalar limit = reach;
    bool tie = false;
    auto blocks = [&](btScalar fraction) {
        if (fraction < limit) return true;
        if (met && fraction == limit) tie = true;
        return false;
    };
    auto counts = [&](const ColliderRec* c) {
        return c && onMask(*c, mask) && !belongsTo(*c->comp, target, withDescendants);
    };
    // The object's colliders other than the target's, each tested as the closest hit tests it.
    auto blockedBy = [&](const btCollisionObject& o) {
        if (!(layerBits(*o.getBroadphaseHandle()) & mask)) return false;
        const btCollisionShape& shape = *o.getCollisionShape();
        const btTransform& pose = o.getWorldTransform();
        bool handled = false;
        if (shape.getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const auto& compound = static_cast<const btCompoundShape&>(shape);
            if (closedFormChildren(compound)) {
                for (int i = 0; i < compound.getNumChildShapes(); ++i) {
                    if (!counts(colliderOf(&o, i, from))) continue;
                    auto fraction = primitiveFraction(
                        *compound.getChildShape(i), pose * compound.getChildTransform(i), from, to, handled);
                    if (fraction && blocks(*fraction)) return true;
                }
                return false;
            }
        } else if (isPrimitive(shape)) {
            if (!counts(colliderOf(&o, -1, from))) return false;
            auto fraction = primitiveFraction(shape, pose, from, to, handled);
            return fraction && blocks(*fraction);
        }
        NearestOther nearest(*this, from, to, mask, target, withDescendants);
        btTransform fromPose = btTransform::getIdentity(), toPose = btTransform::getIdentity();
        fromPose.setOrigin(from);
        toPose.setOrigin(to);
        btCollisionWorld::rayTestSingle(fromPose, toPose, const_cast<btCollisionObject*>(&o), &shape, pose,
                                        nearest);
        return nearest.hit && blocks(nearest.m_closestHitFraction);
    };

    // The static level first: a wall settles it without looking at a single body.
    sightStack_.clear();
    if (statics_.m_root) sightStack_.push_back(statics_.m_root);
    while (!sightStack_.empty()) {
        const btDbvtNode* n = sightStack_.back();
        sightStack_.pop_back();
        if (!segment.crosses(n->volume, limit)) continue;
        if (n->isinternal()) {
            sightStack_.push_back(n->childs[0]);
            sightStack_.push_back(n->childs[1]);
            continue;
        }
        const auto* c = static_cast<const ColliderRec*>(n->data);
        if (onMask(*c, mask) && c->solo && blockedBy(*c->solo)) return SightLine::Blocked;
    }
    // The bodies, by their broadphase boxes over the whole segment as the closest hit's walk
    // takes them (a body's box is from before the step's move, so it may not hold the body).
    for (std::uint32_t i : sightBodiesOn(mask)) {
        const SightBody& b = sightBodies_[i];
        // Most bodies are nowhere near the segment: their boxes miss its box.
        if (b.hi.x() < segment.lo.x() || b.lo.x() > segment.hi.x() || b.hi.z() < segment.lo.z() ||
            b.lo.z() > segment.hi.z() || b.hi.y() < segment.lo.y() || b.lo.y() > segment.hi.y())
            continue;
        if (segment.crosses(b.lo, b.hi, 1) && blockedBy(*b.object)) return SightLine::Blocked;
    }
    if (tie) return closest();
    return met ? SightLine::Target : SightLine::Clear;
}

}  // namespace rd::phys
