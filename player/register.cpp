/*
 * Adds four player types to the type registry of the registration's engine; without an engine it
 * does nothing.
 */
#include "player/register.h"

#include "engine/engine.h"
#include "player/CNController.h"
#include "player/CNMouseLook.h"
#include "player/SimulatorPanel.h"
#include "player/UIMyPanel.h"

void registerPlayerTypes(const rd::Registration& r) {
    if (!r.engine) return;
    auto& t = r.engine->types();
    t.add<UIMyPanel>();
    t.add<SimulatorPanel>();
    t.add<CNMouseLook>();
    t.add<CNController>();
}
