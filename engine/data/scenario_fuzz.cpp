// libFuzzer target: any bytes as a scenario file must be read or refused with a path and a
// reason, never crash, leak or read out of bounds; what is accepted keeps within the bounds.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/game_types.h"
#include "engine/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("redoubt-scenario-fuzz-" + std::to_string(::getpid()) + ".json");
    static const rd::ScenarioSteps* steps = [] {
        auto* s = new rd::ScenarioSteps;
        app::registerGame({.steps = s});
        return s;
    }();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    auto sc = rd::readScenario(file, *steps, &error);
    if (!sc) {
        if (error.find(": /") == std::string::npos) std::abort();
        return 0;
    }
    if (!(sc->dt >= rd::kMinScenarioDt && sc->dt <= 1 && sc->until >= 0 &&
          sc->until <= rd::kMaxScenarioUntil))
        std::abort();
    for (const auto& st : sc->steps)
        if (st.frame < 0 && !(st.at >= 0 && st.at <= sc->until + 1e-6)) std::abort();
    return 0;
}
