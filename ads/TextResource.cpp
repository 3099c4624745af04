/*
 * Registers a loader that reads a whole text file into a shared TextResource and returns null when
 * the file cannot be opened.
 */
#include "ads/TextResource.h"

#include <fstream>
#include <sstream>

#include "engine/engine.h"

void registerTextResources(rd::AssetCache& assets) {
    assets.registerLoader<TextResource>(
        [](const std::filesystem::path& file, std::string_view) -> std::shared_ptr<TextResource> {
            // Binary mode keeps line ends as stored.
            std::ifstream in(file, std::ios::binary);
            if (!in) return nullptr;
            std::ostringstream s;
            s << in.rdbuf();
            auto r = std::make_shared<TextResource>();
            r->text = s.str();
            return r;
        });
}
