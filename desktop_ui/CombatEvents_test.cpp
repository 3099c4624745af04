/*
 * Checks that CombatEvents::watch gives each tagged object its listener once, and puts one back
 * after it was removed. Each test builds a bare engine with a scene, then alternates watch with
 * runFrame, since a look happens only every few frames and a single call may do nothing. No blow
 * is struck here: the tests count listener components, not events.
 */
#include "desktop_ui/CombatEvents.h"

#include <gtest/gtest.h>

#include "app/game_types.h"
#include "desktop_ui/HitListener.h"
#include "desktop_ui/HurtListener.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/physics.h"

namespace desktop_ui {
namespace {

TEST(CombatEvents, EveryEnemyAndPlayerGetsOneListenerWhereverItSits) {
    rd::Engine engine(rd::EngineConfig{.logToStderr = false});
    app::registerGame({.engine = &engine});
    engine.createScene("map");
    auto& plain = engine.createObject("Plain");
    plain.setTag("Enemy");
    plain.addComponent<rd::AudioSource>();
    // Given its listener before other parts: the listener is not the last component.
    auto& early = engine.createObject("Early");
    early.setTag("Enemy");
    early.addComponent<HitListener>();
    early.addComponent<rd::AudioSource>();
    early.addComponent<rd::Rigidbody>();
    auto& player = engine.createObject("Player");
    player.setTag("Player");
    player.addComponent<rd::AudioSource>();

    auto& events = engine.service<CombatEvents>();
    // Twenty frames cover more than one look, so a listener added twice would show as a count of
    // 2.
    for (int frame = 0; frame < 20; ++frame) {
        events.watch();
        engine.runFrame(1.0f / 60.0f);
    }
    for (rd::SceneObject* o : {&plain, &early})
        EXPECT_EQ(o->getComponents<HitListener>().size(), 1u) << o->name();
    EXPECT_EQ(player.getComponents<HurtListener>().size(), 1u);
    EXPECT_TRUE(plain.getComponents<HurtListener>().empty());
}

TEST(CombatEvents, AListenerTakenOffIsPutBackAtTheNextLook) {
    rd::Engine engine(rd::EngineConfig{.logToStderr = false});
    app::registerGame({.engine = &engine});
    engine.createScene("map");
    auto& enemy = engine.createObject("Enemy");
    enemy.setTag("Enemy");
    enemy.addComponent<rd::AudioSource>();
    auto& events = engine.service<CombatEvents>();
    auto lookFor = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            events.watch();
            engine.runFrame(1.0f / 60.0f);
        }
    };
    lookFor(10);
    ASSERT_EQ(enemy.getComponents<HitListener>().size(), 1u);
    engine.destroy(*enemy.getComponent<HitListener>());
    // This frame runs without watch, so the removal takes effect and can be checked before a look
    // puts the listener back.
    engine.runFrame(1.0f / 60.0f);
    ASSERT_TRUE(enemy.getComponents<HitListener>().empty());
    // Taking the listener off changed the component list, so the enemy remembered as listened has
    // to be walked again.
    lookFor(10);
    EXPECT_EQ(enemy.getComponents<HitListener>().size(), 1u);
}

}  // namespace
}  // namespace desktop_ui
