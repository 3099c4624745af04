// libFuzzer target: any bytes as a scene or template file must be accepted or refused with a
// path and a reason by `validate`, never crash, hang, leak or read out of bounds.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/game_types.h"
#include "engine/data/scene_manager.h"
#include "engine/scenes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                              ("redoubt-scene-fuzz-" + std::to_string(::getpid()) + ".json");
    static rd::Engine* engine = [] {
        auto* e = new rd::Engine(rd::EngineConfig{.logToStderr = false});
        app::registerGame({.engine = e});
        rd::loadProjectData(*e);
        return e;
    }();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    rd::SceneFileError error;
    if (!rd::validateFile(*engine, file, &error) && (error.path.empty() || error.reason.empty()))
        std::abort();
    return 0;
}
