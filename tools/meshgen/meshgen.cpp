// meshgen OUT_DIR RECIPE.json...
// Writes OUT_DIR/NAME.json, a mesh, for each recipe (NAME is the recipe's file name). The build
// runs it over assets/meshes/recipes/ into <build>/generated-assets/meshes/.
#include "tools/gen/recipe_tool.h"
#include "tools/meshgen/mesh_recipe.h"

int main(int argc, char** argv) {
    return rd::gen::runRecipes(
        argc, argv, "meshgen", [](const std::filesystem::path& recipe, const std::filesystem::path& out) {
            const std::string name = recipe.stem().string();
            const std::string mesh =
                rd::meshgen::meshToText(rd::meshgen::meshFromRecipe(rd::gen::readRecipe(recipe), name));
            rd::meshFromJson(rd::json::parse(mesh), name);  // what the loader reads must load
            rd::gen::writeOutput(out / recipe.filename(), mesh);
        });
}
