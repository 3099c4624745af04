// Device events as SDL reports them, into the engine's input. No window is needed: events are
// made by hand and handed to SdlInput in the input phase, as the desktop runtime does.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/backends/sdl/sdl_input.h"
#include "engine/ui/ui_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

// The drawable's size in pixels. Mouse events below are in points, half as many each way.
constexpr int kW = 1280, kH = 720;

/// A HUD like the game's: a full-screen look panel taking drags, a fire button on it.
struct Hud {
    // Declared before input, so the engine exists before SdlInput is built and is destroyed after
    // it.
    Engine e{EngineConfig{.logToStderr = false}};
    Recorder* panel = nullptr;
    Recorder* button = nullptr;
    SceneObject* cover = nullptr;
    SdlInput input;
    std::vector<SDL_Event> pending;

    explicit Hud(InputBindings b = {}) : input(std::move(b)) {
        Screen::setSize(kW, kH);
        input.setWindow({kW / 2, kH / 2}, {kW, kH});  // a high-DPI window: 2 pixels per point
        Canvas& cv = canvas(e, "Canvas");
        RectTransform& p = element(e, cv.object(), "SimPanel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        p.object().addComponent<Image>().color = {0, 0, 0, 0};
        auto& trigger = p.object().addComponent<PointerTrigger>();
        panel = &p.object().addComponent<Recorder>();
        trigger.beginDrag.add(*panel, "beginDrag");
        trigger.endDrag.add(*panel, "endDrag");
        // Sits 20 pixels from the bottom right corner, covering x 1060 to 1260 and y 20 to 220.
        // Being a child of the panel it lies on top, so a click there must not capture the mouse.
        RectTransform& fire =
            element(e, p.object(), "BtnFire", {1, 0}, {1, 0}, {1, 0}, {-20, 20}, {200, 200});
        fire.object().addComponent<Image>();
        button = &fire.object().addComponent<Recorder>();
        fire.object().addComponent<Button>().onClick.add(*button, "click");
        // Added after the panel and as large as the screen, so once active it is the topmost
        // element everywhere. It has no drag actions, which makes it the end of any look point.
        RectTransform& c = element(e, cv.object(), "Pause", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        c.object().addComponent<Image>();
        cover = &c.object();
        cover->setActive(false);
    }
    /// One frame whose input phase hands the pending events over.
    void frame() {
        // The queue is emptied before the frame runs, so each event is handed over once and later
        // ones wait for the next frame.
        auto events = std::move(pending);
        pending.clear();
        frameWith(e, [&] {
            for (auto& ev : events) input.handle(ev);
            // A fixed step, so that nothing depends on how fast the test runs.
            input.endEvents(1.0f / 60.0f);
        });
    }
    void key(SDL_Scancode code, bool down) {
        // Zeroing the event leaves repeat at 0, so key() takes it as a fresh press.
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.scancode = code;
        pending.push_back(ev);
    }
    // Takes points from the top left, as SDL does. The zeroed device id differs from
    // SDL_TOUCH_MOUSEID, so the event counts as a real mouse.
    void mouseButton(int x, int y, bool down, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event ev{};
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = button;
        ev.button.x = x;
        ev.button.y = y;
        pending.push_back(ev);
    }
    // Sets only the relative movement, which is all that handle() reads while the mouse is
    // captured.
    void mouseMotion(int dx, int dy) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.xrel = dx;
        ev.motion.yrel = dy;
        pending.push_back(ev);
    }
    // The pointer leads into the engine's own list, so fetch it again after each frame. Null means
    // the finger has no touch in this frame, not even an ended one.
    const Touch* touch(int finger) const {
        for (const Touch& t : Input::touches())
            if (t.fingerId == finger) return &t;
        return nullptr;
    }
};

TEST(SdlInput, BoundKeysHoldButtonsAndMovementKeysFollowTheirBindings) {
    InputBindings b;
    b.forward = {"I"};
    Hud h(b);
    h.key(SDL_SCANCODE_R, true);
    h.key(SDL_SCANCODE_I, true);
    h.key(SDL_SCANCODE_W, true);
    h.key(SDL_SCANCODE_ESCAPE, true);
    h.frame();
    EXPECT_TRUE(Input::getButton("Reload"));
    EXPECT_TRUE(Input::getKey(Key::W)) << "I stands for the rig's W";
    EXPECT_TRUE(Input::getKeyDown(Key::Escape)) << "Escape is the back key";
    h.key(SDL_SCANCODE_I, false);
    h.frame();
    EXPECT_FALSE(Input::getKey(Key::W)) << "W itself no longer walks once rebound";
    h.key(SDL_SCANCODE_R, false);
    h.frame();
    EXPECT_FALSE(Input::getButton("Reload"));
    EXPECT_TRUE(h.input.problems().empty());

    InputBindings odd;
    odd.buttons["Fire"] = {"NoSuchKey"};
    SdlInput bad(odd);
    // Exactly one problem also shows that SDL knows every default key name.
    ASSERT_EQ(bad.problems().size(), 1u);
    EXPECT_NE(bad.problems()[0].find("NoSuchKey"), std::string::npos);
}

TEST(SdlInput, AClickOnTheLookPanelCapturesTheMouseForLookingLikeAFinger) {
    Hud h;
    h.mouseButton(320, 180, true);  // points; (640, 360) in pixels, on the panel
    // The up arrives while looking is already on and is swallowed there. Without it the later
    // click would still count as the capturing one and would not fire.
    h.mouseButton(320, 180, false);
    h.frame();
    EXPECT_TRUE(h.input.looking());
    ASSERT_TRUE(h.touch(SdlInput::kMouseLookFinger));
    EXPECT_EQ(h.touch(SdlInput::kMouseLookFinger)->phase, TouchPhase::Began);
    EXPECT_EQ(h.touch(SdlInput::kMouseLookFinger)->rawPosition, glm::vec2(640, 360));
    EXPECT_FALSE(Input::getButton("Fire")) << "the capturing click fires nothing";

    // The finger landed in the frame before, so this movement is the first that can start the
    // panel's drag.
    h.mouseMotion(5, -2);
    h.frame();
    const Touch* t = h.touch(SdlInput::kMouseLookFinger);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->phase, TouchPhase::Moved);
    EXPECT_EQ(t->deltaPosition, glm::vec2(10, 4)) << "points to pixels, y up";
    EXPECT_EQ(t->rawPosition, glm::vec2(640, 360)) << "the excluded-rectangle check sees where it landed";
    EXPECT_EQ(h.panel->take(), std::vector<std::string>{"beginDrag"}) << "the panel's drag began at once";

    h.frame();
    EXPECT_EQ(h.touch(SdlInput::kMouseLookFinger)->phase, TouchPhase::Stationary) << "a still mouse rests";

    // 40 motions of 50 points are 4000 pixels, over three times the screen's width. They add up
    // within one frame, and the finger may still not wander off.
    for (int i = 0; i < 40; ++i) h.mouseMotion(50, 0);
    h.frame();
    t = h.touch(SdlInput::kMouseLookFinger);
    EXPECT_EQ(t->deltaPosition, glm::vec2(4000, 0)) << "however far the mouse goes";
    EXPECT_LT(glm::distance(t->position, t->rawPosition), 100.0f)
        << "the finger stays near its landing point";

    // The position does not matter while looking: the left button is Fire wherever it is pressed.
    h.mouseButton(0, 0, true);
    h.frame();
    EXPECT_TRUE(Input::getButton("Fire")) << "while looking, the left button fires";
    // The left button is still down, so Escape itself has to release Fire as well as end the look.
    h.key(SDL_SCANCODE_ESCAPE, true);
    h.frame();
    EXPECT_FALSE(h.input.looking());
    EXPECT_FALSE(Input::getButton("Fire"));
    ASSERT_TRUE(h.touch(SdlInput::kMouseLookFinger));
    EXPECT_EQ(h.touch(SdlInput::kMouseLookFinger)->phase, TouchPhase::Ended);
    EXPECT_EQ(h.panel->take(), std::vector<std::string>{"endDrag"});
    // An ended touch is reported for one frame and is gone in the next.
    h.frame();
    EXPECT_FALSE(h.touch(SdlInput::kMouseLookFinger));
}

TEST(SdlInput, AClickOnAButtonIsAUiClickAndAPanelOverTheLookAreaEndsLooking) {
    Hud h;
    // y is 720 - 320 × 2 = 80. Down and up come in separate frames, so the UI sees a press and
    // then a release.
    h.mouseButton(600, 320, true);  // (1200, 80) px: on the fire button
    h.frame();
    h.mouseButton(600, 320, false);
    h.frame();
    EXPECT_FALSE(h.input.looking());
    EXPECT_EQ(h.button->take(), std::vector<std::string>{"click"});

    // Lands at (400, 320) in pixels, on the bare panel and clear of the button.
    h.mouseButton(200, 200, true);
    h.frame();
    ASSERT_TRUE(h.input.looking());
    // No event follows. The check in endEvents() alone has to notice that the look finger's anchor
    // is covered.
    h.cover->setActive(true);  // the pause panel opens over the look area
    h.frame();
    EXPECT_FALSE(h.input.looking()) << "the cursor comes back for the panel's buttons";

    h.mouseButton(200, 200, true);
    h.frame();
    EXPECT_FALSE(h.input.looking()) << "no look area under the cursor: a plain click";
    h.mouseButton(200, 200, false);
    // A scroll view also handles drags, so the cover now differs from a plain panel and
    // isLookPoint() still has to refuse it.
    h.cover->addComponent<ScrollRect>();
    h.frame();
    h.mouseButton(200, 200, true);
    h.frame();
    EXPECT_FALSE(h.input.looking()) << "a scroll view's drag is no look area";
}

TEST(SdlInput, AWheelNotchTapsChangeWeaponForOneFrame) {
    Hud h;
    SDL_Event ev{};
    ev.type = SDL_MOUSEWHEEL;
    // Scrolling down; the sign plays no part in the tap.
    ev.wheel.y = -1;
    h.pending.push_back(ev);
    h.frame();
    EXPECT_TRUE(Input::getButton("ChangeWeapon"));
    // This frame's endEvents() releases the button, yet the press is still reported as new here,
    // so a tap is not lost to code that asks for new presses.
    h.frame();
    EXPECT_TRUE(Input::getButtonDown("ChangeWeapon")) << "one new press";
    EXPECT_FALSE(Input::getButton("ChangeWeapon"));
    h.frame();
    EXPECT_FALSE(Input::getButtonDown("ChangeWeapon"));
}

TEST(SdlInput, TouchScreenFingersAreTouchesInPixels) {
    Hud h;
    SDL_Event ev{};
    ev.type = SDL_FINGERDOWN;
    ev.tfinger.touchId = 7;
    // A large id on purpose: the game must see the small number from fingerFor(), not SDL's own.
    ev.tfinger.fingerId = 123456;
    ev.tfinger.x = 0.25f;
    ev.tfinger.y = 0.25f;
    h.pending.push_back(ev);
    h.frame();
    ASSERT_EQ(Input::touchCount(), 1);
    Touch t = Input::getTouch(0);
    EXPECT_EQ(t.fingerId, 0) << "fingers are numbered from 0 as on a phone";
    // x is 0.25 × 1280 = 320, and y is (1 - 0.25) × 720 = 540, since SDL measures from the top.
    EXPECT_EQ(t.position, glm::vec2(320, 540));
    EXPECT_FALSE(h.input.keyboardInUse());
    // Same device and finger as before, so the up finds the id given at landing.
    ev.type = SDL_FINGERUP;
    h.pending.push_back(ev);
    h.frame();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    h.frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

}  // namespace
