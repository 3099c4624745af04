/*
 * Checks that messages reach components by operation name, using the names that each describe
 * function registers. The cases cover delivery to several components, missing receivers, throwing
 * handlers, ancestors, argument conversion, inherited operations and inactive objects. Tests that
 * look at errors create the Engine first and a RecordingLog after it, since the recorder registers
 * with the current engine. The last test covers the random ranges instead and checks that a seed
 * repeats its sequence.
 */
#include <gtest/gtest.h>

#include "engine/core/core_test_support.h"

using namespace rd;
using rd::test::Probe;

namespace {

// Records what reached it, for the tests to read back. Its "damage" handler throws on purpose, to
// stand for a failing receiver beside a working Probe.
struct Stopper : Component {
    RD_COMPONENT(Stopper)
public:
    int stops = 0;
    float lastFloat = 0;
    void stopAttack() { ++stops; }
    void ApplyDamage(float f) { lastFloat = f; }
    void damage(int) { throw SetupError("boom"); }
};
void Stopper::describe(Describe<Stopper>& d) {
    d.op("stopAttack", &Stopper::stopAttack);
    d.op("ApplyDamage", &Stopper::ApplyDamage);
    d.op("damage", &Stopper::damage);
}

// Registers "stopAttack" again with a method of another name. Neither method is virtual, so only
// the operation table can make the message land in ownStops instead of stops.
struct Derived : Stopper {
    RD_DERIVED_COMPONENT(Derived, Stopper)
public:
    int ownStops = 0;
    void stopAttackReplaced() { ++ownStops; }
};
void Derived::describe(Describe<Derived>& d) { d.op("stopAttack", &Derived::stopAttackReplaced); }

TEST(Messages, ReachEveryComponentThatHasTheOperation) {
    Engine e;
    auto& o = e.createObject("enemy");
    auto& a = o.addComponent<Probe>();
    auto& b = o.addComponent<Probe>();
    o.sendMessage("damage", Value(10));
    EXPECT_EQ(a.hits, 10);
    EXPECT_EQ(b.hits, 10);
}

TEST(Messages, AMissingRequiredReceiverIsAnErrorAnOptionalOneIsSilent) {
    Engine e;
    // Declared after the engine, so it is destroyed before it and can still take its sink out of
    // that engine's logger.
    RecordingLog log;
    auto& o = e.createObject("wall");
    o.addComponent<Probe>();
    o.sendMessage("damage", Value(1));
    o.sendMessage("nobodyHasThis");
    EXPECT_TRUE(log.lines().empty());
    // Probe has no stopAttack either, but only this mode turns a missing receiver into an error,
    // and the error must name the operation.
    o.sendMessage("stopAttack", {}, SendMode::RequireReceiver);
    ASSERT_EQ(log.texts(LogLevel::Error).size(), 1u);
    EXPECT_NE(log.texts(LogLevel::Error)[0].find("stopAttack"), std::string::npos);
}

TEST(Messages, AFailingHandlerIsLoggedAndTheOthersStillGetIt) {
    Engine e;
    RecordingLog log;
    auto& o = e.createObject("enemy");
    o.addComponent<Stopper>();
    auto& p = o.addComponent<Probe>();
    o.sendMessage("damage", Value(3));
    EXPECT_EQ(p.hits, 3);
    EXPECT_TRUE(log.contains(LogLevel::Error, "boom"));
}

// The object in the middle has no Probe, so this also shows that a level without a receiver does
// not stop the climb.
TEST(Messages, UpwardsVisitsTheAncestors) {
    Engine e;
    auto& root = e.createObject("root");
    auto& mid = e.createObject("mid", &root);
    auto& leaf = e.createObject("leaf", &mid);
    auto& r = root.addComponent<Probe>();
    auto& l = leaf.addComponent<Probe>();
    leaf.sendMessageUpwards("damage", Value(2));
    EXPECT_EQ(r.hits, 2);
    EXPECT_EQ(l.hits, 2);
    root.sendMessage("damage", Value(1));
    EXPECT_EQ(l.hits, 2);  // plain messages stay on their object
}

TEST(Messages, ArgumentsAreCheckedAndIntsWidenToFloats) {
    Engine e;
    RecordingLog log;
    auto& o = e.createObject("player");
    auto& s = o.addComponent<Stopper>();
    // An int value for a float parameter: 10 must arrive as 10.0f.
    o.sendMessage("ApplyDamage", Value(10));
    EXPECT_EQ(s.lastFloat, 10.0f);
    auto& p = o.addComponent<Probe>();
    o.sendMessage("damage", Value(2.5f));  // a float to an int handler: refused, logged
    EXPECT_EQ(p.hits, 0);
    // The wording is built by wrongKind from the two kind names, so a change there breaks this
    // check.
    EXPECT_TRUE(log.contains(LogLevel::Error, "expected a int argument, got float"));
}

TEST(Messages, ADerivedClassReplacesAnInheritedOperation) {
    Engine e;
    auto& d = e.createObject("zombie").addComponent<Derived>();
    d.object().sendMessage("stopAttack");
    EXPECT_EQ(d.ownStops, 1);
    EXPECT_EQ(d.stops, 0);
    d.object().sendMessage("ApplyDamage", Value(4.0f));  // still inherited
    EXPECT_EQ(d.lastFloat, 4.0f);
    EXPECT_TRUE(classInfoOf<Derived>().isA(classInfoOf<Stopper>()));
    // A lookup by the base class must find the derived component, as it is listed under both
    // types.
    EXPECT_EQ(e.findFirst<Stopper>(), &d);
}

TEST(Messages, InactiveObjectsReceiveNothing) {
    Engine e;
    auto& o = e.createObject("pooled");
    auto& p = o.addComponent<Probe>();
    o.setActive(false);
    o.sendMessage("damage", Value(5));
    EXPECT_EQ(p.hits, 0);
}

TEST(Random, SameSeedSameRunAndRangesHold) {
    std::vector<float> a, b;
    for (auto* out : {&a, &b}) {
        // Each pass has its own engine with the same seed, so the second hundred numbers must
        // equal the first exactly.
        Engine e(EngineConfig{.seed = 42});
        for (int i = 0; i < 100; ++i) out->push_back(Random::range(-1.0f, 1.0f));
    }
    EXPECT_EQ(a, b);
    Engine e;
    for (int i = 0; i < 1000; ++i) {
        // The int range leaves out its upper bound, giving 0, 1 or 2 here, while the float range
        // may return its own. An empty int range such as 5 to 5 gives the lower bound.
        int n = Random::range(0, 3);
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 3);
        float f = Random::range(2.0f, 2.5f);
        EXPECT_GE(f, 2.0f);
        EXPECT_LE(f, 2.5f);
    }
    EXPECT_EQ(Random::range(5, 5), 5);
}

}  // namespace
