#pragma once
// Text resources: plain UTF-8 text files under assets/texts/, referenced from scene data by
// their path ("texts/privacy_third_party.txt").
#include <string>

#include "engine/reflect.h"

namespace rd {
class AssetCache;
}

struct TextResource {
    std::string text;
};

/// Registers the loader of the asset kind.
void registerTextResources(rd::AssetCache& assets);
