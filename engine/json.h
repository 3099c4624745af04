#pragma once
// The game's JSON reader: key tests, typed conversions, and records filled by field names.
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene.h"

namespace rd {

/// Parses text; nullopt (and the reason in error) when it is not JSON.
std::optional<json> parseJson(std::string_view text, std::string* error = nullptr);

/// Fills a record's described fields from the object's keys of the same names. Keys the record
/// does not describe are ignored; a value of the wrong type leaves the field as it was and is
/// reported in `error` (the first such problem). Returns false when j is not an object.
template <class R>
bool fillRecord(const json& j, R& record, std::string* error = nullptr) {
    if (!j.is_object()) {
        if (error) *error = "expected an object";
        return false;
    }
    LoadContext ctx;
    for (const FieldInfo& f : classInfoOf<R>().fields) {
        auto it = j.find(f.name);
        if (it == j.end() || it->is_null()) continue;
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
    return FieldCodec<R>::save(record, SaveContext{});
}

}  // namespace rd
