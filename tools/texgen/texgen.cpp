// texgen OUT_DIR RECIPE.json...
// Writes OUT_DIR/NAME.png for each texture recipe (NAME is the recipe's file name). The build
// runs it over assets/textures/recipes/ into <build>/generated-assets/textures/.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/texgen/texture_recipe.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: texgen OUT_DIR RECIPE.json...\n";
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
            const auto png = rd::texgen::encodePng(rd::texgen::textureFromRecipe(j));
            std::filesystem::path dst = out / (recipe.stem().string() + ".png");
            std::ofstream f(dst, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            if (!f) throw std::runtime_error("cannot write " + dst.string());
        } catch (const std::exception& e) {
            std::cerr << recipe.string() << ": " << e.what() << "\n";
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
