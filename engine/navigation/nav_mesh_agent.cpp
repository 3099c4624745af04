// NavMeshAgent: the component's side. It keeps what must survive being taken off the mesh
// (destination, stopped flag); the system owns the crowd agent and moves the object.
#include <glm/geometric.hpp>

#include "engine/navigation/navigation_system.h"

namespace rd {

void NavMeshAgent::describe(Describe<NavMeshAgent>& d) {
    d.field("speed", &NavMeshAgent::speed)
        .field("angularSpeed", &NavMeshAgent::angularSpeed)
        .field("acceleration", &NavMeshAgent::acceleration)
        .field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .field("radius", &NavMeshAgent::radius)
        .field("height", &NavMeshAgent::height)
        .field("baseOffset", &NavMeshAgent::baseOffset);
    d.op("stop", &NavMeshAgent::stop)
        .op("resume", &NavMeshAgent::resume)
        .op("resetPath", &NavMeshAgent::resetPath);
}

NavMeshAgent::NavMeshAgent() {
    // Creating the service now puts its after-load hook in place before the scene being loaded
    // (or holding this agent's template) finishes, so the mesh is built with the scene.
    if (Engine* e = Engine::currentOrNull()) system_ = &e->service<NavigationSystem>();
}

NavMeshAgent::~NavMeshAgent() {
    if (listed_ && system_) system_->agentDisabled(*this);
}

NavigationSystem& NavMeshAgent::system() const {
    if (!system_) system_ = &object().engine().service<NavigationSystem>();
    return *system_;
}

void NavMeshAgent::onEnable() { system().agentEnabled(*this); }

void NavMeshAgent::onDisable() {
    if (system_) system_->agentDisabled(*this);
}

bool NavMeshAgent::setDestination(const glm::vec3& p) {
    NavigationSystem& s = system();
    // Enabled, but its onEnable has not run yet: a component before it on the object asks for a
    // destination in its own onEnable.
    if (!listed_ && isActiveAndEnabled()) s.agentEnabled(*this);
    if (agentId_ == 0 || !s.crowd()) {
        s.warnNotPlaced(*this);
        return false;
    }
    if (!s.crowd()->setDestination(nav::AgentId{agentId_}, p)) return false;
    hasDestination_ = true;
    destination_ = p;
    return true;
}

glm::vec3 NavMeshAgent::destination() const {
    return hasDestination_ ? destination_ : transform().position();
}

void NavMeshAgent::resetPath() {
    hasDestination_ = false;
    if (agentId_ != 0) system().crowd()->clearDestination(nav::AgentId{agentId_});
}

void NavMeshAgent::setIsStopped(bool stopped) {
    stopped_ = stopped;
    if (agentId_ == 0) return;
    nav::Crowd& crowd = *system().crowd();
    if (stopped)
        crowd.stop(nav::AgentId{agentId_});
    else
        crowd.resume(nav::AgentId{agentId_});
}

float NavMeshAgent::remainingDistance() const {
    if (agentId_ != 0) return system().crowd()->remainingDistance(nav::AgentId{agentId_});
    if (!hasDestination_) return 0.0f;
    return glm::distance(transform().position() - glm::vec3(0.0f, baseOffset, 0.0f), destination_);
}

bool NavMeshAgent::pathPending() const {
    return agentId_ != 0 && system().crowd()->pathPending(nav::AgentId{agentId_});
}

bool NavMeshAgent::hasPath() const {
    return agentId_ != 0 && system().crowd()->hasPath(nav::AgentId{agentId_});
}

glm::vec3 NavMeshAgent::velocity() const {
    return agentId_ != 0 ? system().crowd()->velocity(nav::AgentId{agentId_}) : glm::vec3(0.0f);
}

bool NavMeshAgent::warp(const glm::vec3& p) {
    if (agentId_ == 0) return false;
    NavigationSystem& s = system();
    if (!s.crowd()->warp(nav::AgentId{agentId_}, p - glm::vec3(0.0f, baseOffset, 0.0f))) return false;
    s.follow(*this, 0.0f);
    return true;
}

}  // namespace rd
