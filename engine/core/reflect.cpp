#include "engine/reflect.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/engine.h"

namespace rd {

namespace {
struct NameTable {
    std::mutex mutex;
    std::unordered_map<std::string, int> ids;
};
NameTable& names() {
    static NameTable t;
    return t;
}
}  // namespace

int internName(std::string_view name) {
    auto& t = names();
    std::lock_guard lock(t.mutex);
    auto it = t.ids.find(std::string(name));
    if (it != t.ids.end()) return it->second;
    int id = static_cast<int>(t.ids.size());
    t.ids.emplace(std::string(name), id);
    return id;
}

std::string outOfRange(double value, Range range) {
    auto text = [](double v) {
        if (std::abs(v) < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<long long>(v));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g", v);
        return std::string(buf);
    };
    return text(value) + " out of range " + text(range.min) + ".." + text(range.max);
}

int findNameId(std::string_view name) {
    auto& t = names();
    std::lock_guard lock(t.mutex);
    auto it = t.ids.find(std::string(name));
    return it == t.ids.end() ? -1 : it->second;
}

ClassInfo& detail::newClassInfo() {
    static std::mutex m;
    static std::deque<ClassInfo> infos;  // stable addresses for the whole process
    std::lock_guard lock(m);
    return infos.emplace_back();
}

const FieldInfo* ClassInfo::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OperationInfo* ClassInfo::operation(std::string_view n) const {
    for (auto& o : operations)
        if (o->name == n) return o.get();
    return nullptr;
}

const RoutineInfo* ClassInfo::routine(std::string_view n) const {
    for (auto& r : routines)
        if (r.name == n) return &r;
    return nullptr;
}

const StaticFieldInfo* ClassInfo::staticField(std::string_view n) const {
    for (auto& s : statics)
        if (s.name == n) return &s;
    return nullptr;
}

bool ClassInfo::isA(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->base)
        if (c == &other) return true;
    return false;
}

void ClassInfo::inherit(const ClassInfo& b) {
    base = &b;
    fields = b.fields;
    for (auto& o : b.operations) addOperation(*o);
    routines = b.routines;
    // Static fields belong to the class that declares them; they are not inherited.
}

void ClassInfo::addField(FieldInfo f) {
    for (auto& e : fields)
        if (e.name == f.name) {
            e = std::move(f);
            return;
        }
    fields.push_back(std::move(f));
}

void ClassInfo::addOperation(OperationInfo op) {
    op.nameId = internName(op.name);
    for (auto& e : operations)
        if (e->name == op.name) {
            *e = std::move(op);
            return;
        }
    operations.push_back(std::make_unique<OperationInfo>(std::move(op)));
    const OperationInfo* p = operations.back().get();
    if (opsById.size() <= static_cast<size_t>(p->nameId)) opsById.resize(p->nameId + 1, nullptr);
    opsById[p->nameId] = p;
}

void ClassInfo::addRoutine(RoutineInfo r) {
    internName(r.name);
    for (auto& e : routines)
        if (e.name == r.name) {
            e = std::move(r);
            return;
        }
    routines.push_back(std::move(r));
}

void ClassInfo::addStatic(StaticFieldInfo s) {
    for (auto& e : statics)
        if (e.name == s.name) {
            e = std::move(s);
            return;
        }
    statics.push_back(std::move(s));
}

std::string LoadContext::jsonPath() const {
    std::string p;
    for (auto& s : path) p += "/" + s;
    return p.empty() ? "/" : p;
}

// ---- codecs ----

json FieldInfo::save(const void* owner, const SaveContext& ctx) const {
    json out;
    saveTo(owner, ctx, out);
    return out;
}

json StaticFieldInfo::save(const SaveContext& ctx) const {
    json out;
    saveTo(ctx, out);
    return out;
}

void detail::jsonSetNull(json& out) { out = nullptr; }
void detail::jsonSetBool(json& out, bool v) { out = v; }
void detail::jsonSetInt(json& out, long long v) { out = v; }
void detail::jsonSetFloat(json& out, float v) { out = v; }
void detail::jsonSetText(json& out, std::string_view v) { out = std::string(v); }
void detail::jsonSetArray(json& out) { out = json::array(); }
json& detail::jsonAppend(json& list) {
    list.push_back(nullptr);
    return list.back();
}
void detail::jsonSetObject(json& out) { out = json::object(); }
json& detail::jsonMember(json& object, const std::string& key) { return object[key]; }
bool detail::jsonIsNull(const json& j) { return j.is_null(); }
std::string detail::jsonText(const json& j, const char* expected) {
    if (!j.is_string()) throw DataError(expected);
    return j.get<std::string>();
}
size_t detail::jsonListSize(const json& j, const char* expected) {
    if (!j.is_array()) throw DataError(expected);
    return j.size();
}
const json& detail::jsonElement(const json& list, size_t i) { return list[i]; }
void detail::jsonForEachMember(const json& j, const std::string& expected,
                               const std::function<void(const std::string& key, const json& value)>& f) {
    if (!j.is_object()) throw DataError(expected);
    for (auto it = j.begin(); it != j.end(); ++it) f(it.key(), it.value());
}

long long detail::enumFromJson(const json& j, std::span<const std::pair<std::string_view, long long>> names) {
    if (j.is_string()) {
        const std::string& text = j.get_ref<const std::string&>();
        for (auto& [name, value] : names)
            if (name == text) return value;
        std::string list;
        for (auto& [name, value] : names) list += (list.empty() ? "" : ", ") + std::string(name);
        throw DataError("unknown value \"" + text + "\" (one of: " + list + ")");
    }
    if (j.is_number_integer()) {
        for (auto& [name, value] : names)
            if (value == j.get<long long>()) return value;
    }
    throw DataError("expected an enumeration name");
}

void FieldCodec<bool>::load(bool& v, const json& j, LoadContext&) {
    if (!j.is_boolean()) throw DataError("expected a bool");
    v = j.get<bool>();
}

void FieldCodec<int>::load(int& v, const json& j, LoadContext&) {
    if (!j.is_number_integer()) throw DataError("expected an integer");
    auto x = j.get<long long>();
    if (j.is_number_unsigned() ? j.get<unsigned long long>() > INT32_MAX : (x < INT32_MIN || x > INT32_MAX))
        throw DataError("integer " + j.dump() + " out of the 32-bit range");
    v = static_cast<int>(x);
}

void FieldCodec<std::int64_t>::load(std::int64_t& v, const json& j, LoadContext&) {
    if (!j.is_number_integer()) throw DataError("expected an integer");
    v = j.get<std::int64_t>();
}

void FieldCodec<float>::load(float& v, const json& j, LoadContext&) {
    if (!j.is_number()) throw DataError("expected a number");
    v = j.get<float>();
}

void FieldCodec<std::string>::load(std::string& v, const json& j, LoadContext&) {
    if (!j.is_string()) throw DataError("expected a text");
    v = j.get<std::string>();
}

void loadFloats(float* out, int n, const json& j) {
    if (!j.is_array() || static_cast<int>(j.size()) != n)
        throw DataError("expected a list of " + std::to_string(n) + " numbers");
    for (int i = 0; i < n; ++i) {
        if (!j[i].is_number()) throw DataError("expected a list of " + std::to_string(n) + " numbers");
        out[i] = j[i].get<float>();
        if (!std::isfinite(out[i])) throw DataError("number " + j[i].dump() + " out of the float range");
    }
}

void saveFloats(const float* v, int n, json& out) {
    out = json::array();
    for (int i = 0; i < n; ++i) out.push_back(v[i]);
}

void FieldCodec<glm::quat>::save(const glm::quat& v, const SaveContext&, json& out) {
    glm::vec3 e = quatToEuler(v);
    saveFloats(&e[0], 3, out);
}
void FieldCodec<glm::quat>::load(glm::quat& v, const json& j, LoadContext&) {
    glm::vec3 e;
    loadFloats(&e[0], 3, j);
    v = eulerToQuat(e);
}

void FieldCodec<Ref<SceneObject>>::save(const Ref<SceneObject>& v, const SaveContext& ctx, json& out) {
    SceneObject* o = v.get();
    out = o ? json(detail::objectPathFor(*o, ctx)) : json(nullptr);
}

void FieldCodec<Ref<SceneObject>>::load(Ref<SceneObject>& v, const json& j, LoadContext& ctx) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string()) throw DataError("expected an object path");
    std::string path = j.get<std::string>();
    Ref<SceneObject>* target = &v;
    ctx.defer(
        [target, path, &ctx] {
            SceneObject* o = ctx.resolveObject(path);
            if (!o) throw DataError("reference \"" + path + "\" names no object");
            *target = Ref<SceneObject>(o);
        },
        ctx.jsonPath());
}

void FieldCodec<TemplateRef>::load(TemplateRef& v, const json& j, LoadContext& ctx) {
    if (j.is_null()) {
        v = {};
        return;
    }
    if (!j.is_string()) throw DataError("expected a template path");
    std::string p = j.get<std::string>();
    if (!ctx.resolveTemplate) throw DataError("no templates can be loaded here");
    SceneObject* proto = ctx.resolveTemplate(p);
    if (!proto) throw DataError("template \"" + p + "\" not found");
    v.prototype = Ref<SceneObject>(proto);
    v.path = p;
}

json valueToJson(const Value& v, const SaveContext& ctx) {
    switch (v.kind()) {
        case ValueKind::None:
            return nullptr;
        case ValueKind::Int:
            return v.asInt();
        case ValueKind::Float:
            return v.asFloat();
        case ValueKind::Bool:
            return v.asBool();
        case ValueKind::Text:
            return v.asText();
        case ValueKind::TextList:
            return v.asTextList();
        case ValueKind::Object: {
            SceneObject* o = v.asObject();
            return o ? json(detail::objectPathFor(*o, ctx)) : json(nullptr);
        }
    }
    return nullptr;
}

SceneObject* detail::componentOwner(const Component* c) { return &c->object(); }

Component* detail::findComponentOn(SceneObject* o, const ClassInfo& type) { return o->getComponent(type); }

std::string detail::objectPathFor(const SceneObject& o, const SaveContext& ctx) {
    return ctx.objectPath ? ctx.objectPath(o) : o.path();
}

}  // namespace rd

#include "engine/scenario_steps.h"

namespace rd {
glm::vec3 stepVec3(const json& step, const char* key) {
    if (!step.contains(key)) throw DataError(std::string("missing \"") + key + "\"");
    glm::vec3 v;
    try {
        loadFloats(&v[0], 3, step[key]);
    } catch (const DataError& e) {
        throw DataError(std::string("\"") + key + "\": " + e.what());
    }
    return v;
}
glm::vec2 stepVec2(const json& step, const char* key) {
    if (!step.contains(key)) throw DataError(std::string("missing \"") + key + "\"");
    glm::vec2 v;
    try {
        loadFloats(&v[0], 2, step[key]);
    } catch (const DataError& e) {
        throw DataError(std::string("\"") + key + "\": " + e.what());
    }
    return v;
}
}  // namespace rd
