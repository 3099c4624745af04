#pragma once
// The on-screen control panel: its button handlers press and release the game's named virtual
// buttons, and its per-frame drag step turns a finger dragged across the look area into the
// smoothed look axes "Mouse X" and "Mouse Y". Main thread only.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/ui.h"

class UIMyPanel : public rd::Component {
    RD_COMPONENT(UIMyPanel)
public:
    /// The button names every reader uses (never its own copy of the text).
    static inline std::string FireBtn = "Fire";
    static inline std::string ReloadBtn = "Reload";
    static inline std::string JumpBtn = "Jump";
    static inline std::string ChangeWeaponBtn = "ChangeWeapon";

    /// Screen areas (usually the buttons) in which a touch never drives the look.
    std::vector<rd::Ref<rd::RectTransform>> ExcludeRect;
    /// A look drag is in progress on the panel.
    bool onDrag = false;
    /// Finger id of the touch that drives the look; -1 = none.
    int moveFingerId = -1;
    /// Direction of the current drag: (lens * n.x, lens * 0.7 * n.y, 0), n the unit vector from
    /// the touch's raw position to its position.
    glm::vec3 moveDir{0.0f};

    void PointerDownShootBtn();
    void PointerUpShootBtn();
    void PointerDownReloadBtn();
    void PointerUpReloadBtn();
    void PointerDownJumpBtn();
    void PointerUpJumpBtn();
    void PointerDownChangeWeaponBtn();
    void PointerUpChangeWeaponBtn();
    /// Presses "Sprint" for good: nothing releases it.
    void PointerDownRunBtn();
    void OnDragBegin();
    /// Ends the drag and zeroes both look axes at once.
    void OnDragStop();
    /// True if the screen point (pixels, bottom-left origin) lies in no rectangle of ExcludeRect;
    /// logs the name of the first rectangle that holds it. A destroyed entry is a setup error.
    bool CheckRect(glm::vec2 screenPoint);

    /// The drag step.
    void onFrame() override;

private:
    // Calls by name carry no 2-vector: the point comes as two number texts, ["x", "y"].
    bool checkRectByName(const std::vector<std::string>& point);
};
