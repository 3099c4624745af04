/*
 * Builds and drives a panel laid over the game. create() makes the whole object tree once,
 * inactive; show() then fills in the texts, sizes and buttons and activates it, and hide() clears
 * and deactivates it. The parts are found by path, so the object names given in create() must
 * match the paths used in show() and setSecondsLeft(). A button press only sets a flag, which
 * stays set until the next show() or hide().
 */
#include "hosts/desktop/ad_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/ui.h"

namespace hosts {

using namespace rd;

// The names "Close" and "Confirm" are the ones create() hands to the buttons as their operations,
// so a renamed operation has to change in both places.
void DesktopAdOverlay::describe(Describe<DesktopAdOverlay>& d) {
    d.field("kind", &DesktopAdOverlay::kind);
    d.field("label", &DesktopAdOverlay::label);
    d.field("body", &DesktopAdOverlay::body);
    d.field("secondsLeft", &DesktopAdOverlay::secondsLeft);
    d.field("closeRequested", &DesktopAdOverlay::closeRequested);
    d.field("confirmRequested", &DesktopAdOverlay::confirmRequested);
    d.op("Close", &DesktopAdOverlay::Close);
    d.op("Confirm", &DesktopAdOverlay::Confirm);
}

// Null when the path leads nowhere or the object there has no Text; the callers then skip that
// part.
Text* DesktopAdOverlay::childText(const char* path) const {
    Transform* t = transform().find(path);
    return t ? t->object().getComponent<Text>() : nullptr;
}

namespace {

constexpr float buttonWidth = 260, buttonGap = 40;

// An empty caption hides the button, and a later caption brings it back. Only x is changed, so the
// height above the panel's bottom stays as create() set it.
void placeButton(Transform* button, float x, const std::string& caption) {
    if (!button) return;
    button->object().setActive(!caption.empty());
    if (auto* r = button->object().getComponent<RectTransform>()) r->anchoredPosition.x = x;
    if (Transform* t = button->find("Text"))
        if (auto* text = t->object().getComponent<Text>()) text->text = caption;
}

}  // namespace

// Everything is set before the object is activated at the end, so the panel does not appear with
// the texts of the one before. It may be called again while the panel is showing.
void DesktopAdOverlay::show(DesktopAdKind k, std::string title, std::string text, float seconds,
                            const std::string& close, const std::string& confirm) {
    kind = k;
    label = std::move(title);
    body = std::move(text);
    // A press left from an earlier panel must not end this one.
    closeRequested = confirmRequested = false;
    if (Text* t = childText("Frame/Panel/Label")) t->text = label;
    // The privacy policy's long text gets nearly the whole screen; the other panels a band of
    // fixed height across the middle, in landscape and portrait alike.
    if (Transform* frame = transform().find("Frame"))
        if (auto* r = frame->object().getComponent<RectTransform>()) {
            const bool large = k == DesktopAdKind::Privacy;
            // For the band both anchors have y = 0.5, so the height comes from sizeDelta alone:
            // 500 units. The large form has no sizeDelta and spans 0.97 - 0.03 = 94% of the
            // height.
            r->anchorMin = large ? glm::vec2(0.04f, 0.03f) : glm::vec2(0.06f, 0.5f);
            r->anchorMax = large ? glm::vec2(0.96f, 0.97f) : glm::vec2(0.94f, 0.5f);
            r->sizeDelta = large ? glm::vec2(0, 0) : glm::vec2(0, 500);
        }
    if (Text* t = childText("Frame/Panel/Body")) {
        t->text = body;
        // A long text (the privacy policy) reads from the top left in the small size.
        const bool longText = k == DesktopAdKind::Privacy;
        t->fontSize = longText ? 24 : 32;
        t->alignment = longText ? TextAnchor::UpperLeft : TextAnchor::MiddleCenter;
    }
    Transform* closeButton = transform().find("Frame/Panel/CloseButton");
    Transform* confirmButton = transform().find("Frame/Panel/ConfirmButton");
    // With two buttons the offset is (260 + 40) / 2 = 150: centres at -150 and 150, and edges at
    // -20 and 20, which leaves the gap of 40. A lone close button sits in the middle.
    const float offset = confirm.empty() ? 0 : (buttonWidth + buttonGap) / 2;
    placeButton(confirmButton, -offset, confirm);
    placeButton(closeButton, offset, close);
    setSecondsLeft(seconds);
    object().setActive(true);
}

// Negative time counts as 0, and 0 leaves the count-down blank, as for a panel that waits for its
// buttons. Fractions round up, so 2.1 reads "3 s" and the last second reads "1 s" until it is
// over.
void DesktopAdOverlay::setSecondsLeft(float seconds) {
    secondsLeft = std::max(0.0f, seconds);
    if (Text* t = childText("Frame/Panel/CountDown"))
        t->text = secondsLeft > 0 ? std::to_string(static_cast<int>(std::ceil(secondsLeft))) + " s" : "";
}

// Also drops any press not yet read, so the caller has to read the flags first.
void DesktopAdOverlay::hide() {
    kind = DesktopAdKind::None;
    label.clear();
    body.clear();
    secondsLeft = 0;
    closeRequested = confirmRequested = false;
    object().setActive(false);
}

namespace {

// Equal anchors make size the real size; anchors that span the parent make it a difference, so a
// negative size is a margin.
RectTransform& rect(SceneObject& o, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 size = {0, 0},
                    glm::vec2 pos = {0, 0}, glm::vec2 pivot = {0.5f, 0.5f}) {
    auto& r = o.addComponent<RectTransform>();
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.sizeDelta = size;
    r.anchoredPosition = pos;
    r.pivot = pivot;
    return r;
}

Text& addLabel(Engine& e, SceneObject& parent, const char* name, int size) {
    SceneObject& o = e.createObject(name, &parent);
    auto& t = o.addComponent<Text>();
    t.color = {1, 1, 1, 1};
    t.fontSize = size;
    t.alignment = TextAnchor::MiddleCenter;
    // The pointer passes through the text, so a caption does not take the press from its button.
    t.raycastTarget = false;
    return t;
}

SceneObject& addButton(Engine& e, SceneObject& parent, const char* name, DesktopAdOverlay& overlay,
                       const char* operation, glm::vec4 colour) {
    SceneObject& b = e.createObject(name, &parent);
    // Anchor and pivot are both at the bottom centre, so the button stands 28 units above the
    // panel's edge and reaches up to 28 + 96 = 124.
    rect(b, {0.5f, 0}, {0.5f, 0}, {buttonWidth, 96}, {0, 28}, {0.5f, 0});
    b.addComponent<Image>().color = colour;
    b.addComponent<Button>().onClick.add(overlay, operation);
    Text& caption = addLabel(e, b, "Text", 32);
    rect(caption.object(), {0, 0}, {1, 1});
    return b;
}

}  // namespace

DesktopAdOverlay& DesktopAdOverlay::create(Engine& e) {
    SceneObject& root = e.createObject("DesktopHostOverlay");
    // Inactive from the start, so the half-built panel is not shown; show() activates it.
    root.setActive(false);
    e.keepAcrossLoads(root);
    auto& canvas = root.addComponent<Canvas>();
    canvas.sortOrder = 10000;  // over every canvas of the game
    auto& scaler = root.addComponent<CanvasScaler>();
    scaler.uiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1280, 720};
    scaler.matchWidthOrHeight = 0.5f;
    auto& overlay = root.addComponent<DesktopAdOverlay>();

    // A full-screen shade keeps the pointer from the game while the panel shows.
    SceneObject& shade = e.createObject("Shade", &root);
    rect(shade, {0, 0}, {1, 1});
    shade.addComponent<Image>().color = {0, 0, 0, 0.6f};
    // The light frame is the panel's 2 px border.
    SceneObject& frame = e.createObject("Frame", &root);
    rect(frame, {0.08f, 0.1f}, {0.92f, 0.9f});
    frame.addComponent<Image>().color = {1, 1, 1, 0.7f};
    SceneObject& panel = e.createObject("Panel", &frame);
    rect(panel, {0, 0}, {1, 1}, {-4, -4});
    panel.addComponent<Image>().color = {0.05f, 0.05f, 0.07f, 0.92f};

    Text& title = addLabel(e, panel, "Label", 44);
    rect(title.object(), {0, 1}, {1, 1}, {-240, 64}, {0, -24}, {0.5f, 1});
    // The rectangle is 244 shorter than the panel and moved up by 26, so the margins are 244 / 2 -
    // 26 = 96 above and 244 / 2 + 26 = 148 below.
    Text& body = addLabel(e, panel, "Body", 32);
    // Between the title (96 px from the top) and the buttons (148 px from the bottom).
    rect(body.object(), {0, 0}, {1, 1}, {-64, -244}, {0, 26});
    Text& countDown = addLabel(e, panel, "CountDown", 24);
    countDown.alignment = TextAnchor::MiddleRight;
    rect(countDown.object(), {1, 1}, {1, 1}, {120, 40}, {-24, -36}, {1, 1});

    addButton(e, panel, "CloseButton", overlay, "Close", {0.32f, 0.33f, 0.38f, 1});
    SceneObject& confirm = addButton(e, panel, "ConfirmButton", overlay, "Confirm", {0.7f, 0.2f, 0.18f, 1});
    // Stays hidden until show() gets a caption for it.
    confirm.setActive(false);
    return overlay;
}

}  // namespace hosts
