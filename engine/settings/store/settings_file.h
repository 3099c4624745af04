#pragma once
// File operations behind the settings store; the implementation of engine/files.h.
#include "engine/files.h"

namespace rd::settings {
using namespace rd::files;
}  // namespace rd::settings
