/*
 * Turns button presses and host calls on a native-ad canvas into log lines, report commands and a
 * reset of the display. Click and download reports need a non-empty `adId`, while the close report
 * goes out even without one. Derived canvases supply the root, the video slot and `infoNative()`.
 */
#include "ads/NativeAdCanvas.h"

#include "ads/ClientIdeSystem.h"
#include "engine/log.h"

void NativeAdCanvas::describe(rd::Describe<NativeAdCanvas>& d) {
    using C = NativeAdCanvas;
    d.field("AdTextGroupBtn", &C::AdTextGroupBtn)
        .field("AdCloseIconBtn", &C::AdCloseIconBtn)
        .field("adId", &C::adId)
        .field("num", &C::num);
    d.op("clickNativeBtn", &C::clickNativeBtn)
        .op("onNativeDownload", &C::onNativeDownload)
        .op("onNativeClose", &C::onNativeClose)
        .op("onCallNativeClose", &C::onCallNativeClose)
        .op("clickNativeCloseBg", &C::clickNativeCloseBg)
        .op("clickNativeTextGroup", &C::clickNativeTextGroup)
        .op("Func", &C::Func);
}

rd::Routine NativeAdCanvas::DonwoladPic(std::string url, rd::Ref<rd::Image> image) {
    // This function is not itself a coroutine, so the count rises at the call, before any loading,
    // and includes downloads that fail later.
    ++num;
    return native_ad::downloadPicture(std::move(url), std::move(image), fullLog_);
}

native_ad::Download NativeAdCanvas::downloader() {
    // Captures `this`, so the returned function must not outlive the canvas.
    return [this](const std::string& url, const rd::Ref<rd::Image>& image) {
        startRoutine(DonwoladPic(url, image));
    };
}

void NativeAdCanvas::report(const std::string& command) const {
    ClientIdeSystem::IS_ZENTA_CLIENT(reportPrefix_ + command, adId, nullptr);
}

void NativeAdCanvas::clickNativeBtn() {
    rd::Log::info("点击广告");
    if (!adId.empty()) report("reportAdClick");
}

void NativeAdCanvas::onNativeDownload() {
    rd::Log::info("点击下载按钮");
    if (!adId.empty()) report("startDownload");
}

void NativeAdCanvas::onNativeClose() {
    rd::Log::info("关闭广告");
    shownRoot().setActive(false);
    infoNative();
    report("reportAdclose");
}

// Same hiding and reset as `onNativeClose()`, but nothing is reported.
void NativeAdCanvas::onCallNativeClose() {
    shownRoot().setActive(false);
    infoNative();
}

void NativeAdCanvas::clickNativeCloseBg() {
    rd::Log::info("点击关闭");
    if (AdCloseIconBtn) clickNativeBtn();
}

void NativeAdCanvas::clickNativeTextGroup() {
    rd::Log::info("点击文字");
    if (AdTextGroupBtn) clickNativeBtn();
}

void NativeAdCanvas::Func() { videoSlot().object().requireComponent<rd::VideoPlayer>().play(); }
