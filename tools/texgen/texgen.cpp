// texgen OUT_DIR RECIPE.json...
// Writes OUT_DIR/NAME.png for each texture recipe (NAME is the recipe's file name). The build
// runs it over assets/textures/recipes/ into <build>/generated-assets/textures/.
#include "tools/gen/recipe_tool.h"
#include "tools/texgen/texture_recipe.h"

int main(int argc, char** argv) {
    return rd::gen::runRecipes(
        argc, argv, "texgen", [](const std::filesystem::path& recipe, const std::filesystem::path& out) {
            const auto png =
                rd::texgen::encodePng(rd::texgen::textureFromRecipe(rd::gen::readRecipe(recipe)));
            rd::gen::writeOutput(out / (recipe.stem().string() + ".png"),
                                 std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
        });
}
