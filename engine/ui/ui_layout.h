#pragma once
// How UI rectangles map to the screen: each UI node has a rectangle in its own units (relative to
// its pivot) and an affine map (scale, then offset) from those units to screen pixels.
#include "engine/ui.h"

namespace rd {

struct UiFrame {
    Rect local;              ///< own units, relative to the pivot
    glm::vec2 origin{0.0f};  ///< screen pixels of the own origin (the pivot)
    glm::vec2 scale{1.0f};   ///< pixels per own unit

    Rect toScreen() const;
};

/// The frame of a UI node (an object with a RectTransform or a Canvas); the screen's frame for
/// anything else.
UiFrame uiFrameOf(const SceneObject& object);
/// The whole screen: pixels, origin at the bottom left.
UiFrame screenFrame(Engine& engine);

}  // namespace rd
