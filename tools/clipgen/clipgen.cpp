// clipgen OUT_DIR RECIPE.json...
// Writes OUT_DIR/NAME.json, a clip, for each recipe (NAME is the recipe's file name). The build
// runs it over assets/clips/recipes/ into <build>/generated-assets/clips/.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/animation/clip.h"
#include "engine/animation/json_read.h"
#include "tools/clipgen/recipe.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: clipgen OUT_DIR RECIPE.json...\n";
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path recipe = argv[i];
        try {
            auto clip = rd::clipgen::clipFromRecipe(rd::animdata::readFile(recipe), recipe.stem().string());
            std::string text = rd::clipToText(*clip);
            rd::clipFromJson(nlohmann::json::parse(text), clip->name);  // what the loader reads must load
            std::filesystem::path dst = out / recipe.filename();
            std::ofstream f(dst, std::ios::binary | std::ios::trunc);
            f << text;
            if (!f) throw std::runtime_error("cannot write " + dst.string());
        } catch (const std::exception& e) {
            std::cerr << recipe.string() << ": " << e.what() << "\n";
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
