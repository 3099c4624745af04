#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scenes.h"

namespace rd {

/// The build's scenes and the loading flow.
class SceneManager : public EngineService {
public:
    struct Entry {
        std::string name;
        std::string path;  // under assets/
        std::vector<std::string> aliases;
    };

    explicit SceneManager(Engine& engine) : engine_(engine) {}

    void setBuild(std::vector<Entry> scenes) { build_ = std::move(scenes); }
    const std::vector<Entry>& build() const { return build_; }
    /// Index in the build of a name or alias (exact), or -1.
    int indexOf(std::string_view name) const;

    /// Replaces the loaded scenes now (survivors stay); false with an error logged on failure.
    bool loadNow(int index);
    /// Loads a scene file that is not in the build (scenario files may name one).
    bool loadFileNow(const std::filesystem::path& file);
    void requestLoad(int index);
    std::shared_ptr<AsyncLoad> requestAsync(int index);

    int addAfterLoad(std::function<void(Scene&)> f);
    void removeAfterLoad(int id);

    void endOfFrame() override;

    /// The game asked to quit: the frame loop (window, headless run, scenario run) ends.
    void requestQuit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

private:
    bool replaceWith(const std::filesystem::path& file, const std::string& name, int index);

    Engine& engine_;
    std::vector<Entry> build_;
    std::vector<std::pair<int, std::function<void(Scene&)>>> afterLoad_;
    int nextCallback_ = 1;
    int pendingIndex_ = -1;
    bool pendingScheduled_ = false;
    bool quit_ = false;
    std::vector<std::pair<int, std::shared_ptr<AsyncLoad>>> async_;
};

}  // namespace rd
