/*
 * Adds UiMotion to a type registry, the step registerTween relies on.
 */
#include "engine/tween/tween_setup.h"

#include "engine/tween.h"

namespace rd {

void addTweenTypes(TypeRegistry& types) { types.add<UiMotion>(); }

}  // namespace rd
