#pragma once
// Boxed values: the one argument and the result of operations called by name (messages, UI
// bindings, host callbacks, delayed calls, scenario calls).
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/ref.h"

namespace rd {

class SceneObject;

enum class ValueKind { None, Int, Float, Bool, Text, TextList, Object };

const char* valueKindName(ValueKind kind);

struct Value {
    using Storage = std::variant<std::monostate, std::int32_t, float, bool, std::string,
                                 std::vector<std::string>, Ref<SceneObject>>;
    Storage data;

    Value() = default;
    Value(std::int32_t v) : data(v) {}
    Value(float v) : data(v) {}
    Value(bool v) : data(v) {}
    Value(std::string v) : data(std::move(v)) {}
    Value(const char* v) : data(std::string(v)) {}
    Value(std::vector<std::string> v) : data(std::move(v)) {}
    Value(Ref<SceneObject> v) : data(std::move(v)) {}

    ValueKind kind() const { return static_cast<ValueKind>(data.index()); }
    bool isNone() const { return kind() == ValueKind::None; }
    /// Typed reads; throw std::invalid_argument naming both kinds when the value has another
    /// kind. An int widens to a float.
    std::int32_t asInt() const;
    float asFloat() const;
    bool asBool() const;
    const std::string& asText() const;
    const std::vector<std::string>& asTextList() const;
    SceneObject* asObject() const;
};

}  // namespace rd
