/*
 * Translates SDL scancodes to engine keys, by offset for letters and the digits 1 to 9 and by a
 * switch for the rest, and converts between scancodes and SDL's names for them.
 */
#include "engine/backends/sdl/key_map.h"

#include <SDL2/SDL_keyboard.h>

namespace rd {

// The offsets need Key::A to Key::Z and Key::Alpha1 to Key::Alpha9 to be consecutive and in SDL's
// order: D is 3 past A, so it becomes Key::A + 3. The mapping can't be inverted, as Return and
// Escape each have two physical keys.
std::optional<Key> engineKeyOf(SDL_Scancode c) {
    if (c >= SDL_SCANCODE_A && c <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (c - SDL_SCANCODE_A));
    if (c >= SDL_SCANCODE_1 && c <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Alpha1) + (c - SDL_SCANCODE_1));
    switch (c) {
        // SDL places 0 after 9, outside the range handled above, so it needs its own case.
        case SDL_SCANCODE_0:
            return Key::Alpha0;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_AC_BACK:
            return Key::Escape;  // a phone's or remote's back key
        case SDL_SCANCODE_RETURN:
            return Key::Return;
        case SDL_SCANCODE_KP_ENTER:
            return Key::Return;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_UP:
            return Key::UpArrow;
        case SDL_SCANCODE_DOWN:
            return Key::DownArrow;
        case SDL_SCANCODE_LEFT:
            return Key::LeftArrow;
        case SDL_SCANCODE_RIGHT:
            return Key::RightArrow;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftControl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightControl;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        default:
            return std::nullopt;
    }
}

SDL_Scancode scancodeFromName(const std::string& name) { return SDL_GetScancodeFromName(name.c_str()); }

// The name is copied into the result; a scancode SDL has no name for gives an empty string.
std::string scancodeName(SDL_Scancode code) { return SDL_GetScancodeName(code); }

}  // namespace rd
