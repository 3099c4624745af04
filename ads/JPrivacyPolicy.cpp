/*
 * Runs a consent screen whose text follows CurrentShowContent. ShowInfo sets the choice, has
 * SetText copy the matching asset into content, and then activates the object. onEnter stores
 * consent and closes through openGame, while onExit and showPP hand over to the ad manager and
 * leave the object active.
 */
#include "ads/JPrivacyPolicy.h"

#include "ads/MyADManager.h"
#include "engine/input.h"
#include "engine/settings.h"

void JPrivacyPolicy::describe(rd::Describe<JPrivacyPolicy>& d) {
    d.field("第三方Txt", &JPrivacyPolicy::第三方Txt)
        .field("个人信息搜集Txt", &JPrivacyPolicy::个人信息搜集Txt)
        .field("权限清单Txt", &JPrivacyPolicy::权限清单Txt)
        .field("CurrentShowContent", &JPrivacyPolicy::CurrentShowContent)
        .field("view", &JPrivacyPolicy::view)
        .field("content", &JPrivacyPolicy::content);
    // Buttons pass the content by its number (0, 1, 2).
    d.op("ShowInfo", &JPrivacyPolicy::showInfoValue);
    d.op("SetText", &JPrivacyPolicy::SetText)
        .op("onEnter", &JPrivacyPolicy::onEnter)
        .op("openGame", &JPrivacyPolicy::openGame)
        .op("onExit", &JPrivacyPolicy::onExit)
        .op("showPP", &JPrivacyPolicy::showPP);
}

void JPrivacyPolicy::onEnable() {
    // Closing and reopening switch the object off and on, so without this guard a later enable
    // would hide view again.
    if (started_) return;
    started_ = true;
    view->setActive(false);
    auto& scaler = requireComponent<rd::CanvasScaler>();
    scaler.uiScaleMode = rd::CanvasScaleMode::ScaleWithScreenSize;
    // A 1920x1080 screen takes the 1280x720 reference with match 1; a square one falls into the
    // portrait branch.
    if (rd::Screen::width() > rd::Screen::height()) {
        scaler.matchWidthOrHeight = 1;
        scaler.referenceResolution = {1280, 720};
    } else {
        scaler.matchWidthOrHeight = 0;
        scaler.referenceResolution = {720, 1280};
    }
}

void JPrivacyPolicy::ShowInfo(ShowContent _show) {
    CurrentShowContent = _show;
    SetText();
    object().setActive(true);
}

void JPrivacyPolicy::SetText() {
    const rd::Asset<TextResource>* text = nullptr;
    switch (CurrentShowContent) {
        case ShowContent::第三方:
            text = &第三方Txt;
            break;
        case ShowContent::个人信息搜集:
            text = &个人信息搜集Txt;
            break;
        case ShowContent::权限清单:
            text = &权限清单Txt;
            break;
    }
    // A button can pass a number outside 0 to 2; no case matches then, and the previous text
    // stays.
    if (!text) return;
    content->text = (*text)->text;
}

void JPrivacyPolicy::onEnter() {
    rd::Settings::setString("Agree to the privacy policy", "Agreed");
    openGame();
}

void JPrivacyPolicy::openGame() { object().setActive(false); }
void JPrivacyPolicy::onExit() { MyADManager::Instance()->ShowQuit(); }
void JPrivacyPolicy::showPP() { MyADManager::Instance()->ShowYszc(); }
