#include <algorithm>
#include <cmath>

#include "engine/input.h"
#include "engine/ui/event_system.h"
#include "engine/ui/focus_navigation.h"

namespace rd {

void Canvas::describe(Describe<Canvas>& d) {
    d.field("renderMode", &Canvas::renderMode).field("sortOrder", &Canvas::sortOrder);
}

void Canvas::onCreate() {
    // Any canvas may take pointer events: the event system joins the frame with the first one.
    object().engine().service<EventSystem>();
    object().engine().service<FocusNavigation>();
}

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (Canvas* c = t->object().getComponent<Canvas>(); c && c->enabled()) return false;
    return true;
}

float Canvas::scaleFactor() const {
    const CanvasScaler* s = object().getComponent<CanvasScaler>();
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
    float lw = std::log(w / referenceResolution.x), lh = std::log(h / referenceResolution.y);
    return std::exp(lw + (lh - lw) * m);
}

}  // namespace rd
