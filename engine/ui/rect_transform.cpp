/*
 * Works out where UI rectangles lie on the screen from anchors, pivots and scales. A UiFrame holds
 * a rectangle measured from its own pivot, that pivot's screen point and the pixels per unit;
 * uiFrameOf climbs the parents until a root overlay canvas or the screen itself ends the chain,
 * and frameIn derives each child's frame on the way back. Frames are not cached, so a changed
 * field shows in the next query. The setters solve the same formulas backwards for
 * anchoredPosition and sizeDelta, and SafeAreaFitter sets anchors from the screen's safe area.
 */
#include <algorithm>

#include "engine/input.h"
#include "engine/ui/ui_layout.h"

namespace rd {

void RectTransform::describe(Describe<RectTransform>& d) {
    d.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta);
}

// A negative scale swaps the corners, so they are sorted again: origin 100, scale -2 and local
// 0..10 give 100 and 80, hence 80 with width 20.
Rect UiFrame::toScreen() const {
    glm::vec2 a = origin + scale * local.min();
    glm::vec2 b = origin + scale * local.max();
    glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

UiFrame screenFrame(Engine&) {
    return {{0, 0, float(Screen::width()), float(Screen::height())}, glm::vec2(0.0f), glm::vec2(1.0f)};
}

namespace {

UiFrame frameIn(const SceneObject& o, const RectTransform& rt, const UiFrame& parent);

bool isUiNode(const SceneObject& o) { return o.getComponent<RectTransform>() || o.getComponent<Canvas>(); }

// A parent that is no UI node ends the chain, and the element is laid out against the whole
// screen.
UiFrame parentFrame(const SceneObject& o) {
    const Transform* p = o.transform().parent();
    if (p && isUiNode(p->object())) return uiFrameOf(p->object());
    return screenFrame(o.engine());
}

}  // namespace

UiFrame uiFrameOf(const SceneObject& o) {
    Engine& e = o.engine();
    const Canvas* canvas = o.getComponent<Canvas>();
    if (canvas && canvas->enabled() && canvas->isRootCanvas() &&
        canvas->renderMode == CanvasRenderMode::ScreenSpaceOverlay) {
        // A root canvas covers the screen whatever its own rectangle says.
        UiFrame s = screenFrame(e);
        float f = canvas->scaleFactor();
        glm::vec2 size = s.local.size() / f;
        // The origin is the screen's centre. At 1000 x 500 with factor 2 the local rectangle is
        // 500 x 250 from (-250, -125), and 500 + 2 * -250 = 0 is the left screen edge.
        return {{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y}, s.local.size() * 0.5f, glm::vec2(f)};
    }
    const RectTransform* rt = o.getComponent<RectTransform>();
    if (!rt) return screenFrame(e);
    return frameIn(o, *rt, parentFrame(o));
}

namespace {
// Across a parent of width 1000 starting at -500, anchors 0.1 and 0.9 fall on -400 and 400. A
// sizeDelta of -200 leaves width 600, and pivot 0.5 with an anchoredPosition of 5 puts the pivot
// at 5 in the parent.
UiFrame frameIn(const SceneObject& o, const RectTransform& rt, const UiFrame& p) {
    glm::vec2 pMin = p.local.min(), pSize = p.local.size();
    glm::vec2 aMin = pMin + pSize * rt.anchorMin;
    glm::vec2 aMax = pMin + pSize * rt.anchorMax;
    glm::vec2 size = aMax - aMin + rt.sizeDelta;
    glm::vec2 pivotInParent = aMin + (aMax - aMin) * rt.pivot + rt.anchoredPosition;
    glm::vec2 ownScale(o.transform().localScale());
    UiFrame f;
    f.local = {-rt.pivot.x * size.x, -rt.pivot.y * size.y, size.x, size.y};
    // The element's own scale is left out here and enters f.scale alone, so scaling never shifts
    // the pivot.
    f.origin = p.origin + p.scale * pivotInParent;
    f.scale = p.scale * ownScale;
    return f;
}
}  // namespace

Rect RectTransform::rect() const { return uiFrameOf(object()).local; }

Rect RectTransform::screenRect() const { return uiFrameOf(object()).toScreen(); }

bool RectTransform::containsScreenPoint(glm::vec2 p) const { return screenRect().contains(p); }

glm::vec2 RectTransform::parentPixelScale() const { return parentFrame(object()).scale; }

glm::vec2 RectTransform::screenPosition() const {
    // Local scale acts about the pivot, so the pivot's point does not depend on it.
    const Rect r = screenRect();
    return {r.x + pivot.x * r.width, r.y + pivot.y * r.height};
}

void RectTransform::setScreenPosition(glm::vec2 screenPoint) {
    // Health bars move every frame: the parent's frame is worked out once for both the scale and
    // the present position (a root canvas's own frame does not come from its parent).
    const UiFrame parent = parentFrame(object());
    const Canvas* c = object().getComponent<Canvas>();
    // The same test as in uiFrameOf; the two must stay in step, or the position measured here
    // differs from the one screenRect reports.
    const bool rootCanvas =
        c && c->enabled() && c->isRootCanvas() && c->renderMode == CanvasRenderMode::ScreenSpaceOverlay;
    const glm::vec2 scale = parent.scale;
    const Rect r = rootCanvas ? screenRect()
                              : frameIn(object(), *object().getComponent<RectTransform>(), parent).toScreen();
    const glm::vec2 delta = screenPoint - glm::vec2(r.x + pivot.x * r.width, r.y + pivot.y * r.height);
    // The pixel offset becomes units of the parent, not of the element. A parent scale of 0 cannot
    // move the element, so that axis is left alone.
    if (scale.x != 0.0f) anchoredPosition.x += delta.x / scale.x;
    if (scale.y != 0.0f) anchoredPosition.y += delta.y / scale.y;
}

// Reverses the size formula of frameIn for one axis, 0 for x and 1 for y; other values do nothing.
// In a parent 400 high with anchors 0.25 and 0.75, a height of 300 needs 300 - 200 = 100.
void RectTransform::setSizeWithCurrentAnchors(int axis, float size) {
    if (axis < 0 || axis > 1) return;
    glm::vec2 pSize = parentFrame(object()).local.size();
    sizeDelta[axis] = size - pSize[axis] * (anchorMax[axis] - anchorMin[axis]);
}

// Climbs to the top without stopping at the first hit, so the outermost enabled canvas wins; null
// if there is none.
Canvas* RectTransform::canvas() const {
    Canvas* root = nullptr;
    for (const Transform* t = &transform(); t; t = t->parent())
        if (Canvas* c = t->object().getComponent<Canvas>(); c && c->enabled()) root = c;
    return root;
}

}  // namespace rd

namespace rd {

void SafeAreaFitter::describe(Describe<SafeAreaFitter>&) {}

void SafeAreaFitter::fit() {
    const Rect area = Screen::safeArea();
    const glm::vec2 screen{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    // Layout is written only when the area or the screen size changes, which makes repeated calls
    // cheap.
    if (area == fitted_ && screen == screen_) return;
    fitted_ = area;
    screen_ = screen;
    RectTransform& rt = requireComponent<RectTransform>();
    // A safe area from x 50 to 950 on a screen 1000 wide gives anchors 0.05 and 0.95. With offset
    // and size at zero the anchors alone set the rectangle.
    rt.anchorMin = area.min() / screen;
    rt.anchorMax = area.max() / screen;
    rt.anchoredPosition = glm::vec2(0.0f);
    rt.sizeDelta = glm::vec2(0.0f);
}

}  // namespace rd
