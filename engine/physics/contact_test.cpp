/*
 * Builds small scenes, runs them for a fixed number of steps and checks which contact events reach
 * which objects, and where the bodies end up. A Recorder on an object writes lines such as
 * "Ball:enter:Floor" to a log shared by the whole program, and takeContacts returns that log and
 * empties it. Scenes therefore clear the log once set up, and tests drain it before the steps they
 * care about. Most log comparisons are exact, so a repeated, missing or reordered line fails them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

using Log = std::vector<std::string>;

// A ball resting on a floor from the first step; both sides record.
struct Resting {
    // Must stay the first member: members are initialised in declaration order, and both
    // references below are made from the engine.
    Engine e;
    SceneObject& floor;
    SceneObject& body;
    // The floor's top is at -0.5 + 0.5 = 0 and the ball's lowest point at 0.5 - 0.5 = 0, so they
    // touch without any fall.
    Resting()
        : floor(staticBox(e, "Floor", {0, -0.5f, 0}, {10, 1, 10})),
          body(ball(e, "Ball", {0, 0.5f, 0}, 0.5f, true)) {
        floor.addComponent<Recorder>();
        body.addComponent<Recorder>();
        contactLog().clear();
    }
};

TEST(PhysicsContacts, EnterOnceThenStayEveryStepToBothSides) {
    Resting w;
    steps(w.e, 1);
    EXPECT_EQ(takeContacts(), (Log{"Floor:enter:Ball", "Ball:enter:Floor"}));
    steps(w.e, 3);
    // Three steps give three pairs of lines, the floor's before the ball's in each, and no second
    // enter.
    EXPECT_EQ(takeContacts(), (Log{"Floor:stay:Ball", "Ball:stay:Floor", "Floor:stay:Ball", "Ball:stay:Floor",
                                   "Floor:stay:Ball", "Ball:stay:Floor"}));
    const Collision& c = w.body.getComponent<Recorder>()->last;
    EXPECT_EQ(c.object, &w.floor);
    EXPECT_EQ(c.thisCollider, w.body.getComponent<SphereCollider>());
    // The floor has no Rigidbody, so the ball's side of the collision names none, while the
    // floor's side, checked below, names the ball's object.
    EXPECT_FALSE(c.rigidbody);
    ASSERT_FALSE(c.contacts.empty());
    EXPECT_NEAR(c.contacts[0].normal.y, 1, 1e-3f);  // away from the floor, toward the ball
    EXPECT_NEAR(c.contacts[0].point.y, 0, 0.02f);
    const Collision& f = w.floor.getComponent<Recorder>()->last;
    EXPECT_EQ(f.rigidbodyObject, &w.body);
    // The same contact seen from the floor has its normal reversed: each side gets the one that
    // points toward itself.
    EXPECT_NEAR(f.contacts[0].normal.y, -1, 1e-3f);
}

TEST(PhysicsContacts, ASleepingBodyKeepsItsContactAndAStaticMovedByCodeIsMetWhereItIs) {
    Resting w;
    steps(w.e, 300);  // long enough for the ball at rest to fall asleep
    takeContacts();
    steps(w.e, 1);
    // One step, one pair of stays: sleep neither silences the contact nor turns it into a new one.
    EXPECT_EQ(takeContacts(), (Log{"Floor:stay:Ball", "Ball:stay:Floor"}));
    EXPECT_NEAR(w.body.transform().position().y, 0.5f, 0.02f);

    // A shelf made far away and moved under a falling ball by code: the ball lands on it.
    SceneObject& shelf = staticBox(w.e, "Shelf", {30, 1, 0}, {2, 0.2f, 2});
    // Lets the world take the shelf in at its first place, so that the move below is a real change
    // to a static already there.
    steps(w.e, 5);
    shelf.transform().setPosition({3, 1, 0});
    SceneObject& falling = ball(w.e, "Falling", {3, 3, 0}, 0.5f, true);
    steps(w.e, 100);
    // The shelf's top is at 1 + 0.1 = 1.1, and the ball's radius adds 0.5. Had the shelf been
    // missed, the ball would have come to rest on the floor at 0.5.
    EXPECT_NEAR(falling.transform().position().y, 1.6f, 0.05f);
}

TEST(PhysicsContacts, LeavingAndComingBackIsANewContact) {
    Resting w;
    steps(w.e, 2);
    takeContacts();
    w.body.setActive(false);
    steps(w.e, 2);
    // The floor's Recorder is still active, so this also shows that it hears nothing of a partner
    // that has left.
    EXPECT_EQ(takeContacts(), Log{});
    w.body.transform().setPosition({0, 0.5f, 0});
    w.body.setActive(true);
    steps(w.e, 1);
    EXPECT_EQ(takeContacts(), (Log{"Floor:enter:Ball", "Ball:enter:Floor"}));
}

// Whether an object has listeners is remembered between steps: a listener added or taken off
// while the contact lasts is heard (or not) from the next step.
TEST(PhysicsContacts, AListenerAddedOrRemovedDuringAContactCountsFromTheNextStep) {
    Engine e;
    staticBox(e, "Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject& body = ball(e, "Ball", {0, 0.5f, 0}, 0.5f, true);
    steps(e, 3);
    EXPECT_EQ(takeContacts(), Log{});
    auto& first = body.addComponent<Recorder>();
    steps(e, 1);
    // The contact is already three steps old, so the late listener gets a stay and no enter.
    EXPECT_EQ(takeContacts(), Log{"Ball:stay:Floor"});
    e.destroy(first);  // gone at the end of the frame
    steps(e, 1);
    // Discards the step in which the listener goes away; only the step after it is checked.
    takeContacts();
    steps(e, 1);
    EXPECT_EQ(takeContacts(), Log{});
    body.addComponent<Recorder>();
    steps(e, 1);
    EXPECT_EQ(takeContacts(), Log{"Ball:stay:Floor"});
}

TEST(PhysicsContacts, ABodyDeactivatedInItsOwnHookLeavesTheWorldSafely) {
    Engine e;
    auto& floor = staticBox(e, "Floor", {0, -0.5f, 0}, {10, 1, 10});
    floor.addComponent<Recorder>();
    // Two projectiles striking in the same step; each returns itself to a pool on impact.
    std::vector<SceneObject*> shots;
    // Two units apart with a radius of 0.5, the shots touch the floor but not each other.
    for (int i = 0; i < 2; ++i) {
        auto& shot = ball(e, "Shot" + std::to_string(i), {i * 2.0f, 0.5f, 0}, 0.5f, true);
        auto& r = shot.addComponent<Recorder>();
        // Deactivates the object while contacts are still being delivered, which is what the test
        // is about.
        r.onEnter = [](Recorder& self, const Collision&) { self.object().setActive(false); };
        // A second listener on the same object must not hear of it once the object is inactive.
        shot.addComponent<Recorder>();
        shots.push_back(&shot);
    }
    contactLog().clear();
    steps(e, 3);
    // Each shot has two Recorders but appears once: the first one's hook made the object inactive
    // before the second was reached. No stay follows in the later steps either.
    EXPECT_EQ(takeContacts(),
              (Log{"Floor:enter:Shot0", "Shot0:enter:Floor", "Floor:enter:Shot1", "Shot1:enter:Floor"}));
    EXPECT_FALSE(shots[0]->getComponent<Rigidbody>()->inWorld());
    // The ray ends at 3 - 2.4 = 0.6, above the floor's top at 0 but below the top of a resting
    // ball at 1, so only a shot left in the world could be hit.
    EXPECT_FALSE(Physics::raycast({0, 3, 0}, {0, -1, 0}, 2.4f));
    // Handed out again: a new flight, a new contact.
    shots[0]->transform().setPosition({0, 0.505f, 0});
    shots[0]->setActive(true);
    steps(e, 5);
    auto log = takeContacts();
    // Counts one line instead of comparing the whole log. It is one and not two because the first
    // hook deactivates the shot again before its second Recorder hears.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Shot0:enter:Floor"), 1);
}

TEST(PhysicsContacts, ABodyDestroyedInItsHookIsGoneAtTheEndOfTheFrame) {
    Resting w;
    w.body.getComponent<Recorder>()->onEnter = [](Recorder& self, const Collision&) {
        self.object().engine().destroy(self.object());
    };
    steps(w.e, 3);
    // The body outlives its hook until the end of the frame, yet three steps log just the one pair
    // of enters and no stay.
    EXPECT_EQ(takeContacts(), (Log{"Floor:enter:Ball", "Ball:enter:Floor"}));
    EXPECT_FALSE(w.e.find("Ball"));
}

TEST(PhysicsContacts, DeliveredToTheColliderObjectAndToItsBodyObject) {
    Engine e;
    staticBox(e, "Floor", {0, -0.5f, 0}, {10, 1, 10});
    auto& body = staged(e, "Enemy", {0, 2, 0});
    body.addComponent<Rigidbody>();
    body.addComponent<Recorder>();
    auto& foot = staged(e, "Foot", {0, 0.5f, 0}, 0, &body);
    foot.addComponent<SphereCollider>();
    foot.addComponent<Recorder>();
    foot.setActive(true);
    body.setActive(true);
    contactLog().clear();
    steps(e, 1);
    // The object holding the collider hears first, then the one holding the body. The floor has no
    // Recorder and adds no lines.
    EXPECT_EQ(takeContacts(), (Log{"Foot:enter:Floor", "Enemy:enter:Floor"}));
    EXPECT_EQ(body.getComponent<Recorder>()->last.thisCollider, foot.getComponent<SphereCollider>());
}

TEST(PhysicsContacts, CompoundChildrenAreReportedPerCollider) {
    Engine e;
    e.setLayerName(8, "Enemy");
    auto& floor = staticBox(e, "Floor", {0, -0.5f, 0}, {10, 1, 10});
    floor.addComponent<Recorder>();
    auto& body = staged(e, "Enemy", {0, 1, 0});
    body.addComponent<Rigidbody>();
    body.addComponent<CapsuleCollider>();
    auto& head = staged(e, "Head", {2, 0.3f, 0}, 0, &body);  // reaches the floor too
    head.addComponent<SphereCollider>().radius = 0.3f;
    head.setActive(true);
    body.setActive(true);
    contactLog().clear();
    steps(e, 1);
    // One body, two contacts: the floor is told the object of each collider that touches it, not
    // the body's object twice.
    EXPECT_EQ(takeContacts(), (Log{"Floor:enter:Enemy", "Floor:enter:Head"}));
}

struct FilterCase {
    const char* name;
    // Runs after both objects exist but before the first step, so the filter is in force when the
    // ball arrives.
    std::function<void(Engine&, Collider& floor, Collider& ball)> setUp;
    bool touches;
};

class ContactFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ContactFilters, DecideWhetherABallLandsOrFallsThrough) {
    Engine e;
    auto& floor = staticBox(e, "Floor", {0, -0.5f, 0}, {10, 1, 10});
    auto& b = ball(e, "Ball", {0, 1, 0}, 0.5f, true);
    b.addComponent<Recorder>();
    GetParam().setUp(e, *floor.getComponent<Collider>(), *b.getComponent<Collider>());
    contactLog().clear();
    steps(e, 50);
    EXPECT_EQ(b.getComponent<Recorder>()->enters > 0, GetParam().touches) << GetParam().name;
    // Checked apart from the event, since a filter that only silenced the report would still leave
    // the ball resting at 0.5. One that falls through is well below 0.4 by now.
    EXPECT_EQ(b.transform().position().y > 0.4f, GetParam().touches) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Physics, ContactFilters,
    ::testing::Values(
        FilterCase{"nothing in the way", [](Engine&, Collider&, Collider&) {}, true},
        FilterCase{"an ignored pair",
                   [](Engine&, Collider& f, Collider& b) { Physics::ignoreCollision(f, b); }, false},
        FilterCase{"ignored, then not",
                   [](Engine&, Collider& f, Collider& b) {
                       Physics::ignoreCollision(b, f);
                       // The colliders are passed in the opposite order on purpose: a pair is the
                       // same pair either way round.
                       Physics::ignoreCollision(f, b, false);
                   },
                   true},
        FilterCase{"a disabled floor", [](Engine&, Collider& f, Collider&) { f.setEnabled(false); }, false},
        FilterCase{"layers that ignore each other",
                   [](Engine&, Collider& f, Collider&) {
                       f.object().setLayer(9);
                       // The ball stays on layer 0, so moving the floor to 9 is enough to part
                       // them.
                       Physics::ignoreLayerCollision(0, 9);
                   },
                   false},
        FilterCase{"a second collider of the body on a layer the floor ignores",
                   [](Engine& e, Collider&, Collider& b) {
                       auto& extra = e.createObject("Extra", &b.object());
                       extra.setLayer(9);
                       extra.addComponent<SphereCollider>().radius = 0.2f;
                       // Layers are compared per collider: the floor and the ball's own sphere are
                       // both on layer 0 and still meet, while Extra alone is left out.
                       Physics::ignoreLayerCollision(0, 9);
                   },
                   true},
        FilterCase{"every collider of the body on a layer the floor ignores",
                   [](Engine& e, Collider&, Collider& b) {
                       b.object().setLayer(9);
                       auto& extra = e.createObject("Extra", &b.object());
                       // The child gets the layer explicitly, so that no collider is left on layer
                       // 0 to hold the body up.
                       extra.setLayer(9);
                       extra.addComponent<SphereCollider>().radius = 0.2f;
                       Physics::ignoreLayerCollision(0, 9);
                   },
                   false}));

TEST(PhysicsContacts, IgnoringAPairWhileTouchingEndsTheContact) {
    Resting w;
    steps(w.e, 5);
    Physics::ignoreCollision(*w.floor.getComponent<Collider>(), *w.body.getComponent<Collider>());
    // Drops the stays of the first five steps, so the empty log below speaks only for the time
    // after the pair was ignored.
    takeContacts();
    steps(w.e, 20);
    EXPECT_EQ(takeContacts(), Log{});
    EXPECT_LT(w.body.transform().position().y, 0);
}

}  // namespace

namespace {

// A heavy, fast shot (a rocket: mass 2 at 60 units a second) striking a resting body of mass 1.
struct Struck {
    Engine e;
    SceneObject& target;
    SceneObject& shot;
    // The surfaces meet when the centres are 0.5 + 0.06 = 0.56 apart, so the shot has 2.44 units
    // to fly. At 60 units a second that takes about 0.04 seconds, well within the ten steps the
    // test runs.
    explicit Struck(bool pushes)
        : target(ball(e, "Target", {0, 0, 0}, 0.5f)), shot(staged(e, "Shot", {-3, 0, 0})) {
        auto& rb = shot.addComponent<Rigidbody>();
        rb.useGravity = false;
        rb.mass = 2;
        rb.pushesBodies = pushes;
        shot.addComponent<SphereCollider>().radius = 0.06f;
        auto& r = shot.addComponent<Recorder>();
        r.onEnter = [](Recorder& self, const Collision&) { self.object().setActive(false); };
        shot.setActive(true);
        rb.setVelocity({60, 0, 0});
        contactLog().clear();
    }
};

TEST(PhysicsContacts, AShotThatPushesNothingStillReportsItsHit) {
    for (bool pushes : {true, false}) {
        SCOPED_TRACE(pushes ? "pushing" : "not pushing");
        Struck w(pushes);
        steps(w.e, 10);
        EXPECT_EQ(w.shot.getComponent<Recorder>()->enters, 1) << "the hit is reported either way";
        EXPECT_FALSE(w.shot.activeSelf());
        const float shoved = glm::length(w.target.getComponent<Rigidbody>()->velocity());
        // If shot and target moved on together they would share 2 * 60 / (2 + 1) = 40 units a
        // second, so 10 is a loose lower bound for a real push.
        if (pushes)
            EXPECT_GT(shoved, 10.0f) << "a rocket shoves the body it strikes by default";
        else
            EXPECT_LT(shoved, 0.05f) << "the struck body is next to unmoved";
    }
}

TEST(PhysicsContacts, MoreRestingBodiesThanTheContactPoolsStartWithAllStayUpAndReport) {
    // The world starts with pools of a few hundred contacts; a pile of bodies past that must
    // still get a contact each (the pools grow), not fall through the floor.
    Engine e;
    staticBox(e, "Floor", {0, -0.5f, 0}, {80, 1, 80});
    std::vector<SceneObject*> balls;
    // Rows of 30, two units apart: x runs from -30 to 28 and z from -30 to 16, inside the floor's
    // 40 either way. The balls do not touch one another, so each needs a contact of its own with
    // the floor.
    for (int i = 0; i < 700; ++i)
        balls.push_back(
            &ball(e, "Ball", {static_cast<float>(i % 30) * 2 - 30, 0.5f, static_cast<float>(i / 30) * 2 - 30},
                  0.5f, true));
    for (SceneObject* b : balls) b->addComponent<Recorder>();
    steps(e, 30);
    int resting = 0, touched = 0;
    for (SceneObject* b : balls) {
        // Adds 1 for each ball within 0.05 of its resting height; one that fell through would be
        // missing from the sum.
        resting += std::abs(b->transform().position().y - 0.5f) < 0.05f;
        touched += b->getComponent<Recorder>()->enters > 0;
    }
    EXPECT_EQ(resting, 700);
    EXPECT_EQ(touched, 700);
    // Keeps the many lines of 700 Recorders over 30 steps from staying behind in the shared log.
    contactLog().clear();
}

}  // namespace
