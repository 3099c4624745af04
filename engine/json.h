#pragma once
// The game's JSON reader: key tests, typed conversions, and records filled by field names.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene.h"

namespace rd {

/// Parses text; nullopt (and the reason in error) when it is not JSON.
std::optional<json> parseJson(std::string_view text, std::string* error = nullptr);

namespace detail {
/// The shape of a record's JSON: every field with its default as saved, nested records as
/// objects, lists of records as a list of one element's shape. `roundTrip` loads a JSON value
/// into a fresh record and saves it again (nullopt when the record refuses it).
json recordShape(const std::function<std::optional<json>(const json&)>& roundTrip);
/// The value with what the shape does not know dropped at every depth: unknown keys, nulls,
/// values of the wrong kind (the first reported in `error` with its path); a whole number written
/// as a float (200.0) becomes an integer where the shape has one.
json fitToShape(const json& value, const json& shape, std::string* error);
}  // namespace detail

/// Fills a record's described fields from the object's keys of the same names, the way a host's
/// data needs it: nested records and lists of records are filled by name at every depth, keys
/// the record does not describe and nulls are ignored everywhere, and a value of the wrong type
/// leaves its field as it was and is reported in `error` (the first such problem). Returns false
/// when j is not an object.
template <class R>
bool fillRecord(const json& j, R& record, std::string* error = nullptr) {
    if (!j.is_object()) {
        if (error) *error = "expected an object";
        return false;
    }
    static const json shape = detail::recordShape([](const json& probe) -> std::optional<json> {
        R r;
        LoadContext ctx;
        try {
            FieldCodec<R>::load(r, probe, ctx);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        json saved;
        FieldCodec<R>::save(r, SaveContext{}, saved);
        return saved;
    });
    const json clean = detail::fitToShape(j, shape, error);
    LoadContext ctx;
    for (const FieldInfo& f : classInfoOf<R>().fields) {
        auto it = clean.find(f.name);
        if (it == clean.end()) continue;
        try {
            LoadContext::Scope scope(ctx, f.name);
            f.load(&record, *it, ctx);
        } catch (const std::exception& e) {
            if (error && error->empty()) *error = f.name + ": " + e.what();
        }
    }
    return true;
}

/// Writes a record's described fields as a JSON object.
template <class R>
json recordToJson(const R& record) {
    json out;
    FieldCodec<R>::save(record, SaveContext{}, out);
    return out;
}

}  // namespace rd
