#pragma once
// SDL's physical keys (scancodes, so W-A-S-D sit where they do on any layout) and the engine's
// keys; key names as SDL writes them ("W", "Space", "Left Shift", "F11", "Up").
#include <optional>
#include <string>

#include <SDL2/SDL_scancode.h>

#include "engine/input.h"

namespace rd {

/// The engine key of a physical key; nullopt for keys the engine has no name for.
std::optional<Key> engineKeyOf(SDL_Scancode code);
/// A key by SDL's name (case-insensitive); SDL_SCANCODE_UNKNOWN when there is none.
SDL_Scancode scancodeFromName(const std::string& name);
std::string scancodeName(SDL_Scancode code);

}  // namespace rd
