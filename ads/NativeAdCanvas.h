#pragma once
// What the two native-ad canvases (the full one and the icon one) share: the click flags, the
// shown advertisement's id, the download count, the picture download, and the buttons' reports
// to the host — clicks, download requests and closes, each carrying the id. The icon canvas's
// reports take the prefix "icon_".
#include <string>

#include "ads/JCLNaviteAdData.h"
#include "ads/NativeAdParts.h"
#include "engine/scene.h"
#include "engine/ui.h"

class NativeAdCanvas : public rd::Component {
    RD_COMPONENT(NativeAdCanvas)
public:
    /// From the configuration: a click on the text group or on the close background counts as a
    /// click on the advertisement.
    bool AdTextGroupBtn = false;
    bool AdCloseIconBtn = false;
    /// The id of the last advertisement shown; reports carry it.
    std::string adId;
    /// Picture downloads started.
    int num = 0;

    /// Hides every picture group, clears the click flags, texts and pictures.
    virtual void infoNative() = 0;

    void clickNativeBtn();
    void onNativeDownload();
    void onNativeClose();
    void onCallNativeClose();
    void clickNativeCloseBg();
    void clickNativeTextGroup();
    /// Plays the video slot's player.
    void Func();

    rd::Routine DonwoladPic(std::string url, rd::Ref<rd::Image> image);

protected:
    /// `reportPrefix` goes before every report command; `fullLog` selects the full canvas's
    /// detailed download log lines.
    NativeAdCanvas(const char* reportPrefix, bool fullLog) : reportPrefix_(reportPrefix), fullLog_(fullLog) {}
    /// What a close hides: the canvas's root of everything it shows.
    virtual rd::SceneObject& shownRoot() const = 0;
    /// The video slot's image; its object carries the video player.
    virtual rd::Image& videoSlot() const = 0;
    /// Sends a report command with the advertisement's id.
    void report(const std::string& command) const;
    /// Starts one download routine per call (for the layouts).
    native_ad::Download downloader();

private:
    const char* reportPrefix_;
    bool fullLog_;
};
