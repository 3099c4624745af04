#pragma once
// Field codecs: how each field type is saved to, loaded from and copied between objects. The
// templates reach JSON only through the helpers in detail (defined in reflect.cpp), so a file that
// describes a component compiles without the JSON library; a type of its own adds a
// specialisation with save(v, ctx, out), load(v, j, ctx), copy(dst, src, ctx) and typeName().
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/reflect.h"

namespace rd {

namespace detail {
// JSON reached without the library's header.
void jsonSetNull(json& out);
void jsonSetBool(json& out, bool v);
void jsonSetInt(json& out, long long v);
void jsonSetFloat(json& out, float v);
void jsonSetText(json& out, std::string_view v);
void jsonSetArray(json& out);   // an empty list
json& jsonAppend(json& list);   // a new null element at the end
void jsonSetObject(json& out);  // an empty object
json& jsonMember(json& object, const std::string& key);
bool jsonIsNull(const json& j);
/// The text, or a DataError with `expected` when j is no text.
std::string jsonText(const json& j, const char* expected);
/// The length of a list, or a DataError with `expected` when j is no list.
size_t jsonListSize(const json& j, const char* expected);
const json& jsonElement(const json& list, size_t i);
/// Calls f for each key of an object, or throws a DataError with `expected` when j is no object.
void jsonForEachMember(const json& j, const std::string& expected,
                       const std::function<void(const std::string& key, const json& value)>& f);
/// An enumeration's value by its name or number among `names`; DataError naming them otherwise.
long long enumFromJson(const json& j, std::span<const std::pair<std::string_view, long long>> names);

SceneObject* componentOwner(const Component* c);
Component* findComponentOn(SceneObject* o, const ClassInfo& type);
std::string objectPathFor(const SceneObject& o, const SaveContext& ctx);
}  // namespace detail

template <class T>
struct PlainCodec {
    static void copy(T& d, const T& s, const CopyContext&) { d = s; }
};

template <>
struct FieldCodec<bool> : PlainCodec<bool> {
    static const char* typeName() { return "bool"; }
    static void save(const bool& v, const SaveContext&, json& out) { detail::jsonSetBool(out, v); }
    static void load(bool& v, const json& j, LoadContext&);
};
template <>
struct FieldCodec<int> : PlainCodec<int> {
    static const char* typeName() { return "int"; }
    static void save(const int& v, const SaveContext&, json& out) { detail::jsonSetInt(out, v); }
    static void load(int& v, const json& j, LoadContext&);
};
template <>
struct FieldCodec<std::int64_t> : PlainCodec<std::int64_t> {
    static const char* typeName() { return "long"; }
    static void save(const std::int64_t& v, const SaveContext&, json& out) { detail::jsonSetInt(out, v); }
    static void load(std::int64_t& v, const json& j, LoadContext&);
};
template <>
struct FieldCodec<float> : PlainCodec<float> {
    static const char* typeName() { return "float"; }
    static void save(const float& v, const SaveContext&, json& out) { detail::jsonSetFloat(out, v); }
    static void load(float& v, const json& j, LoadContext&);
};
template <>
struct FieldCodec<std::string> : PlainCodec<std::string> {
    static const char* typeName() { return "text"; }
    static void save(const std::string& v, const SaveContext&, json& out) { detail::jsonSetText(out, v); }
    static void load(std::string& v, const json& j, LoadContext&);
};

void loadFloats(float* out, int n, const json& j);
void saveFloats(const float* v, int n, json& out);

template <int N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> : PlainCodec<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static const char* typeName() { return N == 2 ? "vector2" : N == 3 ? "vector3" : "vector4"; }
    static void save(const V& v, const SaveContext&, json& out) { saveFloats(&v[0], N, out); }
    static void load(V& v, const json& j, LoadContext&) { loadFloats(&v[0], N, j); }
};

/// Rotations in data and dumps are Euler angles in degrees.
template <>
struct FieldCodec<glm::quat> : PlainCodec<glm::quat> {
    static const char* typeName() { return "rotation"; }
    static void save(const glm::quat& v, const SaveContext&, json& out);
    static void load(glm::quat& v, const json& j, LoadContext&);
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> : PlainCodec<E> {
    static const char* typeName() { return "enum"; }
    static void save(const E& v, const SaveContext&, json& out) {
        for (auto& e : rdEnumNames(E{}))
            if (e.value == v) return detail::jsonSetText(out, e.name);
        detail::jsonSetInt(out, static_cast<long long>(v));
    }
    static void load(E& v, const json& j, LoadContext&) {
        std::vector<std::pair<std::string_view, long long>> names;
        for (auto& e : rdEnumNames(E{})) names.emplace_back(e.name, static_cast<long long>(e.value));
        v = static_cast<E>(detail::enumFromJson(j, names));
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static const char* typeName() { return "list"; }
    static void save(const std::vector<T>& v, const SaveContext& ctx, json& out) {
        detail::jsonSetArray(out);
        for (auto& e : v) FieldCodec<T>::save(e, ctx, detail::jsonAppend(out));
    }
    static void load(std::vector<T>& v, const json& j, LoadContext& ctx) {
        // Deferred reference fields write into elements later: keep the storage stable by
        // loading into the final vector first.
        std::vector<T> out(detail::jsonListSize(j, "expected a list"));
        for (size_t i = 0; i < out.size(); ++i) {
            LoadContext::Scope s(ctx, std::to_string(i));
            ctx.nested([&] { FieldCodec<T>::load(out[i], detail::jsonElement(j, i), ctx); });
        }
        v = std::move(out);
    }
    static void copy(std::vector<T>& d, const std::vector<T>& s, const CopyContext& ctx) {
        d.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) FieldCodec<T>::copy(d[i], s[i], ctx);
    }
};

/// An object reference: the object's path in the scene; null for none.
template <>
struct FieldCodec<Ref<SceneObject>> {
    static const char* typeName() { return "object"; }
    static void save(const Ref<SceneObject>& v, const SaveContext& ctx, json& out);
    static void load(Ref<SceneObject>& v, const json& j, LoadContext& ctx);
    static void copy(Ref<SceneObject>& d, const Ref<SceneObject>& s, const CopyContext& ctx) {
        d = Ref<SceneObject>(ctx.map(s.get()));
    }
};

/// A component reference: the path of its object (the component found there by type).
template <class C>
struct FieldCodec<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static const char* typeName() { return "component"; }
    static void save(const Ref<C>& v, const SaveContext& ctx, json& out) {
        C* c = v.get();
        if (!c) return detail::jsonSetNull(out);
        detail::jsonSetText(out, detail::objectPathFor(*detail::componentOwner(c), ctx));
    }
    static void load(Ref<C>& v, const json& j, LoadContext& ctx) {
        if (detail::jsonIsNull(j)) {
            v.reset();
            return;
        }
        std::string path = detail::jsonText(j, "expected an object path");
        Ref<C>* target = &v;
        ctx.defer(
            [target, path, &ctx] {
                SceneObject* o = ctx.resolveObject(path);
                if (!o) throw DataError("reference \"" + path + "\" names no object");
                Component* c = detail::findComponentOn(o, classInfoOf<C>());
                if (!c) throw DataError("object \"" + path + "\" has no " + classInfoOf<C>().name);
                *target = Ref<C>(static_cast<C*>(c));
            },
            ctx.jsonPath());
    }
    static void copy(Ref<C>& d, const Ref<C>& s, const CopyContext& ctx) {
        d = Ref<C>(static_cast<C*>(ctx.map(static_cast<Component*>(s.get()))));
    }
};

template <>
struct FieldCodec<TemplateRef> {
    static const char* typeName() { return "template"; }
    static void save(const TemplateRef& v, const SaveContext&, json& out) {
        if (v.path.empty()) return detail::jsonSetNull(out);
        detail::jsonSetText(out, v.path);
    }
    static void load(TemplateRef& v, const json& j, LoadContext& ctx);
    static void copy(TemplateRef& d, const TemplateRef& s, const CopyContext&) { d = s; }
};

template <class A>
struct FieldCodec<Asset<A>> {
    static const char* typeName() { return "asset"; }
    static void save(const Asset<A>& v, const SaveContext&, json& out) {
        if (v.path.empty()) return detail::jsonSetNull(out);
        detail::jsonSetText(out, v.path);
    }
    static void load(Asset<A>& v, const json& j, LoadContext& ctx) {
        if (detail::jsonIsNull(j)) {
            v = {};
            return;
        }
        std::string p = detail::jsonText(j, "expected an asset path");
        if (!ctx.resolveAsset) throw DataError("no assets can be loaded here");
        auto a = ctx.resolveAsset(p, typeid(A));
        if (!a) throw DataError("asset \"" + p + "\" not found");
        v.ptr = std::static_pointer_cast<A>(a);
        v.path = p;
    }
    static void copy(Asset<A>& d, const Asset<A>& s, const CopyContext&) { d = s; }
};

/// Records: plain structs declared with RD_RECORD, as JSON objects of their fields.
template <class R>
struct FieldCodec<R, std::enable_if_t<std::is_class_v<R> && !std::is_base_of_v<Component, R> &&
                                      std::is_same_v<typename R::Self, R>>> {
    static const char* typeName() { return R::kTypeName; }
    static void save(const R& v, const SaveContext& ctx, json& out) {
        detail::jsonSetObject(out);
        for (auto& f : classInfoOf<R>().fields) f.saveTo(&v, ctx, detail::jsonMember(out, f.name));
    }
    static void load(R& v, const json& j, LoadContext& ctx) {
        const ClassInfo& ci = classInfoOf<R>();
        detail::jsonForEachMember(j, std::string("expected a ") + R::kTypeName + " object",
                                  [&](const std::string& k, const json& val) {
                                      const FieldInfo* f = ci.field(k);
                                      if (!f) throw DataError("unknown field \"" + k + "\" of " + ci.name);
                                      LoadContext::Scope s(ctx, k);
                                      ctx.nested([&] { f->load(&v, val, ctx); });
                                  });
    }
    static void copy(R& d, const R& s, const CopyContext& ctx) {
        for (auto& f : classInfoOf<R>().fields) f.copy(&d, &s, ctx);
    }
};

}  // namespace rd
