#pragma once
// The hook on a zombie animator's idle state: entering it ends a strike, so the zombie may
// strike again. Main thread only (the animator's update).
#include "engine/animation.h"

class OnIdle : public rd::StateMachineHook {
    RD_DERIVED_COMPONENT(OnIdle, rd::StateMachineHook)
public:
    /// Clears isAttacking of the AIZombie on the animator's object or an ancestor; none there is
    /// a setup error.
    void onStateEnter(rd::Animator& animator, const rd::AnimatorStateInfo& state, int layer) override;
};
