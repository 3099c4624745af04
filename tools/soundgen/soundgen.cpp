// rd_soundgen [--out DIR] RECIPE.json...: renders each sound recipe to DIR/NAME.wav (DIR
// defaults to the current folder). Exits 1 naming the first recipe it cannot render.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio.h"

namespace fs = std::filesystem;

// Arguments are gathered before any rendering, so --out applies to every recipe wherever it
// stands, and the last one given wins. Exit code 2 means that no recipe was named.
int main(int argc, char** argv) {
    fs::path out = ".";
    std::vector<fs::path> recipes;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "-h" || a == "--help") {
            std::puts("usage: rd_soundgen [--out DIR] RECIPE.json...");
            return 0;
        } else
            recipes.emplace_back(a);
    }
    if (recipes.empty()) {
        std::fputs("usage: rd_soundgen [--out DIR] RECIPE.json...\n", stderr);
        return 2;
    }
    std::error_code ec;
    // Creates missing parent folders too. The error_code form does not throw when the system
    // reports an error.
    fs::create_directories(out, ec);
    for (const fs::path& r : recipes) {
        try {
            std::ifstream in(r);
            // Thrown inside the try so that an unreadable file is reported with its name, like a
            // bad recipe.
            if (!in) throw std::runtime_error("cannot be read");
            std::stringstream text;
            text << in.rdbuf();
            auto clip = rd::clipFromRecipe(rd::json::parse(text.str()), r.stem().string());
            rd::writeWavFile(*clip, out / (r.stem().string() + ".wav"));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "rd_soundgen: %s: %s\n", r.string().c_str(), e.what());
            // Later recipes are not tried, while files already written for earlier ones stay.
            return 1;
        }
    }
    return 0;
}
