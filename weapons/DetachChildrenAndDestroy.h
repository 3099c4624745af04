#pragma once
// For effect templates: hands its children to its own parent (or the scene root), keeping their
// world placement, and removes its own object before its first frame.
#include "engine/scene.h"

class DetachChildrenAndDestroy : public rd::Component {
    RD_COMPONENT(DetachChildrenAndDestroy)
public:
    void onFirstFrame() override;
};
