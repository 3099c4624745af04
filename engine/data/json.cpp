/*
 * Parses JSON with errors that name the place, and trims loaded values to what a record can hold.
 * Parsing feeds the library's events through a builder that tracks the current path, and a refusal
 * becomes a LoadFailure. Separately, recordShape learns a record's layout by saving its defaults,
 * and fitToShape walks a value alongside that layout, dropping members that do not match. The
 * first mismatch is reported, while the remaining members are still kept.
 */
#include "engine/json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/data/scene_loader.h"

namespace rd {

namespace {

std::string lineColumn(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

/// Builds the tree through the library's own builder while keeping the JSON path of the value
/// being read, so a refusal (too deep, a number out of range, a syntax error) names where it is.
class PathTrackingBuilder {
public:
    // The false turns off exceptions in the library's builder, so errors come back as return
    // values. The text is only viewed and has to outlive the builder.
    PathTrackingBuilder(json& root, std::string_view text) : dom_(root, false), text_(text) {}

    bool null() { return scalar() && dom_.null(); }
    bool boolean(bool v) { return scalar() && dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return scalar() && dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar() && dom_.number_unsigned(v); }
    // The range check precedes scalar(), which moves the list index on, so the error path names
    // the refused number itself. 1e39 fits a double but is refused here.
    bool number_float(json::number_float_t v, const json::string_t& s) {
        // Game values are 32-bit floats: a number beyond them would be read as infinite.
        if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
            return refuse("the number " + s + " is beyond the range of a 32-bit float");
        return scalar() && dom_.number_float(v, s);
    }
    bool string(json::string_t& v) { return scalar() && dom_.string(v); }
    bool binary(json::binary_t& v) { return scalar() && dom_.binary(v); }
    // open() runs first, so a level that is too deep is refused before the library adds it to the
    // tree.
    bool start_object(std::size_t n) { return open(true) && dom_.start_object(n); }
    bool key(json::string_t& k) {
        // Remembered until the next key, so an error inside the member's value can name it.
        levels_.back().key = k;
        return dom_.key(k);
    }
    bool end_object() { return close() && dom_.end_object(); }
    bool start_array(std::size_t n) { return open(false) && dom_.start_array(n); }
    bool end_array() { return close() && dom_.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
        // The first reason is kept; a later error does not replace it.
        if (reason_.empty()) {
            std::string what = ex.what();
            // The library prefixes "[json.exception.KIND.N] parse error at "; keep the readable rest.
            if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
            // 15 is the length of "parse error at ".
            if (what.rfind("parse error at ", 0) == 0) what = what.substr(15);
            // Id 406 is the library's error for a number too large even for a double. The place is
            // worked out here by stepping back over the token: position 8 with a 5-byte token
            // gives offset 3. The min keeps the unsigned subtraction from wrapping.
            if (ex.id == 406)
                what = lineColumn(text_, position - std::min(position, token.size())) + ": the number " +
                       token + " is out of range";
            reason_ = "not valid JSON: " + what;
            path_ = currentPath();
        }
        return false;
    }

    const std::string& reason() const { return reason_; }
    const std::string& path() const { return path_; }

private:
    struct Level {
        bool object;
        std::string key;
        std::size_t index = 0;
    };

    // An object level adds its current key and a list level its current index. After two elements
    // of the list "items" the path is "/items/2", the element now being read. The root alone is
    // "/".
    std::string currentPath() const {
        std::string p;
        for (const Level& l : levels_) p += "/" + (l.object ? l.key : std::to_string(l.index));
        return p.empty() ? "/" : p;
    }
    bool refuse(std::string reason) {
        reason_ = std::move(reason);
        path_ = currentPath();
        return false;
    }
    // Counts a finished value in the enclosing list, so the index points at the next element. It
    // returns true just so that it can be chained before the builder call.
    bool scalar() {
        if (!levels_.empty() && !levels_.back().object) ++levels_.back().index;
        return true;
    }
    bool open(bool object) {
        // Exactly kMaxJsonDepth open levels are allowed; the next one is refused.
        if (levels_.size() >= kMaxJsonDepth)
            return refuse("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        levels_.push_back(Level{object, {}, 0});
        return true;
    }
    bool close() {
        levels_.pop_back();
        // After the pop, the closed object or list counts as one element of the list around it.
        return scalar();
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::string_view text_;
    std::vector<Level> levels_;
    std::string reason_, path_;
};

}  // namespace

json parseJsonText(std::string_view text) {
    // The reader would stop at a NUL byte and take what follows as the end of the input.
    if (auto nul = text.find('\0'); nul != std::string_view::npos)
        throw LoadFailure{"/", "not valid JSON: " + lineColumn(text, nul) + ": a NUL byte"};
    json root;
    PathTrackingBuilder builder(root, text);
    // The final true makes the parse strict: anything but whitespace after the value is an error.
    bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
    if (!ok || !builder.reason().empty())
        throw LoadFailure{builder.path(), builder.reason().empty() ? "not valid JSON" : builder.reason()};
    return root;
}

// The variant that does not throw on a refusal: it returns nothing and, if asked, a message. The
// path is left out when it is just the root. On success the error string is not touched.
std::optional<json> parseJson(std::string_view text, std::string* error) {
    try {
        return parseJsonText(text);
    } catch (const LoadFailure& f) {
        if (error) *error = f.path == "/" ? f.reason : f.path + ": " + f.reason;
        return std::nullopt;
    }
}

namespace detail {

// Loading an empty object and saving it again yields each saved field with its default, which
// serves as the layout. If even that fails, the shape is empty and fitToShape then drops every
// member of an object.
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
        // This length limit on the path is what ends the walk for a record that contains a list of
        // its own kind.
        if (p.to_string().size() > 512) continue;
        const json& node = shape[p];
        if (node.is_object()) {
            for (auto& item : node.items()) todo.push_back(p / item.key());
        } else if (node.is_array() && node.empty()) {
            // The probe is a copy, so a refused attempt leaves the shape as it was.
            json probe = shape;
            probe[p] = json::array({json::object()});
            auto r = roundTrip(probe);
            // Taken only if exactly one object comes back. A list of records then gains a sample
            // element; a list that refuses or discards the empty object stays empty, which fit
            // reads as "plain values".
            if (r && r->contains(p) && (*r)[p].is_array() && (*r)[p].size() == 1 && (*r)[p][0].is_object()) {
                shape[p] = (*r)[p];
                // The new element may itself hold empty lists, so it is walked too.
                todo.push_back(p / 0);
            }
        }
    }
    return shape;
}

namespace {

// Only the first problem is kept, so the caller's string must start out empty.
void report(std::string* error, const std::string& path, const char* what) {
    if (error && error->empty()) *error = path + ": " + what;
}

// Accepts 3.0 but not 3.5. The bound lies just below 2^53, up to which a double holds every whole
// number exactly, so the cast to an integer loses nothing.
bool isWhole(const json& v) {
    if (!v.is_number_float()) return false;
    double d = v.get<double>();
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15;
}

// Returns the part of value that matches shape. When keep comes back false the returned null is
// only a placeholder, and the caller leaves the member out.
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
            // A null member is treated as absent, and a key the shape does not know is dropped
            // without an error.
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
            // Null elements are dropped and later ones move up: a record, null, a record becomes
            // two records. Error paths still use the original index.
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
        // A float such as 3.0 is accepted for an integer field and stored as 3.
        if (isWhole(value)) return json(static_cast<long long>(value.get<double>()));
        keep = false;
        report(error, path, "expected an integer");
        return nullptr;
    }
    // Integers are numbers too, so this test has to follow the integer one. A decimal field also
    // takes a plain 3.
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

// Fits a whole record. A value that is no object where one is expected gives an empty object, so
// the record keeps its defaults. The leading slash is cut from the message, so "/items/0" reads
// "items/0".
json fitToShape(const json& value, const json& shape, std::string* error) {
    bool keep = false;
    json out = fit(value, shape, "", error, keep);
    if (error && !error->empty() && (*error)[0] == '/') error->erase(0, 1);
    return keep ? out : json::object();
}

}  // namespace detail

}  // namespace rd
