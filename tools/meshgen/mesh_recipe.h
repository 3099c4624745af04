#pragma once
// Meshes from recipes (format in docs/content-generators.md): bevelled boxes, cylinders,
// spheres, lathed and extruded shapes, each placed by a transform and coloured, combined into
// one mesh with normals, texture coordinates and vertex colours.
#include <string>

#include "engine/render.h"

namespace rd::meshgen {

/// The mesh a recipe describes. The same recipe always gives the same mesh. Throws DataError
/// "/parts/N/key: reason" for unknown keys and bad values.
Mesh meshFromRecipe(const json& recipe, std::string name);

/// The mesh file text the mesh loader reads (fixed number format: the same mesh gives the same
/// bytes).
std::string meshToText(const Mesh& mesh);

}  // namespace rd::meshgen
