/*
 * Turns JSON scene and template files into engine objects, and takes a file either whole or not at
 * all. Parsed text goes to a tree builder, which creates objects, components and fields while
 * tracking its place in the JSON, and resolves references once the tree is complete. Templates are
 * built into a separate scene of prototypes and reused by path while they live; scene entries are
 * instantiated from them. Inside, errors travel as LoadFailure or DataError, and the public
 * functions turn them into a file, path and reason. An engine batch holds hooks back, and only a
 * successful scene load hands its roots over at the end.
 */
#include "engine/data/scene_loader.h"

#include <fstream>
#include <sstream>

#include "engine/scenes.h"

namespace rd {

// Reads the whole file in one pass, so a pipe works as well as a regular file. Failures before
// parsing use the path "/", which callers take to mean the file as a whole.
json readJsonFile(const std::filesystem::path& file) {
    std::error_code ec;
    // Asked first because on some systems a folder opens like a file and fails only when read. The
    // error-code form does not throw: if the query fails, the answer is false and the open below
    // reports the trouble.
    if (std::filesystem::is_directory(file, ec)) throw LoadFailure{"/", "a folder, not a file"};
    std::ifstream in(file, std::ios::binary);
    if (!in) throw LoadFailure{"/", "cannot open the file"};
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw LoadFailure{"/", "cannot read the file"};
    return parseJsonText(ss.str());
}

namespace {

// Any other key is refused, so a misspelt one is reported instead of being ignored. A new object
// key must be added here as well as handled in applyObject.
const std::set<std::string, std::less<>> kObjectKeys = {"name",     "tag",      "layer",    "active",
                                                        "position", "rotation", "scale",    "components",
                                                        "children", "template", "overrides"};

/// Builds one file's objects. Every hook waits until the whole tree is built and its references
/// are resolved; on a refusal everything built so far is dropped.
class TreeBuilder {
public:
    TreeBuilder(Engine& e, Scene& scene) : e_(e), scene_(scene) {
        // The callbacks capture `this`, so the builder must stay at one address while its context
        // is in use. Both users keep it as a local variable and never copy it.
        ctx_.defer = [this](std::function<void()> f, std::string path) {
            deferred_.emplace_back(std::move(f), std::move(path));
        };
        ctx_.resolveObject = [this](std::string_view p) { return resolve(p); };
        // May build another template in the middle of this one, which is why the store keeps track
        // of the paths it is loading.
        ctx_.resolveTemplate = [this](std::string_view p) -> SceneObject* {
            return &e_.service<TemplateStore>().load(std::string(p));
        };
        ctx_.resolveAsset = [this](std::string_view p, const std::type_info& t) {
            return e_.assets().load(p, t);
        };
    }

    // The path is taken from the scopes open at the moment of the throw. Open a scope for a key
    // before checking its value, or the error will point at the parent.
    [[noreturn]] void fail(const std::string& reason) { throw LoadFailure{ctx_.jsonPath(), reason}; }
    [[noreturn]] void fail(const DataError& e) {
        // A path carried by the error wins, since it can point deeper than the open scopes, for
        // example at an element inside a list field.
        throw LoadFailure{e.path.empty() ? ctx_.jsonPath() : e.path, e.what()};
    }

    // Makes one object and, through applyObject, its whole subtree; a null parent makes it a root.
    // Throws LoadFailure on the first fault and leaves the clean-up to the caller, which drops
    // everything built so far.
    SceneObject& build(const json& j, Transform* parent) {
        if (!j.is_object()) fail("expected an object");
        for (auto& [k, v] : j.items())
            if (!kObjectKeys.count(k)) {
                LoadContext::Scope s(ctx_, k);
                fail("unknown key \"" + k + "\"");
            }
        SceneObject* o = nullptr;
        if (j.contains("template")) {
            LoadContext::Scope s(ctx_, "template");
            if (!j["template"].is_string()) fail("expected a template path");
            SceneObject* proto = nullptr;
            try {
                proto = &e_.service<TemplateStore>().load(j["template"].get<std::string>());
            } catch (const DataError& err) {
                // Only the text is passed on, so the path stays the "template" key of this file. A
                // place inside the template file is already part of the message.
                fail(err.what());
            }
            o = parent ? &e_.instantiate(*proto, parent, false) : &e_.instantiate(*proto);
        } else {
            if (!j.contains("name")) fail("missing \"name\"");
            std::string name = readText(j, "name");
            o = parent ? &e_.createObject(name, &parent->object()) : &e_.createObjectIn(scene_, name);
        }
        // Recorded before the keys are applied: if one of them is refused, the caller can still
        // find the half-built object among the roots and destroy it.
        if (!parent) roots_.push_back(o);
        applyObject(*o, j);
        return *o;
    }

    /// Runs deferred reference resolution; throws LoadFailure at the reference's path.
    void resolveAll() {
        // The scopes that were open when a reference was queued are closed by now, so the path
        // stored with it is used unless the error brings its own.
        for (size_t i = 0; i < deferred_.size(); ++i) {
            try {
                deferred_[i].first();
            } catch (const DataError& err) {
                throw LoadFailure{err.path.empty() ? deferred_[i].second : err.path, err.what()};
            }
        }
        deferred_.clear();
    }

    LoadContext& ctx() { return ctx_; }
    std::vector<SceneObject*>& roots() { return roots_; }
    /// Where paths inside the file start: the file's own roots (a template's root is its own
    /// first root, and its paths may also start below it).
    bool templateMode = false;

private:
    // The key must be present, because indexing a const JSON object with a missing key is
    // undefined. Callers test with contains() first.
    std::string readText(const json& j, const char* key) {
        LoadContext::Scope s(ctx_, key);
        if (!j[key].is_string()) fail("expected a text");
        return j[key].get<std::string>();
    }

    // Only keys present in the JSON are applied, so an instance keeps its template's values for
    // the rest. Children are built before overrides are looked up, so an override path may also
    // name a child added by the same entry.
    void applyObject(SceneObject& o, const json& j) {
        // An object made without a template got its name when it was created, so only an instance
        // needs renaming.
        if (j.contains("name") && j.contains("template")) o.setName(readText(j, "name"));
        if (j.contains("tag")) o.setTag(readText(j, "tag"));
        if (j.contains("layer")) {
            LoadContext::Scope s(ctx_, "layer");
            const json& l = j["layer"];
            if (l.is_number_integer()) {
                // The check runs on the 64-bit value, before it is narrowed to int: 4294967297
                // would otherwise turn into layer 1. Signed and unsigned values are read
                // separately so that neither is misread as the other.
                if (l.is_number_unsigned() ? l.get<std::uint64_t>() > 31
                                           : (l.get<std::int64_t>() < 0 || l.get<std::int64_t>() > 31))
                    fail("layer " + l.dump() + " out of range 0..31");
                o.setLayer(l.get<int>());
            } else if (l.is_string()) {
                int n = e_.layerIndex(l.get<std::string>());
                if (n < 0) fail("unknown layer \"" + l.get<std::string>() + "\"");
                o.setLayer(n);
            } else {
                fail("expected a layer name or number");
            }
        }
        if (j.contains("active")) {
            LoadContext::Scope s(ctx_, "active");
            if (!j["active"].is_boolean()) fail("expected a bool");
            o.setActive(j["active"].get<bool>());
        }
        if (j.contains("position")) o.transform().setLocalPosition(readVec(j, "position"));
        if (j.contains("rotation")) o.transform().setLocalEulerAngles(readVec(j, "rotation"));
        if (j.contains("scale")) o.transform().setLocalScale(readVec(j, "scale"));
        if (j.contains("components")) {
            LoadContext::Scope s(ctx_, "components");
            const json& list = j["components"];
            if (!list.is_array()) fail("expected a list of components");
            for (size_t i = 0; i < list.size(); ++i) {
                LoadContext::Scope si(ctx_, std::to_string(i));
                // On an instance an entry changes the component of that type if there is one. On a
                // plain object each entry adds a component, so two entries of one type give two
                // components.
                applyComponent(o, list[i], j.contains("template"));
            }
        }
        if (j.contains("children")) {
            LoadContext::Scope s(ctx_, "children");
            const json& list = j["children"];
            if (!list.is_array()) fail("expected a list of objects");
            for (size_t i = 0; i < list.size(); ++i) {
                LoadContext::Scope si(ctx_, std::to_string(i));
                build(list[i], &o.transform());
            }
        }
        if (j.contains("overrides")) {
            LoadContext::Scope s(ctx_, "overrides");
            const json& ov = j["overrides"];
            if (!ov.is_object()) fail("expected an object of child paths");
            for (auto& [childPath, body] : ov.items()) {
                LoadContext::Scope sc(ctx_, childPath);
                Transform* t = o.transform().find(childPath);
                if (!t) fail("no child \"" + childPath + "\" to override");
                if (!body.is_object()) fail("expected an object");
                // The child already exists, so it cannot be given a template, and overrides do not
                // nest. A deeper child is reached with a longer path instead.
                for (auto& [k, v] : body.items())
                    if (!kObjectKeys.count(k) || k == "template" || k == "overrides") {
                        LoadContext::Scope sk(ctx_, k);
                        fail("unknown key \"" + k + "\"");
                    }
                applyOverride(t->object(), body);
            }
        }
    }

    // Name and components are handled here because applyObject renames only when a "template" key
    // is present, and without that key would add a second component instead of changing the
    // existing one. Both are removed from a copy of the body before the rest is applied.
    void applyOverride(SceneObject& o, const json& body) {
        json b = body;
        // A child of a template: its name may change and its components are overridden by type.
        if (b.contains("name")) o.setName(readText(b, "name"));
        b.erase("name");
        bool hasComponents = b.contains("components");
        json comps = hasComponents ? b["components"] : json();
        b.erase("components");
        applyObject(o, b);
        if (hasComponents) {
            LoadContext::Scope s(ctx_, "components");
            if (!comps.is_array()) fail("expected a list of components");
            for (size_t i = 0; i < comps.size(); ++i) {
                LoadContext::Scope si(ctx_, std::to_string(i));
                applyComponent(o, comps[i], true);
            }
        }
    }

    // Fills the three floats of the vector in place, starting from its first element. A list of
    // any other length is refused.
    glm::vec3 readVec(const json& j, const char* key) {
        LoadContext::Scope s(ctx_, key);
        glm::vec3 v;
        try {
            loadFloats(&v[0], 3, j[key]);
        } catch (const DataError& err) {
            fail(err.what());
        }
        return v;
    }

    void applyComponent(SceneObject& o, const json& cj, bool overrideExisting) {
        if (!cj.is_object()) fail("expected a component object");
        if (!cj.contains("type")) fail("missing \"type\"");
        std::string type;
        {
            LoadContext::Scope s(ctx_, "type");
            if (!cj["type"].is_string()) fail("expected a type name");
            type = cj["type"].get<std::string>();
        }
        const ClassInfo* ci = e_.types().find(type);
        if (!ci) {
            LoadContext::Scope s(ctx_, "type");
            fail("unknown component type \"" + type + "\"");
        }
        Component* c = overrideExisting ? o.getComponent(*ci) : nullptr;
        // Only a component of exactly the named class is reused. If the lookup answers with
        // another class, a new component is added beside it.
        if (c && &c->classInfo() != ci) c = nullptr;
        if (!c) {
            // A type without a create function can still have its fields changed on an instance
            // that already holds it, but it cannot be added.
            if (!ci->create) fail("component type \"" + type + "\" cannot be created");
            c = &o.addComponent(*ci);
        }
        for (auto& [k, v] : cj.items()) {
            if (k == "type") continue;
            LoadContext::Scope s(ctx_, k);
            // Handled before the field lookup, so a component field with this name could not be
            // reached from a file.
            if (k == "enabled") {
                if (!v.is_boolean()) fail("expected a bool");
                c->setEnabled(v.get<bool>());
                continue;
            }
            const FieldInfo* f = ci->field(k);
            if (!f) fail("unknown field \"" + k + "\" of " + type);
            try {
                // A field that refers to another object may queue its lookup through the context,
                // so it can still be unset when this returns.
                f->load(static_cast<Component*>(c), v, ctx_);
            } catch (const DataError& err) {
                fail(err);
            }
        }
    }

    // Splits at the first slash: "Canvas/SimPanel" looks for a root named "Canvas" and then for
    // "SimPanel" below it. A path without a slash means the root itself. Returns null when nothing
    // fits.
    SceneObject* resolve(std::string_view path) {
        size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Compares the current name, so an index entry made stale by a rename cannot give a wrong
        // object.
        auto match = [&](SceneObject* r) -> SceneObject* {
            if (r->name() != first) return nullptr;
            if (rest.empty()) return r;
            Transform* t = r->transform().find(rest);
            return t ? &t->object() : nullptr;
        };
        // By name through an index of the roots, so resolving every reference of a big file
        // stays linear; an object renamed since it was indexed is found by the full walk.
        for (; indexed_ < roots_.size(); ++indexed_)
            rootsByName_[roots_[indexed_]->name()].push_back(roots_[indexed_]);
        if (auto it = rootsByName_.find(first); it != rootsByName_.end())
            for (SceneObject* r : it->second)
                if (SceneObject* found = match(r)) return found;
        for (SceneObject* r : roots_)
            if (SceneObject* found = match(r)) return found;
        // Within a template a path may leave out the root: in a template whose root is "Bullet",
        // both "Bullet/Trail" and "Trail" find the child. Named roots are tried first.
        if (templateMode && !roots_.empty())
            if (Transform* t = roots_.front()->transform().find(path)) return &t->object();
        return nullptr;
    }

    Engine& e_;
    Scene& scene_;
    LoadContext ctx_;
    // Each lookup is kept with the JSON path where it was queued, for use in its error.
    std::vector<std::pair<std::function<void()>, std::string>> deferred_;
    std::vector<SceneObject*> roots_;
    std::unordered_map<std::string, std::vector<SceneObject*>, StringHash, std::equal_to<>> rootsByName_;
    size_t indexed_ = 0;
};

}  // namespace

SceneObject& TemplateStore::load(const std::string& assetPath) {
    // The stored reference can be empty once its object is gone, in which case the template is
    // built again.
    if (auto it = loaded_.find(assetPath); it != loaded_.end() && it->second) return *it->second.get();
    // Catches a cycle such as A using B and B using A, which would otherwise recurse without end.
    if (loading_.count(assetPath)) throw DataError("template \"" + assetPath + "\" includes itself");
    std::filesystem::path rel(assetPath);
    // Any ".." part is refused, even in "a/../b.json", which would end up inside the folder again.
    // Absolute paths are refused too, because joining one to the assets folder would replace the
    // folder.
    for (auto& part : rel)
        if (part == "..") throw DataError("template path \"" + assetPath + "\" leaves the assets folder");
    if (rel.is_absolute()) throw DataError("template path \"" + assetPath + "\" must be under assets/");
    std::filesystem::path file = engine_.config().assetsDir / rel;
    json j;
    try {
        j = readJsonFile(file);
    } catch (const LoadFailure& f) {
        // Gives `template "X": reason` for the whole file and `template "X": /path: reason` for a
        // place in it. validateFile takes this text apart again, so the two must change together.
        throw DataError("template \"" + assetPath + "\": " + (f.path == "/" ? "" : f.path + ": ") + f.reason);
    }
    return build(assetPath, j);
}

// For JSON the caller has already read: it neither opens a file nor checks the path. If a live
// prototype is stored under the path, that one is returned and the JSON is not looked at.
SceneObject& TemplateStore::load(const std::string& assetPath, const json& parsed) {
    if (auto it = loaded_.find(assetPath); it != loaded_.end() && it->second) return *it->second.get();
    return build(assetPath, parsed);
}

SceneObject& TemplateStore::build(const std::string& assetPath, const json& j) {
    if (loading_.count(assetPath)) throw DataError("template \"" + assetPath + "\" includes itself");
    loading_.insert(assetPath);
    // Clears the mark on every way out, exceptions included. Otherwise a template that failed once
    // would be reported as including itself on the next try.
    struct Done {
        std::set<std::string>& s;
        const std::string& p;
        ~Done() { s.erase(p); }
    } done{loading_, assetPath};
    Scene& protos = engine_.prototypes();
    Scene* previous = engine_.activeScene();
    engine_.setActiveScene(protos);
    TreeBuilder b(engine_, protos);
    b.templateMode = true;
    engine_.beginBatch();
    try {
        b.build(j, nullptr);
        b.resolveAll();
    } catch (const LoadFailure& f) {
        // The batch ends with an empty list so that no hook runs for the partial objects, and then
        // their roots are destroyed. Nothing is stored, so a later request builds the template
        // again.
        engine_.endBatch(std::vector<SceneObject*>{});
        for (SceneObject* r : b.roots()) engine_.destroy(*r);
        if (previous) engine_.setActiveScene(*previous);
        throw DataError("template \"" + assetPath + "\": " + f.path + ": " + f.reason);
    }
    engine_.endBatch(std::vector<SceneObject*>{});  // prototypes never run hooks
    if (previous) engine_.setActiveScene(*previous);
    // A successful build with a null parent records exactly one root, so the front element is the
    // prototype.
    SceneObject& root = *b.roots().front();
    loaded_[assetPath] = Ref<SceneObject>(root);
    return root;
}

// Searches all loaded templates one by one, and gives an empty text for an object that is not a
// prototype from this store.
std::string TemplateStore::pathOf(const SceneObject& prototype) const {
    for (auto& [p, r] : loaded_)
        if (r.get() == &prototype) return p;
    return {};
}

namespace {

Scene* loadSceneJson(Engine& engine, const json& j, const std::filesystem::path& file, std::string sceneName,
                     int buildIndex, SceneFileError* error) {
    auto refuse = [&](const std::string& path, const std::string& reason) -> Scene* {
        if (error) *error = SceneFileError{file.string(), path, reason};
        return nullptr;
    };
    // These checks on the outer shape come before the scene is created, so a refusal here leaves
    // the engine as it was.
    if (!j.is_object()) return refuse("/", "expected an object with \"objects\"");
    for (auto& [k, v] : j.items())
        if (k != "objects" && k != "settings") return refuse("/" + k, "unknown key \"" + k + "\"");
    if (!j.contains("objects") || !j["objects"].is_array())
        return refuse("/objects", "expected a list of objects");
    if (j.contains("settings") && !j["settings"].is_object())
        return refuse("/settings", "expected an object");

    Scene* previous = engine.activeScene();
    Scene& scene = engine.createScene(std::move(sceneName), buildIndex, file.string());
    if (j.contains("settings")) scene.setSettings(j["settings"]);
    engine.setActiveScene(scene);
    TreeBuilder b(engine, scene);
    engine.beginBatch();
    try {
        LoadContext::Scope s(b.ctx(), "objects");
        const json& list = j["objects"];
        for (size_t i = 0; i < list.size(); ++i) {
            LoadContext::Scope si(b.ctx(), std::to_string(i));
            b.build(list[i], nullptr);
        }
        b.resolveAll();
    } catch (const LoadFailure& f) {
        // Order matters: the batch is closed with no objects, so their hooks stay unrun, then the
        // scene is unloaded and the earlier one made active again.
        engine.endBatch(std::vector<SceneObject*>{});
        engine.unloadScene(scene);
        if (previous && previous != &scene) engine.setActiveScene(*previous);
        return refuse(f.path, f.reason);
    }
    // All references are resolved by now, so hooks that run for these roots see a complete scene.
    // The new scene stays active.
    engine.endBatch(scene.roots());
    return &scene;
}

}  // namespace

Scene* loadSceneFile(Engine& engine, const std::filesystem::path& file, std::string sceneName, int buildIndex,
                     SceneFileError* error) {
    json j;
    try {
        j = readJsonFile(file);
    } catch (const LoadFailure& f) {
        if (error) *error = SceneFileError{file.string(), f.path, f.reason};
        return nullptr;
    }
    return loadSceneJson(engine, j, file, std::move(sceneName), buildIndex, error);
}

// A JSON object with an "objects" key is checked as a scene, anything else as a template. The file
// is read once at the top, and the parsed JSON is used from there on.
bool validateFile(Engine& engine, const std::filesystem::path& file, SceneFileError* error) {
    json j;
    try {
        j = readJsonFile(file);
    } catch (const LoadFailure& f) {
        if (error) *error = SceneFileError{file.string(), f.path, f.reason};
        return false;
    }
    if (j.is_object() && j.contains("objects")) {
        // Built without hooks into a scene dropped at once.
        Scene* s = nullptr;
        // This outer batch encloses the one loadSceneJson opens and closes, so hooks stay held
        // back after that call returns.
        engine.beginBatch();
        s = loadSceneJson(engine, j, file, "validate", -1, error);
        if (s && s->settings().is_object())
            for (const auto& [key, check] : engine.service<SceneSettingsChecks>().all()) {
                // A check runs only when the scene has settings under its key, so it may read them
                // without testing first. Keys without a check are accepted.
                if (!s->settings().contains(key)) continue;
                std::vector<std::string> problems;
                check(*s, problems);
                if (!problems.empty()) {
                    if (error) *error = SceneFileError{file.string(), "/settings/" + key, problems.front()};
                    engine.unloadScene(*s);
                    // Null marks the refusal for the return value and also keeps the scene from
                    // being unloaded a second time below.
                    s = nullptr;
                    break;
                }
            }
        // Unload while hooks are still suspended, so nothing of the file runs.
        if (s) engine.unloadScene(*s);
        engine.endBatch(std::vector<SceneObject*>{});
        return s != nullptr;
    }
    // A template: relative to assets/ when it lies there, else by its own path.
    std::error_code ec;
    // For assets in /p/assets, the file /p/assets/templates/a.json gives "templates/a.json", the
    // same key a scene would use. /p/x.json gives "../x.json", which starts with ".." and so falls
    // back to the absolute path, whose leading slash selects the branch below.
    auto rel = std::filesystem::relative(std::filesystem::absolute(file, ec), engine.config().assetsDir, ec);
    std::string key = (!ec && !rel.empty() && *rel.begin() != "..")
                          ? rel.generic_string()
                          : std::filesystem::absolute(file).string();
    try {
        if (key.front() == '/') {
            // Outside the assets folder: read it through a store rooted at its folder.
            EngineConfig cfg = engine.config();
            // A temporary engine whose assets folder is the file's own, so templates named inside
            // the file are looked up beside it. It starts without the caller's component types, so
            // they are copied over before the load.
            Engine probe(EngineConfig{.seed = 1,
                                      .assetsDir = std::filesystem::absolute(file).parent_path(),
                                      .dataDir = cfg.dataDir,
                                      .logToStderr = false});
            for (auto* t : engine.types().all()) probe.types().add(*t);
            probe.service<TemplateStore>().load(file.filename().string(), j);
        } else {
            engine.service<TemplateStore>().load(key, j);
        }
    } catch (const DataError& e) {
        std::string what = e.what();
        // "template \"X\": /path: reason"
        std::string path = "/", reason = what;
        // Takes apart the text made by the store: `template "a.json": /tag: expected a text` gives
        // the path "/tag" and the reason "expected a text". Without a path in it, the path stays
        // "/" and the reason is what follows the quoted name, or the whole text if there is no
        // such part.
        if (auto p = what.find(": /"); p != std::string::npos) {
            auto rest = what.substr(p + 2);
            auto q = rest.find(": ");
            path = rest.substr(0, q);
            reason = q == std::string::npos ? rest : rest.substr(q + 2);
        } else if (auto p2 = what.find("\": "); p2 != std::string::npos) {
            reason = what.substr(p2 + 3);
        }
        if (error) *error = SceneFileError{file.string(), path, reason};
        return false;
    }
    return true;
}

}  // namespace rd
