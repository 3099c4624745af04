#pragma once
// UI built in code for tests: screen-space canvases and rectangles with their layout.
#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/ui.h"

namespace rd::test {

/// A UI element under a parent: a RectTransform with anchors, pivot, position and size.
inline RectTransform& element(Engine& e, SceneObject& parent, const char* name, glm::vec2 aMin,
                              glm::vec2 aMax, glm::vec2 pivot, glm::vec2 pos, glm::vec2 size) {
    auto& o = e.createObject(name, &parent);
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = aMin;
    rt.anchorMax = aMax;
    rt.pivot = pivot;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
}

/// A root screen-space canvas with a RectTransform (scale 1: canvas units are pixels).
inline Canvas& canvas(Engine& e, const char* name, int sortOrder = 0) {
    auto& o = e.createObject(name);
    o.addComponent<RectTransform>();
    auto& c = o.addComponent<Canvas>();
    c.sortOrder = sortOrder;
    return c;
}

}  // namespace rd::test
