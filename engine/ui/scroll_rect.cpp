/*
 * Scrolls a content rectangle behind a viewport, by dragging or by a normalized position from 0 to
 * 1 on each axis. Both ways compare the two screen rectangles, work out the wanted lower edge of
 * the content in pixels, and divide by the parent's pixel scale to move anchoredPosition.
 * normalized_ keeps the last position, which stands in when there is nothing to measure.
 */
#include <algorithm>

#include "engine/ui.h"

namespace rd {

void ScrollRect::describe(Describe<ScrollRect>& d) {
    d.field("content", &ScrollRect::content)
        .field("viewport", &ScrollRect::viewport)
        .field("horizontal", &ScrollRect::horizontal)
        .field("vertical", &ScrollRect::vertical)
        .field("normalizedPosition", &ScrollRect::normalized_);
}

RectTransform* ScrollRect::viewportRect() const {
    if (RectTransform* v = viewport.get()) return v;
    return getComponent<RectTransform>();
}

// Measured from the rectangles, so content moved by other code is reported truly. With view at
// 100, content at 40 and 200 hidden, the result is 0.3. An axis hiding half a pixel or less keeps
// the stored value, which avoids dividing by almost nothing.
glm::vec2 ScrollRect::normalizedPosition() const {
    RectTransform* c = content.get();
    RectTransform* v = viewportRect();
    if (!c || !v) return normalized_;
    Rect view = v->screenRect(), cont = c->screenRect();
    glm::vec2 n = normalized_;
    for (int a = 0; a < 2; ++a) {
        float hidden = cont.size()[a] - view.size()[a];
        if (hidden > 0.5f) n[a] = (view.min()[a] - cont.min()[a]) / hidden;
    }
    return n;
}

void ScrollRect::setNormalizedPosition(glm::vec2 position) {
    normalized_ = glm::clamp(position, glm::vec2(0.0f), glm::vec2(1.0f));
    RectTransform* c = content.get();
    RectTransform* v = viewportRect();
    if (!c || !v) return;
    Rect view = v->screenRect(), cont = c->screenRect();
    glm::vec2 scale = c->parentPixelScale();
    for (int a = 0; a < 2; ++a) {
        float hidden = cont.size()[a] - view.size()[a];
        if (hidden <= 0 || scale[a] == 0) continue;
        // 0 lines up the lower or left edges, 1 the upper or right ones.
        float wantMin = view.min()[a] - normalized_[a] * hidden;
        c->anchoredPosition[a] += (wantMin - cont.min()[a]) / scale[a];
    }
}

bool ScrollRect::takesPointer(PointerEventKind kind) const {
    return kind == PointerEventKind::BeginDrag || kind == PointerEventKind::Drag ||
           kind == PointerEventKind::EndDrag;
}

void ScrollRect::pointerEvent(PointerEventKind kind, const PointerEvent& event) {
    if (kind != PointerEventKind::Drag) return;
    RectTransform* c = content.get();
    RectTransform* v = viewportRect();
    if (!c || !v) return;
    Rect view = v->screenRect(), cont = c->screenRect();
    glm::vec2 scale = c->parentPixelScale();
    bool axisOn[2] = {horizontal, vertical};
    for (int a = 0; a < 2; ++a) {
        float hidden = cont.size()[a] - view.size()[a];
        // With a view of 0..100 and content 300 long, 200 is hidden and the content's lower edge
        // stays within -200..0; from -50, a drag of 80 stops at 0.
        if (!axisOn[a] || hidden <= 0 || scale[a] == 0) continue;
        // The content follows the finger but never uncovers the viewport.
        float newMin = std::clamp(cont.min()[a] + event.delta[a], view.min()[a] - hidden, view.min()[a]);
        c->anchoredPosition[a] += (newMin - cont.min()[a]) / scale[a];
        normalized_[a] = (view.min()[a] - newMin) / hidden;
    }
}

// Data loads straight into normalized_, so the stored position is clamped and applied to the
// content here.
void ScrollRect::onFirstFrame() {
    if (content.get()) setNormalizedPosition(normalized_);
}

}  // namespace rd
