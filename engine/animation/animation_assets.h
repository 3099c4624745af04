#pragma once
// Where animation assets are found: the assets folder first, then the folders of generated
// assets (clips that tools/clipgen makes at build time from recipes).
#include <filesystem>
#include <string_view>
#include <vector>

namespace rd {

/// $REDOUBT_GENERATED_ASSETS when set, then the build's generated-assets folder.
std::vector<std::filesystem::path> generatedAssetDirs();
/// `file` when it exists, else `path` under the first generated folder that has it; throws
/// std::runtime_error naming the places looked at.
std::filesystem::path locateAssetFile(const std::filesystem::path& file, std::string_view path);

}  // namespace rd
