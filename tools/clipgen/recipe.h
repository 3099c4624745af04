#pragma once
// Clip recipes: a few parameters per bone channel (a wave, a kick, an eased move) that
// clipgen turns into a keyed clip. The format is described in docs/animation-format.md.
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/animation/clip.h"

namespace rd::clipgen {

/// The clip a recipe describes; throws DataError naming the place in the recipe.
std::shared_ptr<AnimationClip> clipFromRecipe(const nlohmann::json& recipe, std::string_view defaultName);

}  // namespace rd::clipgen
