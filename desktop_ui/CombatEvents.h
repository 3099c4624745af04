#pragma once
// What the player's hits, kills and wounds look like from outside the game's classes: small
// listener components put on the enemies and on the player receive the named messages the game
// already sends ("damage" to an enemy, "ApplyDamage" to the player) after the game's own
// handlers, and report them here. Hit markers, the damage-direction indicator and the run
// recorder subscribe. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"

namespace desktop_ui {

struct HitEvent {
    glm::vec3 position{0.0f};
    int damage = 0;
    /// The blow took the target's health to 0 or below.
    bool kill = false;
    /// "zombie", "terrorist", "target", or the object's name.
    std::string kind;
};

struct HurtEvent {
    int damage = 0;
    /// Where the blow came from (the nearest enemy projectile or enemy), when one is near.
    bool hasSource = false;
    glm::vec3 source{0.0f};
};

class CombatEvents : public rd::EngineService {
public:
    explicit CombatEvents(rd::Engine& engine) : engine_(engine) {}

    using HitHandler = std::function<void(const HitEvent&)>;
    using HurtHandler = std::function<void(const HurtEvent&)>;
    /// Subscribes; the id removes it (unsubscribe in onDestroy).
    int onHit(HitHandler h);
    int onHurt(HurtHandler h);
    void unsubscribe(int id);

    void hit(const HitEvent& e);
    void hurt(const HurtEvent& e);

    /// Puts listeners on the active objects tagged "Enemy" and "Player" that have none yet. Cheap
    /// to call every frame: it looks again only every few frames.
    void watch();

private:
    rd::Engine& engine_;
    std::vector<std::pair<int, HitHandler>> hit_;
    std::vector<std::pair<int, HurtHandler>> hurt_;
    int next_ = 1;
    long lastWatch_ = -1000;
    // The enemies found with a listener at the last look, by instance id, with the version of
    // their component lists then: an unchanged list still has it, and is not walked again.
    struct Listened {
        int id = 0;
        std::uint64_t componentsVersion = 0;
    };
    std::vector<Listened> listened_, listenedNext_;
};

/// The kind of an enemy object for kills by kind: from its AI component, else its name.
std::string enemyKind(const rd::SceneObject& object);
/// The object's current health as its components describe it ("hhp" of the enemies, "health" of
/// a practice target); false when none has one.
bool describedHealth(const rd::SceneObject& object, int& out);

}  // namespace desktop_ui
