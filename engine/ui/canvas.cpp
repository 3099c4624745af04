/*
 * Canvases are the layers of the screen UI, and this code decides which of them form a layer, in
 * which order the layers lie and by how much each is scaled. screenLayers returns the layers
 * bottom first, and hit testing walks them in that order. A nested canvas is a layer of its own
 * only if it overrides the sorting.
 */
#include <algorithm>
#include <cmath>

#include "engine/input.h"
#include "engine/ui/event_system.h"
#include "engine/ui/focus_navigation.h"

namespace rd {

void Canvas::describe(Describe<Canvas>& d) {
    d.field("renderMode", &Canvas::renderMode)
        .field("sortOrder", &Canvas::sortOrder)
        .field("overrideSorting", &Canvas::overrideSorting);
}

void Canvas::onCreate() {
    // Any canvas may take pointer events: the event system joins the frame with the first one.
    object().engine().service<EventSystem>();
    object().engine().service<FocusNavigation>();
}

bool Canvas::isRootCanvas() const {
    // The walk starts at the parent and ignores disabled canvases, so a canvas whose only canvas
    // ancestor is disabled counts as a root.
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (Canvas* c = t->object().getComponent<Canvas>(); c && c->enabled()) return false;
    return true;
}

bool Canvas::startsLayer() const { return overrideSorting || isRootCanvas(); }

std::vector<Canvas*> Canvas::screenLayers(Engine& engine) {
    std::vector<Canvas*> layers;
    for (Component* c : engine.allOfType(classInfoOf<Canvas>())) {
        auto* canvas = static_cast<Canvas*>(c);
        if (canvas->isActiveAndEnabled() && canvas->startsLayer() &&
            canvas->renderMode == CanvasRenderMode::ScreenSpaceOverlay)
            layers.push_back(canvas);
    }
    // allOfType lists in creation order; a stable sort keeps it among equal sort orders.
    std::stable_sort(layers.begin(), layers.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    return layers;
}

bool Canvas::belongsToOtherLayer(const SceneObject& o) {
    const Canvas* c = o.getComponent<Canvas>();
    return c && c->enabled() && c->overrideSorting;
}

float Canvas::scaleFactor() const {
    const CanvasScaler* s = object().getComponent<CanvasScaler>();
    // Without an enabled scaler one canvas unit is one pixel.
    if (!s || !s->enabled()) return 1.0f;
    return s->computeScaleFactor(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
}

void CanvasScaler::describe(Describe<CanvasScaler>& d) {
    d.field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .field("scaleFactor", &CanvasScaler::scaleFactor)
        .field("referenceResolution", &CanvasScaler::referenceResolution)
        .field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

float CanvasScaler::computeScaleFactor(float w, float h) const {
    if (uiScaleMode == CanvasScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
    // Bad data (a zero reference, a collapsed window) must not turn the layout into NaN.
    if (referenceResolution.x < 1 || referenceResolution.y < 1 || w < 1 || h < 1) return 1.0f;
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Blending the logarithms makes opposite ratios cancel out. With a width ratio of 2, a height
    // ratio of 0.5 and m = 0.5 the result is exp(0) = 1, where a plain average would give 1.25. At
    // m = 0 the width ratio alone counts, at m = 1 the height ratio alone.
    float lw = std::log(w / referenceResolution.x), lh = std::log(h / referenceResolution.y);
    return std::exp(lw + (lh - lw) * m);
}

}  // namespace rd
