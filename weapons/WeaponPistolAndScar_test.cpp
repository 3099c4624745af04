// The player's weapons in scene1 as the game loads it: the pistol, the rifle, the AK-47, the
// knife and the switcher, driven through the virtual buttons with a fixed frame time.
#include "weapons/WeaponPistolAndScar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/input.h"
#include "engine/timing.h"
#include "engine/ui.h"
#include "game_state/Static.h"
#include "player/CNMouseLook.h"
#include "weapons/AKA47RedDragon.h"
#include "weapons/Knife.h"
#include "weapons/WeaponManager.h"
#include "weapons/weapons_test_support.h"

using namespace weapons_test;

namespace {

constexpr const char* WEAPONS = "Player/Main Camera/Weapons";

// The Static and CNMouseLook values are statics that outlive a test's World, so SetUp gives them
// known values before the scene loads.
struct Scene1 : ::testing::Test {
    World w;
    WeaponManager* mgr = nullptr;
    void SetUp() override {
        Static::hasM4a1 = true;
        Static::hasAka47 = true;
        Static::canChangeWP = false;
        CNMouseLook::fireRateValue = 0;
        // A failed load ends SetUp here, before the lookups below, and gtest then skips the test
        // body.
        ASSERT_TRUE(w.loadScene("scene1"));
        mgr = &weapon("").requireComponent<WeaponManager>();
        // After this frame the tests start with the pistol already in its draw.
        w.frames(1);
    }
    // Some tests end with Fire still held or a slot closed, so both are put back for whichever
    // test runs next.
    void TearDown() override {
        rd::Input::releaseButton("Fire");
        Static::hasM4a1 = true;
        Static::hasAka47 = true;
        CNMouseLook::fireRateValue = 0;
    }
    // An empty name gives the Weapons object itself. Any other name must be a child of it, since
    // the result is dereferenced at once.
    rd::SceneObject& weapon(const std::string& name) {
        return *w.e->findByPath(name.empty() ? WEAPONS : std::string(WEAPONS) + "/" + name);
    }
    WeaponPistolAndScar& pistol() { return weapon("Pistol").requireComponent<WeaponPistolAndScar>(); }
    std::string label() {
        return w.e->find("Canvas")
            ->transform()
            .require("SimPanel/TextBullet")
            .object()
            .requireComponent<rd::Text>()
            .text;
    }
    // The button is down for exactly one frame and is up again before the next. Tests that need
    // held fire call pressButton themselves.
    void press(const char* button) {
        rd::Input::pressButton(button);
        w.frames(1);
        rd::Input::releaseButton(button);
    }
    // Names come out in this fixed order, so a result can be compared with a plain vector. More
    // than one entry means a switch left the old weapon showing.
    std::vector<std::string> active() {
        std::vector<std::string> out;
        for (const char* n : {"Pistol", "Rifle", "AK47", "Knife"})
            if (weapon(n).activeSelf()) out.push_back(n);
        return out;
    }
    /// Switches on until the weapon of that index is drawn and ready.
    void switchTo(int index) {
        // The wait comes before each press because a press during a draw is ignored. Going from 0
        // to 2 takes two presses. The index must be one the cycle can reach with the current
        // Static flags, or the loop does not end.
        while (mgr->currentIndex != index) {
            w.run(1.3f);
            press("ChangeWeapon");
        }
        // This lets the last weapon finish its draw, and it runs even when no switch was needed.
        w.run(1.3f);
    }
};

TEST_F(Scene1, OnlyThePistolIsShownAndItsDrawEndsWithTwelveOnTheLabel) {
    EXPECT_EQ(active(), std::vector<std::string>{"Pistol"});
    EXPECT_TRUE(pistol().draw);
    EXPECT_FALSE(Static::canChangeWP);
    EXPECT_NE(label(), "30/90") << "the placeholder is gone";
    w.run(0.85f);
    EXPECT_FALSE(pistol().draw);
    EXPECT_TRUE(Static::canChangeWP);
    EXPECT_EQ(label(), "12");
    EXPECT_EQ(pistol().idleAniName, "pistol_idle");
    EXPECT_EQ(pistol().reloadAniName, "pistol_reload");
    EXPECT_EQ(pistol().shootAniName, "shoot1");
}

// Fire stays held throughout. After 42 frames the draw still blocks it, and the next 12 frames are
// fewer than the 13 between two shots, so exactly one round can be gone.
TEST_F(Scene1, FireDuringTheDrawFiresNothingAndTheFirstShotComesAfterIt) {
    rd::Input::pressButton("Fire");
    w.run(0.7f);
    EXPECT_EQ(pistol().bulletsLeft, 12);
    w.run(0.2f);
    EXPECT_EQ(pistol().bulletsLeft, 11);
}

// Steps one frame at a time and compares the magazine with its value a frame earlier. A drop marks
// a shot, and label, recoil and flash are checked in that same frame.
TEST_F(Scene1, HeldFireShootsAtTheRateRoundedUpToFramesNeverTwiceInAFrameAndFlashesOnlyThen) {
    w.run(0.9f);
    auto& p = pistol();
    rd::Input::pressButton("Fire");
    std::vector<long> shotFrames;
    int last = p.bulletsLeft;
    float lastRecoil = CNMouseLook::fireRateValue;
    while (p.bulletsLeft > 0) {
        w.frames(1);
        long frame = rd::Time::frameCount();
        bool shot = p.bulletsLeft != last;
        if (shot) {
            EXPECT_EQ(last - p.bulletsLeft, 1) << "two shots in one frame";
            shotFrames.push_back(frame);
            EXPECT_EQ(label(), std::to_string(p.bulletsLeft));
            // The shot's 0.6 and one frame's decay of 10.1 / 60 = 0.1683 land in the same frame, a
            // net rise of 0.4317.
            EXPECT_NEAR(CNMouseLook::fireRateValue - lastRecoil, 0.6f - 10.1f * World::DT, 1e-4f);
        } else if (lastRecoil > 0) {
            // The step is not cut off at zero: after the first shot the value runs 0.4317, 0.2633,
            // 0.095, -0.0733. Frames that start at or below zero are not checked.
            EXPECT_NEAR(lastRecoil - CNMouseLook::fireRateValue, 10.1f * World::DT, 1e-4f);
        }
        EXPECT_EQ(p.muzzleFlash->enabled(), shot);
        EXPECT_EQ(p.muzzleLight->enabled(), shot);
        last = p.bulletsLeft;
        lastRecoil = CNMouseLook::fireRateValue;
        // Ends the loop if the magazine were refilled on the way and a thirteenth change showed
        // up.
        ASSERT_LT(shotFrames.size(), 13u);
    }
    ASSERT_EQ(shotFrames.size(), 12u);
    for (size_t i = 1; i < shotFrames.size(); ++i)
        EXPECT_EQ(shotFrames[i] - shotFrames[i - 1], 13)
            << "0.2 s at 60 fps is 12 frames, rounded up to the next";
    EXPECT_EQ(label(), "0");
    EXPECT_LT(CNMouseLook::fireRateValue, 0.61f) << "it does not build up at this rate";
}

TEST_F(Scene1, AnEmptyMagazineClicksEveryPointTwoSeconds) {
    w.run(0.9f);
    auto& p = pistol();
    p.bulletsLeft = 0;
    rd::Input::pressButton("Fire");
    int clicks = 0;
    bool was = false;
    for (int i = 0; i < 60; ++i) {
        w.frames(1);
        // Counts only the change from silent to playing, so a click lasting several frames counts
        // once. One second holds five intervals of 0.2 s, or four if the first click starts late.
        if (p.playing && !was) ++clicks;
        was = p.playing;
    }
    EXPECT_GE(clicks, 4);
    EXPECT_LE(clicks, 5);
    EXPECT_EQ(p.bulletsLeft, 0);
}

TEST_F(Scene1, ReloadRefillsAfterItsTimeWithoutEndAndAFullMagazineChangesNothing) {
    w.run(0.9f);
    auto& p = pistol();
    press("Reload");
    EXPECT_FALSE(p.reloading) << "a full magazine: nothing plays";
    EXPECT_TRUE(Static::canChangeWP);
    for (int round = 0; round < 3; ++round) {
        // Set directly on the weapon, which leaves the label at 12 until the reload writes it.
        p.bulletsLeft = 3;
        press("Reload");
        EXPECT_TRUE(p.reloading);
        EXPECT_FALSE(Static::canChangeWP);
        // Fire is held for 90 frames of the reload and let go before it ends. Otherwise the
        // refilled magazine could lose a round before the check for 12.
        rd::Input::pressButton("Fire");
        w.run(1.5f);
        rd::Input::releaseButton("Fire");
        EXPECT_EQ(p.bulletsLeft, 3) << "no shots during a reload";
        EXPECT_EQ(label(), "12") << "the label still shows the last written number until the end";
        w.run(0.15f);
        EXPECT_FALSE(p.reloading);
        EXPECT_EQ(p.bulletsLeft, 12);
        // Still 5 after three reloads, so a reload uses up no magazine.
        EXPECT_EQ(p.magazines, 5);
        EXPECT_TRUE(Static::canChangeWP);
    }
}

TEST_F(Scene1, ChangeWeaponCyclesThroughAllFourAndBack) {
    w.run(0.9f);
    std::vector<int> seen{mgr->currentIndex};
    for (int i = 0; i < 4; ++i) {
        press("ChangeWeapon");
        seen.push_back(mgr->currentIndex);
        // Checked after the single frame of the press, so the old weapon must be hidden in the
        // frame the new one appears.
        EXPECT_EQ(active().size(), 1u);
        w.run(1.3f);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_EQ(active(), std::vector<std::string>{"Pistol"});
    EXPECT_EQ(label(), "12");
}

TEST_F(Scene1, SlotsOpenOnlyWithTheirWeaponAndAPressDuringADrawChangesNothing) {
    press("ChangeWeapon");
    EXPECT_EQ(mgr->currentIndex, 0) << "pressed while the pistol is drawn";
    w.run(0.9f);
    Static::hasM4a1 = false;
    // With hasM4a1 false the rifle's slot 1 is passed over, so one press goes from 0 to 2.
    press("ChangeWeapon");
    EXPECT_EQ(mgr->currentIndex, 2);
    EXPECT_EQ(active(), std::vector<std::string>{"AK47"});
    w.run(1.3f);
    Static::hasAka47 = false;
    press("ChangeWeapon");
    EXPECT_EQ(mgr->currentIndex, 3);
    w.run(1.1f);
    press("ChangeWeapon");
    EXPECT_EQ(mgr->currentIndex, 0);
}

TEST_F(Scene1, TheAK47ClimbsByOnePointTwoAndStaysInsideItsSpread) {
    switchTo(2);
    auto& ak = weapon("AK47").requireComponent<AKA47RedDragon>();
    EXPECT_EQ(label(), "30");
    rd::Input::pressButton("Fire");
    std::vector<float> afterShot;
    for (int last = ak.bulletsLeft; ak.bulletsLeft > 0;) {
        w.frames(1);
        if (ak.bulletsLeft != last) afterShot.push_back(CNMouseLook::fireRateValue);
        last = ak.bulletsLeft;
        ASSERT_LT(afterShot.size(), 31u);
    }
    rd::Input::releaseButton("Fire");
    ASSERT_EQ(afterShot.size(), 30u);
    EXPECT_NEAR(afterShot[0], 1.2f - 10.1f * World::DT, 1e-4f);
    // 0.1 s is exactly 6 frames, so float time decides between 6 and 7: each shot adds 1.2 and
    // the frames between take off at most 1.18, so it climbs.
    for (size_t i = 1; i < afterShot.size(); ++i) {
        // A gap of six frames gives 1.2 - 1.01 = 0.19 and one of seven gives 1.2 - 1.1783 =
        // 0.0217.
        float d = afterShot[i] - afterShot[i - 1];
        EXPECT_TRUE(std::abs(d - (1.2f - 6 * 10.1f * World::DT)) < 1e-3f ||
                    std::abs(d - (1.2f - 7 * 10.1f * World::DT)) < 1e-3f)
            << d;
    }
    // If all 29 gaps had seven frames the climb would be only 0.63, so this also needs at least
    // three gaps of six.
    EXPECT_GT(afterShot.back(), afterShot.front() + 1);
    EXPECT_EQ(label(), "0");
    // Reload with a full magazine still runs its whole time.
    ak.bulletsLeft = 30;
    // Unlike the pistol, a full AK-47 does start a reload. The label still reads 0 here, so the 30
    // checked at the end must come from the reload.
    press("Reload");
    EXPECT_TRUE(ak.reloading);
    w.run(2.5f);
    EXPECT_TRUE(ak.reloading);
    w.run(0.2f);
    EXPECT_FALSE(ak.reloading);
    EXPECT_EQ(label(), "30");
}

TEST_F(Scene1, TheKnifeShowsDoubleZeroAndSwingsOnceASecond) {
    switchTo(3);
    auto& knife = weapon("Knife").requireComponent<Knife>();
    EXPECT_EQ(label(), "00");
    // Set after the switch, when no firearm is active. A firearm's decay of 0.1683 a frame would
    // use up 3 within 18 frames.
    CNMouseLook::fireRateValue = 3;
    rd::Input::pressButton("Fire");
    int swings = 0;
    bool was = false;
    for (int i = 0; i < 180; ++i) {
        w.frames(1);
        // Counts starts of a swing, so inAttack has to drop between swings for all three in the
        // 180 frames to be seen.
        if (knife.inAttack && !was) ++swings;
        was = knife.inAttack;
    }
    EXPECT_EQ(swings, 3);
    EXPECT_EQ(CNMouseLook::fireRateValue, 3) << "only a firearm lowers the recoil";
}

}  // namespace
