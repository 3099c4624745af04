#include "engine/json.h"

#include <cmath>
#include <vector>

namespace rd {

std::optional<json> parseJson(std::string_view text, std::string* error) {
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

namespace detail {

json recordShape(const std::function<std::optional<json>(const json&)>& roundTrip) {
    auto start = roundTrip(json::object());
    if (!start) return json::object();
    json shape = std::move(*start);
    // An empty list in the defaults may hold records: probe it with one empty element and keep
    // the element's saved shape when the record takes it. Depth is bounded for self-nesting data.
    std::vector<json::json_pointer> todo = {json::json_pointer()};
    while (!todo.empty()) {
        json::json_pointer p = todo.back();
        todo.pop_back();
        if (p.to_string().size() > 512) continue;
        const json& node = shape[p];
        if (node.is_object()) {
            for (auto& item : node.items()) todo.push_back(p / item.key());
        } else if (node.is_array() && node.empty()) {
            json probe = shape;
            probe[p] = json::array({json::object()});
            auto r = roundTrip(probe);
            if (r && r->contains(p) && (*r)[p].is_array() && (*r)[p].size() == 1 && (*r)[p][0].is_object()) {
                shape[p] = (*r)[p];
                todo.push_back(p / 0);
            }
        }
    }
    return shape;
}

namespace {

void report(std::string* error, const std::string& path, const char* what) {
    if (error && error->empty()) *error = path + ": " + what;
}

bool isWhole(const json& v) {
    if (!v.is_number_float()) return false;
    double d = v.get<double>();
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15;
}

json fit(const json& value, const json& shape, const std::string& path, std::string* error, bool& keep) {
    keep = true;
    if (shape.is_object()) {
        if (!value.is_object()) {
            keep = false;
            report(error, path, "expected an object");
            return nullptr;
        }
        json out = json::object();
        for (auto& item : value.items()) {
            if (item.value().is_null()) continue;
            auto s = shape.find(item.key());
            if (s == shape.end()) continue;
            bool k = false;
            json v = fit(item.value(), *s, path + "/" + item.key(), error, k);
            if (k) out[item.key()] = std::move(v);
        }
        return out;
    }
    if (shape.is_array()) {
        if (!value.is_array()) {
            keep = false;
            report(error, path, "expected a list");
            return nullptr;
        }
        if (shape.size() != 1) return value;  // a list of plain values: the field's reader checks it
        json out = json::array();
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i].is_null()) continue;
            bool k = false;
            json v = fit(value[i], shape[0], path + "/" + std::to_string(i), error, k);
            if (k) out.push_back(std::move(v));
        }
        return out;
    }
    if (shape.is_boolean()) {
        if (value.is_boolean()) return value;
        keep = false;
        report(error, path, "expected true or false");
        return nullptr;
    }
    if (shape.is_number_integer()) {
        if (value.is_number_integer()) return value;
        if (isWhole(value)) return json(static_cast<long long>(value.get<double>()));
        keep = false;
        report(error, path, "expected an integer");
        return nullptr;
    }
    if (shape.is_number()) {
        if (value.is_number()) return value;
        keep = false;
        report(error, path, "expected a number");
        return nullptr;
    }
    if (shape.is_string()) {
        // Enumerations are saved as names but may be read from numbers too.
        if (value.is_string() || value.is_number_integer()) return value;
        keep = false;
        report(error, path, "expected a text");
        return nullptr;
    }
    return value;  // null in the shape (a reference, an absent value): the field's reader decides
}

}  // namespace

json fitToShape(const json& value, const json& shape, std::string* error) {
    bool keep = false;
    json out = fit(value, shape, "", error, keep);
    if (error && !error->empty() && (*error)[0] == '/') error->erase(0, 1);
    return keep ? out : json::object();
}

}  // namespace detail

}  // namespace rd
