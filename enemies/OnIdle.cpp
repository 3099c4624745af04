/*
 * Entering the state lowers a raised isAttacking flag on the zombie found; with no zombie it
 * throws before changing anything.
 */
#include "enemies/OnIdle.h"

#include "enemies/AIZombie.h"

void OnIdle::describe(rd::Describe<OnIdle>&) {}

void OnIdle::onStateEnter(rd::Animator& animator, const rd::AnimatorStateInfo&, int) {
    AIZombie* zombie = animator.object().getComponentInParent<AIZombie>();
    if (!zombie) throw rd::SetupError("OnIdle on " + animator.object().path() + " finds no AIZombie");
    if (zombie->isAttacking) zombie->isAttacking = false;
}
