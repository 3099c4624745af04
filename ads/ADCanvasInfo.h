#pragma once
// The full native advertisement drawn by the game: pictures laid out by creative type, title,
// source, action button and close button, on a canvas kept across scene loads. Shows, clicks,
// download requests and closes are reported to the host with the advertisement's id.
#include <string>
#include <vector>

#include "ads/JCLNaviteAdData.h"
#include "ads/NativeAdParts.h"
#include "engine/ui.h"

class ADCanvasInfo : public rd::Component {
    RD_COMPONENT(ADCanvasInfo)
public:
    rd::Ref<rd::SceneObject> NativeAd;
    rd::Ref<rd::SceneObject> AdImageGroup;
    rd::Ref<rd::Image> AdImage;
    rd::Ref<rd::SceneObject> AdTextGroup;
    rd::Ref<rd::SceneObject> AdSmallGroup;
    rd::Ref<rd::Image> AdSmallImage;
    rd::Ref<rd::SceneObject> AdThreeGroup;
    std::vector<rd::Ref<rd::Image>> AdThreeImages;
    rd::Ref<rd::SceneObject> AdVideoGroup;
    /// The video slot's image; its object carries the video player.
    rd::Ref<rd::Image> Advideo;
    rd::Ref<rd::Image> AdCloseBtn;
    rd::Ref<rd::SceneObject> AdCloseIcon;
    rd::Ref<rd::SceneObject> AdBtn;
    rd::Ref<rd::Text> AdBtnText;
    rd::Ref<rd::Text> AdSourceText;
    rd::Ref<rd::Text> AdTitle;
    bool AdTextGroupBtn = false;
    bool AdCloseIconBtn = false;
    /// The id of the last advertisement shown; reports carry it.
    std::string adId;
    /// Picture downloads started.
    int num = 0;

    void showNativeAD(const JCLNaviteAdData& data);
    void clickNativeBtn();
    void onNativeDownload();
    void onNativeClose();
    void onCallNativeClose();
    void clickNativeCloseBg();
    void clickNativeTextGroup();
    void Func();

    /// Hides every picture group, clears the click flags, texts and pictures.
    void infoNative();
    rd::Routine DonwoladPic(std::string url, rd::Ref<rd::Image> image);

    void onEnable() override;

private:
    void report(const char* command) const;
    native_ad::Slots slots() const;
    bool scaled_ = false;
};
