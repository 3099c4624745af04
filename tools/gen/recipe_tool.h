#pragma once
// What the build-time recipe generators (clipgen, meshgen, texgen) share: the command line
// `NAME OUT_DIR RECIPE.json...`, each recipe made on its own (one that fails is reported with its
// path and the others go on), reading a recipe and writing an output file.
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rd::gen {

/// Makes one recipe's output in the folder `out`; throws to report that the recipe failed.
using MakeOne = std::function<void(const std::filesystem::path& recipe, const std::filesystem::path& out)>;

/// The whole main of a generator named `name`: creates OUT_DIR and makes every recipe into it.
/// Returns the exit status: 0, 1 when some recipe failed, 2 without an output folder.
inline int runRecipes(int argc, char** argv, std::string_view name, const MakeOne& make) {
    if (argc < 2) {
        std::cerr << "usage: " << name << " OUT_DIR RECIPE.json...\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path recipe = argv[i];
        try {
            make(recipe, out);
        } catch (const std::exception& e) {
            std::cerr << recipe.string() << ": " << e.what() << "\n";
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

/// A recipe file as JSON; throws "cannot be read" or "not JSON".
inline nlohmann::json readRecipe(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    auto j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded()) throw std::runtime_error("not JSON");
    return j;
}

/// Replaces `file` with `bytes`; throws "cannot write FILE".
inline void writeOutput(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace rd::gen
