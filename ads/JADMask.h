#pragma once
// A cover view that stays hidden: hidden when first enabled and whenever shown.
#include "engine/scene.h"

class JADMask : public rd::Component {
    RD_COMPONENT(JADMask)
public:
    rd::Ref<rd::SceneObject> View;
    /// Hides View; `val` is not used.
    void Show(bool val);
    void onEnable() override;

private:
    bool checked_ = false;
};
