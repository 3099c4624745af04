// meshgen OUT_DIR RECIPE.json...
// Writes OUT_DIR/NAME.json, a mesh, for each recipe (NAME is the recipe's file name). The build
// runs it over assets/meshes/recipes/ into <build>/generated-assets/meshes/.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/meshgen/mesh_recipe.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: meshgen OUT_DIR RECIPE.json...\n";
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path recipe = argv[i];
        try {
            std::ifstream in(recipe);
            if (!in) throw std::runtime_error("cannot be read");
            std::stringstream text;
            text << in.rdbuf();
            auto j = rd::json::parse(text.str(), nullptr, false);
            if (j.is_discarded()) throw std::runtime_error("not JSON");
            const std::string mesh =
                rd::meshgen::meshToText(rd::meshgen::meshFromRecipe(j, recipe.stem().string()));
            rd::meshFromJson(rd::json::parse(mesh),
                             recipe.stem().string());  // what the loader reads must load
            std::filesystem::path dst = out / recipe.filename();
            std::ofstream f(dst, std::ios::binary | std::ios::trunc);
            f << mesh;
            if (!f) throw std::runtime_error("cannot write " + dst.string());
        } catch (const std::exception& e) {
            std::cerr << recipe.string() << ": " << e.what() << "\n";
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
