#pragma once
// The icon native advertisement: a mini picture or a native layout, placed at the screen edge
// or corner the data chooses, on a canvas kept across scene loads.
#include <string>
#include <vector>

#include "ads/NativeAdCanvas.h"
#include "engine/ui.h"

class ADCanvasIconInfo : public NativeAdCanvas {
    RD_DERIVED_COMPONENT(ADCanvasIconInfo, NativeAdCanvas)
public:
    /// The root of everything this canvas shows.
    rd::Ref<rd::SceneObject> Icon_NativeGroup;
    rd::Ref<rd::SceneObject> Icon_miniAD;
    rd::Ref<rd::Image> Icon_miniAdImage;
    rd::Ref<rd::Image> Icon_miniAdCloseBtn;
    rd::Ref<rd::SceneObject> Icon_miniAdCloseIcon;
    rd::Ref<rd::SceneObject> Icon_NativeAd;
    rd::Ref<rd::SceneObject> Icon_AdImageGroup;
    rd::Ref<rd::Image> Icon_AdImage;
    rd::Ref<rd::SceneObject> Icon_AdTextGroup;
    rd::Ref<rd::SceneObject> Icon_AdSmallGroup;
    rd::Ref<rd::Image> Icon_AdSmallImage;
    rd::Ref<rd::SceneObject> Icon_AdThreeGroup;
    std::vector<rd::Ref<rd::Image>> Icon_AdThreeImages;
    rd::Ref<rd::SceneObject> Icon_AdVideoGroup;
    rd::Ref<rd::Image> Icon_Advideo;
    rd::Ref<rd::Image> Icon_AdCloseBtn;
    rd::Ref<rd::SceneObject> Icon_AdCloseIcon;
    rd::Ref<rd::Text> Icon_AdSourceText;
    rd::Ref<rd::Text> Icon_AdTitle;

    ADCanvasIconInfo() : NativeAdCanvas("icon_", false) {}

    void showNativeAD(const JCLNaviteAdData& data);
    void infoNative() override;
    void setIconShow(bool show);

    /// Anchors a rectangle at the edge or corner the placement names, offset inwards, kept on
    /// the screen.
    static void positionAssay(rd::RectTransform& rect, const JCLIconAd& icon);

protected:
    rd::SceneObject& shownRoot() const override { return *Icon_NativeGroup; }
    rd::Image& videoSlot() const override { return *Icon_Advideo; }

private:
    native_ad::Slots slots() const;
};
