#pragma once
// Builds object trees from scene and template files.
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/scenes.h"

namespace rd {

/// Template prototypes by asset path, built once per engine into its hidden prototype scene.
class TemplateStore : public EngineService {
public:
    explicit TemplateStore(Engine& engine) : engine_(engine) {}
    /// The prototype of a template file (path under assets/); throws DataError with the reason.
    SceneObject& load(const std::string& assetPath);
    /// The same from a file already read (so a file is read once, also a pipe).
    SceneObject& load(const std::string& assetPath, const json& parsed);
    /// The asset path a prototype was loaded from ("" for none).
    std::string pathOf(const SceneObject& prototype) const;

private:
    SceneObject& build(const std::string& assetPath, const json& j);
    Engine& engine_;
    std::map<std::string, Ref<SceneObject>> loaded_;
    std::set<std::string> loading_;
};

/// A refusal while reading a file: the JSON path and the reason (the caller adds the file).
struct LoadFailure {
    std::string path;
    std::string reason;
};

/// How deep objects and lists may nest in any file the engine reads: far above any real scene,
/// well below what would exhaust the stack of the readers that walk the tree.
inline constexpr std::size_t kMaxJsonDepth = 256;

/// Parses JSON text; throws LoadFailure with the JSON path and the reason (syntax errors with
/// their line and column, numbers beyond the range of a double, nesting deeper than
/// kMaxJsonDepth, NUL bytes and any trailing bytes).
json parseJsonText(std::string_view text);

/// Reads a JSON file once (a pipe or /dev/stdin too); throws LoadFailure for a missing, unreadable
/// or unparsable file.
json readJsonFile(const std::filesystem::path& file);

}  // namespace rd
