#pragma once
// An ad-icon button shown or hidden by the channel (read when first enabled).
#include "engine/scene.h"

class AdShowIcon : public rd::Component {
    RD_COMPONENT(AdShowIcon)
public:
    void ChengeShow(bool show);
    void onEnable() override;

private:
    bool checked_ = false;
};
