/*
 * Walks one button through hover, press, release, leave and disable with simulated mouse input,
 * and checks state and colours after each step. Input is fed inside a frame, so each check sees
 * that frame's result.
 */
#include <gtest/gtest.h>

#include "menus/ChangeTextColor.h"
#include "menus/menus_test_support.h"

using menus_test::Game;

TEST(ChangeTextColor, FollowsHoverPressAndDisabled) {
    Game g;
    rd::Screen::setSize(1280, 720);
    auto& canvas = g.canvas();
    auto& b =
        g.element(canvas, "Button", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}).object();
    auto& img = b.addComponent<rd::Image>();
    auto& button = b.addComponent<rd::Button>();
    auto& label =
        g.element(b, "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}).object().addComponent<rd::Text>();
    // The label stretches over the whole button; this keeps it from taking the pointer in the
    // button's place.
    label.raycastTarget = false;
    // Added last, since the labels and images are gathered at creation and must exist by then.
    auto& c = b.addComponent<ChangeTextColor>();
    ASSERT_EQ(c.texts.size(), 1u) << "the labels below it are found";
    EXPECT_EQ(label.color, c.textNormal);
    EXPECT_EQ(img.color, c.imageNormal);

    const glm::vec2 centre{640, 360};
    g.frame(0.02f, [&] { rd::InputDevices::mouseMove(centre); });
    EXPECT_EQ(c.state(), ChangeTextColor::State::Hovered);
    EXPECT_EQ(img.color, c.imageHovered);
    g.frame(0.02f, [&] { rd::InputDevices::mouseButton(rd::MouseLeft, true); });
    EXPECT_EQ(c.state(), ChangeTextColor::State::Pressed);
    EXPECT_EQ(label.color, c.textPressed);
    // The pointer is still over the button, so the release falls back to Hovered, not Normal.
    g.frame(0.02f, [&] { rd::InputDevices::mouseButton(rd::MouseLeft, false); });
    EXPECT_EQ(c.state(), ChangeTextColor::State::Hovered);
    g.frame(0.02f, [&] { rd::InputDevices::mouseMove({10, 10}); });
    EXPECT_EQ(c.state(), ChangeTextColor::State::Normal);
    // No pointer event goes with this; the late-frame check alone has to notice it.
    button.interactable = false;
    g.frame(0.02f);
    EXPECT_EQ(c.state(), ChangeTextColor::State::Disabled);
    EXPECT_EQ(label.color, c.textDisabled);
    EXPECT_EQ(img.color, c.imageDisabled);
}
