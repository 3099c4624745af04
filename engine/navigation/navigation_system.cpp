#include "engine/navigation/navigation_system.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/navigation/scene_nav_settings.h"
#include "engine/navigation/static_geometry.h"
#include "engine/physics.h"
#include "engine/scenes.h"

namespace rd {

namespace {

// Room for every enemy the maps' waves (and the bench's 120) bring; a crowd that fills doubles
// its room, up to kMostAgents. Each slot costs memory for a whole path, used or not.
constexpr int kFirstAgents = 128;
constexpr int kMostAgents = 4096;
// Code moving an agent's object farther than this (units) teleports the agent; less is taken
// for physics nudging the object, which the agent overrides.
constexpr float kTeleport = 1.0f;
// The crowd steers at a steady rate, whatever the frame rate: planning, steering round others and
// resolving overlaps are most of the navigation cost, and at walking speed a 30 Hz plan is as
// good as a 60 Hz one. In the frames between, objects glide on at the speed they last moved.
constexpr float kCrowdStep = 1.0f / 30.0f;
// Frame times add up with rounding; a step this close to due is due.
constexpr float kStepSlack = 1e-4f;
// The longest crowd step, seconds.
constexpr float kMaxStep = 0.05f;
// Degrees of turn too small to write.
constexpr float kSameYaw = 1e-3f;
// Below this speed (units/s) an agent keeps its facing.
constexpr float kTurnSpeed = 0.05f;

float wrapDegrees(float d) {
    d = std::fmod(d + 180.0f, 360.0f);
    if (d < 0.0f) d += 360.0f;
    return d - 180.0f;
}

}  // namespace

NavigationSystem::NavigationSystem(Engine& engine) : engine_(engine) {
    // The hook looks the service up instead of keeping `this`: services are destroyed in an order
    // the scene manager does not know about.
    Engine* e = &engine;
    // The scene façade reaches the current engine; another engine's service relies on refresh().
    if (Engine::currentOrNull() != e) return;
    Scenes::addAfterLoad([e](Scene& scene) {
        NavigationSystem* self = e->findService<NavigationSystem>();
        // The agents of the new scene may already have asked for its mesh while it loaded.
        if (self && self->meshScene_ != scene.handle()) self->build(scene);
    });
}

NavigationSystem::~NavigationSystem() {
    // Agents outliving the service (none should: scenes are unloaded first) forget it.
    for (NavMeshAgent* a : agents_) {
        a->agentId_ = 0;
        a->listed_ = false;
        a->system_ = nullptr;
    }
}

std::filesystem::path NavigationSystem::cacheDir() const { return engine_.dataDir() / "navcache"; }

void NavigationSystem::clear() {
    for (NavMeshAgent* a : agents_) a->agentId_ = 0;
    crowd_.reset();
    mesh_.reset();
    meshScene_ = 0;
    unstepped_ = 0.0f;
    report_ = {};
}

bool NavigationSystem::build(Scene& scene) {
    clear();
    meshScene_ = scene.handle();
    const std::string where = "navigation mesh of scene \"" + scene.name() + "\"";

    std::vector<std::string> problems;
    const nav::NavSettings settings = sceneNavSettings(scene, problems);
    for (const std::string& p : problems) Log::error(where + ": " + p);

    const nav::NavGeometry geometry = gatherStaticGeometry(scene);
    report_.triangles = static_cast<int>(geometry.triangleCount());
    if (geometry.triangleCount() == 0) {
        if (!agents_.empty()) Log::warning(where + ": the scene has no static colliders to walk on");
        return false;
    }
    std::string error;
    bool usedCache = false;
    auto mesh = nav::NavMesh::loadOrBuild(geometry, settings, cacheDir(), &usedCache, &error);
    if (!mesh) {
        Log::error(where + ": " + error);
        return false;
    }
    if (!error.empty()) Log::warning(where + ": " + error);  // built, but not cached
    report_.usedCache = usedCache;
    report_.polygons = mesh->polygonCount();
    if (mesh->polygonCount() == 0) {
        if (!agents_.empty()) Log::warning(where + ": nothing in the scene is walkable");
        return false;
    }
    nav::CrowdSettings cs;
    cs.maxAgents = kFirstAgents;
    cs.maxAgentRadius = std::max(1.0f, 2.0f * settings.agentRadius);
    auto crowd = nav::Crowd::create(*mesh, cs, &error);
    if (!crowd) {
        Log::error(where + ": " + error);
        return false;
    }
    mesh_ = std::move(mesh);
    crowd_ = std::move(crowd);
    report_.hasMesh = true;
    for (NavMeshAgent* a : agents_) place(*a);
    return true;
}

void NavigationSystem::refresh() {
    Scene* active = engine_.activeScene();
    // Every path query asks: the usual case (the mesh is the active scene's) without listing scenes.
    if (meshScene_ != 0 && active && active->handle() == meshScene_ && active->isLoaded()) return;
    if (meshScene_ != 0) {
        const auto scenes = engine_.loadedScenes();
        const bool loaded = std::any_of(scenes.begin(), scenes.end(),
                                        [&](const Scene* s) { return s->handle() == meshScene_; });
        if (!loaded) clear();
    }
    if (meshScene_ == 0 && active && active->kind() == Scene::Kind::Normal && active->isLoaded())
        build(*active);
}

nav::NavMesh* NavigationSystem::mesh() {
    refresh();
    return mesh_.get();
}

void NavigationSystem::agentEnabled(NavMeshAgent& agent) {
    if (!agent.listed_) {
        agents_.push_back(&agent);
        agent.listed_ = true;
    }
    agent.warned_ = false;
    refresh();  // a build places every listed agent
    place(agent);
}

void NavigationSystem::agentDisabled(NavMeshAgent& agent) {
    // The body the agent drove stays where the agent left it, at rest: no speed carried over
    // into code that steers the object itself.
    if (agent.agentId_ != 0)
        if (Rigidbody* body = bodyOf(agent); body && !body->isKinematic) body->setVelocity(glm::vec3(0.0f));
    unplace(agent);
    if (agent.listed_) {
        std::erase(agents_, &agent);
        agent.listed_ = false;
    }
}

void NavigationSystem::place(NavMeshAgent& agent) {
    if (!crowd_ || agent.agentId_ != 0) return;
    Transform& t = agent.transform();
    const glm::vec3 at = t.position() - glm::vec3(0.0f, agent.baseOffset, 0.0f);
    nav::AgentParams p;
    p.speed = agent.speed;
    p.acceleration = agent.acceleration;
    p.stoppingDistance = agent.stoppingDistance;
    p.radius = agent.radius;
    p.height = agent.height;
    std::string error;
    nav::AgentId id = crowd_->addAgent(at, p, &error);
    if (!id && crowd_->full() && growCrowd()) id = crowd_->addAgent(at, p, &error);
    if (!id) {
        if (!agent.warned_) Log::warning("NavMeshAgent on " + agent.object().path() + ": " + error);
        agent.warned_ = true;
        return;
    }
    agent.agentId_ = id.value;
    agent.applied_[0] = agent.speed;
    agent.applied_[1] = agent.acceleration;
    agent.applied_[2] = agent.stoppingDistance;
    agent.applied_[3] = agent.radius;
    agent.applied_[4] = agent.height;
    if (agent.stopped_) crowd_->stop(id);
    // A destination off this mesh (the agent was carried to another scene) is dropped.
    if (agent.hasDestination_ && !crowd_->setDestination(id, agent.destination_))
        agent.hasDestination_ = false;
    follow(agent, 0.0f);
}

bool NavigationSystem::growCrowd() {
    nav::CrowdSettings cs = crowd_->settings();
    if (cs.maxAgents >= kMostAgents) return false;
    cs.maxAgents = std::min(kMostAgents, 2 * cs.maxAgents);
    std::string error;
    auto bigger = nav::Crowd::create(*mesh_, cs, &error);
    if (!bigger) {
        Log::warning("navigation: the crowd cannot grow: " + error);
        return false;
    }
    // The agents move over from where they stand with their destinations and stops; their
    // steering starts afresh.
    crowd_ = std::move(bigger);
    for (NavMeshAgent* a : agents_)
        if (a->agentId_ != 0) {
            a->agentId_ = 0;
            place(*a);
        }
    return true;
}

void NavigationSystem::unplace(NavMeshAgent& agent) {
    if (crowd_ && agent.agentId_ != 0) crowd_->removeAgent(nav::AgentId{agent.agentId_});
    agent.agentId_ = 0;
}

void NavigationSystem::warnNotPlaced(NavMeshAgent& agent) {
    if (agent.warned_) return;
    agent.warned_ = true;
    std::string why;
    if (!agent.isActiveAndEnabled())
        why = "the agent is not enabled";
    else if (!crowd_)
        why = "there is no navigation mesh in the scene";
    else
        why = "the agent is not on the navigation mesh";
    Log::warning("NavMeshAgent on " + agent.object().path() + " cannot take a destination: " + why);
}

bool NavigationSystem::pushParams(NavMeshAgent& agent) {
    const float want[5] = {agent.speed, agent.acceleration, agent.stoppingDistance, agent.radius,
                           agent.height};
    if (std::equal(std::begin(want), std::end(want), std::begin(agent.applied_))) return true;
    std::copy(std::begin(want), std::end(want), std::begin(agent.applied_));
    nav::AgentParams p;
    p.speed = want[0];
    p.acceleration = want[1];
    p.stoppingDistance = want[2];
    p.radius = want[3];
    p.height = want[4];
    std::string error;
    if (!crowd_->setParams(nav::AgentId{agent.agentId_}, p, &error)) {
        // Logged once per bad change: `applied_` now holds the refused values.
        Log::error("NavMeshAgent on " + agent.object().path() + ": " + error);
        return false;
    }
    return true;
}

void NavigationSystem::follow(NavMeshAgent& agent, float dt) {
    const nav::Crowd::Placement p = crowd_->placement(nav::AgentId{agent.agentId_});
    put(agent, p.position + glm::vec3(0.0f, agent.baseOffset, 0.0f), p.velocity, dt);
}

void NavigationSystem::glide(NavMeshAgent& agent, float dt) {
    // On from where the crowd has it, by how far it moved in the time the crowd has not stepped.
    const nav::Crowd::Placement p = crowd_->placement(nav::AgentId{agent.agentId_});
    const glm::vec3 at = p.position + p.motion * unstepped_;
    put(agent, at + glm::vec3(0.0f, agent.baseOffset, 0.0f), p.velocity, dt);
}

Rigidbody* NavigationSystem::bodyOf(NavMeshAgent& agent) {
    const std::uint64_t v = agent.object().componentsVersion();
    if (v != agent.bodyLookedUpAt_) {
        agent.body_ = agent.object().getComponent<Rigidbody>();
        agent.bodyLookedUpAt_ = v;
    }
    return agent.body_;
}

void NavigationSystem::put(NavMeshAgent& agent, const glm::vec3& target, const glm::vec3& v, float dt) {
    Transform& t = agent.transform();
    if (t.version() != agent.writtenVersion_ || target != agent.writtenPosition_) {
        t.setPosition(target);
        agent.writtenPosition_ = target;
    }
    // The agent owns the velocity of a simulated body on its object: the body moves as the agent
    // does, and gravity cannot build up speed under an object held on the mesh.
    if (Rigidbody* body = bodyOf(agent); body && !body->isKinematic) body->setVelocity(v);
    if (dt > 0.0f) {
        if (v.x * v.x + v.z * v.z > kTurnSpeed * kTurnSpeed) {
            const glm::vec3 f = t.forward();
            const float have = glm::degrees(std::atan2(f.x, f.z));
            const float want = glm::degrees(std::atan2(v.x, v.z));
            const float diff = wrapDegrees(want - have);
            const float turn = std::max(0.0f, agent.angularSpeed) * dt;
            const float yaw = std::fabs(diff) <= turn ? want : have + std::copysign(turn, diff);
            // Facing its way already (the yaw read back from the rotation differs by rounding only).
            if (std::fabs(yaw - have) > kSameYaw)
                t.setRotation(glm::angleAxis(glm::radians(yaw), glm::vec3(0.0f, 1.0f, 0.0f)));
        }
    }
    agent.writtenVersion_ = t.version();
}

void NavigationSystem::animate(float dt) {
    if (!crowd_ || agents_.empty()) return;
    for (NavMeshAgent* a : agents_) {
        if (a->agentId_ == 0) continue;
        Transform& t = a->transform();
        if (t.version() != a->writtenVersion_ && glm::distance(t.position(), a->writtenPosition_) > kTeleport)
            crowd_->warp(nav::AgentId{a->agentId_}, t.position() - glm::vec3(0.0f, a->baseOffset, 0.0f));
        pushParams(*a);
    }
    unstepped_ += std::max(0.0f, dt);
    if (unstepped_ + kStepSlack < kCrowdStep) {
        for (NavMeshAgent* a : agents_)
            if (a->agentId_ != 0) glide(*a, dt);
        return;
    }
    const float due = unstepped_;
    unstepped_ = 0.0f;
    // A long frame (a hitch, a slow load) is walked in short steps, so agents brake and turn
    // corners as they would at the usual frame rate.
    const int steps = std::max(1, static_cast<int>(std::ceil(due / kMaxStep)));
    for (int i = 0; i < steps; ++i) crowd_->update(due / static_cast<float>(steps));
    for (NavMeshAgent* a : agents_)
        if (a->agentId_ != 0) follow(*a, dt);
}

}  // namespace rd
