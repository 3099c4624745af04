/*
 * Connects the asset cache to the parsers for clips, rigs and controllers. Each loader first
 * resolves its file through one shared search, which tries the cache's own path and then the
 * generated folders, and parses what it finds. Loading a controller re-enters the same cache for
 * its clips.
 */
#include "engine/animation/animation_assets.h"

#include <cstdlib>

#include "engine/animation/clip.h"
#include "engine/animation/controller.h"
#include "engine/animation/json_read.h"
#include "engine/animation/rig.h"
#include "engine/engine.h"

namespace rd {

std::vector<std::filesystem::path> generatedAssetDirs() {
    std::vector<std::filesystem::path> dirs;
    // A variable set to "" is skipped: an empty folder joined with the asset path would search the
    // working directory.
    if (const char* env = std::getenv("REDOUBT_GENERATED_ASSETS"); env && *env) dirs.emplace_back(env);
#ifdef RD_GENERATED_ASSETS_DIR
    dirs.emplace_back(RD_GENERATED_ASSETS_DIR);
#endif
    return dirs;
}

std::filesystem::path locateAssetFile(const std::filesystem::path& file, std::string_view path) {
    // With an error code, a failed file check counts as not found and the search goes on instead
    // of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) return file;
    std::string looked = file.string();
    for (auto& dir : generatedAssetDirs()) {
        auto p = dir / std::filesystem::path(path);
        if (std::filesystem::is_regular_file(p, ec)) return p;
        looked += ", " + p.string();
    }
    throw std::runtime_error("file not found (looked at " + looked + ")");
}

void registerAnimationAssets(AssetCache& assets) {
    assets.registerLoader<AnimationClip>([](const std::filesystem::path& file, std::string_view path) {
        return loadClipFile(locateAssetFile(file, path));
    });
    assets.registerLoader<Rig>([](const std::filesystem::path& file, std::string_view path) {
        auto f = locateAssetFile(file, path);
        // stem() drops only the last extension: "a.rig.json" gives "a.rig".
        return rigFromJson(animdata::readFile(f), f.stem().string());
    });
    // The stored loader keeps this pointer, so the cache must outlive it.
    AssetCache* cache = &assets;
    assets.registerLoader<AnimatorController>(
        [cache](const std::filesystem::path& file, std::string_view path) {
            return controllerFromJson(
                animdata::readFile(locateAssetFile(file, path)),
                [cache](std::string_view clip) { return cache->load<AnimationClip>(clip); });
        });
}

void registerAnimationTypes(TypeRegistry& types) {
    types.add<Animation>();
    types.add<Animator>();
    types.add<StateMachineHook>();
}

}  // namespace rd
