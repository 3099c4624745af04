/*
 * Adds the menus' component types to the engine's type registry, and does nothing when the
 * registration carries no engine. Loading and loading are separate types: the case matters.
 */
#include "menus/register.h"

#include "engine/engine.h"
#include "menus/CanvasScript.h"
#include "menus/ChangeTextColor.h"
#include "menus/LoadFromFileExample.h"
#include "menus/Loading.h"
#include "menus/MenuScript.h"
#include "menus/SelectMap.h"

void registerMenuTypes(const rd::Registration& r) {
    if (!r.engine) return;
    auto& t = r.engine->types();
    t.add<Loading>();
    t.add<loading>();
    t.add<LoadFromFileExample>();
    t.add<MenuScript>();
    t.add<SelectMap>();
    t.add<CanvasScript>();
    t.add<ChangeTextColor>();
}
