// clipgen OUT_DIR RECIPE.json...
// Writes OUT_DIR/NAME.json, a clip, for each recipe (NAME is the recipe's file name). The build
// runs it over assets/clips/recipes/ into <build>/generated-assets/clips/.
#include <nlohmann/json.hpp>

#include "engine/animation/clip.h"
#include "engine/animation/json_read.h"
#include "tools/clipgen/recipe.h"
#include "tools/gen/recipe_tool.h"

int main(int argc, char** argv) {
    return rd::gen::runRecipes(
        argc, argv, "clipgen", [](const std::filesystem::path& recipe, const std::filesystem::path& out) {
            auto clip = rd::clipgen::clipFromRecipe(rd::animdata::readFile(recipe), recipe.stem().string());
            std::string text = rd::clipToText(*clip);
            rd::clipFromJson(nlohmann::json::parse(text), clip->name);  // what the loader reads must load
            rd::gen::writeOutput(out / recipe.filename(), text);
        });
}
