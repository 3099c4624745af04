#pragma once
// The hosts/desktop/ folder's one registration call.
#include "engine/registration.h"

namespace hosts {

/// The desktop host simulator's ad overlay (DesktopAdOverlay).
void registerDesktopHost(const rd::Registration& r);

}  // namespace hosts
