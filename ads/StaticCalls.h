#pragma once
// Static operations and singletons' operations callable by name from scenario steps, with plain
// JSON arguments converted to the parameters' types: a string names an enumeration value or is a
// text; a number is an int, a float or an enumeration's raw value; true/false a bool; a list a
// list of values; null none.
#include <any>
#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/reflect.h"

namespace ads {

/// One callable operation: checks and converts the arguments (throwing rd::DataError with the
/// reason), then calls.
struct StaticCall {
    /// At most this many arguments; those left out are null.
    size_t maxArgs = 0;
    std::function<void(const rd::json& args)> check;
    std::function<void(const rd::json& args)> call;
};

template <class T>
struct ArgFromJson;

template <>
struct ArgFromJson<std::string> {
    static std::string from(const rd::json& j) {
        if (!j.is_string()) throw rd::DataError("expected a text");
        return j.get<std::string>();
    }
};
template <>
struct ArgFromJson<bool> {
    static bool from(const rd::json& j) {
        if (!j.is_boolean()) throw rd::DataError("expected true or false");
        return j.get<bool>();
    }
};
template <>
struct ArgFromJson<int> {
    static int from(const rd::json& j) {
        if (!j.is_number_integer()) throw rd::DataError("expected an integer");
        auto v = j.get<long long>();
        if (v < INT32_MIN || v > INT32_MAX) throw rd::DataError("integer out of the 32-bit range");
        return static_cast<int>(v);
    }
};
template <>
struct ArgFromJson<float> {
    static float from(const rd::json& j) {
        if (!j.is_number()) throw rd::DataError("expected a number");
        return j.get<float>();
    }
};
template <class E>
requires std::is_enum_v<E>
struct ArgFromJson<E> {
    static E from(const rd::json& j) {
        if (j.is_string()) {
            for (auto& e : rdEnumNames(E{}))
                if (e.name == j.get<std::string>()) return e.value;
            throw rd::DataError("unknown value \"" + j.get<std::string>() + "\"");
        }
        // A raw value need not have a name: callers may pass values outside the enumeration.
        if (j.is_number_integer()) return static_cast<E>(ArgFromJson<int>::from(j));
        throw rd::DataError("expected a value name or a number");
    }
};
/// A value of any kind, as a list of values holds it.
inline std::any anyFromJson(const rd::json& j) {
    if (j.is_null()) return {};
    if (j.is_string()) return j.get<std::string>();
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number_integer()) return ArgFromJson<int>::from(j);
    if (j.is_number()) return j.get<float>();
    if (j.is_array()) {
        std::vector<std::any> out;
        for (auto& e : j) out.push_back(anyFromJson(e));
        return out;
    }
    throw rd::DataError("expected a text, a number, true/false, a list or null");
}
template <>
struct ArgFromJson<std::vector<std::any>> {
    static std::vector<std::any> from(const rd::json& j) {
        if (!j.is_array()) throw rd::DataError("expected a list");
        return std::any_cast<std::vector<std::any>>(anyFromJson(j));
    }
};
template <class T>
struct ArgFromJson<std::optional<T>> {
    static std::optional<T> from(const rd::json& j) {
        if (j.is_null()) return std::nullopt;
        return ArgFromJson<T>::from(j);
    }
};

/// A call of `fn` with the arguments converted to A...; arguments left out are null, which only
/// an optional parameter takes.
template <class... A, class F>
StaticCall staticCall(F fn) {
    StaticCall c;
    c.maxArgs = sizeof...(A);
    auto convert = [](const rd::json& args) {
        [[maybe_unused]] size_t i = 0;
        auto one = [&]<class T>(std::type_identity<T>) -> T {
            size_t at = i++;
            rd::json v = at < args.size() ? args[at] : rd::json(nullptr);
            try {
                return ArgFromJson<T>::from(v);
            } catch (const rd::DataError& e) {
                throw rd::DataError("argument " + std::to_string(at + 1) + ": " + e.what());
            }
        };
        (void)one;  // unused for operations without parameters
        return std::tuple<A...>{one(std::type_identity<A>{})...};
    };
    c.check = [convert](const rd::json& args) { (void)convert(args); };
    c.call = [convert, fn](const rd::json& args) { std::apply(fn, convert(args)); };
    return c;
}

/// The calls of the ads folder by "Class.operation".
const std::map<std::string, StaticCall, std::less<>>& staticCalls();

}  // namespace ads
