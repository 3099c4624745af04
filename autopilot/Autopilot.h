#pragma once
// The autopilot player. It looks at the scene the way a player looks at the screen (where the
// enemies tagged "Enemy" are, whether a line of sight reaches them, the navigation mesh, the
// ammunition label) and answers only through the virtual input a person drives: the movement
// stick "Horizontal"/"Vertical", the look axes "Mouse X"/"Mouse Y" and the buttons "Fire",
// "Reload", "ChangeWeapon", "Jump" and "Sprint". It never moves an object or calls game code.
//
// Each frame, after the game's own frame work, it decides; its pad applies the decision in the
// next frame's input phase, as a device would. It walks the mesh from node to node (the
// children of "WaypointPathfinder", else the "Waypoint" objects, else points of the mesh), turns
// towards the nearest enemy it can see, leads its aim by the target's speed, fires when on
// target, reloads when the magazine is empty, changes weapon now and then and backs away from
// zombies that come close. Its own random generator keeps the game's sequence untouched.
// Angles in degrees.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render.h"
#include "engine/ui.h"

class AITerroist;
class CNMouseLook;
namespace rd {
struct FieldInfo;
}

class Autopilot : public rd::Component {
    RD_COMPONENT(Autopilot)
public:
    /// Projectile speed used to lead the aim (scene units per second).
    float bulletSpeed = 120;
    /// Fires only at targets nearer than this.
    float fireRange = 45;
    /// Fires while the aim is within this many degrees of the led target.
    float fireCone = 3;
    /// Turning speed limit, degrees per second.
    float turnRate = 540;
    /// Backs away from a zombie nearer than this.
    float zombieKeepAway = 6;
    /// Height above an enemy's origin that it aims at when the enemy has no body capsule.
    float aimHeight = 1.1f;
    /// Seconds between weapon changes, drawn between these.
    float changeWeaponMin = 20;
    float changeWeaponMax = 45;

    // ---- what it saw (for the summary and dumps) ----
    int shots = 0;
    int hits = 0;
    int kills = 0;
    int nodesReached = 0;
    int weaponChanges = 0;
    int reloads = 0;

    /// Kills by the enemy's kind (its game component's class name).
    const std::map<std::string, int>& killsByKind() const { return killsByKind_; }

    void onFirstFrame() override;
    void onFrame() override;

private:
    // Kept for every enemy every frame: a flat table, its ids apart so that finding an entry
    // reads a few lines, not a heap node per enemy; what is read only when the component that
    // holds its health changes sits in a table of its own.
    struct Seen {
        glm::vec3 position{0.0f};
        int hp = 0;
        glm::vec3 velocity{0.0f};
        bool alive = true;
        bool known = false;
        bool zombie = false;
        bool typed = false;  // healthComponent is one of our enemies: its health is read typed
        long frame = 0;
        // Where its health was read last (a number field): the same component every frame.
        rd::Ref<rd::Component> healthComponent;
    };
    struct SeenHow {
        const std::string* kind = nullptr;  // the class name of its health's component
        const rd::FieldInfo* healthField = nullptr;
    };
    struct Enemy {
        rd::SceneObject* object = nullptr;
        glm::vec3 velocity{0.0f};
        bool zombie = false;
        float distance = 0;
    };

    /// The index of the entry for an instance id, made when new; `hint` is where the search starts.
    size_t seenFor(int id, size_t& hint);
    bool findRig();
    /// The enemy's health and the class name of the component holding it; `same` tells that
    /// component is the one read last time (so the kind is unchanged).
    bool readHealth(const rd::SceneObject& o, Seen& s, SeenHow& how, int& hp, const std::string*& kind,
                    bool& same);
    void track(float dt);
    Enemy* chooseTarget();
    void aimAt(const glm::vec3& point, float dt);
    void walk(float dt);
    void stickTowards(const glm::vec3& worldDir, float speed);
    void watchAmmo();
    bool pickNode();
    float actualYaw() const;
    float lookGain(const CNMouseLook& look) const;

    rd::Ref<rd::SceneObject> player_, camera_;
    rd::Ref<CNMouseLook> bodyLook_, camLook_;
    rd::Ref<rd::Camera> cam_;
    rd::Ref<rd::Text> ammoLabel_;
    std::mt19937 rng_;
    std::vector<int> seenIds_;  // instance ids, beside seen_
    std::vector<Seen> seen_;
    std::vector<SeenHow> seenHow_;
    std::unordered_map<const rd::ClassInfo*, std::vector<const rd::FieldInfo*>> healthFields_;
    std::vector<Enemy> enemies_;
    std::vector<std::pair<float, size_t>> candidates_;  // (score, index into enemies_), reused
    int targetId_ = 0;
    std::vector<glm::vec3> path_;
    size_t corner_ = 0;
    int node_ = -1;
    glm::vec3 goal_{0.0f};
    bool hasGoal_ = false;
    glm::vec3 stuckFrom_{0.0f};
    float stuckTime_ = 0;
    float sinceChange_ = 0, changeDraw_ = 0.5f;
    float reloadWait_ = 0;
    float ammoLook_ = 0;
    int lastAmmo_ = -1;
    float strafe_ = 1, strafeTime_ = 0;
    bool dead_ = false;
    bool sprintPressed_ = false;
    std::map<std::string, int> killsByKind_;
};
