#include "engine/navmesh/crowd.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <DetourCommon.h>
#include <DetourCrowd.h>

namespace rd::nav {

namespace {

constexpr int kMaxCrowdAgents = 4096;
// Corners of the rest of a corridor; DetourCrowd corridors hold at most 256 polygons.
constexpr int kMaxCorridorCorners = 258;
// A destination that moves at most this far is slid along the mesh instead of replanned.
constexpr float kChaseSlide = 1.0f;
constexpr float kSameSpot = 1e-3f;
constexpr float kPartialGap = 0.01f;
constexpr float kArrivalSlack = 0.01f;
// How many updates a measured path tail is trusted before it is measured again (it can go stale
// when the corridor is shortened or its end slides).
constexpr int kTailRefreshUpdates = 30;
// Updates between an agent's looks for a shortcut along its path.
constexpr unsigned kShortcutEvery = 4;

glm::vec3 crowdVec(const float* v) { return {v[0], v[1], v[2]}; }

dtCrowdAgentParams toDetour(const AgentParams& p, float maxSpeed) {
    dtCrowdAgentParams d{};
    d.radius = p.radius;
    d.height = p.height;
    d.maxAcceleration = p.acceleration;
    d.maxSpeed = maxSpeed;
    // Neighbours and walls are looked for within 8 radii (4 units for a person): farther ones do
    // not change the steering at walking speed, and the search area is most of the update's cost.
    d.collisionQueryRange = p.radius * 8.0f;
    d.pathOptimizationRange = p.radius * 30.0f;
    // No separation push: it keeps acting on agents metres apart, and near a destination it
    // balances the weak final steering and parks agents short of (or past) where they were sent.
    // Velocity-obstacle avoidance plus overlap resolution keep them apart instead.
    d.separationWeight = 0.0f;
    d.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_OPTIMIZE_VIS |
                    DT_CROWD_OPTIMIZE_TOPO;
    d.obstacleAvoidanceType = 0;
    d.queryFilterType = 0;
    d.userData = nullptr;
    return d;
}

bool planning(const dtCrowdAgent& ag) {
    return ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool waitingForSearch(const dtCrowdAgent& ag) {
    return ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

// Whether a neighbour found at the last update comes within touching distance (and a radius of
// slack) inside the avoidance horizon, going the way the agent moves or wants to move. Without
// one, steering round the others picks the desired velocity anyway (the samples include it), so
// the sampling is skipped; agents walking along together in a pack need none.
bool Crowd::closing(const dtCrowdAgent& ag) const {
    constexpr float kHorizon = 2.5f;  // the avoidance's own look-ahead, seconds
    for (int j = 0; j < ag.nneis; ++j) {
        const dtCrowdAgent& nei = *crowd_->getAgent(ag.neis[j].idx);
        const float reach = ag.params.radius * 2.0f + nei.params.radius;
        const float dx = nei.npos[0] - ag.npos[0];
        const float dz = nei.npos[2] - ag.npos[2];
        const float* own[2] = {ag.vel, ag.dvel};
        for (const float* v : own) {
            const float vx = v[0] - nei.vel[0];
            const float vz = v[2] - nei.vel[2];
            const float vv = vx * vx + vz * vz;
            const float t = vv > 1e-6f ? std::clamp((dx * vx + dz * vz) / vv, 0.0f, kHorizon) : 0.0f;
            const float cx = dx - vx * t;
            const float cz = dz - vz * t;
            if (cx * cx + cz * cz < reach * reach) return true;
        }
    }
    return false;
}

std::string AgentParams::validate() const {
    auto bad = [](const char* field, float v, const char* range) {
        return std::string("navigation agent ") + field + " = " + std::to_string(v) + " is outside " + range;
    };
    auto finite = [](float v) { return std::isfinite(v); };
    if (!finite(radius) || radius <= 0.0f || radius > 100.0f) return bad("radius", radius, "(0, 100]");
    if (!finite(height) || height <= 0.0f || height > 100.0f) return bad("height", height, "(0, 100]");
    if (!finite(speed) || speed < 0.0f || speed > 1000.0f) return bad("speed", speed, "[0, 1000]");
    if (!finite(acceleration) || acceleration <= 0.0f || acceleration > 1e5f) {
        return bad("acceleration", acceleration, "(0, 1e5]");
    }
    if (!finite(stoppingDistance) || stoppingDistance < 0.0f || stoppingDistance > 1e4f) {
        return bad("stoppingDistance", stoppingDistance, "[0, 1e4]");
    }
    return {};
}

struct Crowd::Slot {
    uint16_t generation = 0;
    bool used = false;
    int dtIndex = -1;
    AgentParams params;
    bool hasDestination = false;
    glm::vec3 destination{0.0f};           // as given
    float target[3] = {0.0f, 0.0f, 0.0f};  // snapped to the mesh
    dtPolyRef targetRef = 0;
    bool stopped = false;
    // Stopped, with its path settled, and seen so by an update since: DetourCrowd has nothing to
    // do for it until something about it changes.
    bool settled = false;
    bool deferred = false;                 // the new target waits until the search under way has finished
    float before[3] = {0.0f, 0.0f, 0.0f};  // position at the start of the last update
    glm::vec3 motion{0.0f};

    // The length of the path beyond the corners DetourCrowd looks ahead to, measured once and
    // reused while the farthest of those corners stays the same: measuring the whole corridor
    // for every agent on every read would cost more than the crowd update itself.
    struct Tail {
        bool valid = false;
        int age = 0;                             // updates since measured
        float from[3] = {0.0f, 0.0f, 0.0f};      // the farthest look-ahead corner when measured
        float interior[3] = {0.0f, 0.0f, 0.0f};  // the path's last corner before its end
        float toInterior = 0.0f;                 // path length from `from` to `interior`
    };
    mutable Tail tail;
};

Crowd::Crowd(NavMesh& mesh, dtCrowd* crowd, const CrowdSettings& settings)
    : mesh_(mesh),
      crowd_(crowd),
      settings_(settings),
      slots_(static_cast<size_t>(settings.maxAgents)),
      placements_(slots_.size()) {}

Crowd::~Crowd() { dtFreeCrowd(crowd_); }

std::unique_ptr<Crowd> Crowd::create(NavMesh& mesh, const CrowdSettings& settings, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<Crowd> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (settings.maxAgents < 1 || settings.maxAgents > kMaxCrowdAgents) {
        return fail("crowd maxAgents = " + std::to_string(settings.maxAgents) + " is outside [1, 4096]");
    }
    if (!std::isfinite(settings.maxAgentRadius) || settings.maxAgentRadius <= 0.0f ||
        settings.maxAgentRadius > 100.0f) {
        return fail("crowd maxAgentRadius = " + std::to_string(settings.maxAgentRadius) +
                    " is outside (0, 100]");
    }
    dtCrowd* crowd = dtAllocCrowd();
    if (!crowd || !crowd->init(settings.maxAgents, settings.maxAgentRadius, mesh.detourMesh())) {
        dtFreeCrowd(crowd);
        return fail("crowd: out of memory");
    }
    // Sampling for steering around other agents: 5 directions on 2 rings, refined once. Finer
    // settings cost most of the update (100 agents: ~0.45 ms here against ~0.6 ms with two
    // refinements) for little visible gain at walking speeds.
    dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 1;
    crowd->setObstacleAvoidanceParams(0, &avoid);
    return std::unique_ptr<Crowd>(new Crowd(mesh, crowd, settings));
}

const Crowd::Slot* Crowd::find(AgentId id) const {
    const uint32_t index = (id.value & 0xffffu);
    if (index == 0 || index > slots_.size()) return nullptr;
    const Slot& slot = slots_[index - 1];
    if (!slot.used || slot.generation != (id.value >> 16)) return nullptr;
    return &slot;
}

Crowd::Slot* Crowd::find(AgentId id) { return const_cast<Slot*>(std::as_const(*this).find(id)); }

bool Crowd::full() const {
    return std::all_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.used; });
}

AgentId Crowd::addAgent(glm::vec3 position, const AgentParams& params, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return AgentId{};
    };
    if (std::string why = params.validate(); !why.empty()) return fail(why);
    const std::optional<glm::vec3> at = mesh_.nearestPoint(position);
    if (!at) return fail("navigation agent position is off the navigation mesh");
    auto it = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.used; });
    if (it == slots_.end()) return fail("crowd is full (" + std::to_string(settings_.maxAgents) + " agents)");
    const float pos[3] = {at->x, at->y, at->z};
    const dtCrowdAgentParams dp = toDetour(params, params.speed);
    const int index = crowd_->addAgent(pos, &dp);
    if (index < 0) return fail("crowd is full");
    if (crowd_->getAgent(index)->state == DT_CROWDAGENT_STATE_INVALID) {
        crowd_->removeAgent(index);
        return fail("navigation agent position is off the navigation mesh");
    }
    const uint16_t generation = it->generation;
    *it = Slot{};
    it->generation = generation;
    it->used = true;
    it->dtIndex = index;
    it->params = params;
    ++live_;
    capture(*it);
    const auto slotIndex = static_cast<uint32_t>(it - slots_.begin());
    used_.insert(std::lower_bound(used_.begin(), used_.end(), slotIndex), slotIndex);
    const AgentId id{(uint32_t{generation} << 16) | (slotIndex + 1)};
    placements_[slotIndex].id = id.value;
    return id;
}

void Crowd::removeAgent(AgentId id) {
    Slot* slot = find(id);
    if (!slot) return;
    crowd_->removeAgent(slot->dtIndex);
    const auto slotIndex = static_cast<uint32_t>(slot - slots_.data());
    placements_[slotIndex] = Seen{};
    used_.erase(std::lower_bound(used_.begin(), used_.end(), slotIndex));
    const auto generation = static_cast<uint16_t>(slot->generation + 1);
    *slot = Slot{};
    slot->generation = generation;
    --live_;
}

bool Crowd::contains(AgentId id) const { return find(id) != nullptr; }

int Crowd::agentCount() const { return live_; }

bool Crowd::setParams(AgentId id, const AgentParams& params, std::string* error) {
    Slot* slot = find(id);
    if (!slot) {
        if (error) *error = "unknown navigation agent";
        return false;
    }
    if (std::string why = params.validate(); !why.empty()) {
        if (error) *error = why;
        return false;
    }
    slot->params = params;
    slot->settled = false;
    applySpeed(*slot);
    return true;
}

AgentParams Crowd::params(AgentId id) const {
    const Slot* slot = find(id);
    return slot ? slot->params : AgentParams{};
}

bool Crowd::setDestination(AgentId id, glm::vec3 destination) {
    Slot* slot = find(id);
    if (!slot) return false;
    const float want[3] = {destination.x, destination.y, destination.z};
    dtNavMeshQuery& query = *mesh_.detourQuery();
    // Every zombie chasing the player asks for the same spot in a frame, and again while the
    // player stands: the mesh does not change, so the last snap answers for the same point.
    static_assert(sizeof(dtPolyRef) == sizeof(snap_.ref));
    if (!snap_.valid || snap_.want[0] != want[0] || snap_.want[1] != want[1] || snap_.want[2] != want[2]) {
        const glm::vec3 extents = mesh_.searchExtents();
        snap_.ref = 0;
        query.findNearestPoly(want, &extents.x, &mesh_.detourFilter(), &snap_.ref, snap_.snapped);
        dtVcopy(snap_.want, want);
        snap_.valid = true;
    }
    const dtPolyRef ref = snap_.ref;
    if (!ref) return false;
    float snapped[3];
    dtVcopy(snapped, snap_.snapped);

    dtCrowdAgent& ag = *crowd_->getEditableAgent(slot->dtIndex);
    const bool same = slot->hasDestination && dtVdist(snapped, slot->target) < kSameSpot;
    const bool wasComplete = slot->hasDestination && !pending(*slot) && !partial(*slot) &&
                             ag.targetState == DT_CROWDAGENT_TARGET_VALID;
    slot->destination = destination;
    slot->hasDestination = true;
    if (same && ag.targetState != DT_CROWDAGENT_TARGET_NONE &&
        ag.targetState != DT_CROWDAGENT_TARGET_FAILED) {
        return true;  // already heading there
    }
    const float moved = dtVdist(snapped, slot->target);
    slot->settled = false;
    dtVcopy(slot->target, snapped);
    slot->targetRef = ref;

    // A chased destination moves a little every frame. Replanning from scratch each time costs a
    // search per agent per frame and, when many agents queue for searches, keeps some on
    // DetourCrowd's quick partial paths. So slide the end of the current path along the mesh
    // while it can follow in a straight walk.
    if (wasComplete && moved <= kChaseSlide) {
        ag.corridor.moveTargetPosition(snapped, &query, crowd_->getFilter(ag.params.queryFilterType));
        const float* end = ag.corridor.getTarget();
        if (dtVdist2D(end, snapped) < kSameSpot &&
            std::fabs(end[1] - snapped[1]) <= mesh_.settings().maxClimb) {
            dtVcopy(ag.targetPos, end);
            dtVcopy(slot->target, end);
            ag.targetRef = ag.corridor.getLastPoly();
            slot->targetRef = ag.targetRef;
            applySpeed(*slot);
            return true;
        }
    }
    // A search is under way: let it finish (it is the agent's way forward meanwhile), then ask again.
    if (waitingForSearch(ag)) {
        slot->deferred = true;
        return true;
    }
    requestMove(*slot);
    applySpeed(*slot);
    return true;
}

void Crowd::clearDestination(AgentId id) {
    Slot* slot = find(id);
    if (!slot) return;
    crowd_->resetMoveTarget(slot->dtIndex);
    slot->hasDestination = false;
    slot->deferred = false;
    slot->settled = false;
    slot->targetRef = 0;
    applySpeed(*slot);
}

std::optional<glm::vec3> Crowd::destination(AgentId id) const {
    const Slot* slot = find(id);
    if (!slot || !slot->hasDestination) return std::nullopt;
    return slot->destination;
}

void Crowd::stop(AgentId id) {
    Slot* slot = find(id);
    if (!slot) return;
    // Stopping a stopped agent again (an attacker does so every frame) changes nothing.
    if (!slot->stopped) slot->settled = false;
    slot->stopped = true;
    // Top speed zero keeps planning and the path alive; zeroing the velocities halts it at once.
    dtCrowdAgent& ag = *crowd_->getEditableAgent(slot->dtIndex);
    dtVset(ag.vel, 0.0f, 0.0f, 0.0f);
    dtVset(ag.nvel, 0.0f, 0.0f, 0.0f);
    dtVset(ag.dvel, 0.0f, 0.0f, 0.0f);
    slot->motion = glm::vec3(0.0f);
    applySpeed(*slot);
    capture(*slot);
}

void Crowd::resume(AgentId id) {
    Slot* slot = find(id);
    if (!slot) return;
    slot->stopped = false;
    slot->settled = false;
    applySpeed(*slot);
}

bool Crowd::isStopped(AgentId id) const {
    const Slot* slot = find(id);
    return slot && slot->stopped;
}

bool Crowd::warp(AgentId id, glm::vec3 position) {
    Slot* slot = find(id);
    if (!slot) return false;
    const std::optional<glm::vec3> at = mesh_.nearestPoint(position);
    if (!at) return false;
    const float pos[3] = {at->x, at->y, at->z};
    const dtCrowdAgentParams dp = crowd_->getAgent(slot->dtIndex)->params;
    crowd_->removeAgent(slot->dtIndex);
    // The slot just freed is there for it, so adding cannot fail for want of room.
    slot->dtIndex = crowd_->addAgent(pos, &dp);
    slot->deferred = false;
    slot->settled = false;
    slot->tail.valid = false;
    slot->motion = glm::vec3(0.0f);
    if (slot->hasDestination) requestMove(*slot);
    applySpeed(*slot);
    capture(*slot);
    return true;
}

void Crowd::update(float dt) {
    if (!(dt > 0.0f)) return;
    // Looking for a shortcut past the next corner (a ray along the mesh per agent) is the
    // costliest part of an update after the corners themselves; each agent looks every few
    // updates, spread by slot, and keeps the shortcuts it found in between (a stopped one
    // does not look).
    // Sampling velocities round the others is the other big part: a stopped agent, or one that
    // none of the neighbours found at the last update is closing on, just follows its path (the
    // mesh is already shrunk by its radius, so walls need no steering); one coming into range is
    // seen an update later, still metres away.
    ++updates_;
    live_indices_.clear();
    resting_.clear();
    for (const uint32_t i : used_) {
        live_indices_.push_back(slots_[i].dtIndex);
        dtCrowdAgent* ag = crowd_->getEditableAgent(slots_[i].dtIndex);
        if (slots_[i].settled && ag->state == DT_CROWDAGENT_STATE_WALKING && !planning(*ag)) {
            resting_.push_back(slots_[i].dtIndex);
            dtVcopy(slots_[i].before, ag->npos);
            continue;
        }
        unsigned char& flags = ag->params.updateFlags;
        if (!slots_[i].stopped && (updates_ + i) % kShortcutEvery == 0)
            flags |= DT_CROWD_OPTIMIZE_VIS;
        else
            flags &= static_cast<unsigned char>(~DT_CROWD_OPTIMIZE_VIS);
        if (!slots_[i].stopped && closing(*ag))
            flags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        else
            flags &= static_cast<unsigned char>(~DT_CROWD_OBSTACLE_AVOIDANCE);
        dtVcopy(slots_[i].before, ag->npos);
    }
    // A stopped agent whose path is settled stands aside for the update: DetourCrowd passes over
    // agents that are not walking (no corners, steering or moves for them) but still has the
    // others steer round them and keep off them, like a post. Its path and corners stay as the
    // last update left them, which is right while it stands and nothing about it changes.
    for (const int i : resting_) crowd_->getEditableAgent(i)->state = DT_CROWDAGENT_STATE_OFFMESH;
    crowd_->update(dt, nullptr);
    // Steps as long as two of 60 Hz or more get the pushes the shorter steps would have had.
    separate(static_cast<int>(dt * 60.0f + 0.25f) - 1);
    for (const int i : resting_) crowd_->getEditableAgent(i)->state = DT_CROWDAGENT_STATE_WALKING;
    for (const uint32_t i : used_) {
        Slot& slot = slots_[i];
        const float* now = crowd_->getAgent(slot.dtIndex)->npos;
        slot.motion = (crowdVec(now) - crowdVec(slot.before)) / dt;
        ++slot.tail.age;
        if (slot.deferred && !waitingForSearch(*crowd_->getAgent(slot.dtIndex))) requestMove(slot);
        applySpeed(slot);
        capture(slot);
        slot.settled = slot.stopped && !slot.deferred && !planning(*crowd_->getAgent(slot.dtIndex));
    }
}

// DetourCrowd pushes overlapping agents apart a fixed number of times per update, however far
// they moved in it. Agents pressing towards one point (a crowd closing on the player) move
// further per update the longer the step, and a pack of them can squeeze together until they
// stand on one spot. Pushing apart as often again per extra 60th of a second keeps packs as loose
// at a 30 Hz step as at 60 Hz. Same rule as DetourCrowd's: each agent moves by the mean of its
// pushes, and the result is put back onto the mesh.
void Crowd::separate(int rounds) {
    if (rounds <= 0) return;
    const int iterations = 4 * rounds;
    constexpr float kResolve = 0.7f;
    auto walking = [](const dtCrowdAgent& ag) {
        return ag.active && ag.state == DT_CROWDAGENT_STATE_WALKING;
    };
    bool moved = false;
    for (int iter = 0, pushed = 1; iter < iterations && pushed; ++iter) {
        pushed = 0;
        for (const int i : live_indices_) {
            dtCrowdAgent& ag = *crowd_->getEditableAgent(i);
            if (!walking(ag)) continue;
            dtVset(ag.disp, 0.0f, 0.0f, 0.0f);
            float w = 0.0f;
            for (int j = 0; j < ag.nneis; ++j) {
                const dtCrowdAgent& nei = *crowd_->getAgent(ag.neis[j].idx);
                float diff[3];
                dtVsub(diff, ag.npos, nei.npos);
                diff[1] = 0.0f;
                const float reach = ag.params.radius + nei.params.radius;
                float dist = dtVlenSqr(diff);
                if (dist > reach * reach) continue;
                dist = std::sqrt(dist);
                float pen = reach - dist;
                if (dist < 1e-4f) {
                    // On top of each other: split them sideways to their way, opposite ways.
                    if (i > ag.neis[j].idx)
                        dtVset(diff, -ag.dvel[2], 0.0f, ag.dvel[0]);
                    else
                        dtVset(diff, ag.dvel[2], 0.0f, -ag.dvel[0]);
                    pen = 0.01f;
                } else {
                    pen = (1.0f / dist) * (pen * 0.5f) * kResolve;
                }
                dtVmad(ag.disp, ag.disp, diff, pen);
                w += 1.0f;
            }
            if (w > 1e-4f) dtVscale(ag.disp, ag.disp, 1.0f / w);
        }
        for (const int i : live_indices_) {
            dtCrowdAgent& ag = *crowd_->getEditableAgent(i);
            if (!walking(ag) || (ag.disp[0] == 0.0f && ag.disp[2] == 0.0f)) continue;
            dtVadd(ag.npos, ag.npos, ag.disp);
            pushed = 1;
            moved = true;
        }
    }
    if (!moved) return;
    for (const int i : live_indices_) {
        dtCrowdAgent& ag = *crowd_->getEditableAgent(i);
        if (!walking(ag) || dtVequal(ag.npos, ag.corridor.getPos())) continue;
        ag.corridor.movePosition(ag.npos, mesh_.detourQuery(), crowd_->getFilter(ag.params.queryFilterType));
        dtVcopy(ag.npos, ag.corridor.getPos());
    }
}

void Crowd::requestMove(Slot& slot) {
    slot.deferred = false;
    slot.settled = false;
    slot.tail.valid = false;
    crowd_->requestMoveTarget(slot.dtIndex, slot.targetRef, slot.target);
}

// Top speed for the next step: zero when stopped, otherwise the agent's speed, capped so that
// braking at its acceleration brings it to rest at the stopping distance: v = sqrt(2 a d).
// DetourCrowd itself scales the top speed down within two radii of the path's end; the cap is
// divided by that scale so the two do not compound into a crawl.
void Crowd::applySpeed(Slot& slot) {
    const dtCrowdAgent& ag = *crowd_->getAgent(slot.dtIndex);
    float speed = slot.stopped ? 0.0f : slot.params.speed;
    if (speed > 0.0f && slot.hasDestination && !pending(slot) && !partial(slot)) {
        const float a = slot.params.acceleration;
        const float braking = speed * speed / (2.0f * a);
        // The corners ahead give a cheap lower bound; only near the end is the whole rest measured.
        float ahead = 0.0f;
        const float* from = ag.npos;
        for (int i = 0; i < ag.ncorners; ++i) {
            ahead += dtVdist(from, &ag.cornerVerts[i * 3]);
            from = &ag.cornerVerts[i * 3];
        }
        if (ahead - slot.params.stoppingDistance < braking) {
            const float left = distanceAlongPath(slot) - slot.params.stoppingDistance;
            const float wanted = std::sqrt(2.0f * a * std::max(0.0f, left));
            float scale = 1.0f;
            if (ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)) {
                const float slowDown = 2.0f * slot.params.radius;
                scale =
                    std::min(dtVdist2D(ag.npos, &ag.cornerVerts[(ag.ncorners - 1) * 3]), slowDown) / slowDown;
            }
            speed = std::min(speed, scale > 1e-3f ? wanted / scale : wanted);
        }
    }
    const dtCrowdAgentParams want = toDetour(slot.params, speed);
    const dtCrowdAgentParams& have = ag.params;
    if (want.maxSpeed != have.maxSpeed || want.radius != have.radius || want.height != have.height ||
        want.maxAcceleration != have.maxAcceleration) {
        crowd_->updateAgentParameters(slot.dtIndex, &want);
    }
}

bool Crowd::pending(const Slot& slot) const {
    if (!slot.hasDestination) return false;
    if (slot.deferred) return true;
    const dtCrowdAgent& ag = *crowd_->getAgent(slot.dtIndex);
    return planning(ag) && !ag.targetReplan;
}

bool Crowd::partial(const Slot& slot) const {
    const dtCrowdAgent& ag = *crowd_->getAgent(slot.dtIndex);
    return dtVdist(ag.corridor.getTarget(), slot.target) > kPartialGap;
}

float Crowd::distanceAlongPath(const Slot& slot) const {
    const dtCrowdAgent& ag = *crowd_->getAgent(slot.dtIndex);
    auto sum = [&](const float* corners, int count) {
        float total = 0.0f;
        const float* from = ag.npos;
        for (int i = 0; i < count; ++i) {
            total += dtVdist(from, &corners[i * 3]);
            from = &corners[i * 3];
        }
        return total;
    };
    const bool fresh = ag.targetState != DT_CROWDAGENT_TARGET_NONE && ag.ncorners > 0;
    // DetourCrowd keeps only the next few corners; when they reach the end they are the answer.
    if (fresh && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END))
        return sum(ag.cornerVerts, ag.ncorners);

    const float* farthest = fresh ? &ag.cornerVerts[(ag.ncorners - 1) * 3] : nullptr;
    Slot::Tail& tail = slot.tail;
    if (farthest && tail.valid && tail.age < kTailRefreshUpdates &&
        dtVdist(farthest, tail.from) < kSameSpot) {
        return sum(ag.cornerVerts, ag.ncorners) + tail.toInterior +
               dtVdist(tail.interior, ag.corridor.getTarget());
    }

    // Measure the whole rest of the corridor.
    tail.valid = false;
    const int polys = ag.corridor.getPathCount();
    if (polys == 0) return dtVdist(ag.npos, ag.corridor.getTarget());
    float corners[kMaxCorridorCorners * 3];
    int count = 0;
    const dtStatus status =
        mesh_.detourQuery()->findStraightPath(ag.npos, ag.corridor.getTarget(), ag.corridor.getPath(), polys,
                                              corners, nullptr, nullptr, &count, kMaxCorridorCorners);
    if (dtStatusFailed(status) || count == 0) return dtVdist(ag.npos, ag.corridor.getTarget());
    // Keep the part past the farthest look-ahead corner for the next reads.
    if (farthest && count >= 2) {
        float along = 0.0f;
        int match = -1;
        for (int i = 1; i < count - 1; ++i) {
            if (match >= 0) along += dtVdist(&corners[(i - 1) * 3], &corners[i * 3]);
            if (match < 0 && dtVdist(&corners[i * 3], farthest) < kSameSpot) match = i;
        }
        if (match >= 0) {
            tail.valid = true;
            tail.age = 0;
            dtVcopy(tail.from, farthest);
            dtVcopy(tail.interior, &corners[(count - 2) * 3]);
            tail.toInterior = along;
        }
    }
    return sum(corners, count);
}

glm::vec3 Crowd::position(AgentId id) const { return placement(id).position; }

glm::vec3 Crowd::velocity(AgentId id) const { return placement(id).velocity; }

glm::vec3 Crowd::motion(AgentId id) const {
    const Slot* slot = find(id);
    return slot ? slot->motion : glm::vec3(0.0f);
}

Crowd::Placement Crowd::placement(AgentId id) const {
    // Read for every agent every frame: the id kept beside the placement stands for find().
    const uint32_t index = id.value & 0xffffu;
    if (index == 0 || index > placements_.size()) return Placement{};
    const Seen& seen = placements_[index - 1];
    return seen.id == id.value ? seen.placement : Placement{};
}

void Crowd::capture(const Slot& slot) {
    const dtCrowdAgent& ag = *crowd_->getAgent(slot.dtIndex);
    Placement& p = placements_[static_cast<size_t>(&slot - slots_.data())].placement;
    p.position = crowdVec(ag.npos);
    p.velocity = crowdVec(ag.vel);
    p.motion = slot.motion;
}

glm::vec3 Crowd::steeringTarget(AgentId id) const {
    const Slot* slot = find(id);
    if (!slot) return glm::vec3(0.0f);
    const dtCrowdAgent& ag = *crowd_->getAgent(slot->dtIndex);
    return ag.ncorners > 0 ? crowdVec(ag.cornerVerts) : crowdVec(ag.npos);
}

float Crowd::remainingDistance(AgentId id) const {
    const Slot* slot = find(id);
    if (!slot || !slot->hasDestination) return 0.0f;
    const dtCrowdAgent& ag = *crowd_->getAgent(slot->dtIndex);
    float left = 0.0f;
    if (pending(*slot)) {
        left = dtVdist(ag.npos, slot->target);
    } else {
        left = distanceAlongPath(*slot);
        if (partial(*slot)) left += dtVdist(ag.corridor.getTarget(), slot->target);
    }
    return left < kArrivalSlack ? 0.0f : left;
}

bool Crowd::pathPending(AgentId id) const {
    const Slot* slot = find(id);
    return slot && pending(*slot);
}

PathStatus Crowd::pathStatus(AgentId id) const {
    const Slot* slot = find(id);
    if (!slot || !slot->hasDestination) return PathStatus::None;
    const dtCrowdAgent& ag = *crowd_->getAgent(slot->dtIndex);
    if (ag.state == DT_CROWDAGENT_STATE_INVALID) return PathStatus::Failed;
    if (pending(*slot)) return PathStatus::Pending;
    if (ag.targetState == DT_CROWDAGENT_TARGET_FAILED) return PathStatus::Failed;
    if (ag.targetState == DT_CROWDAGENT_TARGET_NONE) return PathStatus::None;
    return partial(*slot) ? PathStatus::Partial : PathStatus::Complete;
}

bool Crowd::hasPath(AgentId id) const {
    const PathStatus s = pathStatus(id);
    return s == PathStatus::Complete || s == PathStatus::Partial;
}

bool Crowd::arrived(AgentId id) const {
    const Slot* slot = find(id);
    return slot && pathStatus(id) == PathStatus::Complete &&
           remainingDistance(id) <= slot->params.stoppingDistance;
}

}  // namespace rd::nav
