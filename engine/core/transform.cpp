#include <algorithm>
#include <atomic>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/engine.h"

namespace rd {

namespace {
float wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // Angles within rounding of a full turn read as 0, as a player would expect.
    if (r > 359.9995f) r = 0;
    return r;
}

// Most rotations handed in are unit already (sampled poses, turns about an axis). Normalising one
// whose squared length is exactly 1 returns it bit for bit, so that case skips the square root and
// the division; anything else is normalised the way glm::normalize does it, to the same bits.
inline glm::quat unit(const glm::quat& q) {
    const float d = glm::dot(q, q);
    if (d == 1.0f) return q;
    const float len = std::sqrt(d);
    if (len <= 0.0f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const float inv = 1.0f / len;
    return glm::quat(q.w * inv, q.x * inv, q.y * inv, q.z * inv);
}
}  // namespace

glm::quat eulerToQuat(const glm::vec3& d) {
    glm::vec3 r = glm::radians(d);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

glm::vec3 quatToEuler(const glm::quat& q) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    auto R = [&](int r, int c) { return m[c][r]; };  // row r, column c
    float sx = std::clamp(-R(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(R(0, 2), R(2, 2));
        z = std::atan2(R(1, 0), R(1, 1));
    } else {
        y = std::atan2(-R(2, 0), R(0, 0));
        z = 0;
    }
    return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

std::uint64_t Transform::nextStamp() {
    // Shared by every engine of the process; only ever compared for equality.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Transform::changed() { stamp_ = nextStamp(); }

void Transform::setLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    changed();
}
void Transform::setLocalRotation(const glm::quat& q) {
    localRotation_ = unit(q);
    changed();
}
void Transform::setLocalPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
    localPosition_ = p;
    localRotation_ = unit(q);
    changed();
}

void Transform::setLocalScale(const glm::vec3& s) {
    // Code that sizes things every frame (health bars) mostly sets the scale they already have:
    // that is no change, and leaves the caches of everything below as they are.
    if (s == localScale_) return;
    localScale_ = s;
    changed();
}

glm::mat4 Transform::localToWorld() const {
    const std::uint64_t v = version();
    if (worldAt_ != v) {
        const glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) *
                                glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
        world_ = parent_ ? parent_->localToWorld() * local : local;
        worldAt_ = v;
    }
    return world_;
}

glm::vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    return glm::vec3(parent_->localToWorld() * glm::vec4(localPosition_, 1.0f));
}

glm::quat Transform::rotation() const {
    if (!parent_) return localRotation_;
    const std::uint64_t v = version();
    if (rotationAt_ != v) {
        worldRotation_ = parent_->rotation() * localRotation_;
        rotationAt_ = v;
    }
    return worldRotation_;
}

glm::vec3 Transform::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(const glm::vec3& p) {
    if (!parent_) {
        setLocalPosition(p);
        return;
    }
    setLocalPosition(glm::vec3(glm::inverse(parent_->localToWorld()) * glm::vec4(p, 1.0f)));
}

void Transform::setRotation(const glm::quat& q) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::setPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
    setPosition(p);
    setRotation(q);
}

glm::vec3 Transform::transformPoint(const glm::vec3& p) const {
    return glm::vec3(localToWorld() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::inverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(glm::inverse(localToWorld()) * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::inverseTransformDirection(const glm::vec3& d) const {
    return glm::inverse(rotation()) * d;
}

void Transform::rotate(const glm::vec3& degrees, bool relativeToSelf) {
    glm::quat r = eulerToQuat(degrees);
    if (relativeToSelf)
        setLocalRotation(localRotation_ * r);
    else
        setRotation(r * rotation());
}

void Transform::lookAt(const glm::vec3& point, const glm::vec3& worldUp) {
    glm::vec3 dir = point - position();
    if (glm::length(dir) < 1e-6f) return;
    dir = glm::normalize(dir);
    glm::vec3 up = worldUp;
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
    // +z forward: build the basis directly.
    glm::vec3 right = glm::normalize(glm::cross(up, dir));
    glm::vec3 newUp = glm::cross(dir, right);
    glm::mat3 basis(right, newUp, dir);
    setRotation(glm::quat_cast(basis));
}

Transform* Transform::find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view seg = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (seg.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* c : t->children_)
            if (c->owner_.name() == seg && !c->owner_.isDestroyed()) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        t = next;
    }
    return const_cast<Transform*>(t);
}

Transform& Transform::require(std::string_view path) const {
    Transform* t = find(path);
    if (!t) throw SetupError("child \"" + std::string(path) + "\" not found under " + owner_.path());
    return *t;
}

bool Transform::isChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

int Transform::siblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::detachChildren() {
    auto kids = children_;
    for (Transform* c : kids) c->setParent(nullptr, true);
}

namespace {
/// Takes x out of a list kept in creation order. Searched from the back: the object moved is
/// mostly the newest (a copy placed under its parent as it is made), so building stays linear.
template <class T>
void eraseNewest(std::vector<T*>& v, T* x) {
    auto it = std::find(v.rbegin(), v.rend(), x);
    if (it != v.rend()) v.erase(std::next(it).base());
}
}  // namespace

void Transform::setParent(Transform* parent, bool keepWorld) {
    if (parent == parent_) return;
    if (parent && parent->isChildOf(*this))
        throw SetupError("cannot parent " + owner_.path() + " under its own child");
    glm::vec3 wp = position();
    glm::quat wr = rotation();
    glm::vec3 ws = lossyScale();
    Engine& e = owner_.engine();
    if (parent_) {
        eraseNewest(parent_->children_, this);
    } else if (Scene* s = owner_.scene()) {
        eraseNewest(s->roots_, &owner_);
    }
    parent_ = parent;
    if (parent_) {
        parent_->children_.push_back(this);
        e.setSceneOf(owner_, parent_->owner_.scene());
    } else {
        Scene* s = owner_.scene() ? owner_.scene() : e.activeScene();
        if (s) s->roots_.push_back(&owner_);
    }
    if (keepWorld) {
        if (parent_) {
            glm::vec3 ps = parent_->lossyScale();
            localScale_ = glm::vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                    ps.z != 0 ? ws.z / ps.z : ws.z);
        } else {
            localScale_ = ws;
        }
        setRotation(wr);
        setPosition(wp);
    }
    changed();
    e.hierarchyChanged(owner_);
}

}  // namespace rd
