/*
 * Drives the Input calls against a real engine, stepping it with runFrame to check when button
 * changes become visible and that axis values persist. Each test makes its own engine, so no names
 * or stamps carry over.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/input.h"

using namespace rd;

TEST(VirtualInput, APressIsNewDuringExactlyTheNextFrame) {
    Engine e;
    e.runFrame(0.016f);
    Input::pressButton("Jump");
    EXPECT_TRUE(Input::getButton("Jump"));
    EXPECT_FALSE(Input::getButtonDown("Jump"));  // same frame
    e.runFrame(0.016f);
    EXPECT_TRUE(Input::getButtonDown("Jump"));
    Input::pressButton("Jump");  // while held: changes nothing
    e.runFrame(0.016f);
    EXPECT_FALSE(Input::getButtonDown("Jump"));
    Input::releaseButton("Jump");
    EXPECT_FALSE(Input::getButton("Jump"));
    e.runFrame(0.016f);
    EXPECT_TRUE(Input::getButtonUp("Jump"));
    // The release cleared held, so this press is accepted and gets a new stamp, seen after the
    // next runFrame.
    Input::pressButton("Jump");
    e.runFrame(0.016f);
    EXPECT_TRUE(Input::getButtonDown("Jump"));
}

TEST(VirtualInput, AxesKeepTheirLastValue) {
    Engine e;
    // An axis that was never set reads as zero.
    EXPECT_EQ(Input::getAxis("Horizontal"), 0.0f);
    Input::setAxis("Horizontal", 0.5f);
    for (int i = 0; i < 3; ++i) e.runFrame(0.016f);
    EXPECT_EQ(Input::getAxis("Horizontal"), 0.5f);
}
