/*
 * Registers audio's types, then its assets, when an engine is given.
 */
#include "engine/audio.h"

#include "engine/engine.h"

namespace rd {

void registerAudio(const Registration& r) {
    if (!r.engine) return;
    registerAudioTypes(r.engine->types());
    registerAudioAssets(r.engine->assets());
}

}  // namespace rd
