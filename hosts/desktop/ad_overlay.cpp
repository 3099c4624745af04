#include "hosts/desktop/ad_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/ui.h"

namespace hosts {

using namespace rd;

void DesktopAdOverlay::describe(Describe<DesktopAdOverlay>& d) {
    d.field("kind", &DesktopAdOverlay::kind);
    d.field("label", &DesktopAdOverlay::label);
    d.field("secondsLeft", &DesktopAdOverlay::secondsLeft);
    d.field("closeRequested", &DesktopAdOverlay::closeRequested);
    d.op("Close", &DesktopAdOverlay::Close);
}

Text* DesktopAdOverlay::childText(const char* path) const {
    Transform* t = transform().find(path);
    return t ? t->object().getComponent<Text>() : nullptr;
}

void DesktopAdOverlay::show(DesktopAdKind k, std::string text, float seconds) {
    kind = k;
    label = std::move(text);
    closeRequested = false;
    if (Text* t = childText("Panel/Label")) t->text = label;
    setSecondsLeft(seconds);
    object().setActive(true);
}

void DesktopAdOverlay::setSecondsLeft(float seconds) {
    secondsLeft = std::max(0.0f, seconds);
    if (Text* t = childText("Panel/CountDown"))
        t->text = secondsLeft > 0 ? std::to_string(static_cast<int>(std::ceil(secondsLeft))) + " s" : "";
}

void DesktopAdOverlay::hide() {
    kind = DesktopAdKind::None;
    label.clear();
    secondsLeft = 0;
    closeRequested = false;
    object().setActive(false);
}

namespace {

RectTransform& rect(SceneObject& o, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 size = {0, 0}) {
    auto& r = o.addComponent<RectTransform>();
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.sizeDelta = size;
    return r;
}

Text& addLabel(Engine& e, SceneObject& parent, const char* name, glm::vec2 lo, glm::vec2 hi, int size) {
    SceneObject& o = e.createObject(name, &parent);
    rect(o, lo, hi);
    auto& t = o.addComponent<Text>();
    t.color = {1, 1, 1, 1};
    t.fontSize = size;
    t.alignment = TextAnchor::MiddleCenter;
    t.raycastTarget = false;
    return t;
}

}  // namespace

DesktopAdOverlay& DesktopAdOverlay::create(Engine& e) {
    SceneObject& root = e.createObject("DesktopHostOverlay");
    root.setActive(false);
    e.keepAcrossLoads(root);
    auto& canvas = root.addComponent<Canvas>();
    canvas.sortOrder = 10000;  // over every canvas of the game
    auto& scaler = root.addComponent<CanvasScaler>();
    scaler.uiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1280, 720};
    scaler.matchWidthOrHeight = 0.5f;
    auto& overlay = root.addComponent<DesktopAdOverlay>();

    // A full-screen shade keeps the pointer from the game while the advertisement shows.
    SceneObject& shade = e.createObject("Shade", &root);
    rect(shade, {0, 0}, {1, 1});
    shade.addComponent<Image>().color = {0, 0, 0, 0.6f};

    SceneObject& panel = e.createObject("Panel", &root);
    rect(panel, {0.2f, 0.2f}, {0.8f, 0.8f});
    panel.addComponent<Image>().color = {0.1f, 0.1f, 0.12f, 0.95f};
    addLabel(e, panel, "Label", {0, 0.55f}, {1, 0.9f}, 36);
    addLabel(e, panel, "CountDown", {0, 0.35f}, {1, 0.55f}, 28);

    SceneObject& close = e.createObject("CloseButton", &panel);
    auto& r = rect(close, {0.5f, 0.08f}, {0.5f, 0.08f}, {200, 60});
    r.pivot = {0.5f, 0};
    close.addComponent<Image>().color = {0.75f, 0.2f, 0.2f, 1};
    close.addComponent<Button>().onClick.add(overlay, "Close");
    addLabel(e, close, "Text", {0, 0}, {1, 1}, 28).text = "Close";
    return overlay;
}

}  // namespace hosts
