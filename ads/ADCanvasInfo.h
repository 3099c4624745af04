#pragma once
// The full native advertisement drawn by the game: pictures laid out by creative type, title,
// source, action button and close button, on a canvas kept across scene loads. Shows, clicks,
// download requests and closes are reported to the host with the advertisement's id.
#include <string>
#include <vector>

#include "ads/NativeAdCanvas.h"
#include "engine/ui.h"

class ADCanvasInfo : public NativeAdCanvas {
    RD_DERIVED_COMPONENT(ADCanvasInfo, NativeAdCanvas)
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

    ADCanvasInfo() : NativeAdCanvas("", true) {}

    void showNativeAD(const JCLNaviteAdData& data);
    void infoNative() override;

    void onEnable() override;

protected:
    rd::SceneObject& shownRoot() const override { return *NativeAd; }
    rd::Image& videoSlot() const override { return *Advideo; }

private:
    native_ad::Slots slots() const;
    bool scaled_ = false;
};
