/*
 * Passes the engine's types and assets to the animation registrations; without an engine, does
 * nothing.
 */
#include "engine/animation.h"

#include "engine/engine.h"

namespace rd {

void registerAnimation(const Registration& r) {
    if (!r.engine) return;
    registerAnimationTypes(r.engine->types());
    registerAnimationAssets(r.engine->assets());
}

}  // namespace rd
