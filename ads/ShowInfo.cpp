/*
 * Shows one of three privacy texts in a panel. A link passes its id to the first ShowInfo in the
 * engine, which picks the text, sets title and body, scrolls to the top and shows the panel. The
 * details view has no text logic of its own and turns to MyADManager for the policy.
 */
#include "ads/ShowInfo.h"

#include "ads/MyADManager.h"
#include "engine/engine.h"

void ShowInfo::describe(rd::Describe<ShowInfo>& d) {
    d.field("BaseGameObject", &ShowInfo::BaseGameObject)
        .field("_Scroll", &ShowInfo::_Scroll)
        .field("title", &ShowInfo::title)
        .field("_text", &ShowInfo::_text)
        .field("个人信息清单", &ShowInfo::个人信息清单)
        .field("第三方信息清单", &ShowInfo::第三方信息清单)
        .field("权限清单", &ShowInfo::权限清单);
    // Buttons bind one argument: the id to open, or nothing to close.
    d.op("Open", &ShowInfo::open).op("Close", &ShowInfo::close);
}

void ShowInfo::onCreate() {
    object().engine().keepAcrossLoads(object());
    // SetInfoAndSetActive writes through _text unchecked, so _Scroll must be wired, with a label
    // on or under it, before creation.
    _text = _Scroll->object().getComponentInChildren<rd::Text>(true);
    BaseGameObject->setActive(false);
}

void ShowInfo::SetInfoAndSetActive(const std::string& id, bool isActive) {
    // Ids are compared exactly and are not the field names: "个人信息收集" selects 个人信息清单. Without a
    // match the pointer stays null.
    const rd::Asset<TextResource>* list = nullptr;
    if (id == "个人信息收集")
        list = &个人信息清单;
    else if (id == "第三方共享个人信息清单")
        list = &第三方信息清单;
    else if (id == "权限清单")
        list = &权限清单;
    if (list) {
        _text->text = (*list)->text;
        title->text = id;
    }
    // A vertical position of 1 is the top, so a new text does not open at the old one's offset.
    _Scroll->setNormalizedPosition({0, 1});
    BaseGameObject->setActive(isActive);
}

void InfoLink::describe(rd::Describe<InfoLink>& d) { d.op("OnclickLink", &InfoLink::OnclickLink); }

void InfoLink::OnclickLink(const std::string& linkId) {
    if (auto* viewer = object().engine().findFirst<ShowInfo>()) viewer->SetInfoAndSetActive(linkId, true);
}

void ShowInfoBtn::describe(rd::Describe<ShowInfoBtn>& d) { d.field("_showInfo", &ShowInfoBtn::_showInfo); }

void JPPDetails::describe(rd::Describe<JPPDetails>& d) {
    d.field("contetText", &JPPDetails::contetText)
        .field("View", &JPPDetails::View)
        .field("scrollView", &JPPDetails::scrollView);
    d.op("show", &JPPDetails::show).op("hide", &JPPDetails::hide);
}

void JPPDetails::show() { MyADManager::Instance()->ShowYszc(); }
void JPPDetails::hide() { View->setActive(false); }
