/*
 * Draws the full native advertisement from a host reply. showNativeAD clears the old content with
 * infoNative, fills texts and flags, lets native_ad::layOut choose and fill the picture slots, and
 * only on success switches NativeAd on and reports the show. onEnable fits the canvas scaler to
 * the screen's orientation once, independently of any advertisement.
 */
#include "ads/ADCanvasInfo.h"

#include "engine/input.h"
#include "engine/json.h"
#include "engine/log.h"

void ADCanvasInfo::describe(rd::Describe<ADCanvasInfo>& d) {
    d.field("NativeAd", &ADCanvasInfo::NativeAd)
        .field("AdImageGroup", &ADCanvasInfo::AdImageGroup)
        .field("AdImage", &ADCanvasInfo::AdImage)
        .field("AdTextGroup", &ADCanvasInfo::AdTextGroup)
        .field("AdSmallGroup", &ADCanvasInfo::AdSmallGroup)
        .field("AdSmallImage", &ADCanvasInfo::AdSmallImage)
        .field("AdThreeGroup", &ADCanvasInfo::AdThreeGroup)
        .field("AdThreeImages", &ADCanvasInfo::AdThreeImages)
        .field("AdVideoGroup", &ADCanvasInfo::AdVideoGroup)
        .field("Advideo", &ADCanvasInfo::Advideo)
        .field("AdCloseBtn", &ADCanvasInfo::AdCloseBtn)
        .field("AdCloseIcon", &ADCanvasInfo::AdCloseIcon)
        .field("AdBtn", &ADCanvasInfo::AdBtn)
        .field("AdBtnText", &ADCanvasInfo::AdBtnText)
        .field("AdSourceText", &ADCanvasInfo::AdSourceText)
        .field("AdTitle", &ADCanvasInfo::AdTitle);
}

native_ad::Slots ADCanvasInfo::slots() const {
    // The order must match the fields of native_ad::Slots, since the entries are bound by
    // position.
    return {AdImageGroup, AdImage,       AdSmallGroup, AdSmallImage,
            AdThreeGroup, AdThreeImages, AdVideoGroup, Advideo};
}

void ADCanvasInfo::onEnable() {
    // The orientation is read at the first enabling only; later enablings keep that choice even if
    // the screen has turned.
    if (scaled_) return;
    scaled_ = true;
    auto& scaler = requireComponent<rd::CanvasScaler>();
    scaler.uiScaleMode = rd::CanvasScaleMode::ScaleWithScreenSize;
    // A 1920 by 1080 screen gets the reference 1024 by 576 with match 1; 1080 by 1920, and a
    // square screen too, get 576 by 1024 with match 0.
    if (rd::Screen::width() > rd::Screen::height()) {
        scaler.matchWidthOrHeight = 1;
        scaler.referenceResolution = {1024, 576};
    } else {
        scaler.matchWidthOrHeight = 0;
        scaler.referenceResolution = {576, 1024};
    }
}

// Empties the slots, texts and click flags but does not touch NativeAd's own active state.
void ADCanvasInfo::infoNative() {
    AdImageGroup->setActive(false);
    AdSmallGroup->setActive(false);
    AdThreeGroup->setActive(false);
    AdVideoGroup->setActive(false);
    AdTextGroupBtn = false;
    AdCloseIconBtn = false;
    AdSourceText->text = "";
    AdTitle->text = "";
    AdBtnText->text = "";
    native_ad::clearPicture(AdImage);
    native_ad::clearPicture(AdSmallImage);
    native_ad::clearPicture(Advideo);
    for (auto& slot : AdThreeImages) native_ad::clearPicture(slot);
}

void ADCanvasInfo::showNativeAD(const JCLNaviteAdData& data) {
    infoNative();
    // Logged before the checks, so refused and empty replies show up in the log too.
    rd::Log::info(rd::recordToJson(data).dump(-1, ' ', false, rd::json::error_handler_t::replace) +
                  "=================>>>>>>>>>>>");
    if (data.code != 200) return;
    if (data.adList.empty()) return;
    const JCLNaviteAdItem& item = data.adList.front();
    AdSourceText->text = item.source;
    AdBtnText->text = item.clickBtnTxt;
    AdTitle->text = item.title;
    rd::Log::info(rd::recordToJson(data.config).dump(-1, ' ', false, rd::json::error_handler_t::replace) +
                  "============>希纳是");
    AdTextGroupBtn = data.config.isTextBtn;
    AdCloseIconBtn = data.config.closeBgBtn;
    native_ad::setCloseButton(*AdCloseBtn, data.config);
    bool shown = native_ad::layOut(item, slots(), true, downloader());
    if (!shown) return;
    NativeAd->setActive(true);
    // Stored only after a successful layout, and before the report that sends it.
    adId = item.adId;
    report("reportAdShow");
}
