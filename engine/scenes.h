#pragma once
// Scene loading: the build's scene list (assets/build.json) with indices and aliases; loads by
// name or index, immediate (after the current frame) or asynchronous (with progress); callbacks
// after every load. Loading replaces the loaded scenes; objects kept across loads survive.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/registration.h"

namespace rd {

/// An asynchronous scene load. Progress runs 0..1 and advances whatever the time scale; the new
/// scene becomes active at the end of the frame in which the load is ready.
class AsyncLoad {
public:
    float progress() const { return progress_; }
    bool done() const { return done_; }
    const std::string& sceneName() const { return scene_; }

private:
    friend class SceneManager;
    std::string scene_;
    float progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

class Scenes {
public:
    /// Loads after the current frame. An unknown name logs an error and changes nothing.
    static void load(std::string_view name);
    static void load(int buildIndex);
    /// Starts an asynchronous load; nullptr (with an error logged) for an unknown name.
    static std::shared_ptr<AsyncLoad> loadAsync(std::string_view name);
    static std::shared_ptr<AsyncLoad> loadAsync(int buildIndex);
    /// Loads now, replacing the loaded scenes (objects kept across loads survive): the app's first
    /// scene, tests. False, with an error logged, for an unknown name or index or a refused file.
    static bool loadNow(std::string_view name);
    static bool loadNow(int buildIndex);
    /// How many scenes the build lists (assets/build.json).
    static int buildCount();
    /// The build index of a scene's name or alias (exact); -1 when the build has none such.
    static int buildIndexOf(std::string_view name);
    /// The active scene's name ("" before any).
    static std::string activeName();
    static int activeBuildIndex();
    /// Called after every scene load with the new active scene.
    static int addAfterLoad(std::function<void(Scene&)> callback);
    static void removeAfterLoad(int id);
};

/// The application's life: the game asks to quit (the main menu's quit dialog, the host's exit
/// prompt); the loop that runs the frames ends after the current one. A desktop window closes,
/// a headless run ends (a scenario run with its `end` event).
class Application {
public:
    static void quit();
    /// Whether the current engine has been asked to quit.
    static bool isQuitting();
};

/// A scene file's problem: the file, the JSON path inside it and the reason.
struct SceneFileError {
    std::string file;
    std::string path;
    std::string reason;
    std::string text() const { return file + ": " + path + ": " + reason; }
};

/// Checks of a scene's `settings` that the kinds reading them make at run time (navigation,
/// drawing), so `validate` refuses what the run would warn about and replace by defaults.
class SceneSettingsChecks : public EngineService {
public:
    explicit SceneSettingsChecks(Engine&) {}
    /// `check` appends one text per problem of the scene's `settings[key]` (called only when the
    /// key is there).
    using Check = std::function<void(const Scene& scene, std::vector<std::string>& problems)>;
    void add(std::string key, Check check) { checks_.emplace_back(std::move(key), std::move(check)); }
    const std::vector<std::pair<std::string, Check>>& all() const { return checks_; }

private:
    std::vector<std::pair<std::string, Check>> checks_;
};

/// Builds a scene from a file into a new active scene of the engine; the objects' hooks run when
/// the whole tree is built and every reference is resolved. Returns nullptr and fills error when
/// the file is refused (nothing of it stays in the engine).
Scene* loadSceneFile(Engine& engine, const std::filesystem::path& file, std::string sceneName, int buildIndex,
                     SceneFileError* error);

/// Checks a scene or template file without running it.
bool validateFile(Engine& engine, const std::filesystem::path& file, SceneFileError* error);

/// A live object as JSON: name, tag, layer, active, activeInHierarchy, position, rotation,
/// localScale, children, components [{type, enabled, fields}].
json dumpObject(const SceneObject& object);
/// A described static field by "Class.field"; throws DataError when there is none.
json dumpStatic(Engine& engine, std::string_view classDotField);
/// Sets a described static field from JSON; throws DataError on an unknown field or bad value.
void setStatic(Engine& engine, std::string_view classDotField, const json& value);
/// Sets a component's described field from JSON (references resolved at once by path).
void setField(Engine& engine, Component& component, std::string_view field, const json& value);

/// Reads assets/build.json and assets/project.json (layers) into the engine's scene manager.
void loadProjectData(Engine& engine);

/// The scene and data kind's one registration call: the scenario runner's own steps ("press",
/// "release", "axis", "timescale", "message", "call", "set", "dump", "quit", "screenshot").
void registerScenes(const Registration& r);

}  // namespace rd
