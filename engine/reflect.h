#pragma once
// Class descriptions: every component class describes itself once, in a static `describe`, with
// its fields (for scene data and dumps), its operations callable by name and its routines by
// name. A derived class inherits its base's description and may replace entries.
//
//   class Bullet : public rd::Component {
//       RD_COMPONENT(Bullet)
//   public:
//       float speed = 10;
//       void Explode();
//   };
//   void Bullet::describe(rd::Describe<Bullet>& d) {
//       d.field("speed", &Bullet::speed);
//       d.op("Explode", &Bullet::Explode);
//   }
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/value.h"

namespace rd {

// Only the files that read or write data include the whole JSON library; here it is declared.
using json = nlohmann::json;

class Component;
class SceneObject;
struct ClassInfo;
struct Collision;

template <class T>
const ClassInfo& classInfoOf();

/// Hook bits: which hooks a class overrides. Only those put a component in a phase's list.
enum HookBit : unsigned {
    HookCreate = 1u << 0,
    HookEnable = 1u << 1,
    HookFirstFrame = 1u << 2,
    HookFrame = 1u << 3,
    HookPhysicsStep = 1u << 4,
    HookLateFrame = 1u << 5,
    HookCollisionEnter = 1u << 6,
    HookCollisionStay = 1u << 7,
    HookDisable = 1u << 8,
    HookDestroy = 1u << 9,
};

/// A value in data that does not fit its field: the reason only; loaders add file and path.
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    DataError(const std::string& reason, std::string at) : std::runtime_error(reason), path(std::move(at)) {}
    /// The JSON path where a nested value failed; empty when the caller's own path applies.
    std::string path;
};

/// The values data may give a number field, both ends included. Counts that allocate (pool sizes,
/// particle caps) carry one, so that a file cannot ask for all memory.
struct Range {
    double min;
    double max;
};
/// The reason for a value outside its range: "VALUE out of range MIN..MAX".
std::string outOfRange(double value, Range range);

/// Interned operation and message names: resolved once, compared as integers.
int internName(std::string_view name);
/// The id of a name already interned, or -1.
int findNameId(std::string_view name);

/// What loading a field value may need from the loader: deferred reference resolution and
/// lookups of objects by path, of templates and of assets.
struct LoadContext {
    std::vector<std::string> path;  // JSON path of the value being read
    std::function<void(std::function<void()>, std::string jsonPath)> defer;
    std::function<SceneObject*(std::string_view path)> resolveObject;
    std::function<SceneObject*(std::string_view templatePath)> resolveTemplate;
    std::function<std::shared_ptr<void>(std::string_view assetPath, const std::type_info&)> resolveAsset;

    std::string jsonPath() const;
    template <class F>
    void nested(F&& f) {
        try {
            f();
        } catch (const DataError& e) {
            if (!e.path.empty()) throw;
            throw DataError(e.what(), jsonPath());
        }
    }
    struct Scope {
        LoadContext& ctx;
        Scope(LoadContext& c, std::string segment) : ctx(c) { ctx.path.push_back(std::move(segment)); }
        ~Scope() { ctx.path.pop_back(); }
    };
};

/// What dumping needs: how to name an object (its path in the scene by default).
struct SaveContext {
    std::function<std::string(const SceneObject&)> objectPath;
};

/// Copying a tree: references into the copied tree are redirected to the copies.
struct CopyContext {
    std::unordered_map<const void*, void*> remap;
    template <class T>
    T* map(T* p) const {
        auto it = remap.find(p);
        return it == remap.end() ? p : static_cast<T*>(it->second);
    }
};

/// A boxed value as JSON (objects as their paths; none as null).
json valueToJson(const Value& v, const SaveContext& ctx = {});

/// Names of an enumeration's values, declared with RD_ENUM_NAMES next to the enumeration.
template <class E>
struct EnumEntry {
    E value;
    std::string_view name;
};
#define RD_ENUM_NAMES(E, ...)                                      \
    inline std::span<const ::rd::EnumEntry<E>> rdEnumNames(E) {    \
        static const ::rd::EnumEntry<E> entries[] = {__VA_ARGS__}; \
        return entries;                                            \
    }

/// Reference to an object template (a prototype tree kept by the engine), by its asset path.
struct TemplateRef {
    Ref<SceneObject> prototype;
    std::string path;
    SceneObject* get() const { return prototype.get(); }
    explicit operator bool() const { return prototype.get() != nullptr; }
};

/// Reference to a loaded asset of type A, by its path under assets/.
template <class A>
struct Asset {
    std::shared_ptr<A> ptr;
    std::string path;
    A* get() const { return ptr.get(); }
    A* operator->() const {
        if (!ptr) throw std::runtime_error("asset is none");
        return ptr.get();
    }
    explicit operator bool() const { return static_cast<bool>(ptr); }
};

/// save / load / copy / typeName per field type; the codecs are in engine/field_codecs.h.
template <class T, class Enable = void>
struct FieldCodec;

struct FieldInfo {
    std::string name;
    std::string type;
    std::function<void(const void* owner, const SaveContext&, json& out)> saveTo;
    std::function<void(void* owner, const json&, LoadContext&)> load;
    std::function<void(void* dst, const void* src, const CopyContext&)> copy;
    /// A number field's value without going through JSON (for code that watches a field every
    /// frame); empty for fields of other types (bool and enumerations included).
    std::function<double(const void* owner)> number;
    /// The owner's field as JSON.
    json save(const void* owner, const SaveContext& ctx) const;
};

struct OperationInfo {
    std::string name;
    int nameId = -1;
    ValueKind arg = ValueKind::None;
    std::function<Value(Component&, const Value&)> call;
};

struct RoutineInfo {
    std::string name;
    ValueKind arg = ValueKind::None;
    std::function<Routine(Component&, const Value&)> start;
};

struct StaticFieldInfo {
    std::string name;
    std::string type;
    std::function<void(const SaveContext&, json& out)> saveTo;
    std::function<void(const json&, LoadContext&)> load;
    json save(const SaveContext& ctx) const;
};

/// The description of one component class (or of a plain record).
struct ClassInfo {
    std::string name;
    const ClassInfo* base = nullptr;
    unsigned hooks = 0;
    std::function<std::unique_ptr<Component>()> create;  // empty for abstract classes
    std::vector<FieldInfo> fields;
    std::vector<std::unique_ptr<OperationInfo>> operations;
    std::vector<RoutineInfo> routines;
    std::vector<StaticFieldInfo> statics;

    const FieldInfo* field(std::string_view n) const;
    const OperationInfo* operation(std::string_view n) const;
    const OperationInfo* operation(int nameId) const {
        return nameId >= 0 && static_cast<size_t>(nameId) < opsById.size() ? opsById[nameId] : nullptr;
    }
    const RoutineInfo* routine(std::string_view n) const;
    const StaticFieldInfo* staticField(std::string_view n) const;
    bool isA(const ClassInfo& other) const;
    bool overrides(HookBit h) const { return (hooks & h) != 0; }

    void inherit(const ClassInfo& b);
    void addField(FieldInfo f);
    void addOperation(OperationInfo op);
    void addRoutine(RoutineInfo r);
    void addStatic(StaticFieldInfo s);

private:
    std::vector<const OperationInfo*> opsById;
};

namespace detail {

template <class A>
struct ArgTraits;
template <>
struct ArgTraits<void> {
    static constexpr ValueKind kind = ValueKind::None;
};
#define RD_ARG(T, K, EXPR)                                          \
    template <>                                                     \
    struct ArgTraits<T> {                                           \
        static constexpr ValueKind kind = ValueKind::K;             \
        static decltype(auto) from(const Value& v) { return EXPR; } \
    };
RD_ARG(int, Int, v.asInt())
RD_ARG(float, Float, v.asFloat())
RD_ARG(bool, Bool, v.asBool())
RD_ARG(std::string, Text, v.asText())
RD_ARG(const std::string&, Text, v.asText())
RD_ARG(std::string_view, Text, std::string_view(v.asText()))
RD_ARG(std::vector<std::string>, TextList, v.asTextList())
RD_ARG(const std::vector<std::string>&, TextList, v.asTextList())
RD_ARG(SceneObject*, Object, v.asObject())
RD_ARG(const Value&, None, v)
RD_ARG(Value, None, v)
#undef RD_ARG

template <class R>
Value toValue(R&& r) {
    using D = std::decay_t<R>;
    if constexpr (std::is_same_v<D, Value>)
        return r;
    else if constexpr (std::is_same_v<D, SceneObject*>)
        return Value(Ref<SceneObject>(r));
    else if constexpr (std::is_same_v<D, int>)
        return Value(static_cast<std::int32_t>(r));
    else
        return Value(std::forward<R>(r));
}

/// Calls `fn` on the component as a Self (T or const T) with the boxed argument.
template <class Self, class Fn, class R, class... A>
std::function<Value(Component&, const Value&)> wrapCallOn(Fn fn) {
    static_assert(sizeof...(A) <= 1, "operations take at most one argument");
    return [fn](Component& c, const Value& v) -> Value {
        Self& self = static_cast<Self&>(c);
        if constexpr (std::is_void_v<R>) {
            if constexpr (sizeof...(A) == 0)
                (self.*fn)();
            else
                (self.*fn)(ArgTraits<A...>::from(v));
            return {};
        } else {
            if constexpr (sizeof...(A) == 0)
                return toValue((self.*fn)());
            else
                return toValue((self.*fn)(ArgTraits<A...>::from(v)));
        }
    };
}
template <class T, class C, class R, class... A>
std::function<Value(Component&, const Value&)> wrapCall(R (C::*fn)(A...)) {
    return wrapCallOn<T, R (C::*)(A...), R, A...>(fn);
}
template <class T, class C, class R, class... A>
std::function<Value(Component&, const Value&)> wrapCall(R (C::*fn)(A...) const) {
    return wrapCallOn<const T, R (C::*)(A...) const, R, A...>(fn);
}

template <class T, class C, class... A>
ValueKind argKind(Routine (C::*)(A...)) {
    if constexpr (sizeof...(A) == 0)
        return ValueKind::None;
    else
        return ArgTraits<A...>::kind;
}

template <class T>
unsigned hookMaskOf();

}  // namespace detail

/// Registers fields, operations, routines and static fields of class T.
template <class T>
class Describe {
public:
    explicit Describe(ClassInfo& info) : info_(info) {}

    /// A field, by the name scene data and dumps use.
    template <class M, class C>
    Describe& field(std::string name, M C::*member) {
        info_.addField(makeField(std::move(name), member));
        return *this;
    }

    /// A number field that data may set only within `range`; a value outside it is refused.
    template <class M, class C>
    Describe& field(std::string name, M C::*member, Range range) {
        static_assert(std::is_arithmetic_v<M>, "a range bounds a number field");
        FieldInfo f = makeField(std::move(name), member);
        M T::*m = member;
        f.load = [m, range](void* o, const json& j, LoadContext& ctx) {
            M v{};
            FieldCodec<M>::load(v, j, ctx);
            const auto d = static_cast<double>(v);
            if (!(d >= range.min && d <= range.max)) throw DataError(outOfRange(d, range));
            self(o).*m = v;
        };
        info_.addField(std::move(f));
        return *this;
    }

    /// An operation callable by name: at most one argument (int, float, bool, text, list of
    /// texts, object) and a result of the same kinds or none.
    template <class R, class C, class... A>
    Describe& op(std::string name, R (C::*fn)(A...)) {
        OperationInfo o;
        o.name = std::move(name);
        if constexpr (sizeof...(A) == 1) o.arg = detail::ArgTraits<A...>::kind;
        o.call = detail::wrapCall<T>(fn);
        info_.addOperation(std::move(o));
        return *this;
    }

    template <class R, class C, class... A>
    Describe& op(std::string name, R (C::*fn)(A...) const) {
        OperationInfo o;
        o.name = std::move(name);
        if constexpr (sizeof...(A) == 1) o.arg = detail::ArgTraits<A...>::kind;
        o.call = detail::wrapCall<T>(fn);
        info_.addOperation(std::move(o));
        return *this;
    }

    /// A routine startable by name.
    template <class C, class... A>
    Describe& routine(std::string name, Routine (C::*fn)(A...)) {
        static_assert(sizeof...(A) <= 1);
        RoutineInfo r;
        r.name = std::move(name);
        r.arg = detail::argKind<T>(fn);
        r.start = [fn](Component& c, const Value& v) -> Routine {
            T& self = static_cast<T&>(c);
            if constexpr (sizeof...(A) == 0)
                return (self.*fn)();
            else
                return (self.*fn)(detail::ArgTraits<A...>::from(v));
        };
        info_.addRoutine(std::move(r));
        return *this;
    }

    /// A class-wide field, dumped as "Class.field".
    template <class M>
    Describe& staticField(std::string name, M* var) {
        StaticFieldInfo s;
        s.name = std::move(name);
        s.type = FieldCodec<M>::typeName();
        s.saveTo = [var](const SaveContext& ctx, json& out) { FieldCodec<M>::save(*var, ctx, out); };
        s.load = [var](const json& j, LoadContext& ctx) { FieldCodec<M>::load(*var, j, ctx); };
        info_.addStatic(std::move(s));
        return *this;
    }

private:
    template <class M, class C>
    static FieldInfo makeField(std::string name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        M T::*m = member;
        FieldInfo f;
        f.name = std::move(name);
        f.type = FieldCodec<M>::typeName();
        f.saveTo = [m](const void* o, const SaveContext& ctx, json& out) {
            FieldCodec<M>::save(self(o).*m, ctx, out);
        };
        f.load = [m](void* o, const json& j, LoadContext& ctx) { FieldCodec<M>::load(self(o).*m, j, ctx); };
        f.copy = [m](void* d, const void* s, const CopyContext& ctx) {
            FieldCodec<M>::copy(self(d).*m, self(s).*m, ctx);
        };
        if constexpr (std::is_arithmetic_v<M> && !std::is_same_v<M, bool>)
            f.number = [m](const void* o) { return static_cast<double>(self(o).*m); };
        return f;
    }
    static T& self(void* p) {
        if constexpr (std::is_base_of_v<Component, T>)
            return static_cast<T&>(*static_cast<Component*>(p));
        else
            return *static_cast<T*>(p);
    }
    static const T& self(const void* p) {
        if constexpr (std::is_base_of_v<Component, T>)
            return static_cast<const T&>(*static_cast<const Component*>(p));
        else
            return *static_cast<const T*>(p);
    }
    ClassInfo& info_;
};

namespace detail {
ClassInfo& newClassInfo();  // kept for the whole process
}

/// Declares a component class: its name in data, and its describe function.
#define RD_COMPONENT(TypeName) RD_DERIVED_COMPONENT(TypeName, ::rd::Component)
#define RD_DERIVED_COMPONENT(TypeName, BaseName)        \
public:                                                 \
    using Self = TypeName;                              \
    using DescribedBase = BaseName;                     \
    static constexpr const char* kTypeName = #TypeName; \
    static void describe(::rd::Describe<TypeName>& d);  \
                                                        \
private:

/// Declares a plain record (a struct used as a field value) with its describe function.
#define RD_RECORD(TypeName)                             \
    using Self = TypeName;                              \
    static constexpr const char* kTypeName = #TypeName; \
    static void describe(::rd::Describe<TypeName>& d);

template <class T>
const ClassInfo& classInfoOf() {
    static const ClassInfo& info = []() -> const ClassInfo& {
        static_assert(std::is_same_v<typename T::Self, T>, "class lacks RD_COMPONENT / RD_RECORD");
        ClassInfo& ci = detail::newClassInfo();
        ci.name = T::kTypeName;
        if constexpr (std::is_base_of_v<Component, T>) {
            using B = typename T::DescribedBase;
            if constexpr (!std::is_same_v<B, Component>) ci.inherit(classInfoOf<B>());
            ci.hooks = detail::hookMaskOf<T>();
            if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
                ci.create = [] { return std::unique_ptr<Component>(new T()); };
        }
        Describe<T> d(ci);
        T::describe(d);
        return ci;
    }();
    return info;
}

namespace detail {
template <class T>
unsigned hookMaskOf() {
    unsigned m = 0;
#define RD_HOOK(fn, bit, ...) \
    if constexpr (!std::is_same_v<decltype(&T::fn), void (Component::*)(__VA_ARGS__)>) m |= bit;
    RD_HOOK(onCreate, HookCreate)
    RD_HOOK(onEnable, HookEnable)
    RD_HOOK(onFirstFrame, HookFirstFrame)
    RD_HOOK(onFrame, HookFrame)
    RD_HOOK(onPhysicsStep, HookPhysicsStep)
    RD_HOOK(onLateFrame, HookLateFrame)
    RD_HOOK(onCollisionEnter, HookCollisionEnter, const Collision&)
    RD_HOOK(onCollisionStay, HookCollisionStay, const Collision&)
    RD_HOOK(onDisable, HookDisable)
    RD_HOOK(onDestroy, HookDestroy)
#undef RD_HOOK
    return m;
}
}  // namespace detail

}  // namespace rd
