/*
 * Checks and converts parsed JSON one value at a time. Each reader takes the value and its place
 * in the document, tests the type first, and leaves through fail() when the test does not pass, so
 * a returned value is already valid. Callers extend the place with at() as they descend, which
 * lets an error deep in a nested list still name its full position.
 */
#include "engine/animation/json_read.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/scene.h"  // reflect.h alone does not compile

namespace rd::animdata {

void fail(const std::string& where, const std::string& why) {
    throw DataError((where.empty() ? std::string("/") : where) + ": " + why);
}

// A place grows by one step: at("/bones", 0) gives "/bones/0". An empty place stands for the
// document's root, which fail() prints as "/".
std::string at(const std::string& where, std::string_view key) { return where + "/" + std::string(key); }
std::string at(const std::string& where, size_t index) { return where + "/" + std::to_string(index); }

const json& requireObject(const json& j, const std::string& where) {
    if (!j.is_object()) fail(where, "expected an object");
    return j;
}

const json& requireArray(const json& j, const std::string& where) {
    if (!j.is_array()) fail(where, "expected a list");
    return j;
}

void onlyKeys(const json& obj, std::initializer_list<std::string_view> allowed, const std::string& where) {
    for (auto& [k, v] : obj.items()) {
        bool known = false;
        for (auto a : allowed) known = known || a == k;
        if (!known) {
            std::string names;
            for (auto a : allowed) names += (names.empty() ? "" : ", ") + std::string(a);
            fail(at(where, k), "unknown member (one of: " + names + ")");
        }
    }
}

float number(const json& j, const std::string& where) {
    if (!j.is_number()) fail(where, "expected a number");
    double d = j.get<double>();
    // The bound lies just under the largest float (about 3.4e38), so the narrowing below cannot
    // give infinity.
    if (!std::isfinite(d) || std::abs(d) > 3.0e38) fail(where, "number out of range");
    return static_cast<float>(d);
}

std::string text(const json& j, const std::string& where) {
    if (!j.is_string()) fail(where, "expected a text");
    return j.get<std::string>();
}

bool boolean(const json& j, const std::string& where) {
    if (!j.is_boolean()) fail(where, "expected true or false");
    return j.get<bool>();
}

glm::vec3 vec3(const json& j, const std::string& where) {
    // The size is checked before indexing; each component then goes through number(), so a bad y
    // is reported at ".../1".
    if (!j.is_array() || j.size() != 3) fail(where, "expected [x, y, z]");
    return {number(j[0], at(where, 0)), number(j[1], at(where, 1)), number(j[2], at(where, 2))};
}

json readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    try {
        return json::parse(in);
    } catch (const json::parse_error& e) {
        throw DataError(std::string("/: not valid JSON: ") + e.what());
    }
}

}  // namespace rd::animdata
