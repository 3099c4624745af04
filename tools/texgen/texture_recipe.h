#pragma once
// Tileable surface textures from recipes (format in docs/content-generators.md): value noise
// on lattices that wrap at the picture's edges, so every pattern repeats seamlessly.
#include "engine/scene.h"
#include "engine/web.h"

namespace rd::texgen {

/// The picture a recipe describes: RGBA, rows top to bottom. The same recipe always gives the
/// same bytes. Throws DataError "/key: reason" for unknown keys and bad values.
Texture textureFromRecipe(const json& recipe);

/// The PNG file of a picture (RGBA, fixed compression, so the same picture gives the same
/// bytes). Throws DataError when it cannot be encoded.
std::vector<std::uint8_t> encodePng(const Texture& picture);

}  // namespace rd::texgen
