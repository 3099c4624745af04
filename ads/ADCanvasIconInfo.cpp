/*
 * Fills the icon advertisement's canvas from a host reply. showNativeAD blanks the old content
 * through infoNative, places both roots with positionAssay, then takes the mini picture or the
 * full layout by data.icon.type and reports the show only after one of them is switched on. Its
 * early returns therefore leave both layouts hidden. setIconShow stands apart from this path: it
 * switches the common root and leaves the content as it is.
 */
#include "ads/ADCanvasIconInfo.h"

#include "engine/input.h"
#include "engine/json.h"
#include "engine/log.h"

void ADCanvasIconInfo::describe(rd::Describe<ADCanvasIconInfo>& d) {
    // The quoted names are registered apart from the members, so renaming a member alone leaves
    // its registered name as it was.
    d.field("Icon_NativeGroup", &ADCanvasIconInfo::Icon_NativeGroup)
        .field("Icon_miniAD", &ADCanvasIconInfo::Icon_miniAD)
        .field("Icon_miniAdImage", &ADCanvasIconInfo::Icon_miniAdImage)
        .field("Icon_miniAdCloseBtn", &ADCanvasIconInfo::Icon_miniAdCloseBtn)
        .field("Icon_miniAdCloseIcon", &ADCanvasIconInfo::Icon_miniAdCloseIcon)
        .field("Icon_NativeAd", &ADCanvasIconInfo::Icon_NativeAd)
        .field("Icon_AdImageGroup", &ADCanvasIconInfo::Icon_AdImageGroup)
        .field("Icon_AdImage", &ADCanvasIconInfo::Icon_AdImage)
        .field("Icon_AdTextGroup", &ADCanvasIconInfo::Icon_AdTextGroup)
        .field("Icon_AdSmallGroup", &ADCanvasIconInfo::Icon_AdSmallGroup)
        .field("Icon_AdSmallImage", &ADCanvasIconInfo::Icon_AdSmallImage)
        .field("Icon_AdThreeGroup", &ADCanvasIconInfo::Icon_AdThreeGroup)
        .field("Icon_AdThreeImages", &ADCanvasIconInfo::Icon_AdThreeImages)
        .field("Icon_AdVideoGroup", &ADCanvasIconInfo::Icon_AdVideoGroup)
        .field("Icon_Advideo", &ADCanvasIconInfo::Icon_Advideo)
        .field("Icon_AdCloseBtn", &ADCanvasIconInfo::Icon_AdCloseBtn)
        .field("Icon_AdCloseIcon", &ADCanvasIconInfo::Icon_AdCloseIcon)
        .field("Icon_AdSourceText", &ADCanvasIconInfo::Icon_AdSourceText)
        .field("Icon_AdTitle", &ADCanvasIconInfo::Icon_AdTitle);
    d.op("setIconShow", &ADCanvasIconInfo::setIconShow);
}

native_ad::Slots ADCanvasIconInfo::slots() const {
    // Filled by position, each group before its picture; swapping two entries of the same type
    // would still compile but mix up the slots.
    return {Icon_AdImageGroup, Icon_AdImage,       Icon_AdSmallGroup, Icon_AdSmallImage,
            Icon_AdThreeGroup, Icon_AdThreeImages, Icon_AdVideoGroup, Icon_Advideo};
}

void ADCanvasIconInfo::positionAssay(rd::RectTransform& rect, const JCLIconAd& icon) {
    const rd::Rect r = rect.rect();
    const float hw = r.width / 2, hh = r.height / 2;
    float ax = 0.5f, ay = 0.5f, x = static_cast<float>(icon.horizontal_num),
          y = static_cast<float>(icon.vertical_num);
    // The half size turns a gap at the rectangle's edge into an offset for a centred pivot: width
    // 200, "left" and 10 give x = 100 + 10 = 110 from anchor 0.
    if (icon.horizontal == "left") {
        ax = 0;
        x = hw + icon.horizontal_num;
    } else if (icon.horizontal == "right") {
        ax = 1;
        x = -(hw + icon.horizontal_num);
    }
    // The vertical axis points up, so "top" is anchor 1 with a negative offset: height 100 and 20
    // give y = -(50 + 20) = -70. Any other text keeps the middle anchor and the plain offset.
    if (icon.vertical == "top") {
        ay = 1;
        y = -(hh + icon.vertical_num);
    } else if (icon.vertical == "bottom") {
        ay = 0;
        y = hh + icon.vertical_num;
    }
    rect.anchorMin = rect.anchorMax = {ax, ay};
    const float W = static_cast<float>(rd::Screen::width()), H = static_cast<float>(rd::Screen::height());
    // Caps the distance from the anchor: on a screen 1080 wide, width 200 and x = 1200 from the
    // left become 1080 - 100 = 980, so the right edge ends at 1080.
    if (x > 0 && x > W - hw) x = W - hw;
    if (x <= 0 && -x > W - hw) x = -(W - hw);
    if (y > 0 && y > H - hh) y = H - hh;
    if (y <= 0 && -y > H - hh) y = -(H - hh);
    rect.anchoredPosition = {x, y};
}

// Icon_NativeGroup is left as it is; showNativeAD switches it on at its end.
void ADCanvasIconInfo::infoNative() {
    Icon_AdImageGroup->setActive(false);
    Icon_AdSmallGroup->setActive(false);
    Icon_AdThreeGroup->setActive(false);
    Icon_AdVideoGroup->setActive(false);
    Icon_miniAD->setActive(false);
    Icon_NativeAd->setActive(false);
    AdTextGroupBtn = false;
    AdCloseIconBtn = false;
    Icon_AdSourceText->text = "";
    Icon_AdTitle->text = "";
    native_ad::clearPicture(Icon_AdImage);
    native_ad::clearPicture(Icon_AdSmallImage);
    native_ad::clearPicture(Icon_Advideo);
    native_ad::clearPicture(Icon_miniAdImage);
    for (auto& slot : Icon_AdThreeImages) native_ad::clearPicture(slot);
}

void ADCanvasIconInfo::showNativeAD(const JCLNaviteAdData& data) {
    infoNative();
    if (data.code != 200) return;
    if (data.adList.empty()) return;
    const JCLNaviteAdItem& item = data.adList.front();
    Icon_AdSourceText->text = item.source;
    Icon_AdTitle->text = item.title;
    positionAssay(Icon_NativeAd->requireComponent<rd::RectTransform>(), data.icon);
    positionAssay(Icon_miniAD->requireComponent<rd::RectTransform>(), data.icon);
    // The replace handler puts a substitute character for invalid UTF-8, where the default handler
    // would throw and stop the show.
    rd::Log::info(rd::recordToJson(data.icon).dump(-1, ' ', false, rd::json::error_handler_t::replace));
    AdTextGroupBtn = data.config.isTextBtn;
    AdCloseIconBtn = data.config.closeBgBtn;
    const bool mini = data.icon.type == 2;
    native_ad::setCloseButton(mini ? *Icon_miniAdCloseBtn : *Icon_AdCloseBtn, data.config);
    const native_ad::Download download = downloader();
    if (mini) {
        std::string url = item.icon;
        // The icon address wins; the first list picture is the fallback, and with neither the mini
        // layout stays hidden.
        if (url.empty()) {
            if (item.imgUrlList.empty()) return;
            url = item.imgUrlList.front();
        }
        download(url, Icon_miniAdImage);
        download(url, Icon_miniAdImage);
        Icon_miniAD->setActive(true);
    } else {
        if (!native_ad::layOut(item, slots(), false, download)) return;
        Icon_NativeAd->setActive(true);
    }
    Icon_NativeGroup->setActive(true);
    // Set before the report, which carries the advertisement's id.
    adId = item.adId;
    report("reportAdShow");
}

void ADCanvasIconInfo::setIconShow(bool show) { Icon_NativeGroup->setActive(show); }
