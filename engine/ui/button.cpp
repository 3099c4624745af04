/*
 * Two UI components turn the pointer events that the event system delivers into bound actions.
 * Before delivery the event system asks takesPointer whether the component wants that kind of
 * event, and a no sends the search on to the parent object. Button takes all but unbound drags and
 * holds its actions back while it is not interactable. PointerTrigger takes only what has an
 * action bound to it. Both treat the three drag kinds as one group.
 */
#include "engine/ui.h"

namespace rd {

void Button::describe(Describe<Button>& d) {
    d.field("interactable", &Button::interactable)
        .field("onClick", &Button::onClick)
        .field("onPointerDown", &Button::onPointerDown)
        .field("onPointerUp", &Button::onPointerUp)
        .field("onPointerEnter", &Button::onPointerEnter)
        .field("onPointerExit", &Button::onPointerExit)
        .field("onBeginDrag", &Button::onBeginDrag)
        .field("onDrag", &Button::onDrag)
        .field("onEndDrag", &Button::onEndDrag);
    d.op("click", &Button::click);
}

void Button::click() {
    // A direct call does not pass through EventSystem::deliver, which drops inactive or disabled
    // components, so that check is made here as well.
    if (interactable && isActiveAndEnabled()) onClick.invoke();
}

// The answer does not depend on interactable: a button that is switched off still catches the
// pointer instead of letting it reach a parent. Drags are refused unless one of the three drag
// actions is bound, which lets a button on a draggable panel hand the drag up to the panel.
bool Button::takesPointer(PointerEventKind kind) const {
    switch (kind) {
        case PointerEventKind::BeginDrag:
            return !onBeginDrag.empty() || !onDrag.empty() || !onEndDrag.empty();
        case PointerEventKind::Drag:
            return !onBeginDrag.empty() || !onDrag.empty() || !onEndDrag.empty();
        case PointerEventKind::EndDrag:
            return !onBeginDrag.empty() || !onDrag.empty() || !onEndDrag.empty();
        default:
            return true;
    }
}

void Button::pointerEvent(PointerEventKind kind, const PointerEvent&) {
    // The count is kept ahead of the interactable check, so a button switched off while held still
    // sees its release. It is a count because several pointers can hold one button: two Downs give
    // 2, and one Up leaves 1.
    if (kind == PointerEventKind::Down) ++pressed_;
    if (kind == PointerEventKind::Up && pressed_ > 0) --pressed_;
    if (!interactable) return;
    switch (kind) {
        case PointerEventKind::Enter:
            onPointerEnter.invoke();
            break;
        case PointerEventKind::Exit:
            onPointerExit.invoke();
            break;
        case PointerEventKind::Down:
            onPointerDown.invoke();
            break;
        case PointerEventKind::Up:
            onPointerUp.invoke();
            break;
        case PointerEventKind::Click:
            onClick.invoke();
            break;
        case PointerEventKind::BeginDrag:
            onBeginDrag.invoke();
            break;
        case PointerEventKind::Drag:
            onDrag.invoke();
            break;
        case PointerEventKind::EndDrag:
            onEndDrag.invoke();
            break;
    }
}

void PointerTrigger::describe(Describe<PointerTrigger>& d) {
    d.field("pointerDown", &PointerTrigger::pointerDown)
        .field("pointerUp", &PointerTrigger::pointerUp)
        .field("pointerClick", &PointerTrigger::pointerClick)
        .field("pointerEnter", &PointerTrigger::pointerEnter)
        .field("pointerExit", &PointerTrigger::pointerExit)
        .field("beginDrag", &PointerTrigger::beginDrag)
        .field("drag", &PointerTrigger::drag)
        .field("endDrag", &PointerTrigger::endDrag);
}

// The pointer returned refers to a member of this trigger and is valid only as long as the trigger
// lives.
const UiAction* PointerTrigger::actionFor(PointerEventKind kind) const {
    switch (kind) {
        case PointerEventKind::Enter:
            return &pointerEnter;
        case PointerEventKind::Exit:
            return &pointerExit;
        case PointerEventKind::Down:
            return &pointerDown;
        case PointerEventKind::Up:
            return &pointerUp;
        case PointerEventKind::Click:
            return &pointerClick;
        case PointerEventKind::BeginDrag:
            return &beginDrag;
        case PointerEventKind::Drag:
            return &drag;
        case PointerEventKind::EndDrag:
            return &endDrag;
    }
    return nullptr;
}

bool PointerTrigger::takesPointer(PointerEventKind kind) const {
    // A drag is one gesture: an element bound to any of its three parts takes all of them.
    if (kind == PointerEventKind::BeginDrag || kind == PointerEventKind::Drag ||
        kind == PointerEventKind::EndDrag)
        return !beginDrag.empty() || !drag.empty() || !endDrag.empty();
    const UiAction* a = actionFor(kind);
    // A kind without calls is refused, so a trigger bound only to pointerDown leaves a Click to
    // its ancestors.
    return a && !a->empty();
}

void PointerTrigger::pointerEvent(PointerEventKind kind, const PointerEvent&) {
    if (const UiAction* a = actionFor(kind)) a->invoke();
}

}  // namespace rd
