/*
 * Writes live objects and static fields out as JSON and sets single fields from JSON, going
 * through the field tables of the registered classes. Dumping hands each field a SaveContext that
 * turns object references into paths; setting hands it a LoadContext that turns paths back into
 * objects, templates and assets. A name that is not found throws DataError before any value is
 * loaded.
 */
#include "engine/data/scene_loader.h"

#include <nlohmann/json.hpp>
#include "engine/scenes.h"

namespace rd {

namespace {
// The path callback keeps a reference to the engine, so the context must not outlive it.
SaveContext saveContext(const SceneObject& o) {
    SaveContext ctx;
    Engine& e = o.engine();
    ctx.objectPath = [&e](const SceneObject& target) {
        if (target.scene() && target.scene()->kind() == Scene::Kind::Prototypes)
            if (auto* store = e.findService<TemplateStore>()) {
                // The store knows prototypes by their root, so the walk climbs to the topmost
                // parent first. With no store or no stored path, the object's own path is used.
                const SceneObject* root = &target;
                while (root->transform().parent()) root = &root->transform().parent()->object();
                std::string p = store->pathOf(*root);
                if (!p.empty()) return p;
            }
        return target.path();
    };
    return ctx;
}

json vec(const glm::vec3& v) { return json::array({v.x, v.y, v.z}); }
}  // namespace

json dumpObject(const SceneObject& o) {
    SaveContext ctx = saveContext(o);
    json j;
    j["name"] = o.name();
    j["tag"] = o.tag();
    const std::string& ln = o.engine().layerName(o.layer());
    // A layer without a name is written as its number.
    j["layer"] = ln.empty() ? json(o.layer()) : json(ln);
    j["active"] = o.activeSelf();
    j["activeInHierarchy"] = o.activeInHierarchy();
    // Position is in world space, while the scale below is the local one.
    j["position"] = vec(o.transform().position());
    j["rotation"] = vec(o.transform().eulerAngles());
    j["localScale"] = vec(o.transform().localScale());
    json kids = json::array();
    // Children are listed by name only; the dump does not descend into them.
    for (Transform* c : o.transform().children()) kids.push_back(c->object().name());
    j["children"] = kids;
    json comps = json::array();
    for (auto& c : o.components()) {
        if (!c) continue;
        json cj;
        cj["type"] = c->classInfo().name;
        cj["enabled"] = c->enabled();
        json fields = json::object();
        for (auto& f : c->classInfo().fields)
            fields[f.name] = f.save(static_cast<const Component*>(c.get()), ctx);
        cj["fields"] = fields;
        comps.push_back(cj);
    }
    j["components"] = comps;
    return j;
}

namespace {
// Splits at the first dot: "Sample.counter" gives class "Sample" and field "counter". The result
// refers to the class's own entry, so nothing is copied.
const StaticFieldInfo& findStatic(Engine& engine, std::string_view classDotField) {
    auto dot = classDotField.find('.');
    if (dot == std::string_view::npos) throw DataError("expected \"Class.field\"");
    auto cls = classDotField.substr(0, dot);
    auto field = classDotField.substr(dot + 1);
    const ClassInfo* ci = engine.types().find(cls);
    if (!ci) throw DataError("unknown class \"" + std::string(cls) + "\"");
    const StaticFieldInfo* s = ci->staticField(field);
    if (!s) throw DataError("unknown static field \"" + std::string(classDotField) + "\"");
    return *s;
}

// A context for setting one value in a running engine. Deferred work is run on the spot, so
// references are resolved by the time load returns. The callbacks hold the engine by reference.
LoadContext immediateContext(Engine& engine) {
    LoadContext ctx;
    ctx.defer = [](std::function<void()> f, std::string) { f(); };
    ctx.resolveObject = [&engine](std::string_view p) { return engine.findByPath(p); };
    ctx.resolveTemplate = [&engine](std::string_view p) {
        return &engine.service<TemplateStore>().load(std::string(p));
    };
    ctx.resolveAsset = [&engine](std::string_view p, const std::type_info& t) {
        return engine.assets().load(p, t);
    };
    return ctx;
}
}  // namespace

json dumpStatic(Engine& engine, std::string_view classDotField) {
    return findStatic(engine, classDotField).save(SaveContext{});
}

void setStatic(Engine& engine, std::string_view classDotField, const json& value) {
    const StaticFieldInfo& s = findStatic(engine, classDotField);
    LoadContext ctx = immediateContext(engine);
    s.load(value, ctx);
}

// The field is looked up in the component's own class, and the value goes straight into the live
// component.
void setField(Engine& engine, Component& c, std::string_view field, const json& value) {
    const FieldInfo* f = c.classInfo().field(field);
    if (!f) throw DataError("unknown field \"" + std::string(field) + "\" of " + c.classInfo().name);
    LoadContext ctx = immediateContext(engine);
    f->load(static_cast<Component*>(&c), value, ctx);
}

}  // namespace rd
