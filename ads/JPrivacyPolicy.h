#pragma once
// The consent screen: shows one of three stored texts, records consent and closes, or asks the
// host for its exit prompt or its own privacy policy.
#include <cstdint>

#include "ads/TextResource.h"
#include "engine/ui.h"

class JPrivacyPolicy : public rd::Component {
    RD_COMPONENT(JPrivacyPolicy)
public:
    enum class ShowContent : std::int32_t { 第三方 = 0, 个人信息搜集 = 1, 权限清单 = 2 };

    rd::Asset<TextResource> 第三方Txt;
    rd::Asset<TextResource> 个人信息搜集Txt;
    rd::Asset<TextResource> 权限清单Txt;
    ShowContent CurrentShowContent = ShowContent::第三方;
    /// A sub-view hidden at start.
    rd::Ref<rd::SceneObject> view;
    /// Where the chosen text is shown.
    rd::Ref<rd::Text> content;

    void ShowInfo(ShowContent _show);
    void SetText();
    /// Consent given: stored, then the screen closes.
    void onEnter();
    void openGame();
    void onExit();
    void showPP();

    void onEnable() override;

private:
    void showInfoValue(int show) { ShowInfo(static_cast<ShowContent>(show)); }
    bool started_ = false;
};
RD_ENUM_NAMES(JPrivacyPolicy::ShowContent, {JPrivacyPolicy::ShowContent::第三方, "第三方"},
              {JPrivacyPolicy::ShowContent::个人信息搜集, "个人信息搜集"},
              {JPrivacyPolicy::ShowContent::权限清单, "权限清单"})
