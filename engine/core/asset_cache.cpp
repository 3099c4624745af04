// The type registry and the asset cache.
#include <filesystem>

#include "engine/core/engine_internal.h"

namespace rd {

// Stores the address, not a copy, so the ClassInfo must outlive the registry; adding a name again
// replaces its entry.
void TypeRegistry::add(const ClassInfo& info) { types_[info.name] = &info; }
const ClassInfo* TypeRegistry::find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second;
}
std::vector<const ClassInfo*> TypeRegistry::all() const {
    std::vector<const ClassInfo*> v;
    for (auto& [n, c] : types_) v.push_back(c);
    return v;
}

std::shared_ptr<void> AssetCache::load(std::string_view path, const std::type_info& type) {
    // The type is part of the key, so one path loaded as two types gives two separate assets. The
    // path text is used as given: "a/b" and "a/./b" are cached apart.
    auto key = std::make_pair(std::type_index(type), std::string(path));
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    auto lit = loaders_.find(type);
    if (lit == loaders_.end()) {
        Log::error("no loader for asset \"" + std::string(path) + "\"");
        return nullptr;
    }
    std::filesystem::path rel(path);
    // Compares whole path parts, so "a/../b" is refused while a file called "a..b" passes.
    if (rel.is_absolute() || std::any_of(rel.begin(), rel.end(), [](const auto& p) { return p == ".."; })) {
        Log::error("asset path \"" + std::string(path) + "\" leaves the assets folder");
        return nullptr;
    }
    std::shared_ptr<void> a;
    try {
        a = lit->second(root_ / rel, path);
    } catch (const std::exception& e) {
        Log::error("asset \"" + std::string(path) + "\": " + e.what());
    }
    // A failed load is not cached, so the next request tries the loader again.
    if (a) cache_[key] = a;
    return a;
}

}  // namespace rd
