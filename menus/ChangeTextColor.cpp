/*
 * Keeps a button's labels and images in the colours of one of four states. Pointer events change
 * two counters, and apply() derives the state from them and from the button's interactable flag.
 * It runs at creation, after each pointer event and late in every frame, but writes colours only
 * when the state changes.
 */
#include "menus/ChangeTextColor.h"

void ChangeTextColor::describe(rd::Describe<ChangeTextColor>& d) {
    d.field("texts", &ChangeTextColor::texts)
        .field("images", &ChangeTextColor::images)
        .field("textNormal", &ChangeTextColor::textNormal)
        .field("textHovered", &ChangeTextColor::textHovered)
        .field("textPressed", &ChangeTextColor::textPressed)
        .field("textDisabled", &ChangeTextColor::textDisabled)
        .field("imageNormal", &ChangeTextColor::imageNormal)
        .field("imageHovered", &ChangeTextColor::imageHovered)
        .field("imagePressed", &ChangeTextColor::imagePressed)
        .field("imageDisabled", &ChangeTextColor::imageDisabled);
}

void ChangeTextColor::onCreate() {
    // Only an empty list is filled, so a list set beforehand limits what is recoloured. The search
    // runs once: labels added below the object later are not picked up.
    if (texts.empty())
        for (rd::Text* t : object().getComponentsInChildren<rd::Text>(true)) texts.emplace_back(t);
    if (images.empty())
        for (rd::Image* i : object().getComponentsInChildren<rd::Image>(true)) images.emplace_back(i);
    apply();
}

bool ChangeTextColor::takesPointer(rd::PointerEventKind kind) const {
    using K = rd::PointerEventKind;
    return kind == K::Enter || kind == K::Exit || kind == K::Down || kind == K::Up;
}

void ChangeTextColor::pointerEvent(rd::PointerEventKind kind, const rd::PointerEvent&) {
    using K = rd::PointerEventKind;
    // Counts rather than flags, as several pointers can be on the button: with two on it, one
    // leaving gives 2 - 1 = 1, still hovered. The guards below ignore an Exit or Up whose Enter or
    // Down was forgotten in onDisable.
    if (kind == K::Enter) ++hovers_;
    if (kind == K::Exit && hovers_ > 0) --hovers_;
    if (kind == K::Down) ++presses_;
    if (kind == K::Up && presses_ > 0) --presses_;
    apply();
}

void ChangeTextColor::onDisable() {
    // A hidden button forgets its pointers: it shows normal when it comes back.
    hovers_ = presses_ = 0;
}

// Switching `interactable` sends no pointer event here, so the state is derived again each frame.
void ChangeTextColor::onLateFrame() { apply(); }

void ChangeTextColor::apply() {
    // Disabled wins over pressed and pressed over hovered. Without a button on the object the
    // state is never Disabled.
    const rd::Button* button = getComponent<rd::Button>();
    State now = State::Normal;
    if (button && !button->interactable)
        now = State::Disabled;
    else if (presses_ > 0)
        now = State::Pressed;
    else if (hovers_ > 0)
        now = State::Hovered;
    // `applied_` lets the first call paint although `state_` already starts as Normal. Because of
    // this return, a colour field changed later shows only at the next change of state.
    if (applied_ && now == state_) return;
    state_ = now;
    applied_ = true;
    // Both tables are indexed by State and must keep the order of its enumerators.
    const glm::vec4 text[] = {textNormal, textHovered, textPressed, textDisabled};
    const glm::vec4 image[] = {imageNormal, imageHovered, imagePressed, imageDisabled};
    const int i = static_cast<int>(now);
    for (auto& t : texts)
        if (rd::Text* p = t.get()) p->color = text[i];
    for (auto& im : images)
        if (rd::Image* p = im.get()) p->color = image[i];
}
