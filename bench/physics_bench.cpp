// The physics world against plain Bullet on one level: about 400 static boxes, 60 capsule
// characters walking about, 40 fast projectiles fired in turn, each retired on its first hit as
// the game's pooled projectiles are. Each pair of benchmarks runs the same work through our
// world and through a Bullet world built by hand; the ratios of their times are the overhead of
// ours (targets: a step at most 1.2x, a ray cast at most 1.2x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/physics/physics_world.h"

namespace {

// Seconds per physics step. Both worlds step by it, and walk() turns a step number into time with
// it.
constexpr float kStep = 0.02f;
// A projectile is fired again every 25 steps, half a second at 0.02 s a step. The 100 warm-up
// steps therefore cover four firings of each projectile before anything is timed.
constexpr int kCharacters = 60, kProjectiles = 40, kRelaunchSteps = 25, kWarmUp = 100;

struct BoxPlacement {
    glm::vec3 center, size;
};

// The level: a floor and a grid of crates and thin walls.
std::vector<BoxPlacement> levelBoxes() {
    // One unit thick and centred at -0.5, so the floor's top lies at y = 0, where the crates and
    // characters stand.
    std::vector<BoxPlacement> v{{{0, -0.5f, 0}, {200, 1, 200}}};
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            // Leaves out one of the 400 cells, so that with the floor the level has exactly 400
            // boxes.
            if (i == 0 && j == 0) continue;
            // Integer remainders give a repeatable mix: 1 to 4 wide, 1 to 3 high, 1 to 4 deep. For
            // i = 1, j = 2 the size is (2, 1, 4).
            glm::vec3 size(1 + (i * 7 + j * 3) % 4, 1 + (i + j) % 3, 1 + (i * 5 + j * 11) % 4);
            if ((i + j) % 5 == 0) size = {3.5f, 3, 0.3f};  // a thin wall
            // Centres are 8 apart and run from -76 to 76. Half the height as y rests the box on
            // the floor.
            v.push_back({{(i - 9.5f) * 8, size.y / 2, (j - 9.5f) * 8}, size});
        }
    return v;
}

glm::vec3 characterStart(int k) { return {(k % 10 - 4.5f) * 8 + 4, 1.0f, (k / 10 - 2.5f) * 8 + 4}; }
// A velocity, not a position: 3 units per second in a direction that turns by half a radian per
// second. Unhindered that is a circle of radius 6, wide enough to run into the crates. Adding k
// starts each character at a different angle.
glm::vec3 walk(int k, int step) {
    float a = step * kStep * 0.5f + k;
    return {3 * std::cos(a), 0, 3 * std::sin(a)};
}
// A unit vector. Steps of 2.4 radians spread neighbouring projectiles around the circle, and the
// small negative y tilts each shot slightly downwards.
glm::vec3 aim(int p) {
    float a = p * 2.4f;
    return glm::normalize(glm::vec3(std::cos(a), -0.05f, std::sin(a)));
}
// Staggers the firing so that each step launches one or two of the 40 projectiles instead of all
// at once. Projectile 3 goes at steps 22, 47, 72; projectiles 0 and 25 share a step.
bool relaunches(int p, int step) { return (step + p) % kRelaunchSteps == 0; }

// ---- through our world ----

// What the player controller does with its contacts: notes that it touches something.
class Feet : public rd::Component {
    RD_COMPONENT(Feet)
public:
    bool grounded = false;
    void onCollisionStay(const rd::Collision&) override { grounded = true; }
};
void Feet::describe(rd::Describe<Feet>&) {}

// What a pooled projectile does on impact: back to the pool.
class Impact : public rd::Component {
    RD_COMPONENT(Impact)
public:
    // Lives on the component, so the count carries over from one launch to the next and can be
    // read while the object is inactive.
    int hits = 0;
    void onCollisionEnter(const rd::Collision&) override {
        ++hits;
        // The object is only switched off; drive() switches it on again when its turn to be fired
        // comes.
        object().setActive(false);
    }
};
void Impact::describe(rd::Describe<Impact>&) {}

// The constructor builds the level and warms it up, so a new OurLevel is already at step 100.
// After that each advance() is one step. The pointers in characters and projectiles refer to
// components of objects made by engine and must not be used after it is gone.
struct OurLevel {
    rd::Engine engine{rd::EngineConfig{.logToStderr = false}};
    std::vector<rd::Rigidbody*> characters, projectiles;
    int step = 0;

    OurLevel() {
        for (const BoxPlacement& b : levelBoxes()) {
            auto& o = engine.createObject("Box");
            // Inactive while its parts are added and set, so that activation sees the final
            // position and size. The characters and projectiles below are built in the same order.
            o.setActive(false);
            o.transform().setPosition(b.center);
            o.addComponent<rd::BoxCollider>().size = b.size;
            o.setActive(true);
        }
        for (int k = 0; k < kCharacters; ++k) {
            auto& o = engine.createObject("Character");
            o.setActive(false);
            o.transform().setPosition(characterStart(k));
            auto& rb = o.addComponent<rd::Rigidbody>();
            rb.mass = 70;
            rb.freezeRotation = true;
            auto& c = o.addComponent<rd::CapsuleCollider>();
            c.radius = 0.4f;
            c.height = 1.8f;
            o.addComponent<Feet>();
            o.setActive(true);
            characters.push_back(&rb);
        }
        for (int p = 0; p < kProjectiles; ++p) {
            auto& o = engine.createObject("Bullet");
            o.setActive(false);
            // Parked high up and one unit apart, clear of the level and of each other, until the
            // first firing, which comes within 25 steps.
            o.transform().setPosition({0, 50 + p, 0});
            auto& rb = o.addComponent<rd::Rigidbody>();
            rb.mass = 0.05f;
            o.addComponent<rd::SphereCollider>().radius = 0.05f;
            o.addComponent<Impact>();
            o.setActive(true);
            projectiles.push_back(&rb);
        }
        for (int i = 0; i < kWarmUp; ++i) advance();
    }

    void drive() {
        for (int k = 0; k < kCharacters; ++k) {
            glm::vec3 v = characters[k]->velocity();
            glm::vec3 w = walk(k, step);
            // Only the horizontal part is imposed. Keeping v.y leaves falling and standing on the
            // floor to the simulation.
            characters[k]->setVelocity({w.x, v.y, w.z});
        }
        for (int p = 0; p < kProjectiles; ++p) {
            if (!relaunches(p, step)) continue;
            // The start is 0.6 out along the aim, beyond the capsule's radius of 0.4 plus the
            // projectile's 0.05, so a shot does not hit its own shooter at once.
            glm::vec3 from =
                characters[p % kCharacters]->transform().position() + aim(p) * 0.6f + glm::vec3(0, 0.5f, 0);
            projectiles[p]->object().setActive(true);
            projectiles[p]->transform().setPosition(from);
            // Clears what is left of the previous flight, so that the force below alone decides
            // the launch speed.
            projectiles[p]->setVelocity({0, 0, 0});
            // A force of 6000 on a mass of 0.05 for one step of 0.02 s gives 2400 units per
            // second, the speed RawLevel sets directly. Change the force, mass or step and that
            // number must change too.
            projectiles[p]->addForce(aim(p) * 6000.0f);
        }
    }
    void advance() {
        drive();
        // Steps the physics service alone rather than running a whole frame, so that no other
        // engine work enters the comparison.
        engine.service<rd::phys::PhysicsWorld>().physicsStep(kStep);
        // Raised last, because walk() and relaunches() in drive() must see the number of the step
        // about to run, as in RawLevel.
        ++step;
    }
};

// ---- the same by hand ----

struct RawLevel {
    // The world keeps pointers to these four, so they are declared before it and destroyed after
    // it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // The engine's own world class rather than Bullet's stock one, since advance() reads
    // predictiveManifolds() from it.
    rd::phys::DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // True exactly while projectile p is in the world. Every add and remove after construction
    // goes by it, so that no body is added or removed twice.
    std::vector<bool> flying;
    int hits = 0;
    // Owns the shapes, to which Bullet objects hold only plain pointers. All characters share one
    // capsule and all projectiles one sphere.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btRigidBody>> characters, projectiles;
    int step = 0;

    RawLevel() {
        world.setGravity(btVector3(0, -9.81f, 0));
        for (const BoxPlacement& b : levelBoxes()) {
            // Bullet boxes take half extents, hence the 0.5.
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(b.size.x, b.size.y, b.size.z) * 0.5f));
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shapes.back().get());
            o->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(b.center.x, b.center.y, b.center.z)));
            // The mask is everything except static, so the 400 boxes form no pairs among
            // themselves.
            world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            statics.push_back(std::move(o));
        }
        // Bullet's capsule height leaves out the round ends: 1.0 + 2 * 0.4 is the 1.8 given to the
        // CapsuleCollider.
        shapes.push_back(std::make_unique<btCapsuleShape>(0.4f, 1.0f));
        btCollisionShape* capsule = shapes.back().get();
        for (int k = 0; k < kCharacters; ++k) {
            btVector3 inertia;
            capsule->calculateLocalInertia(70, inertia);
            auto rb = std::make_unique<btRigidBody>(
                btRigidBody::btRigidBodyConstructionInfo(70, nullptr, capsule, inertia));
            glm::vec3 p = characterStart(k);
            rb->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            // No rotation from contacts, the counterpart of freezeRotation.
            rb->setAngularFactor(0);
            rb->setDamping(0, 0.05f);
            // The sweep starts only when a body moves more than 0.2 in a step, 10 units per
            // second. Walking at 3 covers 0.06, so a walking character is not swept.
            rb->setCcdMotionThreshold(0.2f);
            rb->setCcdSweptSphereRadius(0.32f);
            world.addRigidBody(rb.get());
            characters.push_back(std::move(rb));
        }
        shapes.push_back(std::make_unique<btSphereShape>(0.05f));
        btCollisionShape* sphere = shapes.back().get();
        for (int p = 0; p < kProjectiles; ++p) {
            btVector3 inertia;
            sphere->calculateLocalInertia(0.05f, inertia);
            auto rb = std::make_unique<btRigidBody>(
                btRigidBody::btRigidBodyConstructionInfo(0.05f, nullptr, sphere, inertia));
            rb->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 50.0f + p, 0)));
            // Far below the 48 units a fired projectile covers in a step, so shots are swept and
            // do not pass through thin walls.
            rb->setCcdMotionThreshold(0.025f);
            rb->setCcdSweptSphereRadius(0.04f);
            world.addRigidBody(rb.get());
            // Lets retire() get from a contact's body back to the projectile's number.
            rb->setUserIndex(p);
            projectiles.push_back(std::move(rb));
            flying.push_back(true);
        }
        for (int i = 0; i < kWarmUp; ++i) advance();
    }
    // The bodies are declared after the world and so destroyed before it; they have to leave it
    // here first. Projectiles already retired are not in it and are skipped.
    ~RawLevel() {
        for (size_t p = 0; p < projectiles.size(); ++p)
            if (flying[p]) world.removeRigidBody(projectiles[p].get());
        for (auto& b : characters) world.removeRigidBody(b.get());
        for (auto& o : statics) world.removeCollisionObject(o.get());
    }

    void drive() {
        for (int k = 0; k < kCharacters; ++k) {
            btRigidBody& rb = *characters[k];
            glm::vec3 w = walk(k, step);
            rb.setLinearVelocity(btVector3(w.x, rb.getLinearVelocity().y(), w.z));
            // Setting a velocity does not wake a sleeping body in Bullet, so it is woken
            // explicitly.
            rb.activate(true);
        }
        for (int p = 0; p < kProjectiles; ++p) {
            if (!relaunches(p, step)) continue;
            btRigidBody& rb = *projectiles[p];
            if (!flying[p]) {
                world.addRigidBody(&rb);
                flying[p] = true;
            }
            glm::vec3 d = aim(p);
            btVector3 from = characters[p % kCharacters]->getWorldTransform().getOrigin() +
                             btVector3(d.x, d.y, d.z) * 0.6f + btVector3(0, 0.5f, 0);
            btTransform t(btQuaternion::getIdentity(), from);
            rb.setWorldTransform(t);
            // Moved along with the world transform, so that no interpolated pose from the last
            // flight remains.
            rb.setInterpolationWorldTransform(t);
            rb.setLinearVelocity(btVector3(d.x, d.y, d.z) * 2400.0f);
            rb.activate(true);
        }
    }
    // A projectile touching anything leaves the world, found from the contacts of the step
    // and from the swept ones (which catch a hit in the step it happens).
    void retire(const btPersistentManifold& m, bool predictive, std::vector<btRigidBody*>& out) {
        // The projectile can be either body of the pair, and when two projectiles meet both are
        // retired.
        for (const btCollisionObject* o : {m.getBody0(), m.getBody1()}) {
            int p = o->getUserIndex();
            // Objects without an index of their own report -1. Comparing the pointer as well makes
            // sure the index really belongs to this projectile.
            if (p < 0 || p >= kProjectiles || o != projectiles[p].get()) continue;
            for (int k = 0; k < m.getNumContacts(); ++k) {
                const btManifoldPoint& c = m.getContactPoint(k);
                btScalar d = c.getDistance();
                // A predictive contact is made before the bodies move, so its stored distance is
                // out of date after the step. The gap is measured again along the normal from
                // where both bodies are now.
                if (predictive)
                    d = (m.getBody0()->getWorldTransform() * c.m_localPointA -
                         m.getBody1()->getWorldTransform() * c.m_localPointB)
                            .dot(c.m_normalWorldOnB);
                // Manifolds also hold points that are still apart. A gap of 0.03 is not a hit;
                // 0.005 or any overlap is, and one such point is enough.
                if (d <= 0.01f) {
                    out.push_back(projectiles[p].get());
                    break;
                }
            }
        }
    }
    void advance() {
        drive();
        // With 0 as the substep limit Bullet takes a single step of exactly the time given,
        // without splitting or interpolating.
        world.stepSimulation(kStep, 0, kStep);
        // Hits are gathered first and removed afterwards, because removing a body releases its
        // manifolds and would change the list being walked.
        std::vector<btRigidBody*> hit;
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
            retire(*dispatcher.getManifoldByIndexInternal(i), false, hit);
        for (int i = 0; i < world.predictiveManifolds().size(); ++i)
            retire(*world.predictiveManifolds()[i], true, hit);
        for (btRigidBody* rb : hit) {
            int p = rb->getUserIndex();
            // A projectile with several touching manifolds is listed several times; only the first
            // entry removes and counts it.
            if (!flying[p]) continue;
            world.removeRigidBody(rb);
            flying[p] = false;
            ++hits;
        }
        ++step;
    }
};

void BM_StepOurWorld(benchmark::State& state) {
    OurLevel level;
    for (auto _ : state) level.advance();
    int hits = 0;
    // Includes the hits of the warm-up, which ran in the level's constructor outside the timed
    // loop.
    for (auto* p : level.projectiles) hits += p->object().getComponent<Impact>()->hits;
    state.counters["projectileHits"] = hits;
}
BENCHMARK(BM_StepOurWorld)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_StepBulletDirectly(benchmark::State& state) {
    RawLevel level;
    for (auto _ : state) level.advance();
}
BENCHMARK(BM_StepBulletDirectly)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Rays as the weapons cast them: from a character's eyes, 250 units, default layers.
struct Ray {
    glm::vec3 from, dir;
};
// A fixed list, so both worlds answer the same 256 questions. The rays leave from the characters'
// starting places, not from where the warm-up has taken them, and dip by 0 to 0.08.
std::vector<Ray> rays() {
    std::vector<Ray> v;
    for (int i = 0; i < 256; ++i) {
        float a = i * 0.7f;
        v.push_back({characterStart(i % kCharacters) + glm::vec3(0, 0.6f, 0),
                     glm::normalize(glm::vec3(std::cos(a), -0.02f * (i % 5), std::sin(a)))});
    }
    return v;
}

void BM_RaycastOurWorld(benchmark::State& state) {
    // Never named in the loop, but it must stay alive: the static raycast takes no world, and this
    // level supplies the one to query. It is not advanced, so the scene stands still.
    OurLevel level;
    auto list = rays();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = list[i++ % list.size()];
        auto hit = rd::Physics::raycast(r.from, r.dir, 250, rd::LayerMask::defaultRaycastLayers);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    // To be compared with the same counter of the Bullet benchmark: times are only comparable if
    // both hit about equally often.
    state.counters["hitRate"] = static_cast<double>(hits) / static_cast<double>(i);
}
BENCHMARK(BM_RaycastOurWorld)->Unit(benchmark::kNanosecond)->MinTime(2.0);

void BM_RaycastBulletDirectly(benchmark::State& state) {
    RawLevel level;
    auto list = rays();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = list[i++ % list.size()];
        btVector3 from(r.from.x, r.from.y, r.from.z);
        // Bullet takes end points instead of direction and length; the direction has length 1, so
        // this is 250 units away.
        btVector3 to = from + btVector3(r.dir.x, r.dir.y, r.dir.z) * 250;
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        level.world.rayTest(from, to, cb);
        hits += cb.hasHit();
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    state.counters["hitRate"] = static_cast<double>(hits) / static_cast<double>(i);
}
BENCHMARK(BM_RaycastBulletDirectly)->Unit(benchmark::kNanosecond)->MinTime(2.0);

// The same comparisons interleaved step by step (and ray by ray), so that a busy machine slows
// both sides alike: the "ratio" counter is ours over Bullet's.
using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Both levels come out of their warm-up at step 100 and advance once per iteration, so they stay
// at the same step. The benchmark's own time covers both sides together; the counters split it.
void BM_StepRatio(benchmark::State& state) {
    OurLevel ours;
    RawLevel raw;
    double tOurs = 0, tRaw = 0;
    bool oursFirst = true;  // alternated, so that neither side gains from going first
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (oursFirst)
            ours.advance();
        else
            raw.advance();
        auto t1 = Clock::now();
        if (oursFirst)
            raw.advance();
        else
            ours.advance();
        auto t2 = Clock::now();
        // The first interval belongs to whichever side went first, so the order decides which one
        // is ours.
        tOurs += seconds(oursFirst ? t1 - t0 : t2 - t1);
        tRaw += seconds(oursFirst ? t2 - t1 : t1 - t0);
        oursFirst = !oursFirst;
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = tOurs / n * 1e6;
    state.counters["bullet_us"] = tRaw / n * 1e6;
    state.counters["ratio"] = tOurs / tRaw;
    int hits = 0;
    for (auto* p : ours.projectiles) hits += p->object().getComponent<Impact>()->hits;
    // The two worlds should see the same shots land.
    state.counters["hitsOurs"] = hits;
    state.counters["hitsBullet"] = raw.hits;
    // Shows whether both worlds carry a similar number of contact pairs, without which the step
    // times would not compare like with like.
    state.counters["manifoldsOurs"] =
        ours.engine.service<rd::phys::PhysicsWorld>().bullet().getDispatcher()->getNumManifolds();
    state.counters["manifoldsBullet"] = raw.dispatcher.getNumManifolds();
}
BENCHMARK(BM_StepRatio)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_RaycastRatio(benchmark::State& state) {
    OurLevel ours;
    RawLevel raw;
    auto list = rays();
    size_t i = 0;
    double tOurs = 0, tRaw = 0;
    for (auto _ : state) {
        const Ray& r = list[i++ % list.size()];
        btVector3 from(r.from.x, r.from.y, r.from.z);
        btVector3 to = from + btVector3(r.dir.x, r.dir.y, r.dir.z) * 250;
        auto castOurs = [&] {
            auto hit = rd::Physics::raycast(r.from, r.dir, 250, rd::LayerMask::defaultRaycastLayers);
            benchmark::DoNotOptimize(hit);
        };
        auto castRaw = [&] {
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            raw.world.rayTest(from, to, cb);
            benchmark::DoNotOptimize(cb.m_hitPointWorld);
        };
        // i has already been raised for this iteration, so the first ray runs with i = 1 and
        // Bullet goes first.
        const bool oursFirst = i % 2 == 0;
        auto t0 = Clock::now();
        if (oursFirst)
            castOurs();
        else
            castRaw();
        auto t1 = Clock::now();
        if (oursFirst)
            castRaw();
        else
            castOurs();
        auto t2 = Clock::now();
        tOurs += seconds(oursFirst ? t1 - t0 : t2 - t1);
        tRaw += seconds(oursFirst ? t2 - t1 : t1 - t0);
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["ours_ns"] = tOurs / n * 1e9;
    state.counters["bullet_ns"] = tRaw / n * 1e9;
    state.counters["ratio"] = tOurs / tRaw;
}
BENCHMARK(BM_RaycastRatio)->Unit(benchmark::kNanosecond)->MinTime(3.0);

// Sight lines of a pack: every character looks at the one in the middle of the level (its
// capsule's middle), through the crates and the others, as the enemies look at the player. The
// same answers by the closest hit and by the sight-line query, in turns: "ratio" is the
// sight line's time over the closest hit's.
void BM_SightLineRatio(benchmark::State& state) {
    OurLevel level;
    // Character 35, which starts at x = 8, z = 8.
    rd::SceneObject& target = level.characters[kCharacters / 2 + 5]->object();
    const std::uint32_t mask = rd::LayerMask::defaultRaycastLayers;
    size_t i = 0, seen = 0;
    double tSight = 0, tClosest = 0;
    for (auto _ : state) {
        const size_t k = i++ % kCharacters;
        // 0.7 above the capsule's middle, still inside the looker's own capsule, whose top is at
        // 0.9. The target takes its turn too and then looks at itself.
        const glm::vec3 from = level.characters[k]->transform().position() + glm::vec3(0, 0.7f, 0);
        const glm::vec3 to = target.transform().position();
        bool a = false, b = false;
        auto bySight = [&] { a = rd::Physics::linecastReaches(from, to, target, mask); };
        auto byClosest = [&] {
            auto hit = rd::Physics::linecast(from, to, mask);
            // Seen only if the nearest thing hit is the target; a line that hits nothing counts as
            // not seen.
            b = hit && hit->object == &target;
        };
        const bool sightFirst = i % 2 == 0;
        auto t0 = Clock::now();
        sightFirst ? bySight() : byClosest();
        auto t1 = Clock::now();
        sightFirst ? byClosest() : bySight();
        auto t2 = Clock::now();
        tSight += seconds(sightFirst ? t1 - t0 : t2 - t1);
        tClosest += seconds(sightFirst ? t2 - t1 : t1 - t0);
        // A time ratio means something only while both queries give the same answer, so a
        // difference marks the run as failed.
        if (a != b) state.SkipWithError("the sight line and the closest hit disagree");
        seen += a;
        // After all 60 have looked. The step lies outside t0 to t2, so it enters neither side's
        // counter, though it does enter the benchmark's own time.
        if (k == kCharacters - 1) level.advance();  // the pack moves between rounds
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["sight_ns"] = tSight / n * 1e9;
    state.counters["closest_ns"] = tClosest / n * 1e9;
    state.counters["ratio"] = tSight / tClosest;
    // The share of looks that reached the target, from 0 to 1.
    state.counters["seen"] = static_cast<double>(seen) / n;
}
BENCHMARK(BM_SightLineRatio)->Unit(benchmark::kNanosecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
