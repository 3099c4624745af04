/*
 * Emits, moves and retires the particles of one system and controls its playback. advance() passes
 * frame time to step(), which first ages and moves the living particles and then, while playing,
 * emits new ones and runs the cycle clock. play(), stop(), pause(), clear() and simulate() change
 * that shared state, for this system alone or for those below it too. Random directions come from
 * a generator that is reseeded when a stopped system starts, so a run can be repeated.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render/render_service.h"

namespace rd {

namespace {
constexpr glm::vec3 kGravity{0, -9.81f, 0};
// simulate() fast-forwards in steps no longer than a physics step, so a long jump emits and
// moves particles as frames would.
constexpr float kSimulateStep = 0.02f;

// Advances the state s by a fixed step and returns a scrambled copy of it. The state may start at
// any value, zero included.
std::uint64_t splitmix(std::uint64_t& s) {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

void ParticleSystem::describe(Describe<ParticleSystem>& d) {
    d.field("duration", &ParticleSystem::duration);
    d.field("looping", &ParticleSystem::looping);
    d.field("playOnAwake", &ParticleSystem::playOnAwake);
    d.field("emissionRate", &ParticleSystem::emissionRate);
    d.field("burstCount", &ParticleSystem::burstCount);
    d.field("startLifetime", &ParticleSystem::startLifetime);
    d.field("startSpeed", &ParticleSystem::startSpeed);
    d.field("startSize", &ParticleSystem::startSize);
    d.field("endSizeScale", &ParticleSystem::endSizeScale);
    d.field("material", &ParticleSystem::material);
    d.field("startColor", &ParticleSystem::startColor);
    d.field("endColor", &ParticleSystem::endColor);
    d.field("gravityModifier", &ParticleSystem::gravityModifier);
    d.field("coneAngle", &ParticleSystem::coneAngle);
    // Here the range bounds maxParticles in data; emit() also copes with a limit lowered below the
    // current count.
    d.field("maxParticles", &ParticleSystem::maxParticles, Range{0, kMaxParticlesCap});
    d.field("randomSeed", &ParticleSystem::randomSeed);
    // The operations use wrappers without parameters, which always include the children.
    d.op("Play", &ParticleSystem::playTree);
    d.op("Stop", &ParticleSystem::stopTree);
    d.op("Clear", &ParticleSystem::clearTree);
    d.op("particleCount", &ParticleSystem::particleCount);
}

ParticleSystem::ParticleSystem() {
    // Without a current engine the component is still built, just without touching the service.
    if (Engine* e = Engine::currentOrNull()) e->service<RenderService>();
}

template <class F>
void ParticleSystem::forTree(bool withChildren, F f) {
    if (!withChildren) {
        f(*this);
        return;
    }
    // This system first, then those below it, as found in the tree.
    f(*this);
    // The comparison keeps f from running twice on this system should the search return it as
    // well.
    for (ParticleSystem* p : object().getComponentsInChildren<ParticleSystem>())
        if (p != this) f(*p);
}

// A nonzero randomSeed gives the same sequence at each restart. With zero, the engine's seed and
// this component's serial() are combined, so systems differ from one another while the same engine
// seed repeats the run.
void ParticleSystem::restartRandom() {
    const std::uint64_t base = randomSeed != 0
                                   ? static_cast<std::uint64_t>(randomSeed)
                                   : object().engine().config().seed * 0x2545F4914F6CDD1Dull + serial();
    rng_ = base;
    splitmix(rng_);
}

float ParticleSystem::nextRandom() {
    // Keeps the top 24 bits, which a float holds exactly. The result lies in [0, 1): the largest
    // is (2^24 - 1) / 2^24, never rounded up to 1.
    return static_cast<float>(splitmix(rng_) >> 40) / static_cast<float>(1u << 24);
}

void ParticleSystem::emit(int count, const glm::vec3& origin, const glm::quat& rotation) {
    // Trims the request to the room left. This goes negative when maxParticles was lowered below
    // the current count, and then nothing is emitted.
    count = std::min(count, maxParticles - static_cast<int>(particles_.size()));
    if (count <= 0 || startLifetime <= 0) return;
    // Uniform over the spherical cap of the cone.
    const float cosMax = std::cos(glm::radians(std::clamp(coneAngle, 0.0f, 180.0f)));
    for (int i = 0; i < count; ++i) {
        // Picking the cosine evenly spreads directions evenly over the cap; picking the angle
        // evenly would crowd them at the axis. For a cone angle of 60 the cosine runs from 1 down
        // to 0.5, and for 0 it is 1, straight along the local z axis.
        const float cosT = 1 - nextRandom() * (1 - cosMax);
        // Rounding could push the difference just below zero, where the square root is not a
        // number.
        const float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
        const float phi = 2 * std::numbers::pi_v<float> * nextRandom();
        const glm::vec3 dir = rotation * glm::vec3(sinT * std::cos(phi), sinT * std::sin(phi), cosT);
        particles_.push_back(Particle{origin, dir * startSpeed, 0, startLifetime, startSize});
    }
}

void ParticleSystem::step(float dt) {
    const glm::vec3 g = kGravity * gravityModifier * dt;
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap, so removal costs the same for any count but does
            // not keep the order. The index stays put, so the moved particle gets its own update
            // in this step.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        // Velocity changes before position, so the move already uses this step's gravity.
        p.velocity += g;
        p.position += p.velocity * dt;
        ++i;
    }
    // The loop above has run by now, so a stopped system still lets its particles age and die.
    if (state_ != State::Playing) return;
    if (!cycleEnded_) {
        const Transform& t = transform();
        const glm::vec3 origin = t.position();
        const glm::quat rotation = t.rotation();
        if (burstDue_) {
            emit(burstCount, origin, rotation);
            burstDue_ = false;
        }
        // The fraction of a particle is carried over. At rate 20 and dt 0.02 the debt grows by 0.4
        // a step: 0.4, 0.8, then 1.2, which emits one and leaves 0.2.
        emitDebt_ += std::max(emissionRate, 0.0f) * dt;
        // The slack keeps rounding in the sum of frame times from owing a particle a frame late.
        const int n = static_cast<int>(emitDebt_ + 1e-4f);
        emitDebt_ -= static_cast<float>(n);
        // Particles refused by the cap are dropped, as the debt has already been paid down. New
        // ones start at age 0 and first move in the next step.
        emit(n, origin, rotation);
        time_ += dt;
        // The minimum length keeps fmod from dividing by zero.
        const float cycle = std::max(duration, 0.001f);
        if (time_ >= cycle) {
            if (looping) {
                // The overshoot carries into the next cycle, so 1.05 of a cycle of 1 continues at
                // 0.05. The new cycle's burst comes with the next step.
                time_ = std::fmod(time_, cycle);
                burstDue_ = true;
            } else {
                time_ = cycle;
                cycleEnded_ = true;
            }
        }
    }
    // A system that does not loop counts as playing until its last particle is gone.
    if (cycleEnded_ && particles_.empty()) state_ = State::Stopped;
}

void ParticleSystem::advance(float dt) {
    // A stopped system is stepped while it has particles left. A dt of zero, as when the time
    // scale is 0, changes nothing.
    if (state_ == State::Paused || (state_ == State::Stopped && particles_.empty()) || dt <= 0) return;
    step(dt);
}

void ParticleSystem::play(bool withChildren) {
    forTree(withChildren, [](ParticleSystem& p) {
        // Only a stopped system starts over. A paused one resumes with its clock, debt and random
        // sequence as they were, and a playing one is unaffected. Particles still dying from
        // before a stop are kept.
        if (p.state_ == State::Stopped) {
            p.time_ = 0;
            p.emitDebt_ = 0;
            p.burstDue_ = true;
            p.cycleEnded_ = false;
            p.restartRandom();
        }
        p.state_ = State::Playing;
    });
}

void ParticleSystem::stop(bool withChildren) {
    forTree(withChildren, [](ParticleSystem& p) {
        p.state_ = State::Stopped;
        p.time_ = 0;
        p.emitDebt_ = 0;
    });
}

void ParticleSystem::pause(bool withChildren) {
    forTree(withChildren, [](ParticleSystem& p) {
        if (p.state_ == State::Playing) p.state_ = State::Paused;
    });
}

void ParticleSystem::clear(bool withChildren) {
    forTree(withChildren, [](ParticleSystem& p) { p.particles_.clear(); });
}

void ParticleSystem::simulate(float t, bool withChildren, bool restart) {
    forTree(withChildren, [t, restart](ParticleSystem& p) {
        if (restart) {
            p.particles_.clear();
            p.state_ = State::Stopped;
        }
        // The tree walk already visits the children, so play(false) keeps them from being started
        // from here as well.
        if (p.state_ == State::Stopped) p.play(false);
        // step() emits only while playing, so a paused system must be set to play for the
        // fast-forward.
        p.state_ = State::Playing;
        if (t > 0) {
            // The small slack keeps a quotient just above a whole number from adding a step. A t
            // of 0.5 gives 25 steps of 0.02, while 0.25 gives 13 steps slightly shorter than 0.02,
            // so the steps add up to t.
            const int steps = static_cast<int>(std::ceil(t / kSimulateStep - 1e-4f));
            const float dt = t / static_cast<float>(std::max(steps, 1));
            for (int i = 0; i < std::max(steps, 1); ++i) p.step(dt);
        }
        p.state_ = State::Paused;
    });
}

// Moves the cycle clock and nothing else: particles, emission debt and a due burst stay as they
// are.
void ParticleSystem::setTime(float t) { time_ = std::clamp(t, 0.0f, std::max(duration, 0.0f)); }

glm::vec4 ParticleSystem::colorOf(const Particle& p) const {
    // A lifetime of zero counts as fully aged, which avoids the division and gives endColor.
    const float f = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
    return startColor + (endColor - startColor) * f;
}

void ParticleSystem::onEnable() {
    object().engine().service<RenderService>().add(*this);
    if (playOnAwake) play(false);
}

void ParticleSystem::onDisable() {
    object().engine().service<RenderService>().remove(*this);
    particles_.clear();
    // Being stopped makes the next play() start over, so a system enabled again does not continue
    // its old cycle.
    state_ = State::Stopped;
    time_ = 0;
}

void ParticleSystem::playTree() { play(true); }
void ParticleSystem::stopTree() { stop(true); }
void ParticleSystem::clearTree() { clear(true); }

}  // namespace rd
