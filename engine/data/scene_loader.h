#pragma once
// Builds object trees from scene and template files.
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine/engine.h"
#include "engine/scenes.h"

namespace rd {

/// Template prototypes by asset path, built once per engine into its hidden prototype scene.
class TemplateStore : public EngineService {
public:
    explicit TemplateStore(Engine& engine) : engine_(engine) {}
    /// The prototype of a template file (path under assets/); throws DataError with the reason.
    SceneObject& load(const std::string& assetPath);
    /// The asset path a prototype was loaded from ("" for none).
    std::string pathOf(const SceneObject& prototype) const;

private:
    Engine& engine_;
    std::map<std::string, Ref<SceneObject>> loaded_;
    std::set<std::string> loading_;
};

/// A refusal while reading a file: the JSON path and the reason (the caller adds the file).
struct LoadFailure {
    std::string path;
    std::string reason;
};

/// Reads a JSON file; throws LoadFailure for a missing or unparsable file.
json readJsonFile(const std::filesystem::path& file);

}  // namespace rd
