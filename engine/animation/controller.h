#pragma once
// Reading animator controllers (the controller itself is in engine/animation.h).
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation.h"

namespace rd {

/// Reads a controller; clips are loaded through `loadClip` (by asset path, nullptr when
/// missing). Throws DataError naming the place in the document.
std::shared_ptr<AnimatorController> controllerFromJson(
    const nlohmann::json& j, const std::function<std::shared_ptr<AnimationClip>(std::string_view)>& loadClip);

}  // namespace rd
