/*
 * Restarts the particle systems below the object on activation and switches the object off when
 * the timer runs out.
 */
#include "weapons/BloodEffect.h"

#include "engine/render.h"

void BloodEffect::describe(rd::Describe<BloodEffect>& d) {
    d.routine("deActiveLifeTime", &BloodEffect::deActiveLifeTime);
}

void BloodEffect::onEnable() {
    for (rd::ParticleSystem* ps : object().getComponentsInChildren<rd::ParticleSystem>()) {
        // Rewound first, because a reused effect may still hold its previous run.
        ps->setTime(0);
        ps->simulate(0, true, true);
        ps->stop();
        ps->play();
    }
    startRoutine(deActiveLifeTime());
}

void BloodEffect::onFirstFrame() { startRoutine(deActiveLifeTime()); }

rd::Routine BloodEffect::deActiveLifeTime() {
    co_await rd::waitSeconds(LIFETIME);
    object().setActive(false);
}
