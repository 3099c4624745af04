/*
 * Converts between keys and their names through one table, and formats a Rect as text.
 */
#include <cctype>
#include <cstdio>

#include "engine/input.h"

namespace rd {

namespace {
// Indexed by the numeric value of Key, so the order must match the enum: W is entry 22, for
// example. The assertion below compares only the count, and it relies on RightAlt being the last
// key.
constexpr const char* kKeyNames[] = {
    "A",         "B",         "C",          "D",         "E",          "F",           "G",
    "H",         "I",         "J",          "K",         "L",          "M",           "N",
    "O",         "P",         "Q",          "R",         "S",          "T",           "U",
    "V",         "W",         "X",          "Y",         "Z",          "Alpha0",      "Alpha1",
    "Alpha2",    "Alpha3",    "Alpha4",     "Alpha5",    "Alpha6",     "Alpha7",      "Alpha8",
    "Alpha9",    "Escape",    "Return",     "Space",     "Tab",        "Backspace",   "UpArrow",
    "DownArrow", "LeftArrow", "RightArrow", "LeftShift", "RightShift", "LeftControl", "RightControl",
    "LeftAlt",   "RightAlt",
};
constexpr size_t kKeyCount = sizeof(kKeyNames) / sizeof(kKeyNames[0]);
static_assert(kKeyCount == static_cast<size_t>(Key::RightAlt) + 1, "a key without a name");

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter because tolower is undefined for negative char values other than EOF.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

// On failure out keeps its old value, so callers must check the result before using it.
bool keyFromName(std::string_view name, Key& out) {
    for (size_t i = 0; i < kKeyCount; ++i)
        if (sameIgnoringCase(name, kKeyNames[i])) {
            out = static_cast<Key>(i);
            return true;
        }
    return false;
}

const char* keyName(Key key) {
    // A negative value turns into a huge index here and ends up as "?" as well.
    auto i = static_cast<size_t>(key);
    return i < kKeyCount ? kKeyNames[i] : "?";
}

std::string Rect::toString() const {
    char buf[160];
    // Output longer than the buffer is cut off but still terminated.
    std::snprintf(buf, sizeof buf, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", x, y, width, height);
    return buf;
}

}  // namespace rd
