// The game's executable: parses the command line, creates the engine and runs the loop.
#include <CLI/CLI.hpp>

#include "engine/engine.h"

int main(int argc, char** argv) {
    CLI::App cli{"Redoubt"};
    bool headless = false;
    double seconds = 10;
    cli.add_flag("--headless", headless, "Run without a window or sound device");
    cli.add_option("--seconds", seconds, "Headless: how long to run");
    CLI11_PARSE(cli, argc, argv);

    rd::Engine engine;
    const float dt = 1.0f / 60.0f;
    long frames = static_cast<long>(seconds / dt);
    for (long i = 0; i < frames; ++i) engine.runFrame(dt);
    rd::Log::info("Redoubt ran " + std::to_string(frames) + " frames headless");
    return 0;
}
