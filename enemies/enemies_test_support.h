/*
 * Builds an engine with just enough scene around it for an enemy's AI to run frame by frame. The
 * World constructor lays out the fixed objects; a test then adds nodes, walls and pool items,
 * places enemies with enemy(), and moves time on with frames() or seconds(). Enemies are put
 * together while inactive and switched on last, so their references are in place when their
 * creation steps run. Results come back through field() and stateOf(), which read by registered
 * name, and through hits(), which the probe on the player fills.
 */
#pragma once
// Small worlds for the enemy tests: a player, a canvas, a main camera, navigation nodes, a pool,
// and enemies built in code with empty clips of the names their templates carry.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "enemies/AITerroist.h"
#include "enemies/AIZombie.h"
#include "enemies/OnIdle.h"
#include "enemies/SpawEnemy.h"
#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "game_state/ObjectPooler.h"
#include "game_state/Static.h"
#include "tests/support/temp_dir.h"

namespace enemies_test {

// Fifty frames make one second of game time; seconds() converts with this value.
constexpr float kDt = 0.02f;

/// Records the player's "ApplyDamage" messages.
class DamageProbe : public rd::Component {
    RD_COMPONENT(DamageProbe)
public:
    // Damage amounts in order of arrival, one entry per message; nothing here empties the list
    // between steps of a test.
    std::vector<int> hits;
    void ApplyDamage(int dam) { hits.push_back(dam); }
};
inline void DamageProbe::describe(rd::Describe<DamageProbe>& d) {
    // The registered name is what a message is matched against, so it must stay "ApplyDamage".
    d.op("ApplyDamage", &DamageProbe::ApplyDamage);
}

/// A field's value as scene data and dumps see it.
inline rd::json field(const rd::Component& c, const char* name) {
    // Going through the type's registration reaches private members too; a name that is not
    // registered throws, so a mistyped field fails the test at once.
    const rd::FieldInfo* f = c.classInfo().field(name);
    if (!f) throw std::runtime_error(std::string("no field ") + name);
    return f->save(static_cast<const rd::Component*>(&c), {});
}
inline void setField(rd::Component& c, const char* name, const rd::json& v) {
    const rd::FieldInfo* f = c.classInfo().field(name);
    if (!f) throw std::runtime_error(std::string("no field ") + name);
    rd::LoadContext ctx;
    f->load(static_cast<rd::Component*>(&c), v, ctx);
}
// j must be an array of at least three numbers, in the order x, y, z.
inline glm::vec3 vec(const rd::json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

struct World {
    // Declared before the engine because members are built in order and destroyed in reverse: the
    // directory is there before the engine takes its path and outlives it.
    rd::test::DataDir data;
    rd::Engine e{rd::EngineConfig{.dataDir = data.path, .logToStderr = false}};
    rd::SceneObject* player = nullptr;
    rd::SceneObject* nodes = nullptr;
    rd::SceneObject* canvas = nullptr;
    rd::SceneObject* camera = nullptr;
    rd::SceneObject* barTemplate = nullptr;
    ObjectPooler* pool = nullptr;
    int playerLayer = 8, enemyLayer = 9;

    World() {
        e.types().add<DamageProbe>();
        e.types().add<OnIdle>();
        e.setLayerName(playerLayer, "Player");
        e.setLayerName(enemyLayer, "Enemy");
        rd::Screen::setSize(1280, 720);
        // This level is global and outlives a World, so it is set here to keep one test's value
        // from reaching the next.
        Static::level = 1;
        // The ground is on a layer the enemies' sight does not see. A kinematic body keeps it out
        // of the navigation mesh: these worlds have none, so agents move nothing and the AI's
        // own steps are all that moves the enemies.
        auto& ground = e.createObject("Ground");
        ground.setLayer(10);
        // The box is 1 high and centred at -0.5, so its top lies at y = 0, where enemies and the
        // player stand.
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<rd::BoxCollider>().size = {400, 1, 400};
        ground.addComponent<rd::Rigidbody>().isKinematic = true;
        player = &e.createObject("Player");
        player->setTag("Player");
        player->setLayer(playerLayer);
        auto& capsule = player->addComponent<rd::CapsuleCollider>();
        // With height 3 around y = 1 the capsule reaches from 0.5 below the player's position to
        // 2.5 above it.
        capsule.center = {0, 1, 0};
        capsule.height = 3;
        player->addComponent<DamageProbe>();
        nodes = &e.createObject("WaypointPathfinder");
        canvas = &e.createObject("Canvas");
        canvas->addComponent<rd::RectTransform>();
        canvas->addComponent<rd::Canvas>();
        auto& panel = e.createObject("SimPanel", canvas).addComponent<rd::RectTransform>();
        // Anchors at opposite corners with no extra size make the panel fill the whole canvas.
        panel.anchorMin = {0, 0};
        panel.anchorMax = {1, 1};
        panel.sizeDelta = {0, 0};
        camera = &e.createObject("Main Camera");
        camera->setTag("MainCamera");
        camera->addComponent<rd::Camera>();
        camera->transform().setPosition({0, 5, -1000});  // out of the way unless a test moves it
        // Made among the prototypes, as it serves only as the template that terrorists get in
        // healthBar.
        barTemplate = &e.createObjectIn(e.prototypes(), "HealthBar");
        barTemplate->addComponent<rd::RectTransform>().sizeDelta = {80, 10};
        e.createObject("Fill", barTemplate).addComponent<rd::RectTransform>();
        auto& poolObject = e.createObject("ObjectPooler");
        pool = &poolObject.addComponent<ObjectPooler>();
    }

    // A node is a bare child of the WaypointPathfinder object; its position is all that is set.
    void node(glm::vec3 p) { e.createObject("Node", nodes).transform().setPosition(p); }

    rd::SceneObject& wall(glm::vec3 center, glm::vec3 size) {
        auto& o = e.createObject("Wall");
        o.transform().setPosition(center);
        o.addComponent<rd::BoxCollider>().size = size;
        return o;
    }

    /// A pooled-object template of a tag (a plain object, or with a body for projectiles).
    rd::SceneObject& poolItem(const std::string& tag, int amount, bool body = false) {
        auto& proto = e.createObjectIn(e.prototypes(), tag);
        proto.setTag(tag);
        if (body) {
            // Without gravity a projectile is not pulled off its line of flight.
            proto.addComponent<rd::Rigidbody>().useGravity = false;
            proto.addComponent<rd::SphereCollider>().radius = 0.05f;
        }
        ObjectPoolItem item;
        item.amountToPool = amount;
        item.objectToPool.prototype = rd::Ref<rd::SceneObject>(&proto);
        pool->itemsToPool.push_back(item);
        return proto;
    }

    // Only a name and a length are filled in: enough to find and time a clip, with no motion in
    // it.
    static std::shared_ptr<rd::AnimationClip> clip(const std::string& name, float length = 0.5f) {
        auto c = std::make_shared<rd::AnimationClip>();
        c->name = name;
        c->length = length;
        return c;
    }

    /// An enemy at p, facing +z, with the components its template carries. configure() runs
    /// while it is still inactive, before its creation steps.
    template <class T, class F>
    T& enemy(glm::vec3 p, F configure) {
        // Any T other than AIZombie is built as a terrorist, here and in the branch below.
        const char* name = std::is_same_v<T, AIZombie> ? "Zombie" : "Terrorist";
        rd::SceneObject& o = e.createObject(name);
        o.setActive(false);
        o.setTag("Enemy");
        o.setLayer(enemyLayer);
        o.transform().setPosition(p);
        rd::SceneObject& model = e.createObject("Model", &o);
        rd::SceneObject& hips = e.createObject("Hips", &model);
        rd::SceneObject& spine = e.createObject("Spine", &hips);
        rd::SceneObject& muzzle = e.createObject("Muzzle", &spine);
        // The parents are left at their origins, so the muzzle sits 1.5 above the enemy's position
        // and 0.8 in front of it.
        muzzle.transform().setLocalPosition({0, 1.5f, 0.8f});
        // Keeps physics from tipping the capsule over, so turning is left to the AI.
        o.addComponent<rd::Rigidbody>().freezeRotation = true;
        rd::CapsuleCollider& capsule = o.addComponent<rd::CapsuleCollider>();
        capsule.center = {0, 1, 0};
        capsule.radius = 0.35f;
        o.addComponent<rd::SphereCollider>().setEnabled(false);
        o.addComponent<rd::NavMeshAgent>();
        o.addComponent<rd::AudioSource>().playOnAwake = false;
        rd::Animation& anim = o.addComponent<rd::Animation>();
        // No clip starts by itself; what plays is what the AI asked for.
        anim.playAutomatically = false;
        T& ai = o.addComponent<T>();
        ai.anim = rd::Ref<rd::Animation>(&anim);
        ai.bone = rd::Ref<rd::SceneObject>(&spine);
        // Bits 0 and 8, or 257: enemies on layer 9 and the ground on layer 10 are left out, so
        // neither blocks the view of the player.
        ai.layerMask = rd::LayerMask((1u << 0) | (1u << playerLayer));
        // The choice has to be made at compile time, since each branch names members that the
        // other type need not have.
        if constexpr (std::is_same_v<T, AIZombie>) {
            for (const char* n :
                 {"zombie_walk", "zombie_run", "zombie_idle", "zombie_strike", "dead1", "dead2", "dead3"})
                anim.addClip(clip(n));
            rd::Animator& animator = o.addComponent<rd::Animator>();
            auto controller = std::make_shared<rd::AnimatorController>();
            using Kind = rd::AnimatorController::Parameter::Kind;
            controller->parameters = {
                {"Speed", Kind::Float, 0}, {"Attack", Kind::Trigger, 0}, {"Die", Kind::Trigger, 0}};
            // Idle is the controller's one state, so setting a trigger has no other state to lead
            // to.
            controller->states.push_back({});
            controller->states.back().name = "Idle";
            animator.controller.ptr = controller;
            ai.animator = rd::Ref<rd::Animator>(&animator);
            ai.shootAniName = "strike";
            ai.shootRange = 2;
            ai.shootAngle = 30;
        } else {
            for (const char* n : {"terrorist_walk", "terrorist_run", "terrorist_idle", "idleall", "Shoot",
                                  "shoot_ak47", "dead1", "dead2", "dead3"})
                anim.addClip(clip(n));
            ai.muzzleFlash = rd::Ref<rd::SceneObject>(&muzzle);
            ai.healthBar.prototype = rd::Ref<rd::SceneObject>(barTemplate);
            ai.shootAniName = "Shoot";
        }
        // Runs after the defaults above, so a test can override any of them, such as shootRange,
        // before the enemy wakes.
        configure(ai);
        o.setActive(true);
        return ai;
    }
    template <class T>
    T& enemy(glm::vec3 p) {
        return enemy<T>(p, [](T&) {});
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) e.runFrame(kDt);
    }
    // The added half rounds to the nearest frame: seconds(1) gives 50.5, cut to 50. Without it a
    // quotient just below 50 would lose a frame.
    void seconds(float s) { frames(static_cast<int>(s / kDt + 0.5f)); }

    // Returned by reference, so a test can clear the list between steps as well as read it.
    std::vector<int>& hits() { return player->requireComponent<DamageProbe>().hits; }
};

// Relies on state being saved as a string; for any other kind of value the conversion throws.
inline std::string stateOf(const rd::Component& ai) { return field(ai, "state").get<std::string>(); }

}  // namespace enemies_test
