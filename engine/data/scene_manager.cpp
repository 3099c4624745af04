/*
 * Swaps the loaded scenes for another one and reads the project's layer names and scene list.
 * Requests from the static functions are checked against the build list, then queued on the
 * engine, so the swap runs after deferred destruction at the end of the frame and not under the
 * calling code. Plain and asynchronous requests both end in loadNow, which shares one replacement
 * routine with the loading of files outside the build. The build list must be set before a scene
 * can be found by name or index.
 */
#include "engine/data/scene_manager.h"

#include "engine/data/scene_loader.h"
#include "engine/log.h"

namespace rd {

// The first matching entry wins, and its aliases are tried before the next entry's name: if entry
// 0 has the alias "Arena" and entry 1 is named "Arena", the result is 0.
int SceneManager::indexOf(std::string_view name) const {
    for (size_t i = 0; i < build_.size(); ++i) {
        if (build_[i].name == name) return static_cast<int>(i);
        for (auto& a : build_[i].aliases)
            if (a == name) return static_cast<int>(i);
    }
    return -1;
}

// The old scenes are unloaded before the file is read, so a failed load can't return to them. In
// that case an empty scene with the same name and index becomes active and the after-load
// callbacks don't run.
bool SceneManager::replaceWith(const std::filesystem::path& file, const std::string& name, int index) {
    for (Scene* s : engine_.loadedScenes()) engine_.unloadScene(*s);
    SceneFileError err;
    Scene* scene = loadSceneFile(engine_, file, name, index, &err);
    if (!scene) {
        Log::error("scene \"" + name + "\" refused: " + err.text());
        // Keep the game running on an empty scene rather than on nothing.
        engine_.setActiveScene(engine_.createScene(name, index, file.string()));
        return false;
    }
    engine_.setActiveScene(*scene);
    // Iterates over a copy, because a callback may add or remove callbacks. One removed during the
    // loop still runs this time; one added waits for the next load.
    auto callbacks = afterLoad_;
    for (auto& entry : callbacks) {
        auto& f = entry.second;
        // An exception in one callback is logged and the others still run. The typed null picks
        // the SceneObject overload of guarded.
        engine_.guarded(static_cast<SceneObject*>(nullptr), [&] { f(*scene); });
    }
    return true;
}

bool SceneManager::loadNow(int index) {
    if (index < 0 || index >= static_cast<int>(build_.size())) {
        Log::error("scene index " + std::to_string(index) + " is not in the build");
        return false;
    }
    const Entry& e = build_[index];
    return replaceWith(engine_.config().assetsDir / e.path, e.name, index);
}

// The scene takes the file name without its extension, and build index -1 marks it as outside the
// build.
bool SceneManager::loadFileNow(const std::filesystem::path& file) {
    return replaceWith(file, file.stem().string(), -1);
}

// Several requests in one frame give one load, and the last wins: requestLoad(2) then
// requestLoad(5) loads only 5.
void SceneManager::requestLoad(int index) {
    pendingIndex_ = index;
    if (pendingScheduled_) return;
    pendingScheduled_ = true;
    engine_.atEndOfFrame([this] {
        // Both fields are reset before loading, so a request made by a hook or callback during the
        // load schedules a new one.
        pendingScheduled_ = false;
        int i = pendingIndex_;
        pendingIndex_ = -1;
        if (i >= 0) loadNow(i);
    });
}

// The index must already be checked, since it is used on the build list directly.
std::shared_ptr<AsyncLoad> SceneManager::requestAsync(int index) {
    auto op = std::make_shared<AsyncLoad>();
    op->scene_ = build_[index].name;
    async_.emplace_back(index, op);
    return op;
}

void SceneManager::endOfFrame() {
    // Asynchronous loads advance by frames, not by scaled time, so a paused game still loads and
    // a headless run with a fixed frame time repeats exactly.
    for (auto& [index, op] : async_) {
        if (op->done_) continue;
        // Each frame adds 0.3 up to 0.9, so 0.3 goes to 0.6, then 0.9, and that same frame queues
        // the real load.
        op->progress_ = std::min(0.9f, op->progress_ + 0.3f);
        if (op->progress_ >= 0.9f) {
            int i = index;
            auto keep = op;
            engine_.atEndOfFrame([this, i, keep] {
                // Guards against a second load if the operation was queued more than once.
                if (keep->done_) return;
                // A failed load also ends with progress 1 and done set; only the failed flag tells
                // them apart.
                keep->failed_ = !loadNow(i);
                keep->progress_ = 1.0f;
                keep->done_ = true;
            });
        }
    }
    // Finished operations leave the list on the next pass; callers keep theirs through the shared
    // pointer.
    std::erase_if(async_, [](auto& p) { return p.second->done_; });
}

int SceneManager::addAfterLoad(std::function<void(Scene&)> f) {
    int id = nextCallback_++;
    afterLoad_.emplace_back(id, std::move(f));
    return id;
}

void SceneManager::removeAfterLoad(int id) {
    std::erase_if(afterLoad_, [id](auto& p) { return p.first == id; });
}

// ---- façade ----

namespace {
SceneManager& mgr() { return Engine::current().service<SceneManager>(); }
}  // namespace

void Scenes::load(std::string_view name) {
    int i = mgr().indexOf(name);
    if (i < 0) {
        Log::error("Scene '" + std::string(name) +
                   "' couldn't be loaded because it has not been added to the build");
        return;
    }
    mgr().requestLoad(i);
}

void Scenes::load(int index) {
    if (index < 0 || index >= static_cast<int>(mgr().build().size())) {
        Log::error("Cannot load scene: Invalid scene index " + std::to_string(index));
        return;
    }
    mgr().requestLoad(index);
}

// Returns nullptr for an unknown name, so callers must check before using the operation.
std::shared_ptr<AsyncLoad> Scenes::loadAsync(std::string_view name) {
    int i = mgr().indexOf(name);
    if (i < 0) {
        Log::error("Scene '" + std::string(name) +
                   "' couldn't be loaded because it has not been added to the build");
        return nullptr;
    }
    return mgr().requestAsync(i);
}

std::shared_ptr<AsyncLoad> Scenes::loadAsync(int index) {
    if (index < 0 || index >= static_cast<int>(mgr().build().size())) {
        Log::error("Cannot load scene: Invalid scene index " + std::to_string(index));
        return nullptr;
    }
    return mgr().requestAsync(index);
}

std::string Scenes::activeName() {
    Scene* s = Engine::current().activeScene();
    return s ? s->name() : std::string();
}

int Scenes::activeBuildIndex() {
    Scene* s = Engine::current().activeScene();
    return s ? s->buildIndex() : -1;
}

int Scenes::addAfterLoad(std::function<void(Scene&)> cb) { return mgr().addAfterLoad(std::move(cb)); }
void Scenes::removeAfterLoad(int id) { mgr().removeAfterLoad(id); }

void Application::quit() {
    Log::info("quit");
    mgr().requestQuit();
}
bool Application::isQuitting() {
    Engine* e = Engine::currentOrNull();
    // Looks the service up without creating it, so asking is possible with no engine and then
    // gives false.
    auto* m = e ? e->findService<SceneManager>() : nullptr;
    return m && m->quitRequested();
}

void loadProjectData(Engine& engine) {
    const auto& dir = engine.config().assetsDir;
    std::error_code ec;
    if (std::filesystem::exists(dir / "project.json", ec)) {
        try {
            json p = readJsonFile(dir / "project.json");
            // Keys are layer numbers as text, such as "8". A key that isn't a number throws and
            // ends the loop, but layers already named stay named.
            if (p.contains("layers") && p["layers"].is_object())
                for (auto& [k, v] : p["layers"].items())
                    if (v.is_string()) engine.setLayerName(std::stoi(k), v.get<std::string>());
        } catch (const LoadFailure& f) {
            Log::error((dir / "project.json").string() + ": " + f.path + ": " + f.reason);
        } catch (const std::exception& e) {
            Log::error((dir / "project.json").string() + ": " + e.what());
        }
    }
    if (std::filesystem::exists(dir / "build.json", ec)) {
        try {
            json b = readJsonFile(dir / "build.json");
            std::vector<SceneManager::Entry> entries;
            for (auto& s : b.at("scenes")) {
                SceneManager::Entry e;
                e.name = s.at("name").get<std::string>();
                e.path = s.at("path").get<std::string>();
                if (s.contains("aliases"))
                    for (auto& a : s["aliases"]) e.aliases.push_back(a.get<std::string>());
                entries.push_back(std::move(e));
            }
            // The list is handed over only once every entry has been read, so a missing name or
            // path leaves the previous build list in place.
            engine.service<SceneManager>().setBuild(std::move(entries));
        } catch (const LoadFailure& f) {
            Log::error((dir / "build.json").string() + ": " + f.path + ": " + f.reason);
        } catch (const std::exception& e) {
            Log::error((dir / "build.json").string() + ": " + e.what());
        }
    }
}

}  // namespace rd
