#pragma once
// The menus' component types: loading screens, main menu, map selection, in-game canvas, and
// the button recolouring.
#include "engine/registration.h"

void registerMenuTypes(const rd::Registration& r);
