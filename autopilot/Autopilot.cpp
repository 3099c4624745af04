#include "autopilot/Autopilot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "autopilot/AutopilotPad.h"
#include "enemies/AITerroist.h"
#include "engine/engine.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "engine/timing.h"
#include "player/CNMouseLook.h"

namespace {

constexpr float kPi = 3.14159265f;
float deg(float r) { return r * 180.0f / kPi; }
float wrap180(float a) {
    a = std::fmod(a + 180.0f, 360.0f);
    if (a < 0) a += 360.0f;
    return a - 180.0f;
}
float yawOf(const glm::vec3& d) { return deg(std::atan2(d.x, d.z)); }
glm::vec3 flat(glm::vec3 v) {
    v.y = 0;
    float l = glm::length(v);
    return l > 1e-5f ? v / l : glm::vec3(0.0f);
}

/// The described fields that may hold an enemy's health, in the order they are tried: "hhp" is
/// what an enemy has left, "hp" what it started with.
std::vector<const rd::FieldInfo*> healthFieldsOf(const rd::ClassInfo& ci) {
    static const char* kFields[] = {"hhp", "hp", "health"};
    std::vector<const rd::FieldInfo*> out;
    for (const char* f : kFields)
        if (const rd::FieldInfo* fi = ci.field(f)) out.push_back(fi);
    return out;
}

bool isZombieKind(std::string k) {
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
    return k.find("zombie") != std::string::npos;
}

/// The magazine count of a label such as "30" or "30/90".
bool magazineOf(const std::string& text, int& out) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == start || i - start > 6) return false;
    size_t end = i;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && text[i] != '/') return false;
    out = std::stoi(text.substr(start, end - start));
    return true;
}

// Where the HUD shows the magazine.
constexpr const char* kAmmoLabel = "Canvas/SimPanel/TextBullet";

/// Where to aim at an enemy: a little above the middle of its body's capsule, else `height` above
/// its origin.
glm::vec3 bodyPoint(const rd::SceneObject& o, float height) {
    const rd::Transform& t = o.transform();
    if (const auto* body = o.getComponent<rd::CapsuleCollider>())
        return t.position() + t.rotation() * (body->center + glm::vec3(0, body->height * 0.15f, 0));
    return t.position() + glm::vec3(0, height, 0);
}

}  // namespace

void Autopilot::describe(rd::Describe<Autopilot>& d) {
    d.field("bulletSpeed", &Autopilot::bulletSpeed)
        .field("fireRange", &Autopilot::fireRange)
        .field("fireCone", &Autopilot::fireCone)
        .field("turnRate", &Autopilot::turnRate)
        .field("zombieKeepAway", &Autopilot::zombieKeepAway)
        .field("aimHeight", &Autopilot::aimHeight)
        .field("changeWeaponMin", &Autopilot::changeWeaponMin)
        .field("changeWeaponMax", &Autopilot::changeWeaponMax)
        .field("shots", &Autopilot::shots)
        .field("hits", &Autopilot::hits)
        .field("kills", &Autopilot::kills)
        .field("nodesReached", &Autopilot::nodesReached)
        .field("weaponChanges", &Autopilot::weaponChanges)
        .field("reloads", &Autopilot::reloads);
}

void Autopilot::onFirstFrame() {
    rng_.seed(static_cast<std::uint32_t>(object().engine().config().seed * 2654435761u + 17u));
    changeDraw_ = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_);
}

bool Autopilot::findRig() {
    rd::Engine& e = object().engine();
    if (player_ && camera_ && bodyLook_ && camLook_ && cam_) return true;
    rd::SceneObject* p = e.findWithTag("Player");
    rd::SceneObject* c = e.findWithTag("MainCamera");
    if (!p || !c) return false;
    player_ = rd::Ref<rd::SceneObject>(p);
    camera_ = rd::Ref<rd::SceneObject>(c);
    bodyLook_ = rd::Ref<CNMouseLook>(p->getComponent<CNMouseLook>());
    camLook_ = rd::Ref<CNMouseLook>(c->getComponent<CNMouseLook>());
    cam_ = rd::Ref<rd::Camera>(c->getComponent<rd::Camera>());
    stuckFrom_ = p->transform().position();
    return bodyLook_ && camLook_ && cam_;
}

float Autopilot::lookGain(const CNMouseLook& look) const {
    // Degrees of wanted angle per unit of a look axis in one frame (the single-axis modes).
    const float fov = cam_ ? cam_->fieldOfView : 60.0f;
    return std::max(1e-3f, look.sensitivityX / 60.0f * fov);
}

float Autopilot::actualYaw() const { return yawOf(player_->transform().forward()); }

bool Autopilot::readHealth(const rd::SceneObject& o, Seen& s, SeenHow& how, int& hp, const std::string*& kind,
                           bool& same) {
    // Components are only ever added after the others, so the first one with a health field stays
    // the first while it lives.
    if (rd::Component* c = s.healthComponent.get(); c && &c->object() == &o) {
        // The enemies' own health reads the same number as their "hhp" field, without going
        // through the description every frame.
        hp = s.typed ? static_cast<const AITerroist*>(c)->currentHealth()
                     : static_cast<int>(how.healthField->number(c));
        kind = &c->classInfo().name;
        same = true;
        return true;
    }
    same = false;
    s.healthComponent = {};
    s.typed = false;
    for (const auto& c : o.components()) {
        const rd::ClassInfo& ci = c->classInfo();
        auto it = healthFields_.find(&ci);
        if (it == healthFields_.end()) it = healthFields_.emplace(&ci, healthFieldsOf(ci)).first;
        for (const rd::FieldInfo* fi : it->second) {
            if (fi->number) {
                // Every enemy every frame: read the number as it is, not through its JSON.
                hp = static_cast<int>(fi->number(c.get()));
                kind = &ci.name;
                s.healthComponent = rd::Ref<rd::Component>(c.get());
                how.healthField = fi;
                s.typed = ci.isA(rd::classInfoOf<AITerroist>()) && fi == ci.field("hhp");
                return true;
            }
            rd::json v = fi->save(c.get(), rd::SaveContext{});
            if (!v.is_number()) continue;
            hp = v.get<int>();
            kind = &ci.name;
            return true;
        }
    }
    return false;
}

size_t Autopilot::seenFor(int id, size_t& hint) {
    // The enemies come in the same order every frame, so the entry is nearly always the next one.
    const size_t n = seenIds_.size();
    for (size_t k = 0; k < n; ++k) {
        const size_t i = hint + k < n ? hint + k : hint + k - n;
        if (seenIds_[i] == id) {
            hint = i + 1;
            return i;
        }
    }
    seenIds_.push_back(id);
    seen_.emplace_back();
    seenHow_.emplace_back();
    hint = n + 1;
    return n;
}

void Autopilot::track(float dt) {
    rd::Engine& e = object().engine();
    enemies_.clear();
    const long frame = e.clock().frameCount;
    const glm::vec3 me = player_->transform().position();
    static const std::string kNoKind;
    size_t hint = 0;
    for (rd::SceneObject* o : e.findAllWithTag("Enemy")) {
        const size_t at = seenFor(o->instanceId(), hint);
        Seen& s = seen_[at];
        SeenHow& how = seenHow_[at];
        int hp = 0;
        const std::string* kind = &kNoKind;
        bool sameKind = false;
        const bool hasHp = readHealth(*o, s, how, hp, kind, sameKind);
        const glm::vec3 p = o->transform().position();
        const bool alive = !hasHp || hp > 0;
        if (s.known && s.frame == frame - 1) {
            if (dt > 0) s.velocity = glm::mix(s.velocity, (p - s.position) / dt, 0.3f);
            if (hasHp && hp < s.hp && s.alive) ++hits;
            if (s.alive && !alive) {
                ++kills;
                ++killsByKind_[kind->empty() ? "enemy" : *kind];
            }
        } else {
            s.velocity = glm::vec3(0.0f);
        }
        s.position = p;
        s.hp = hp;
        s.alive = alive;
        s.frame = frame;
        // The kind (and so whether it is a zombie) is worked out when first seen or changed.
        if (!s.known || (!sameKind && how.kind != kind)) {
            how.kind = kind;
            s.zombie = isZombieKind(*kind) || isZombieKind(o->name());
        }
        s.known = true;
        if (!alive) continue;
        enemies_.push_back(Enemy{o, s.velocity, s.zombie, glm::length(p - me)});
    }
    // Forget enemies not seen for a while (back in the pool), so the table stays small. Once a
    // second is enough: an entry that old reads the same as none (see the checks above).
    if (frame % 60 == 0) {
        size_t kept = 0;
        for (size_t i = 0; i < seen_.size(); ++i) {
            if (seen_[i].frame < frame - 600) continue;
            if (kept != i) {
                seenIds_[kept] = seenIds_[i];
                seen_[kept] = std::move(seen_[i]);
                seenHow_[kept] = seenHow_[i];
            }
            ++kept;
        }
        seenIds_.resize(kept);
        seen_.resize(kept);
        seenHow_.resize(kept);
    }
}

Autopilot::Enemy* Autopilot::chooseTarget() {
    rd::Engine& e = object().engine();
    const glm::vec3 eye = camera_->transform().position();
    int playerLayer = e.layerIndex("Player");
    std::uint32_t mask = rd::LayerMask::defaultRaycastLayers;
    if (playerLayer >= 0) mask &= ~(1u << playerLayer);
    // Nearest first; a close zombie before anything; the current target is kept on a tie. The
    // candidates are tried best score first, so only those until the first visible cast a ray.
    candidates_.clear();
    for (size_t i = 0; i < enemies_.size(); ++i) {
        const Enemy& en = enemies_[i];
        if (en.distance > fireRange * 1.5f) continue;
        const float score = en.distance - (en.zombie && en.distance < zombieKeepAway * 1.5f ? 100.0f : 0.0f) -
                            (en.object->instanceId() == targetId_ ? 3.0f : 0.0f);
        candidates_.push_back({score, i});
    }
    // In score order, and among equal scores the earlier enemy first, as a scan keeping the
    // first best would. Picked one at a time, the best of those left moved to the front: the
    // first is nearly always visible, so this is a pass or two, with no buffer to allocate.
    Enemy* best = nullptr;
    for (size_t k = 0; k < candidates_.size(); ++k) {
        size_t m = k;
        for (size_t j = k + 1; j < candidates_.size(); ++j)
            if (candidates_[j].first < candidates_[m].first) m = j;
        std::rotate(candidates_.begin() + static_cast<std::ptrdiff_t>(k),
                    candidates_.begin() + static_cast<std::ptrdiff_t>(m),
                    candidates_.begin() + static_cast<std::ptrdiff_t>(m) + 1);
        Enemy& en = enemies_[candidates_[k].second];
        const glm::vec3 aim = bodyPoint(*en.object, aimHeight);
        // Visible unless something other than the enemy (or a part of it) is in the way.
        if (rd::Physics::sightLine(eye, aim, *en.object, mask, true) != rd::SightLine::Blocked) {
            best = &en;
            break;
        }
    }
    targetId_ = best ? best->object->instanceId() : 0;
    return best;
}

void Autopilot::aimAt(const glm::vec3& point, float dt) {
    auto& pad = object().engine().service<autopilot::AutopilotPad>();
    const glm::vec3 eye = camera_->transform().position();
    const glm::vec3 d = point - eye;
    const float maxStep = turnRate * dt;

    // Yaw: the body's look wants rotationX relative to the yaw it started with.
    CNMouseLook& body = *bodyLook_;
    const float yaw0 = yawOf(body.originalRotation * glm::vec3(0, 0, 1));
    const float want = body.rotationX + wrap180(yawOf(d) - yaw0 - body.rotationX);
    const float yawStep = std::clamp(want - body.rotationX, -maxStep, maxStep);
    pad.setAxis("Mouse X", yawStep / lookGain(body));

    // Pitch: positive angles look up; the recoil rides on top of the wanted pitch.
    CNMouseLook& cam = *camLook_;
    const float elevation = deg(std::atan2(d.y, std::max(1e-3f, glm::length(glm::vec2(d.x, d.z)))));
    const float wantPitch = std::clamp(elevation - CNMouseLook::fireRateValue, cam.minimumY, cam.maximumY);
    const float pitchStep = std::clamp(wantPitch - cam.rotationY, -maxStep, maxStep);
    pad.setAxis("Mouse Y", -pitchStep / lookGain(cam));
}

void Autopilot::stickTowards(const glm::vec3& worldDir, float speed) {
    auto& pad = object().engine().service<autopilot::AutopilotPad>();
    const glm::vec3 f = flat(player_->transform().forward());
    const glm::vec3 r = flat(player_->transform().right());
    glm::vec2 s(glm::dot(worldDir, r), glm::dot(worldDir, f));
    if (glm::length(s) > 1e-4f) s = glm::normalize(s) * std::clamp(speed, 0.0f, 1.0f);
    pad.setAxis("Horizontal", s.x);
    pad.setAxis("Vertical", s.y);
}

bool Autopilot::pickNode() {
    rd::Engine& e = object().engine();
    const glm::vec3 me = player_->transform().position();
    // The map's navigation nodes (children of "WaypointPathfinder"), else its spawn points.
    std::vector<rd::SceneObject*> nodes;
    if (rd::SceneObject* finder = e.find("WaypointPathfinder"))
        for (rd::Transform* c : finder->transform().children()) nodes.push_back(&c->object());
    if (nodes.size() < 2) nodes = e.findAllWithTag("Waypoint");
    for (int attempt = 0; attempt < 8; ++attempt) {
        glm::vec3 goal;
        if (nodes.size() >= 2) {
            int n = std::uniform_int_distribution<int>(0, static_cast<int>(nodes.size()) - 1)(rng_);
            if (n == node_) continue;
            node_ = n;
            goal = nodes[static_cast<size_t>(n)]->transform().position();
        } else {
            std::uniform_real_distribution<float> r(-25.0f, 25.0f);
            goal = me + glm::vec3(r(rng_), 0, r(rng_));
        }
        auto on = rd::Navigation::nearestPoint(goal);
        if (!on) continue;
        auto path = rd::Navigation::findPath(me, *on);
        if (!path || path->size() < 2) continue;
        goal_ = *on;
        path_ = std::move(*path);
        corner_ = 1;
        hasGoal_ = true;
        return true;
    }
    hasGoal_ = false;
    return false;
}

void Autopilot::walk(float dt) {
    const glm::vec3 me = player_->transform().position();
    if (!hasGoal_ && !pickNode()) {
        stickTowards(glm::vec3(0.0f), 0);
        return;
    }
    while (corner_ < path_.size() &&
           glm::length(glm::vec2(path_[corner_].x - me.x, path_[corner_].z - me.z)) < 0.7f)
        ++corner_;
    if (corner_ >= path_.size()) {
        ++nodesReached;
        hasGoal_ = false;
        stickTowards(glm::vec3(0.0f), 0);
        return;
    }
    const glm::vec3 dir = flat(path_[corner_] - me);
    stickTowards(dir, 1);
    // Look where it walks, level, so that enemies ahead come into view.
    const glm::vec3 eye = camera_->transform().position();
    aimAt(eye + dir * 10.0f, dt);
}

void Autopilot::watchAmmo() {
    rd::Engine& e = object().engine();
    auto& pad = e.service<autopilot::AutopilotPad>();
    int mag = -1;
    if (ammoLabel_ && ammoLabel_->isActiveAndEnabled() && magazineOf(ammoLabel_->text, mag)) {
        if (lastAmmo_ >= 0 && mag < lastAmmo_) shots += lastAmmo_ - mag;
        lastAmmo_ = mag;
    } else if (ammoLook_ <= 0) {
        // The label a player reads; looked up again now and then (weapons change, HUDs reload).
        ammoLook_ = 1;
        ammoLabel_ = {};
        lastAmmo_ = -1;
        if (rd::SceneObject* o = e.findByPath(kAmmoLabel))
            if (auto* t = o->getComponent<rd::Text>()) {
                ammoLabel_ = rd::Ref<rd::Text>(t);
                if (!magazineOf(t->text, lastAmmo_)) lastAmmo_ = -1;
            }
    }
    if (mag == 0 && reloadWait_ <= 0) {
        pad.tap("Reload");
        ++reloads;
        reloadWait_ = 2.5f;
    }
}

void Autopilot::onFrame() {
    rd::Engine& e = object().engine();
    auto& pad = e.service<autopilot::AutopilotPad>();
    const float dt = rd::Time::deltaTime();
    if (!findRig()) {
        pad.releaseAll();
        return;
    }
    // A dead player (its controller switched off) plays no more.
    if (!bodyLook_->isActiveAndEnabled()) {
        if (!dead_) pad.releaseAll();
        dead_ = true;
        return;
    }
    if (dt <= 0) return;  // paused
    if (!sprintPressed_) {
        pad.hold("Sprint", true);
        sprintPressed_ = true;
    }
    // A look axis keeps its value: it turns the view every frame until written again.
    pad.setAxis("Mouse X", 0);
    pad.setAxis("Mouse Y", 0);
    reloadWait_ -= dt;
    ammoLook_ -= dt;
    track(dt);
    watchAmmo();

    Enemy* target = chooseTarget();
    const glm::vec3 me = player_->transform().position();
    if (target) {
        const glm::vec3 eye = camera_->transform().position();
        glm::vec3 aim = bodyPoint(*target->object, aimHeight);
        const float t = glm::length(aim - eye) / std::max(1.0f, bulletSpeed);
        aim += target->velocity * t;
        aimAt(aim, dt);
        const glm::vec3 view = camera_->transform().forward();
        const float err = deg(
            std::acos(std::clamp(glm::dot(glm::normalize(view), glm::normalize(aim - eye)), -1.0f, 1.0f)));
        pad.hold("Fire", err < fireCone && target->distance < fireRange);

        const glm::vec3 to = flat(target->object->transform().position() - me);
        strafeTime_ -= dt;
        if (strafeTime_ <= 0) {
            strafe_ = -strafe_;
            strafeTime_ = std::uniform_real_distribution<float>(1.0f, 2.5f)(rng_);
        }
        const glm::vec3 side = glm::vec3(to.z, 0, -to.x) * strafe_;
        if (target->zombie && target->distance < zombieKeepAway) {
            // Back off, sideways as well so as not to back into a wall for long.
            stickTowards(flat(-to + side * 0.6f), 1);
        } else {
            stickTowards(side, 0.5f);
        }
        hasGoal_ = false;  // plan afresh once the fight is over
    } else {
        pad.hold("Fire", false);
        walk(dt);
    }

    // Stuck against something: jump and go somewhere else.
    stuckTime_ += dt;
    if (stuckTime_ > 1.5f) {
        const bool pushing = rd::Input::getAxis("Horizontal") != 0 || rd::Input::getAxis("Vertical") != 0;
        if (pushing && glm::length(me - stuckFrom_) < 0.3f) {
            pad.tap("Jump");
            hasGoal_ = false;
            strafe_ = -strafe_;
        }
        stuckFrom_ = me;
        stuckTime_ = 0;
    }

    sinceChange_ += dt;
    if (sinceChange_ >= changeWeaponMin + changeDraw_ * std::max(0.0f, changeWeaponMax - changeWeaponMin)) {
        pad.tap("ChangeWeapon");
        ++weaponChanges;
        lastAmmo_ = -1;
        ammoLabel_ = {};
        sinceChange_ = 0;
        changeDraw_ = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_);
    }
}
