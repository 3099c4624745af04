/*
 * Exercises the scene through a real Engine: hook order over a frame, physics stepping, handles,
 * destruction, lookups, transforms, copying, error logging and field reflection. Probe components
 * append label:hook entries to one shared event list, which tests clear, fill by driving the
 * engine and then compare. Hooks fire during calls such as addComponent, setActive and instantiate
 * as well as during frames, so where the list is cleared decides what a test sees. Destruction is
 * only queued by destroy and takes effect at the end of the next runFrame, so checks on it follow
 * a frame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <glm/gtx/string_cast.hpp>

#include "engine/core/core_test_support.h"
#include "engine/core/engine_internal.h"

using namespace rd;
using rd::test::events;
using rd::test::Probe;

namespace {

struct Steps : Component {
    RD_COMPONENT(Steps)
public:
    std::vector<float> dts;
    void onPhysicsStep() override { dts.push_back(Time::deltaTime()); }
};
void Steps::describe(Describe<Steps>&) {}

// Holds handles to a child object, an unrelated object and a component, so that a copy shows which
// ones get redirected.
struct Holder : Component {
    RD_COMPONENT(Holder)
public:
    Ref<SceneObject> inner, outer;
    Ref<Probe> probe;
};
void Holder::describe(Describe<Holder>& d) {
    d.field("inner", &Holder::inner).field("outer", &Holder::outer).field("probe", &Holder::probe);
}

struct Numbers : Component {
    RD_COMPONENT(Numbers)
public:
    int hp = 120;
    float speed = 2.5f;
    bool alive = true;
    // Text that looks like a number, so a reader going by content instead of type would be caught.
    std::string name = "7";
    Ref<SceneObject> other;
};
void Numbers::describe(Describe<Numbers>& d) {
    d.field("hp", &Numbers::hp)
        .field("speed", &Numbers::speed)
        .field("alive", &Numbers::alive)
        .field("name", &Numbers::name)
        .field("other", &Numbers::other);
}

struct Thrower : Component {
    RD_COMPONENT(Thrower)
public:
    void onFrame() override { throw SetupError("no active object named \"TouchControls\""); }
};
void Thrower::describe(Describe<Thrower>&) {}

// auto makes a copy of the shared list, so clearing it doesn't empty what is returned.
std::vector<std::string> take() {
    auto e = events();
    events().clear();
    return e;
}

struct HookCase {
    const char* name;
    std::function<void(Engine&)> run;
    std::vector<std::string> expected;
};

class HookOrder : public ::testing::TestWithParam<HookCase> {};

TEST_P(HookOrder, FollowsTheFrame) {
    Engine e;
    events().clear();
    GetParam().run(e);
    EXPECT_EQ(take(), GetParam().expected) << GetParam().name;
}

// The label is set only after addComponent returns. On an active object the create and enable
// hooks have run by then and logged under the default "p", which is why many cases deactivate the
// object, add the probe and activate it again.
Probe& addProbe(SceneObject& o, const char* label) {
    auto& p = o.addComponent<Probe>();
    p.label = label;
    return p;
}

// Each case gives its scenario, the calls to make and the exact events expected. A case may clear
// the list midway to leave out its set-up. The test name is built from the index because gtest
// allows only letters, digits and underscores there, and the scenario texts contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Core, HookOrder,
    ::testing::Values(HookCase{"added to an active object, then a frame without a physics step",
                               [](Engine& e) {
                                   auto& o = e.createObject("a");
                                   events().clear();
                                   addProbe(o, "a");  // label set after onCreate/onEnable ran under "p"
                                   e.runFrame(0.01f);
                               },
                               {"p:create", "p:enable", "a:first", "a:frame", "a:late"}},
                      HookCase{"a physics step comes before the first onFrame",
                               [](Engine& e) {
                                   auto& o = e.createObject("a");
                                   o.setActive(false);
                                   addProbe(o, "a");
                                   o.setActive(true);
                                   // A full 0.02 s makes one physics step due, and the first event
                                   // still comes ahead of it.
                                   e.runFrame(0.02f);
                               },
                               {"a:create", "a:enable", "a:first", "a:physics", "a:frame", "a:late"}},
                      HookCase{"an inactive object gets nothing until activated",
                               [](Engine& e) {
                                   auto& o = e.createObject("a");
                                   o.setActive(false);
                                   addProbe(o, "a");
                                   e.runFrame(0.01f);
                               },
                               {}},
                      HookCase{"a disabled component is created but not enabled or started",
                               [](Engine& e) {
                                   auto& o = e.createObject("a");
                                   o.setActive(false);
                                   // It is disabled before activation, so activating the object
                                   // runs create alone, and the frame adds no first, frame or
                                   // late.
                                   addProbe(o, "a").setEnabled(false);
                                   o.setActive(true);
                                   e.runFrame(0.01f);
                               },
                               {"a:create"}},
                      HookCase{"deactivating disables; reactivating enables without a second create",
                               [](Engine& e) {
                                   auto& o = e.createObject("a");
                                   o.setActive(false);
                                   addProbe(o, "a");
                                   o.setActive(true);
                                   o.setActive(false);
                                   o.setActive(true);
                               },
                               {"a:create", "a:enable", "a:disable", "a:enable"}},
                      HookCase{"a parent's deactivation reaches the child",
                               [](Engine& e) {
                                   auto& parent = e.createObject("parent");
                                   parent.setActive(false);
                                   // The child's own flag is on, but its parent is inactive, so
                                   // its probe logs nothing until the parent is activated.
                                   auto& child = e.createObject("child", &parent);
                                   addProbe(child, "c");
                                   parent.setActive(true);
                                   parent.setActive(false);
                               },
                               {"c:create", "c:enable", "c:disable"}},
                      HookCase{"destroy runs disable then destroy at the end of the frame",
                               [](Engine& e) {
                                   auto& o = e.createObject("a");
                                   o.setActive(false);
                                   addProbe(o, "a");
                                   o.setActive(true);
                                   e.runFrame(0.01f);
                                   events().clear();
                                   e.destroy(o);
                                   events().push_back("queued");
                                   // The earlier frame left 0.01 s over, so this one reaches 0.02
                                   // s and a physics step runs. The object still gets its whole
                                   // last frame before disable and destroy.
                                   e.runFrame(0.01f);
                               },
                               {"queued", "a:physics", "a:frame", "a:late", "a:disable", "a:destroy"}},
                      HookCase{"a copy of an active object is created and enabled before the copy returns",
                               [](Engine& e) {
                                   auto& o = e.createObject("a");
                                   o.setActive(false);
                                   addProbe(o, "a");
                                   o.setActive(true);
                                   events().clear();
                                   // The copy logs as "a", so the label was copied before its
                                   // create and enable hooks ran.
                                   e.instantiate(o);
                                   events().push_back("returned");
                               },
                               {"a:create", "a:enable", "returned"}},
                      HookCase{"a copy of a template prototype is activated by its own flag",
                               [](Engine& e) {
                                   auto& proto = e.createObjectIn(e.prototypes(), "bullet");
                                   // Nothing is logged here for the prototype itself: the single
                                   // create and enable expected come from the copy.
                                   addProbe(proto, "b");
                                   auto& copy = e.instantiate(proto);
                                   copy.setActive(false);
                               },
                               {"b:create", "b:enable", "b:disable"}},
                      HookCase{"components run in creation order within a phase",
                               [](Engine& e) {
                                   auto& first = e.createObject("first");
                                   first.setActive(false);
                                   auto& second = e.createObject("second");
                                   addProbe(first, "1");
                                   second.setActive(false);
                                   addProbe(second, "2");
                                   second.setActive(true);  // activated before the first
                                   first.setActive(true);
                                   events().clear();
                                   // Both are enabled by now, second ahead of first, yet each
                                   // phase visits probe 1 before probe 2 and finishes before the
                                   // next phase starts.
                                   e.runFrame(0.01f);
                               },
                               {"1:first", "2:first", "1:frame", "2:frame", "1:late", "2:late"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Scene, TimeScaleZeroStopsPhysicsAndScaledClocksButNotFrames) {
    Engine e;
    auto& o = e.createObject("a");
    o.setActive(false);
    addProbe(o, "a");
    o.setActive(true);
    Time::setTimeScale(0);
    events().clear();
    // Five frames of 0.02 s would normally give five physics steps; at scale 0 there are none,
    // while unscaled time reaches 5 x 0.02 = 0.1 s.
    for (int i = 0; i < 5; ++i) e.runFrame(0.02f);
    auto ev = take();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "a:physics"), 0);
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "a:frame"), 5);
    EXPECT_EQ(Time::time(), 0.0f);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.1f);
    EXPECT_EQ(Time::frameCount(), 5);
    EXPECT_EQ(Time::deltaTime(), 0.0f);
}

TEST(Scene, PhysicsStepsAreFixedAndReadTheFixedStep) {
    Engine e;
    auto& s = e.createObject("s").addComponent<Steps>();
    e.runFrame(0.05f);  // two steps, 0.01 carried over
    e.runFrame(0.01f);  // a third
    EXPECT_EQ(s.dts, (std::vector<float>{0.02f, 0.02f, 0.02f}));
    // Outside a physics step deltaTime is the frame's own length again, here that of the last
    // frame.
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.01f);
}

TEST(Scene, HandlesReadNoneOnceTheTargetIsDestroyed) {
    Engine e;
    auto& o = e.createObject("a");
    auto& p = o.addComponent<Probe>();
    Ref<SceneObject> ro(o);
    Ref<Probe> rp(p);
    e.destroy(o);
    EXPECT_TRUE(ro);  // still there until the end of the frame
    e.runFrame(0.01f);
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rp);
    // Going through an empty handle with -> throws, where get() would return null.
    EXPECT_THROW(rp->hits++, SetupError);
    EXPECT_EQ(e.find("a"), nullptr);
}

TEST(Scene, HandlesStayNoneWhenNewTargetsTakeTheFreedPlaces) {
    // Liveness places are reused: a handle to a destroyed target must not wake up when a new
    // object or component is given its place (or its address).
    Engine e;
    std::vector<Ref<SceneObject>> oldObjects;
    std::vector<Ref<Component>> oldProbes;
    // Eight places are freed at the end of one frame, then 32 new objects are made, enough to take
    // the freed places if they are handed out again.
    for (int i = 0; i < 8; ++i) {
        auto& o = e.createObject("old");
        oldObjects.emplace_back(o);
        oldProbes.emplace_back(Ref<Probe>(o.addComponent<Probe>()));
        e.destroy(o);
    }
    e.runFrame(0.01f);
    std::vector<Ref<SceneObject>> fresh;
    for (int i = 0; i < 32; ++i) {
        auto& o = e.createObject("new");
        o.addComponent<Probe>();
        fresh.emplace_back(o);
    }
    for (size_t i = 0; i < oldObjects.size(); ++i) {
        // Copying a dead handle must not revive it, so the copy is read, not the original.
        Ref<SceneObject> copy = oldObjects[i];
        EXPECT_EQ(copy.get(), nullptr) << i;
        EXPECT_EQ(oldProbes[i].get(), nullptr) << i;
    }
    for (auto& r : fresh) {
        ASSERT_NE(r.get(), nullptr);
        Ref<Probe> probe(r->getComponent<Probe>());
        Ref<Component> asBase = probe;
        EXPECT_EQ(asBase.get(), static_cast<Component*>(r->getComponent<Probe>()));
    }
    // Destroying one of the new ones ends its handles only.
    e.destroy(*fresh[3]);
    e.runFrame(0.01f);
    EXPECT_FALSE(fresh[3]);
    EXPECT_TRUE(fresh[2]);
    EXPECT_TRUE(fresh[4]);
}

TEST(Scene, DestructionTakesFromEveryListWhatWentAndNothingElse) {
    Engine e;
    events().clear();
    std::vector<SceneObject*> parents, children;
    std::vector<Probe*> probes;
    for (int i = 0; i < 4; ++i) {
        auto& p = e.createObject("p" + std::to_string(i));
        p.setTag("Enemy");
        children.push_back(&e.createObject("c" + std::to_string(i), &p));
        probes.push_back(&p.addComponent<Probe>());
        probes.back()->label = p.name();
        parents.push_back(&p);
    }
    auto& steps = parents[3]->addComponent<Steps>();
    e.runFrame(0.01f);
    // In one frame: a whole tree, a child alone, a component alone, and a later one made.
    e.destroy(*parents[1]);
    e.destroy(*children[0]);
    e.destroy(*probes[2]);
    e.destroy(steps);
    // Made after the destroy calls and before the frame that carries them out, so it has to
    // survive that clean-up.
    auto& late = e.createObject("late");
    late.setTag("Enemy");
    e.runFrame(0.01f);

    EXPECT_EQ(e.findAllWithTag("Enemy"),
              (std::vector<SceneObject*>{parents[0], parents[2], parents[3], &late}));
    // p0 lost its child c0 alone; p2 lost only its probe and keeps c2; p1 went with c1 and its
    // probe.
    EXPECT_TRUE(parents[0]->transform().children().empty());
    EXPECT_EQ(parents[2]->transform().children().size(), 1u);
    EXPECT_EQ(e.find("p1"), nullptr);
    EXPECT_EQ(e.find("c1"), nullptr);
    // probes[1] went with its object and probes[2] by itself, which leaves 0 and 3.
    EXPECT_EQ(e.allOfType(classInfoOf<Probe>()), (std::vector<Component*>{probes[0], probes[3]}));
    EXPECT_TRUE(e.allOfType(classInfoOf<Steps>()).empty());
    events().clear();
    e.runFrame(0.01f);
    // Only the frame events are kept, because the same runFrame also logs other phases for these
    // probes.
    const std::vector<std::string> framed = [] {
        std::vector<std::string> v;
        for (const auto& ev : events())
            if (ev.ends_with(":frame")) v.push_back(ev);
        return v;
    }();
    EXPECT_EQ(framed, (std::vector<std::string>{"p0:frame", "p3:frame"}));
}

TEST(Scene, AnAddressSetHoldsWhatItWasGivenAndNothingNear) {
    // Elements are 8 bytes apart and each third one goes into the set, so 1000 addresses are in
    // and their direct neighbours must be reported as absent.
    std::vector<std::uint64_t> block(3000);
    std::vector<const void*> in;
    for (size_t i = 0; i < block.size(); i += 3) in.push_back(&block[i]);
    AddressSet set;
    EXPECT_FALSE(set.contains(&block[0]));  // never filled
    set.assign(in);
    for (size_t i = 0; i < block.size(); ++i) EXPECT_EQ(set.contains(&block[i]), i % 3 == 0) << i;
    EXPECT_FALSE(set.contains(nullptr));
    set.clear();
    EXPECT_FALSE(set.contains(&block[0]));
}

TEST(Scene, TagLookupsAreInCreationOrderAndSkipInactive) {
    Engine e;
    auto& a = e.createObject("a");
    auto& b = e.createObject("b");
    auto& c = e.createObject("c");
    c.setTag("Enemy");
    a.setTag("Enemy");  // tagged later, created first
    b.setTag("Enemy");
    b.setActive(false);
    // Creation order gives a, b, c; b is inactive and left out, so the result is a, c although c
    // was tagged first.
    auto all = e.findAllWithTag("Enemy");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], &a);
    EXPECT_EQ(all[1], &c);
    EXPECT_EQ(e.findWithTag("Enemy"), &a);
    EXPECT_EQ(e.findWithTag("Player"), nullptr);
    // For a tag nobody has, findWithTag returns null and requireWithTag throws.
    EXPECT_THROW(e.requireWithTag("Player"), SetupError);
}

TEST(Scene, FindsByNameAndPath) {
    Engine e;
    auto& canvas = e.createObject("Canvas");
    auto& panel = e.createObject("SimPanel", &canvas);
    auto& over = e.createObject("GroupGameOver", &panel);
    EXPECT_EQ(e.find("GroupGameOver"), &over);
    EXPECT_EQ(e.find("Canvas/SimPanel/GroupGameOver"), &over);
    EXPECT_EQ(e.find("SimPanel/GroupGameOver"), &over);
    // A leading slash ties the path to a root object, and SimPanel hangs under Canvas, so nothing
    // matches; without the slash the path may start lower down.
    EXPECT_EQ(e.find("/SimPanel/GroupGameOver"), nullptr);
    EXPECT_EQ(canvas.transform().find("SimPanel/GroupGameOver"), &over.transform());
    EXPECT_EQ(over.path(), "Canvas/SimPanel/GroupGameOver");
    over.setActive(false);
    // An inactive object is hidden from find, but findByPath still returns it.
    EXPECT_EQ(e.find("GroupGameOver"), nullptr);
    EXPECT_EQ(e.findByPath("Canvas/SimPanel/GroupGameOver"), &over);
}

TEST(Scene, SetParentKeepsWorldPlacement) {
    Engine e;
    auto& parent = e.createObject("p");
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setEulerAngles({0, 90, 0});
    auto& child = e.createObject("c");
    child.transform().setPosition({10, 0, 5});
    // Without a second argument setParent keeps the world placement and works out new local
    // values: the world offset from the parent is (0, 0, 5).
    child.transform().setParent(&parent.transform());
    glm::vec3 p = child.transform().position();
    EXPECT_NEAR(p.x, 10, 1e-4);
    EXPECT_NEAR(p.z, 5, 1e-4);
    glm::vec3 l = child.transform().localPosition();
    EXPECT_NEAR(l.x, -5, 1e-4);  // +z of the world is -x of a parent turned 90 degrees
    EXPECT_NEAR(l.z, 0, 1e-4);
    child.transform().setParent(nullptr);
    EXPECT_NEAR(child.transform().position().z, 5, 1e-4);
}

TEST(Scene, AVersionMovesWithAnyChangeAboveItAndOnlyThen) {
    Engine e;
    auto& root = e.createObject("root");
    auto& mid = e.createObject("mid");
    auto& leaf = e.createObject("leaf");
    auto& other = e.createObject("other");
    mid.transform().setParent(&root.transform());
    leaf.transform().setParent(&mid.transform());
    Transform& t = leaf.transform();
    std::uint64_t v = t.version();
    // Tells whether the version changed since the last call: it stores the version it just read,
    // so each check covers only the steps in between.
    auto moved = [&] {
        const bool m = t.version() != v;
        v = t.version();
        return m;
    };
    EXPECT_FALSE(moved());
    EXPECT_EQ(t.position(), glm::vec3(0.0f));  // worked out once and kept
    root.transform().setLocalPosition({1, 0, 0});
    EXPECT_TRUE(moved());
    EXPECT_EQ(t.position(), glm::vec3(1, 0, 0));  // what was kept is worked out again
    mid.transform().setLocalRotation(glm::angleAxis(0.5f, glm::vec3(0, 1, 0)));
    EXPECT_TRUE(moved());
    t.setLocalScale({2, 2, 2});
    EXPECT_TRUE(moved());
    t.setLocalScale({2, 2, 2});  // the scale it has: no change
    EXPECT_FALSE(moved());
    other.transform().setLocalPosition({5, 0, 0});  // not above the leaf
    EXPECT_FALSE(moved());
    // Asked twice in a row: reading the version must not move it.
    EXPECT_FALSE(moved());
    // Hung under a transform last changed long ago, the leaf still reads as moved.
    mid.transform().setParent(&other.transform());
    EXPECT_TRUE(moved());
    // false keeps the local values instead of the world placement; the change of parent alone must
    // move the version.
    leaf.transform().setParent(&root.transform(), false);
    EXPECT_TRUE(moved());
    // Kept world placements follow the rotation above them too.
    root.transform().setLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    // The root sits at (1, 0, 0) with a yaw of 90 degrees, which turns local (0, 0, 1) into (1, 0,
    // 0), so the leaf lands at (2, 0, 0). Its own scale of 2 does not affect its position.
    t.setLocalPosition({0, 0, 1});
    EXPECT_NEAR(t.position().x, 2, 1e-5f);  // its root turned a quarter about y and moved by 1
    EXPECT_NEAR(t.position().z, 0, 1e-5f);
    EXPECT_NEAR(glm::dot(t.rotation(), root.transform().rotation()), 1, 1e-6f);
    // The child's own version is unmoved by a change below it.
    const std::uint64_t rootV = root.transform().version();
    t.setLocalPosition({0, 1, 0});
    EXPECT_EQ(root.transform().version(), rootV);
}

TEST(Scene, EulerAnglesRoundTrip) {
    for (glm::vec3 d :
         {glm::vec3(0, 0, 0), glm::vec3(30, 45, 10), glm::vec3(350, 200, 90), glm::vec3(0, 270, 0)}) {
        glm::vec3 back = quatToEuler(eulerToQuat(d));
        // Angles are compared as values from 0 to 360, since 350 may come back as -10: (-10 + 360)
        // mod 360 and (350 + 360) mod 360 are both 350.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::fmod(back[i] + 360, 360), std::fmod(d[i] + 360, 360), 1e-2) << i;
    }
    // Positive yaw turns forward (+z) towards +x; positive pitch looks down.
    glm::vec3 f = eulerToQuat({0, 90, 0}) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(f.x, 1, 1e-5);
    glm::vec3 d = eulerToQuat({90, 0, 0}) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(d.y, -1, 1e-5);
}

TEST(Scene, AStoredRotationIsTheNormalisedOneBitForBit) {
    Engine e;
    Transform& t = e.createObject("o").transform();
    const glm::quat turn = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)));
    // Unit already, a rounding away from unit either side, far from unit, none at all.
    const glm::quat cases[] = {glm::quat(1, 0, 0, 0),     glm::quat(-0.0f, 0, 1, 0), turn,
                               turn * (1.0f + 1e-7f),     turn * (1.0f - 1e-7f),     turn * 3.0f,
                               glm::quat(1e-3f, 0, 0, 0), glm::quat(0, 0, 0, 0)};
    for (const glm::quat& q : cases) {
        // glm::normalize itself supplies the expected bits, for the zero quaternion as well.
        const glm::quat want = glm::normalize(q);
        t.setLocalRotation(q);
        // memcmp rather than ==, because == treats 0.0 and -0.0 as equal and the stored bits must
        // match. Both setters are held to this.
        EXPECT_EQ(std::memcmp(&t.localRotation(), &want, sizeof want), 0) << glm::to_string(q);
        t.setLocalPositionAndRotation({1, 2, 3}, q);
        EXPECT_EQ(std::memcmp(&t.localRotation(), &want, sizeof want), 0) << glm::to_string(q);
    }
}

TEST(Scene, CopyRedirectsInnerReferencesAndKeepsOuterOnes) {
    Engine e;
    auto& outside = e.createObject("outside");
    auto& root = e.createObject("root");
    auto& kid = e.createObject("kid", &root);
    auto& p = kid.addComponent<Probe>();
    p.hits = 7;
    auto& h = root.addComponent<Holder>();
    // inner and probe point into the tree being copied, outer points outside it.
    h.inner = Ref<SceneObject>(kid);
    h.outer = Ref<SceneObject>(outside);
    h.probe = Ref<Probe>(p);
    auto& copy = e.instantiate(root, {1, 2, 3}, glm::quat(1, 0, 0, 0));
    auto* hc = copy.getComponent<Holder>();
    ASSERT_NE(hc, nullptr);
    EXPECT_NE(hc->inner.get(), &kid);
    EXPECT_EQ(hc->inner.get(), &copy.transform().child(0)->object());
    EXPECT_EQ(hc->outer.get(), &outside);
    ASSERT_TRUE(hc->probe);
    EXPECT_EQ(hc->probe->hits, 7);
    // The two redirected handles must agree: the copied probe sits on the copied kid.
    EXPECT_EQ(&hc->probe->object(), hc->inner.get());
    EXPECT_EQ(copy.transform().position(), glm::vec3(1, 2, 3));
}

TEST(Scene, ACopyOfAnInactiveObjectIsInactiveUntilActivated) {
    Engine e;
    auto& src = e.createObject("src");
    src.addComponent<Probe>().label = "copied";
    src.setActive(false);
    events().clear();
    auto& copy = e.instantiate(src);
    EXPECT_FALSE(copy.activeSelf());
    EXPECT_FALSE(copy.activeInHierarchy());
    EXPECT_TRUE(events().empty());
    copy.setActive(true);
    EXPECT_TRUE(copy.activeInHierarchy());
    // The source's create has already run, yet the copy gets one of its own on first activation.
    EXPECT_EQ(events(), (std::vector<std::string>{"copied:create", "copied:enable"}));
    copy.setActive(false);
    EXPECT_FALSE(copy.activeInHierarchy());
    EXPECT_EQ(events().back(), "copied:disable");
}

TEST(Scene, ErrorsLeavingAHookAreLoggedWithThePathAndTheFrameGoesOn) {
    Engine e;
    RecordingLog log;
    auto& parent = e.createObject("Player");
    e.createObject("Camera", &parent).addComponent<Thrower>();
    auto& p = e.createObject("after").addComponent<Probe>();
    p.label = "after";
    events().clear();
    // The Thrower's object was made before "after", so its hook fails first and the probe's event
    // shows that the frame went on past the error.
    e.runFrame(0.01f);
    ASSERT_EQ(log.texts(LogLevel::Error).size(), 1u);
    EXPECT_EQ(log.texts(LogLevel::Error)[0],
              "Player/Camera (Thrower): no active object named \"TouchControls\"");
    EXPECT_NE(std::find(events().begin(), events().end(), "after:frame"), events().end());
}

TEST(Scene, TwoEnginesShareNothing) {
    {
        // Time and Input are used through static calls, so b must start with them reset. The inner
        // scope ends a before b is built.
        Engine a;
        a.createObject("only-in-a").setTag("Enemy");
        Input::pressButton("Fire");
    }
    Engine b;
    EXPECT_EQ(b.find("only-in-a"), nullptr);
    EXPECT_EQ(b.findWithTag("Enemy"), nullptr);
    EXPECT_FALSE(Input::getButton("Fire"));
    EXPECT_EQ(Time::frameCount(), 0);
}

}  // namespace

// number is empty for fields that aren't numeric: bool, string and handle here. For int and float
// it reads the member through the base Component pointer; -3 and 2.5 have exact binary forms, so
// plain equality holds.
TEST(Describe, NumberFieldsReadWithoutJsonAndOtherFieldsOfferNoNumber) {
    Engine e;
    Numbers& n = e.createObject("n").addComponent<Numbers>();
    n.hp = -3;
    const ClassInfo& ci = n.classInfo();
    const Component* owner = &n;  // as reflection passes owners
    EXPECT_EQ(ci.field("hp")->number(owner), -3.0);
    EXPECT_EQ(ci.field("speed")->number(owner), 2.5);
    for (const char* f : {"alive", "name", "other"}) EXPECT_FALSE(ci.field(f)->number) << f;
}
