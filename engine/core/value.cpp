// Boxed values: their kinds' names and the typed reads.
#include "engine/value.h"

#include <stdexcept>

#include "engine/scene.h"

namespace rd {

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
    // Reached only for a value outside the listed enumerators.
    return "none";
}

namespace {
// Being noreturn, it lets the typed reads below end in this call without a return value.
[[noreturn]] void wrongKind(ValueKind want, ValueKind have) {
    throw std::invalid_argument(std::string("expected a ") + valueKindName(want) + " argument, got " +
                                valueKindName(have));
}
}  // namespace

std::int32_t Value::asInt() const {
    if (auto* v = std::get_if<std::int32_t>(&data)) return *v;
    wrongKind(ValueKind::Int, kind());
}
// The one read that converts: an Int 3 reads as 3.0, though whole numbers above 2^24 may be
// rounded. The reverse does not hold, and asInt refuses a Float.
float Value::asFloat() const {
    if (auto* v = std::get_if<float>(&data)) return *v;
    if (auto* v = std::get_if<std::int32_t>(&data)) return static_cast<float>(*v);
    wrongKind(ValueKind::Float, kind());
}
bool Value::asBool() const {
    if (auto* v = std::get_if<bool>(&data)) return *v;
    wrongKind(ValueKind::Bool, kind());
}
// The reference points into this Value, so it is good only while the Value lives and keeps its
// text. The same goes for asTextList.
const std::string& Value::asText() const {
    if (auto* v = std::get_if<std::string>(&data)) return *v;
    wrongKind(ValueKind::Text, kind());
}
const std::vector<std::string>& Value::asTextList() const {
    if (auto* v = std::get_if<std::vector<std::string>>(&data)) return *v;
    wrongKind(ValueKind::TextList, kind());
}
// None is accepted as "no object" and gives null; other kinds that are not objects throw.
SceneObject* Value::asObject() const {
    if (auto* v = std::get_if<Ref<SceneObject>>(&data)) return v->get();
    if (isNone()) return nullptr;
    wrongKind(ValueKind::Object, kind());
}

}  // namespace rd
