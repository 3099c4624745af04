#pragma once
// The viewer of the privacy lists, kept across scene loads and opened by links (InfoLink).
#include "ads/TextResource.h"
#include "engine/ui.h"

class ShowInfo : public rd::Component {
    RD_COMPONENT(ShowInfo)
public:
    /// The viewer's panel.
    rd::Ref<rd::SceneObject> BaseGameObject;
    rd::Ref<rd::ScrollRect> _Scroll;
    rd::Ref<rd::Text> title;
    /// The body text: the first label on _Scroll or under it, taken at creation.
    rd::Ref<rd::Text> _text;
    rd::Asset<TextResource> 个人信息清单;
    rd::Asset<TextResource> 第三方信息清单;
    rd::Asset<TextResource> 权限清单;

    /// "个人信息收集", "第三方共享个人信息清单" or "权限清单" selects a list; any other id leaves the
    /// labels as they were. Always scrolls to the top and shows or hides the panel.
    void SetInfoAndSetActive(const std::string& id, bool isActive);

    void onCreate() override;

private:
    void open(const std::string& id) { SetInfoAndSetActive(id, true); }
    void close() { BaseGameObject->setActive(false); }
};

/// A link in a text that opens the viewer.
class InfoLink : public rd::Component {
    RD_COMPONENT(InfoLink)
public:
    void OnclickLink(const std::string& linkId);
};

/// Holds the viewer for a button; no behaviour.
class ShowInfoBtn : public rd::Component {
    RD_COMPONENT(ShowInfoBtn)
public:
    rd::Ref<ShowInfo> _showInfo;
};

/// A details view: hides itself or asks the host for the privacy policy.
class JPPDetails : public rd::Component {
    RD_COMPONENT(JPPDetails)
public:
    rd::Ref<rd::Text> contetText;
    rd::Ref<rd::SceneObject> View;
    rd::Ref<rd::ScrollRect> scrollView;
    void show();
    void hide();
};
