#pragma once
// The hosts/scripted/ folder's one registration call.
#include "engine/registration.h"

namespace hosts {

/// The scripted host: the scenario step "host" and the section "host".
void registerScriptedHost(const rd::Registration& r);

}  // namespace hosts
