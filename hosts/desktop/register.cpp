/*
 * Adds the desktop host's types to the engine's type registry, and does nothing without an engine.
 */
#include "hosts/desktop/register.h"

#include "engine/engine.h"
#include "hosts/desktop/desktop_host.h"

namespace hosts {

void registerDesktopHost(const rd::Registration& r) {
    if (r.engine) addDesktopHostTypes(r.engine->types());
}

}  // namespace hosts
