/*
 * Passes the engine's type registry on to addTweenTypes; a registration without an engine adds
 * nothing.
 */
#include "engine/tween.h"

#include "engine/tween/tween_setup.h"

namespace rd {

void registerTween(const Registration& r) {
    if (r.engine) addTweenTypes(r.engine->types());
}

}  // namespace rd
