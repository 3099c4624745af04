/*
 * Adds the render component types and asset loaders to the registration's engine, if it has one.
 */
#include "engine/render.h"

#include "engine/engine.h"

namespace rd {

void registerRender(const Registration& r) {
    if (!r.engine) return;
    registerRenderTypes(r.engine->types());
    registerRenderAssets(r.engine->assets());
}

}  // namespace rd
