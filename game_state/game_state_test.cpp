/*
 * Checks the object pool, the two singleton templates and the default settings against a real
 * engine with no window of its own code around it. The pool tests share a fixture that builds
 * templates and fills a pool through activation. Since singleton references and counters are
 * static, they outlive each test's engine, so a test that sets one must also clear it or be the
 * one place that uses it.
 */
#include <gtest/gtest.h>

#include "engine/data/settings_service.h"
#include "engine/engine.h"
#include "engine/scenes.h"
#include "engine/settings.h"
#include "game_state/GameSettings.h"
#include "game_state/ObjectPooler.h"
#include "game_state/Singleton.h"
#include "game_state/Static.h"

using namespace rd;

namespace {

// A concrete scene singleton that counts its OnStart calls, which tells an accepted instance (1)
// from a rejected copy (0).
class Receiver : public MonoSingleton<Receiver> {
    RD_DERIVED_COMPONENT(Receiver, MonoSingleton<Receiver>)
public:
    int starts = 0;

protected:
    void OnStart() override { ++starts; }
};
void Receiver::describe(Describe<Receiver>&) {}

// The initializer of made runs with each construction, so count records how many instances were
// built.
struct Manager : Singleton<Manager> {
    int made = ++count;
    static inline int count = 0;
};

// Two templates share the tag "Bullet" but differ in name, so a test can tell by the name which
// item a copy came from.
struct Pool : ::testing::Test {
    Engine e{EngineConfig{.logToStderr = false}};
    SceneObject* protoA = nullptr;
    SceneObject* protoB = nullptr;
    void SetUp() override {
        protoA = &e.createObjectIn(e.prototypes(), "BulletA");
        protoA->setTag("Bullet");
        protoB = &e.createObjectIn(e.prototypes(), "BulletB");
        protoB->setTag("Bullet");
    }
    // The holder is inactive while the component is added, so the items are in place before
    // activation. Adding it to an active object would start the pool with an empty list.
    ObjectPooler& makePool(std::vector<ObjectPoolItem> items) {
        auto& holder = e.createObject("Pool");
        holder.setActive(false);
        auto& p = holder.addComponent<ObjectPooler>();
        p.itemsToPool = std::move(items);
        holder.setActive(true);
        e.runFrame(0.016f);
        return p;
    }
    ObjectPoolItem item(SceneObject* proto, int n, bool expand) {
        ObjectPoolItem i;
        i.amountToPool = n;
        i.objectToPool.prototype = Ref<SceneObject>(proto);
        i.shouldExpand = expand;
        return i;
    }
};

TEST_F(Pool, HandsOutFreeCopiesAndGrowsFromTheFirstExpandableItem) {
    // The second item starts with no copies but may expand, so the pool begins at 2 and any growth
    // has to come from protoB.
    auto& pool = makePool({item(protoA, 2, false), item(protoB, 0, true)});
    EXPECT_EQ(ObjectPooler::SharedInstance.get(), &pool);
    ASSERT_EQ(pool.pooledObjects.size(), 2u);
    SceneObject* a = pool.GetPooledObject("Bullet");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->activeSelf());
    a->setActive(true);
    SceneObject* b = pool.GetPooledObject("Bullet");
    EXPECT_NE(b, a);  // a taken copy is not handed out again while active
    b->setActive(true);
    SceneObject* c = pool.GetPooledObject("Bullet");  // exhausted: grows from the second item
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name(), "BulletB");
    // Two copies from the fill and one from the growth.
    EXPECT_EQ(pool.pooledObjects.size(), 3u);
    a->setActive(false);
    EXPECT_EQ(pool.GetPooledObject("Bullet"), a);  // free again once deactivated
}

TEST_F(Pool, AnUnknownTagOrAnExhaustedFixedItemGivesNone) {
    auto& pool = makePool({item(protoA, 1, false)});
    EXPECT_EQ(pool.GetPooledObject("Enemy"), nullptr);
    EXPECT_EQ(pool.pooledObjects.size(), 1u);
    // Takes the only copy; the item may not expand, so the next request has nothing to give.
    pool.GetPooledObject("Bullet")->setActive(true);
    EXPECT_EQ(pool.GetPooledObject("Bullet"), nullptr);
    EXPECT_EQ(pool.GetPooledObject("bullet"), nullptr);  // tags compare case-sensitively
}

TEST_F(Pool, AnItemWithoutATemplateIsReportedAndTheOthersStillFill) {
    RecordingLog log;
    // The item without a template asks for 3 copies, yet it costs one error and does not stop the
    // item after it.
    auto& pool = makePool({item(nullptr, 3, true), item(protoA, 1, false)});
    auto errors = log.texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("itemsToPool[0] has no objectToPool"), std::string::npos) << errors[0];
    EXPECT_NE(pool.GetPooledObject("Bullet"), nullptr);
}

TEST_F(Pool, SizesAreBoundedInDataAndAtActivation) {
    // In data: the item's count is refused beyond its bound, as validate and loading read it.
    const FieldInfo* amount = classInfoOf<ObjectPoolItem>().field("amountToPool");
    ASSERT_NE(amount, nullptr);
    ObjectPoolItem i;
    LoadContext ctx;
    // The bound itself is accepted; the refusal below is for a value beyond it.
    amount->load(&i, json(ObjectPoolItem::kMaxAmountToPool), ctx);
    EXPECT_EQ(i.amountToPool, ObjectPoolItem::kMaxAmountToPool);
    try {
        amount->load(&i, json(2000000000), ctx);
        ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
        EXPECT_EQ(std::string(e.what()), "2000000000 out of range 0..10000");
    }
    EXPECT_EQ(i.amountToPool, ObjectPoolItem::kMaxAmountToPool);  // left as it was

    // At activation: a long list of items is cut short at the pool's bound, and says so.
    RecordingLog log;
    // The first two items ask for 20000 copies together. The expected error names index 2, so the
    // bound is met in the third item.
    auto& pool = makePool({item(protoA, 10000, false), item(protoB, 10000, false), item(protoA, 5, false)});
    EXPECT_EQ(pool.pooledObjects.size(), static_cast<size_t>(ObjectPoolItem::kMaxPooledCopies));
    auto errors = log.texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("itemsToPool[2] and the items after it are cut short"), std::string::npos)
        << errors[0];
}

TEST(Singletons, ALaterCopyDestroysItsObjectAndTheFirstStays) {
    Engine e{EngineConfig{.logToStderr = false}};
    RecordingLog log;
    EXPECT_EQ(Receiver::Instance(), nullptr);
    auto& first = e.createObject("ClientIdeMessage").addComponent<Receiver>();
    EXPECT_EQ(first.starts, 1);
    EXPECT_EQ(Receiver::Instance(), &first);
    auto& second = e.createObject("ClientIdeMessage").addComponent<Receiver>();
    // onCreate returned before OnStart, because the first instance already held the shared
    // reference.
    EXPECT_EQ(second.starts, 0);
    e.runFrame(0.016f);
    EXPECT_EQ(Receiver::Instance(), &first);
    EXPECT_EQ(first.object().scene()->kind(), Scene::Kind::Survivors);
    auto warnings = log.texts(LogLevel::Warning);
    // Both copies log, since the warning comes before the check for an earlier instance.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Receiver[" + std::to_string(first.instanceId()) + "] Awake");
    EXPECT_TRUE(Receiver::applicationIsQuitting);
    // The reference is static and would otherwise be left over from this engine.
    Receiver::_instance.reset();
}

TEST(Singletons, APlainSingletonIsMadeOnce) {
    Manager* a = Manager::Instance();
    EXPECT_EQ(Manager::Instance(), a);
    EXPECT_EQ(Manager::count, 1);
}

TEST(GameState, AFreshInstallReadsAndDumpsTheDefaults) {
    // The process id keeps test processes running at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("rd-gs-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    Engine e{EngineConfig{.dataDir = dir, .logToStderr = false}};
    registerGameSettings(Settings::store());
    EXPECT_EQ(Settings::store().dump("bestscore"), 0);
    EXPECT_EQ(Settings::store().dump("sound"), 1);
    EXPECT_EQ(Settings::store().dump("unlockLevel2"), 0);
    EXPECT_EQ(Settings::store().dump("lens"), 5.0);
    EXPECT_EQ(Settings::getFloat("lens", 5), 5.0f);
    EXPECT_EQ(Static::sceneName, "scene1");
    EXPECT_FALSE(Static::canChangeWP);
    // The type is registered here, before the lookup by its name.
    e.types().add<Static>();
    EXPECT_EQ(dumpStatic(e, "Static.sensitivity"), 0.1f);
    std::filesystem::remove_all(dir);
}

}  // namespace
