/*
 * Keeps the run-time description of component classes and moves their data to and from JSON. A
 * ClassInfo first copies its base's entries through inherit, and entries added later under the
 * same name replace them. Names are interned into small ids that index the operation table. Value
 * carries message arguments and checks their kind on access, while the codecs throw DataError on
 * bad input. References to scene objects are resolved in a deferred step. Two readers for scenario
 * step vectors at the end share the float loader.
 */
#include "engine/reflect.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>

#include "engine/engine.h"

namespace rd {

namespace {
// One table for the process; every access takes the mutex.
struct NameTable {
    std::mutex mutex;
    std::unordered_map<std::string, int> ids;
};
NameTable& names() {
    static NameTable t;
    return t;
}
}  // namespace

// Gives equal names equal ids, numbered from 0 without gaps. Entries are not removed, so the
// table's size is always the next free id.
int internName(std::string_view name) {
    auto& t = names();
    std::lock_guard lock(t.mutex);
    auto it = t.ids.find(std::string(name));
    if (it != t.ids.end()) return it->second;
    int id = static_cast<int>(t.ids.size());
    t.ids.emplace(std::string(name), id);
    return id;
}

// Whole numbers below 1e15 print without decimals, others with up to nine digits: 150 in a range
// of 0 to 100 gives "150 out of range 0..100", and 2.5 stays "2.5".
std::string outOfRange(double value, Range range) {
    auto text = [](double v) {
        if (std::abs(v) < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<long long>(v));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g", v);
        return std::string(buf);
    };
    return text(value) + " out of range " + text(range.min) + ".." + text(range.max);
}

// Unlike internName it adds nothing: an unknown name gives -1, so lookups cannot make the table
// grow.
int findNameId(std::string_view name) {
    auto& t = names();
    std::lock_guard lock(t.mutex);
    auto it = t.ids.find(std::string(name));
    return it == t.ids.end() ? -1 : it->second;
}

// The lock covers only the creation of the empty entry; the caller fills it in after the lock is
// released.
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

// Compares addresses along the base chain, so each class must have exactly one ClassInfo. A class
// counts as its own kind.
bool ClassInfo::isA(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->base)
        if (c == &other) return true;
    return false;
}

// Must run before the class adds its own entries: the fields and routines are overwritten here,
// not merged.
void ClassInfo::inherit(const ClassInfo& b) {
    base = &b;
    fields = b.fields;
    // Each operation is copied into an object of its own, so replacing one in the derived class
    // leaves the base as it was.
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

// An operation with a known name is overwritten in place, so the pointer in opsById stays valid
// and now leads to the new handler. This is how a derived class replaces an inherited operation.
void ClassInfo::addOperation(OperationInfo op) {
    op.nameId = internName(op.name);
    for (auto& e : operations)
        if (e->name == op.name) {
            *e = std::move(op);
            return;
        }
    operations.push_back(std::make_unique<OperationInfo>(std::move(op)));
    const OperationInfo* p = operations.back().get();
    // Ids are shared by all classes, so the table may have gaps: a class whose only operation has
    // id 7 gets eight slots, seven of them null.
    if (opsById.size() <= static_cast<size_t>(p->nameId)) opsById.resize(p->nameId + 1, nullptr);
    opsById[p->nameId] = p;
}

void ClassInfo::addRoutine(RoutineInfo r) {
    // The returned id is not needed; the call makes sure findNameId knows the routine's name.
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

// The segments world and door give "/world/door"; an empty path gives "/".
std::string LoadContext::jsonPath() const {
    std::string p;
    for (auto& s : path) p += "/" + s;
    return p.empty() ? "/" : p;
}

// ---- values ----

const char* valueKindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::None:
            return "none";
        case ValueKind::Int:
            return "int";
        case ValueKind::Float:
            return "float";
        case ValueKind::Bool:
            return "bool";
        case ValueKind::Text:
            return "text";
        case ValueKind::TextList:
            return "text list";
        case ValueKind::Object:
            return "object";
    }
    return "none";
}

namespace {
[[noreturn]] void wrongKind(ValueKind want, ValueKind have) {
    // Throws std::invalid_argument, not DataError as the codecs do.
    throw std::invalid_argument(std::string("expected a ") + valueKindName(want) + " argument, got " +
                                valueKindName(have));
}
}  // namespace

// Accepts only an int; a float is refused rather than cut to a whole number.
std::int32_t Value::asInt() const {
    if (auto* v = std::get_if<std::int32_t>(&data)) return *v;
    wrongKind(ValueKind::Int, kind());
}
float Value::asFloat() const {
    if (auto* v = std::get_if<float>(&data)) return *v;
    // Ints widen, so 10 can be passed where a float is expected; the reverse is not allowed.
    if (auto* v = std::get_if<std::int32_t>(&data)) return static_cast<float>(*v);
    wrongKind(ValueKind::Float, kind());
}
bool Value::asBool() const {
    if (auto* v = std::get_if<bool>(&data)) return *v;
    wrongKind(ValueKind::Bool, kind());
}
const std::string& Value::asText() const {
    if (auto* v = std::get_if<std::string>(&data)) return *v;
    wrongKind(ValueKind::Text, kind());
}
const std::vector<std::string>& Value::asTextList() const {
    if (auto* v = std::get_if<std::vector<std::string>>(&data)) return *v;
    wrongKind(ValueKind::TextList, kind());
}
// None is accepted as a null object, and a handle whose object is gone gives null as well, so the
// caller must check the result.
SceneObject* Value::asObject() const {
    if (auto* v = std::get_if<Ref<SceneObject>>(&data)) return v->get();
    if (isNone()) return nullptr;
    wrongKind(ValueKind::Object, kind());
}

// ---- codecs ----

void FieldCodec<int>::load(int& v, const json& j, LoadContext&) {
    if (!j.is_number_integer()) throw DataError("expected an integer");
    auto x = j.get<long long>();
    // Unsigned numbers are compared as unsigned, because 18446744073709551615 read as long long
    // becomes -1 and would pass the signed check.
    if (j.is_number_unsigned() ? j.get<unsigned long long>() > INT32_MAX : (x < INT32_MIN || x > INT32_MAX))
        throw DataError("integer " + j.dump() + " out of the 32-bit range");
    v = static_cast<int>(x);
}

// Requires exactly n numbers. Values are written as they are read, so after an exception out may
// be partly filled.
void loadFloats(float* out, int n, const json& j) {
    if (!j.is_array() || static_cast<int>(j.size()) != n)
        throw DataError("expected a list of " + std::to_string(n) + " numbers");
    for (int i = 0; i < n; ++i) {
        if (!j[i].is_number()) throw DataError("expected a list of " + std::to_string(n) + " numbers");
        out[i] = j[i].get<float>();
        // A number such as 1e40 is valid JSON but becomes infinite as a float, so it is refused
        // here.
        if (!std::isfinite(out[i])) throw DataError("number " + j[i].dump() + " out of the float range");
    }
}

json saveFloats(const float* v, int n) {
    json a = json::array();
    for (int i = 0; i < n; ++i) a.push_back(v[i]);
    return a;
}

// Rotations are stored as three Euler angles and converted back on load, so the quaternion's exact
// components need not survive a round trip.
json FieldCodec<glm::quat>::save(const glm::quat& v, const SaveContext&) {
    glm::vec3 e = quatToEuler(v);
    return saveFloats(&e[0], 3);
}
void FieldCodec<glm::quat>::load(glm::quat& v, const json& j, LoadContext&) {
    glm::vec3 e;
    loadFloats(&e[0], 3, j);
    v = eulerToQuat(e);
}

json FieldCodec<Ref<SceneObject>>::save(const Ref<SceneObject>& v, const SaveContext& ctx) {
    SceneObject* o = v.get();
    return o ? json(detail::objectPathFor(*o, ctx)) : json(nullptr);
}

void FieldCodec<Ref<SceneObject>>::load(Ref<SceneObject>& v, const json& j, LoadContext& ctx) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string()) throw DataError("expected an object path");
    std::string path = j.get<std::string>();
    // The object named may not be loaded yet, so only the address of the field is kept and the
    // path is looked up later. Both the field and ctx must stay in place until the deferred step
    // has run. The JSON path is passed now, as the context will have moved on by then.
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
    // Templates are resolved at once, not deferred, so the context must supply a resolver before
    // the load starts.
    if (!ctx.resolveTemplate) throw DataError("no templates can be loaded here");
    SceneObject* proto = ctx.resolveTemplate(p);
    if (!proto) throw DataError("template \"" + p + "\" not found");
    v.prototype = Ref<SceneObject>(proto);
    v.path = p;
}

// Writes the bare value without its kind. A none value and a reference to a vanished object both
// become null.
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

// The save context may supply its own way to name objects; otherwise the object's own path is
// used.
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
        // Adds the key to the message, since loadFloats knows only the list and not where it came
        // from.
        throw DataError(std::string("\"") + key + "\": " + e.what());
    }
    return v;
}
// Same as stepVec3 but for exactly two numbers; a list of three is refused, not shortened.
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
