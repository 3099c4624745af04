/*
 * Drives an enemy as a state machine run once a frame. It roams between navigation nodes until the
 * player is near and visible, closes in, shoots from a standstill, runs to a random node after a
 * while and then returns to where it last saw the player. The navigation agent moves it while
 * roaming and hiding, but direct transform changes move it in ATTACK, so each switch must turn the
 * agent on or off. Damage ends in DEAD and a delayed deactivation, and onEnable sets the enemy up
 * for another life.
 */
#include "enemies/AITerroist.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/timing.h"
#include "engine/ui.h"
#include "game_state/ObjectPooler.h"
#include "game_state/ProjectileLaunch.h"
#include "game_state/Static.h"

namespace {

// Fade time shared by crossFadeClip and blendClip.
constexpr float kFade = 0.3f;

// Drops the height, so distances and angles are measured on the ground plane.
glm::vec3 flat(glm::vec3 v) { return {v.x, 0.0f, v.z}; }

/// The yaw-only rotation looking along d (d.y ignored).
glm::quat yawLooking(glm::vec3 d) {
    // The arguments are x then z because yaw 0 faces +z: d = (1, 0, 0) gives 90 degrees.
    return glm::angleAxis(std::atan2(d.x, d.z), glm::vec3(0.0f, 1.0f, 0.0f));
}

/// Keeps only the yaw of a rotation.
glm::quat yawOnly(const glm::quat& q) { return rd::eulerToQuat({0.0f, rd::quatToEuler(q).y, 0.0f}); }

}  // namespace

void AITerroist::describe(rd::Describe<AITerroist>& d) {
    d.field("bone", &AITerroist::bone)
        .field("layerMask", &AITerroist::layerMask)
        .field("targetRandom", &AITerroist::targetRandom)
        .field("nodeArrayPoints", &AITerroist::nodeArrayPoints)
        .field("shootRange", &AITerroist::shootRange)
        .field("shootAngle", &AITerroist::shootAngle)
        .field("dontComeCloserRange", &AITerroist::dontComeCloserRange)
        .field("attackRange", &AITerroist::attackRange)
        .field("delayShootTime", &AITerroist::delayShootTime)
        .field("anim", &AITerroist::anim)
        .field("speed", &AITerroist::speed)
        .field("runSpeed", &AITerroist::runSpeed)
        .field("rotationSpeed", &AITerroist::rotationSpeed)
        .field("target", &AITerroist::target)
        .field("jumping", &AITerroist::jumping)
        .field("fireSound", &AITerroist::fireSound)
        .field("soundDie", &AITerroist::soundDie)
        .field("hahaSound", &AITerroist::hahaSound)
        .field("isAttacking", &AITerroist::isAttacking)
        .field("timeGoHide", &AITerroist::timeGoHide)
        .field("hp", &AITerroist::hp)
        .field("hhp", &AITerroist::hhp)
        .field("muzzleFlash", &AITerroist::muzzleFlash)
        .field("audioSource", &AITerroist::audioSource)
        .field("state", &AITerroist::state)
        .field("lastVisiblePlayerPosition", &AITerroist::lastVisiblePlayerPosition)
        .field("healthBar", &AITerroist::healthBar)
        .field("hBar", &AITerroist::hBar)
        .field("agent", &AITerroist::agent)
        .field("timeCount", &AITerroist::timeCount)
        .field("lastPos", &AITerroist::lastPos)
        .field("TIMERANDOMHIDE", &AITerroist::TIMERANDOMHIDE)
        .field("TIMEATTACK", &AITerroist::TIMEATTACK)
        .field("scoreAdward", &AITerroist::scoreAdward)
        .field("mTransform", &AITerroist::mTransform)
        .field("sphereCollider", &AITerroist::sphereCollider)
        .field("shootAniName", &AITerroist::shootAniName)
        .field("walkAniName", &AITerroist::walkAniName)
        .field("runAniName", &AITerroist::runAniName)
        .field("idleAniName", &AITerroist::idleAniName);
    // These strings are what invoke and startRoutine are given elsewhere in the class, so renaming
    // one means changing its callers too.
    d.op("damage", &AITerroist::damage)
        .op("stopAttack", &AITerroist::stopAttack)
        .op("disableObject", &AITerroist::disableObject)
        .op("jump", &AITerroist::jump)
        .routine("ShootWhenRun", &AITerroist::ShootWhenRun)
        .routine("Shoot", &AITerroist::Shoot);
}

// ---- shared helpers ----

rd::SceneObject& AITerroist::player() const { return *target.checked("AITerroist.target"); }

rd::Transform& AITerroist::own() const {
    // Cached at creation; before that (or on a bad copy) the object's own transform is the same.
    rd::SceneObject* o = mTransform.get();
    return o ? o->transform() : transform();
}

glm::vec3 AITerroist::randomNode() const {
    rd::SceneObject& nodes = *nodeArrayPoints.checked("AITerroist.nodeArrayPoints");
    const int count = static_cast<int>(nodes.transform().childCount());
    // Without this check an empty node list would lead to dereferencing a child that does not
    // exist.
    if (count < 1) throw rd::SetupError("WaypointPathfinder has no navigation nodes");
    return nodes.transform().child(static_cast<size_t>(rd::Random::range(0, count)))->position();
}

// Swaps each configured name for the full name of a clip containing it, so "run" could become
// "run_ak47". After a match the longer name is the one searched for, so a later clip replaces it
// only if it contains that whole name. Must run before clips are indexed by these fields.
void AITerroist::resolveClipNames() {
    rd::Animation& a = *anim.checked("AITerroist.anim");
    std::string* fields[] = {&shootAniName, &walkAniName, &runAniName, &idleAniName};
    for (const auto& s : a.states())
        for (std::string* f : fields)
            if (s->name().find(*f) != std::string::npos) *f = s->name();
}

float AITerroist::horizontalDistanceToPlayer() const {
    return glm::length(flat(player().transform().position() - own().position()));
}

// Angle in degrees between the enemy's heading and p, ignoring height. A point straight above or
// below has no direction and gives 0, which counts as faced. The clamp keeps rounding from pushing
// acos outside its domain and yielding NaN.
float AITerroist::angleTo(glm::vec3 p) const {
    const glm::vec3 f = flat(own().forward());
    const glm::vec3 d = flat(p - own().position());
    const float lf = glm::length(f), ld = glm::length(d);
    if (lf < 1e-6f || ld < 1e-6f) return 0.0f;
    return glm::degrees(std::acos(glm::clamp(glm::dot(f, d) / (lf * ld), -1.0f, 1.0f)));
}

bool AITerroist::nearGoal() const {
    const glm::vec3 p = own().position();
    const float dx = targetRandom.x - p.x, dz = targetRandom.z - p.z;
    return dx * dx + dz * dz < 2.0f;
}

void AITerroist::playClip(const std::string& name, rd::PlayMode mode) {
    anim.checked("AITerroist.anim")->play(name, mode);
}
void AITerroist::crossFadeClip(const std::string& name) {
    anim.checked("AITerroist.anim")->crossFade(name, kFade);
}
void AITerroist::blendClip(const std::string& name, float weight) {
    anim.checked("AITerroist.anim")->blend(name, weight, kFade);
}

void AITerroist::playDeathClip() {
    playClip("dead" + std::to_string(rd::Random::range(1, 4)), rd::PlayMode::StopAll);
}

rd::Camera* AITerroist::mainCameraThisFrame() const {
    // Every health bar asks, every frame: the camera is looked up once a frame for all of them
    // (and again should the one found be switched off meanwhile).
    struct Found {
        const rd::Engine* engine = nullptr;
        long frame = -1;
        rd::Ref<rd::Camera> camera;
    };
    // One cache for all enemies. The engine is part of the key so that a camera found in one
    // engine is not handed out in another. A missing camera is not remembered, so the next caller
    // looks again.
    static Found found;
    const rd::Engine& e = object().engine();
    const long frame = e.clock().frameCount;
    if (found.engine == &e && found.frame == frame)
        if (rd::Camera* c = found.camera.get(); c && c->isActiveAndEnabled()) return c;
    rd::Camera* c = rd::Camera::main();
    found = Found{&e, frame, rd::Ref<rd::Camera>(c)};
    return c;
}

// ---- hooks ----

void AITerroist::findSharedParts() {
    rd::Engine& e = object().engine();
    agent = rd::Ref<rd::NavMeshAgent>(getComponent<rd::NavMeshAgent>());
    audioSource = rd::Ref<rd::AudioSource>(getComponent<rd::AudioSource>());
    // The nodes are required at once, while the player may be absent here. player() reports that
    // when it is first needed.
    nodeArrayPoints = rd::Ref<rd::SceneObject>(&e.require("WaypointPathfinder"));
    target = rd::Ref<rd::SceneObject>(e.findWithTag("Player"));
    resolveClipNames();
}

void AITerroist::onCreate() {
    rd::Engine& e = object().engine();
    findSharedParts();
    rd::Animation& a = *anim.checked("AITerroist.anim");
    // Indexed by the names findSharedParts has just resolved, so that call has to come first.
    a[runAniName].speed = 1.8f;
    a[walkAniName].speed = 1.8f;
    rd::SceneObject& upper = *bone.checked("AITerroist.bone");
    // The shooting and idle clips sit on a higher layer and are limited to the upper bone and its
    // children, so they can play over the legs' walk or run. That is why walking and running calls
    // are often followed by a blend of the idle clip.
    for (const std::string* name : {&shootAniName, &idleAniName}) {
        rd::AnimationState& s = a[*name];
        s.layer = 5;
        s.addMixingTransform(upper.transform(), true);
    }
    a.play("idleall");
    lastPos = player().transform().position();
    state = GOTOLASTPOSTARGET;
    timeGoHide = rd::Random::range(5.0f, 12.0f);
    muzzleFlash.checked("AITerroist.muzzleFlash")->setActive(false);
    rd::SceneObject& canvas = e.require("Canvas");
    rd::Transform* layer = canvas.transform().child(0);
    if (!layer) throw rd::SetupError("Canvas has no child to hold health bars");
    rd::SceneObject* barTemplate = healthBar.get();
    if (!barTemplate) throw rd::SetupError("AITerroist.healthBar is none");
    // Each enemy owns a bar, parented to the canvas and not to the enemy.
    rd::SceneObject& bar = e.instantiate(*barTemplate, layer);
    bar.transform().setLocalPosition(glm::vec3(0.0f));
    bar.transform().setLocalScale(glm::vec3(1.0f));
    // Hidden until updateHealthBar finds the enemy in view.
    bar.setActive(false);
    hBar = rd::Ref<rd::SceneObject>(&bar);
    mTransform = rd::Ref<rd::SceneObject>(&object());
    sphereCollider = rd::Ref<rd::SphereCollider>(getComponent<rd::SphereCollider>());
}

void AITerroist::onEnable() {
    forgetSight();
    state = GOTOLASTPOSTARGET;
    targetRandom = randomNode();
    // `hp` is full health and `hhp` what is left. With hp 100 and level 2 both become 140.
    hp = hp + 20 * Static::level;
    hhp = hp;
    if (rd::SceneObject* bar = hBar.get()) bar->transform().setLocalScale(glm::vec3(1.0f));
    if (rd::NavMeshAgent* a = agent.get()) {
        // The agent may still be off from an attack, so it is enabled before it gets a
        // destination.
        a->setEnabled(true);
        a->setDestination(targetRandom);
        a->setEnabled(true);
        a->resume();
        a->speed = speed;
    }
    playClip(walkAniName);
    blendClip(idleAniName);
    // Undoes what takeDamage did to the body and the capsule at death.
    setBody(0.1f, true);
    if (auto* capsule = getComponent<rd::CapsuleCollider>()) capsule->setEnabled(true);
}

// The state blocks are separate ifs in a fixed order, so a change to a state handled further down
// takes effect in the same frame, such as ATTACK to ATTACKSHOOT. A change to one handled higher up
// waits for the next frame.
void AITerroist::onFrame() {
    if (state == DEAD) return;
    const float dt = rd::Time::deltaTime();
    if (state == ATTACK) {
        if (CanSeeTarget()) {
            // MoveTowards writes the transform itself, so the agent has to stop steering first.
            if (rd::NavMeshAgent* a = agent.get(); a && a->enabled()) {
                a->stop();
                a->setEnabled(false);
            }
            if (auto* s = sphereCollider.get()) s->setEnabled(true);
            // Kept fresh while the player is visible. It is the place to search once sight is
            // lost.
            lastVisiblePlayerPosition = player().transform().position();
            const float dist = horizontalDistanceToPlayer();
            if (dist > dontComeCloserRange)
                MoveTowards(lastVisiblePlayerPosition);
            else
                RotateTowards(lastVisiblePlayerPosition);
            const float angle = angleTo(lastVisiblePlayerPosition);
            if (!isAttacking) {
                // In range and faced, the enemy stops to shoot. With shootRange 15 and a distance
                // of 20 it stays in ATTACK and fires while running. `isAttacking` holds off a new
                // shot until the last one's wait is over.
                if (dist < shootRange && angle < shootAngle)
                    state = ATTACKSHOOT;
                else if (dist >= shootRange && angle < shootAngle)
                    startRoutine("ShootWhenRun");
            }
        } else {
            if (auto* s = sphereCollider.get()) s->setEnabled(false);
            rd::NavMeshAgent& a = *agent.checked("AITerroist.agent");
            // Enabled before resume and setDestination, because the attack switched the agent off.
            a.setEnabled(true);
            a.speed = speed;
            a.resume();
            crossFadeClip(runAniName);
            blendClip(idleAniName);
            state = GOTOLASTPOSTARGET;
            // Once this point is reached, the roaming block picks a random node.
            targetRandom = lastVisiblePlayerPosition;
            a.setDestination(targetRandom);
        }
    }
    if (state == ATTACKSHOOT) {
        // Counts time spent in ATTACKSHOOT. checkAttackPlayer zeroes it, so each new engagement
        // starts with the full TIMEATTACK.
        timeGoHide += dt;
        if (timeGoHide > TIMEATTACK) {
            timeGoHide = 0;
            state = GOHIDE;
            TIMERANDOMHIDE = rd::Random::range(4.0f, 8.0f);
            rd::NavMeshAgent& a = *agent.checked("AITerroist.agent");
            a.setEnabled(true);
            if (auto* s = sphereCollider.get()) s->setEnabled(false);
            a.speed = runSpeed;
            crossFadeClip(runAniName);
            targetRandom = randomNode();
            a.resume();
            a.setDestination(targetRandom);
            return;  // no health-bar update this frame
        }
        if (CanSeeTarget()) {
            lastVisiblePlayerPosition = player().transform().position();
            const float angle = angleTo(lastVisiblePlayerPosition);
            if (!isAttacking) {
                RotateTowards(lastVisiblePlayerPosition);
                if (angle < shootAngle) startRoutine(shootAniName);
            }
        } else {
            // The search for a player lost while shooting is done at runSpeed, unlike the one
            // begun from ATTACK.
            state = GOTOLASTPOSTARGET;
            crossFadeClip(runAniName);
            targetRandom = lastVisiblePlayerPosition;
            rd::NavMeshAgent& a = *agent.checked("AITerroist.agent");
            a.setEnabled(true);
            a.resume();
            if (auto* s = sphereCollider.get()) s->setEnabled(false);
            a.speed = runSpeed;
            a.setDestination(targetRandom);
        }
    }
    if (state == GOHIDE) {
        playClip(idleAniName);
        // Hiding lasts until the node is reached, and the player is not looked for on the way. The
        // roaming block below then runs in this same frame.
        if (nearGoal()) {
            state = GOTOLASTPOSTARGET;
            targetRandom = lastVisiblePlayerPosition;
            agent.checked("AITerroist.agent")->setDestination(targetRandom);
        }
    }
    if (state == GOTOLASTPOSTARGET) {
        // This may set ATTACK, whose block is above and so first runs next frame. The arrival
        // check below still runs in this one.
        checkAttackPlayer();
        if (nearGoal()) {
            targetRandom = randomNode();
            rd::NavMeshAgent& a = *agent.checked("AITerroist.agent");
            a.setDestination(targetRandom);
            crossFadeClip(walkAniName);
            blendClip(idleAniName);
            a.speed = speed;
            if (auto* s = sphereCollider.get()) s->setEnabled(false);
        }
    }
    updateHealthBar();
}

void AITerroist::onDisable() {
    // The bar hangs under the canvas, so deactivating the enemy would not hide it.
    if (rd::SceneObject* bar = hBar.get()) bar->setActive(false);
}

void AITerroist::updateHealthBar() {
    rd::SceneObject* bar = hBar.get();
    if (!bar) return;
    rd::Camera* cam = mainCameraThisFrame();
    if (!cam) throw rd::SetupError("no main camera for the health bar");
    // The anchor is 5 units above the enemy. sp.z is the depth in front of the camera, so zero or
    // less means there is nothing to draw.
    const glm::vec3 sp = cam->worldToScreenPoint(own().position() + glm::vec3(0.0f, 5.0f, 0.0f));
    if (sp.z > 0.0f && sp.z < 40.0f) {
        bar->setActive(true);
        rd::RectTransform* rt = hBarRect_.get();
        // The rect is fetched again only when the bar object has changed.
        if (!rt || &rt->object() != bar) {
            rt = bar->getComponent<rd::RectTransform>();
            hBarRect_ = rd::Ref<rd::RectTransform>(rt);
        }
        if (rt) rt->setScreenPosition({sp.x, sp.y});
        // Shrinks with distance: full size at depth 10, half at 20, a quarter near 40.
        bar->transform().setLocalScale({10.0f / sp.z, 10.0f / sp.z, 1.0f});
    } else {
        bar->setActive(false);
    }
    // The share of health left: 30 of 120 gives 0.25. The fill is written only when the share or
    // the bar behind `hBar` has changed, which spares a transform write on most frames.
    const float f = static_cast<float>(hhp) / static_cast<float>(hp);
    const rd::AliveWatch& on = hBar.watch();
    if (f == shownFill_ && on == shownFillOn_) return;
    if (rd::Transform* fill = bar->transform().child(0)) {
        fill->setLocalScale({f, 1.0f, 1.0f});
        shownFill_ = f;
        shownFillOn_ = on;
    }
}

// ---- sight and steering ----

bool AITerroist::CanSeeTarget() {
    // Resolved before the cached answer is considered, so a missing player is reported on every
    // call.
    rd::SceneObject& p = player();
    // A sight line is a ray through the level, the costliest thing an enemy does in a frame;
    // a few frames late to notice or lose the player is not something a player can tell.
    const long frame = rd::Time::frameCount();
    // Reuses the last answer unless it is missing, too old, from a later frame number, or this
    // enemy's turn has come. Adding the instance id spreads the rays out: with kSightEvery at 4,
    // id 8 is due when frame % 4 is 0 and id 9 when it is 3.
    if (sightFrame_ >= 0 && frame >= sightFrame_ && frame - sightFrame_ < kSightEvery &&
        (frame + object().instanceId()) % kSightEvery != 0)
        return sawTarget_;
    // From 3.2 units above the enemy's position to 1 above the player's, which is also the height
    // fireProjectile aims at.
    const glm::vec3 from = own().position() + glm::vec3(0.0f, 3.2f, 0.0f);
    const glm::vec3 to = p.transform().position() + glm::vec3(0.0f, 1.0f, 0.0f);
    sightFrame_ = frame;
    // Seen when the first thing on the line is the player's own collider.
    sawTarget_ = rd::Physics::linecastReaches(from, to, p, layerMask);
    return sawTarget_;
}

// Starts an attack when the player is in range, visible and less than 12 units higher or lower.
// The distance test comes first because it is far cheaper than the sight ray. Without a player
// nothing happens.
void AITerroist::checkAttackPlayer() {
    rd::SceneObject* p = target.get();
    if (!p) return;
    if (horizontalDistanceToPlayer() > attackRange) return;
    if (!CanSeeTarget()) return;
    if (std::fabs(own().position().y - p->transform().position().y) < 12.0f) {
        timeGoHide = 0;
        state = ATTACK;
        // The source must be silent, so the laugh does not overlap a sound already playing.
        if (rd::AudioSource* a = audioSource.get(); a && !a->isPlaying() && hahaSound)
            a->playOneShot(hahaSound);
    }
}

// Turns at once, without the gradual swing of MoveTowards. Closer than 0.1 units the direction
// means little, so the rotation is kept.
void AITerroist::RotateTowards(glm::vec3 position) {
    crossFadeClip(walkAniName);
    blendClip(idleAniName);
    const glm::vec3 d = flat(position - own().position());
    if (glm::length(d) < 0.1f) return;
    own().setRotation(yawLooking(d));
}

// Turns part of the way to the goal, then steps along its own heading, so the path curves. With
// rotationSpeed 5 and a frame of 0.02 s it covers a tenth of the remaining turn. Height is left
// alone.
void AITerroist::MoveTowards(glm::vec3 position) {
    rd::Transform& t = own();
    const float dt = rd::Time::deltaTime();
    const glm::vec3 d = position - t.position();
    if (glm::length(flat(d)) > 1e-6f)
        t.setRotation(
            yawOnly(glm::slerp(t.rotation(), yawLooking(d), glm::clamp(rotationSpeed * dt, 0.0f, 1.0f))));
    t.setPosition(t.position() + flat(t.forward() * speed) * dt);
    crossFadeClip(runAniName);
    // Detects being stuck. The limit is per call, so at 60 frames a second it equals 2.4 units a
    // second. Once more than 2 seconds of such frames add up, the enemy gives up the direct line
    // and lets the agent take it to the nearest node.
    if (glm::length(flat(t.position() - lastPos)) < 0.04f) {
        timeCount += dt;
        if (timeCount > 2.0f) {
            timeCount = 0;
            rd::SceneObject& nodes = *nodeArrayPoints.checked("AITerroist.nodeArrayPoints");
            // Compared with squared distances, so nodes beyond about 447 units are passed over and
            // `targetRandom` stays as it was.
            float best = 200000.0f;
            for (rd::Transform* node : nodes.transform().children()) {
                const glm::vec3 v = node->position() - t.position();
                const float s = glm::dot(v, v);
                if (s < best) {
                    best = s;
                    targetRandom = node->position();
                }
            }
            state = GOTOLASTPOSTARGET;
            if (auto* s = sphereCollider.get()) s->setEnabled(false);
            rd::NavMeshAgent& a = *agent.checked("AITerroist.agent");
            a.setEnabled(true);
            a.resume();
            a.setDestination(targetRandom);
        }
    }
    lastPos = t.position();
}

// ---- shots ----

void AITerroist::fireProjectile() {
    const glm::vec3 muzzle = muzzleFlash.checked("AITerroist.muzzleFlash")->transform().position();
    glm::vec3 dir = player().transform().position() + glm::vec3(0.0f, 1.0f, 0.0f) - muzzle;
    // Normalizing a zero vector would give NaN, so a muzzle right at the aim point keeps it as it
    // is.
    if (glm::length(dir) > 1e-6f) dir = glm::normalize(dir);
    launchProjectile("BulletEnemy", muzzle, dir);
}

rd::Routine AITerroist::ShootWhenRun() {
    isAttacking = true;
    if (fireSound) audioSource.checked("AITerroist.audioSource")->playOneShot(fireSound);
    crossFadeClip(runAniName);
    fireProjectile();
    // The state machine keeps running during this wait, so the enemy goes on moving between shots.
    co_await rd::waitSeconds(delayShootTime + 0.3f);
    isAttacking = false;
}

rd::Routine AITerroist::Shoot() {
    isAttacking = true;
    rd::SceneObject& flash = *muzzleFlash.checked("AITerroist.muzzleFlash");
    flash.setActive(true);
    if (fireSound) audioSource.checked("AITerroist.audioSource")->playOneShot(fireSound);
    playClip("shoot_ak47", rd::PlayMode::StopAll);
    fireProjectile();
    co_await rd::waitSeconds(0.05);
    // Fetched again, because the flash object may have gone while the routine was suspended.
    if (rd::SceneObject* f = muzzleFlash.get()) f->setActive(false);
    // With a clip of 0.5 s and a delay of 1, the next shot can come 1.55 s after this one began.
    co_await rd::waitSeconds((*anim.checked("AITerroist.anim"))["shoot_ak47"].length() + delayShootTime);
    isAttacking = false;
}

// ---- messages ----

bool AITerroist::takeDamage(int dam) {
    // True comes back only for the hit that kills. With 30 left, 50 damage clamps to 0 and returns
    // true, and later hits stop here, so damage schedules the deactivation once per life.
    if (hhp < 1) return false;
    hhp -= dam;
    if (hhp > 0) return false;
    hhp = 0;
    if (rd::AudioSource* a = audioSource.get()) {
        a->stop();
        if (soundDie) a->playOneShot(soundDie);
    }
    state = DEAD;
    // The agent is off during ATTACK, so it is stopped only when enabled.
    if (rd::NavMeshAgent* a = agent.get(); a && a->enabled()) a->stop();
    // Gravity goes off and drag goes up because the capsule is disabled next, and the body could
    // otherwise fall through the floor.
    setBody(5, false);
    if (auto* capsule = getComponent<rd::CapsuleCollider>()) capsule->setEnabled(false);
    playDeathClip();
    return true;
}

void AITerroist::setBody(float drag, bool useGravity) {
    if (auto* body = getComponent<rd::Rigidbody>()) {
        body->drag = drag;
        body->angularDrag = drag;
        body->useGravity = useGravity;
    }
}

void AITerroist::damage(int dam) {
    // The delay leaves time for the death clip before the object vanishes.
    if (takeDamage(dam)) invoke("disableObject", 5);
}

void AITerroist::stopAttack() {
    // onFrame has no block for IDLE, so the enemy stands still with only its health bar updated
    // until something sets another state.
    state = IDLE;
    playClip(idleAniName);
}

// The force scales with the body's mass, so heavy and light enemies get the same acceleration:
// mass 2 gives 640. Calls while `jumping` is set do nothing.
void AITerroist::jump() {
    if (jumping) return;
    crossFadeClip(runAniName);
    if (auto* body = getComponent<rd::Rigidbody>())
        body->addForce(glm::vec3(0.0f, body->mass * 320.0f, 0.0f));
    jumping = true;
}

// Deactivates instead of destroying, so the same object can be enabled again through onEnable.
void AITerroist::disableObject() { object().setActive(false); }
