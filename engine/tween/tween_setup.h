#pragma once
// Wiring the tweening kind into an engine.
#include "engine/engine.h"

namespace rd {

/// Registers the UI animation component type (UiMotion).
void addTweenTypes(TypeRegistry& types);

}  // namespace rd
