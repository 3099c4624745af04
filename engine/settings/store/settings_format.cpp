/*
 * Converts the settings map to JSON text and back, and checks text for UTF-8. Encoding wraps one
 * type-tagged object per entry in a root that carries a version number. Decoding walks the same
 * shape from the outside in, and a fault found before the entries are reached ends it with no
 * result. The functions share no state, only the shape, so a change to the encoder needs its match
 * in the decoder.
 */
#include "engine/settings/store/settings_format.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace rd::settings {

namespace {

using nlohmann::json;

// Compared for equality on reading, so raising it makes files with the former number unreadable
// unless decodeValues learns to accept them too.
constexpr int formatVersion = 1;

json encodeValue(const SettingValue& value) {
    json out = json::object();
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        out["int"] = *i;
    } else if (const auto* f = std::get_if<float>(&value)) {
        // NaN and infinities must be caught before the plain number case, because the JSON library
        // would write them as null. The sign and payload of a NaN are not kept.
        if (std::isnan(*f)) {
            out["float"] = "nan";
        } else if (std::isinf(*f)) {
            out["float"] = *f > 0 ? "inf" : "-inf";
        } else {
            // A float widens to double exactly, and the double is written so it reads back the
            // same, so the float survives the round trip bit for bit.
            out["float"] = static_cast<double>(*f);
        }
    } else {
        out["string"] = std::get<std::string>(value);
    }
    return out;
}

// The reason is worded as the rest of a sentence, since decodeValues puts the key in front of it.
// {"int": 5} gives an int32 5; {"int": 5, "float": 5.0} has two members and is refused.
std::optional<SettingValue> decodeValue(const json& entry, std::string& reason) {
    if (!entry.is_object() || entry.size() != 1) {
        reason = "is not an object with one type member";
        return std::nullopt;
    }
    const auto member = entry.begin();
    const std::string& type = member.key();
    const json& v = member.value();
    if (type == "int") {
        if (v.is_number_integer()) {
            // The parser holds non-negative integers as unsigned, so they are compared as
            // unsigned: 18446744073709551615 read as int64 would turn into -1 and pass. 2147483647
            // fits, 2147483648 does not.
            const bool fits =
                v.is_number_unsigned()
                    ? v.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int32_t>::max()}
                    : v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                          v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
            if (fits) return SettingValue{static_cast<std::int32_t>(v.get<std::int64_t>())};
        }
        reason = "has an \"int\" that is not a 32-bit integer";
        return std::nullopt;
    }
    if (type == "float") {
        if (v.is_number()) {
            const double d = v.get<double>();
            // Checked before the cast, since narrowing a double beyond the float range is
            // undefined; 1e39 is refused. A whole number is accepted as well, so {"float": 5}
            // reads as 5.0f.
            if (std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())) {
                return SettingValue{static_cast<float>(d)};
            }
        } else if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            if (s == "nan") return SettingValue{std::numeric_limits<float>::quiet_NaN()};
            if (s == "inf") return SettingValue{std::numeric_limits<float>::infinity()};
            if (s == "-inf") return SettingValue{-std::numeric_limits<float>::infinity()};
        }
        reason = "has a \"float\" that is not a float";
        return std::nullopt;
    }
    if (type == "string") {
        if (v.is_string()) return SettingValue{v.get<std::string>()};
        reason = "has a \"string\" that is not a string";
        return std::nullopt;
    }
    reason = "has an unknown type \"" + type + "\"";
    return std::nullopt;
}

}  // namespace

// Keys and texts must already be valid UTF-8, because dump() throws on other bytes.
std::string encodeValues(const Values& values) {
    json entries = json::object();
    for (const auto& [key, value] : values) entries[key] = encodeValue(value);
    json root = {{"version", formatVersion}, {"values", std::move(entries)}};
    // Indented so a player or tester can read and edit it; texts stay raw UTF-8.
    return root.dump(2) + "\n";
}

std::optional<Values> decodeValues(std::string_view bytes, std::string& reason,
                                   std::vector<std::string>* dropped) {
    json root;
    try {
        root = json::parse(bytes);
    } catch (const json::exception& e) {
        reason = std::string("not valid JSON: ") + e.what();
        return std::nullopt;
    }
    if (!root.is_object()) {
        reason = "the top level is not an object";
        return std::nullopt;
    }
    const auto version = root.find("version");
    if (version == root.end() || !version->is_number_integer()) {
        reason = "no integer \"version\"";
        return std::nullopt;
    }
    if (version->get<std::int64_t>() != formatVersion) {
        reason = "unsupported version " + version->dump();
        return std::nullopt;
    }
    const auto entries = root.find("values");
    if (entries == root.end() || !entries->is_object()) {
        reason = "no \"values\" object";
        return std::nullopt;
    }
    Values values;
    for (const auto& [key, entry] : entries->items()) {
        std::string why;
        auto value = decodeValue(entry, why);
        if (!value) {
            if (dropped) {
                dropped->push_back("value \"" + key + "\" " + why);
                continue;
            }
            reason = "value \"" + key + "\" " + why;
            return std::nullopt;
        }
        values.emplace(key, std::move(*value));
    }
    return values;
}

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        // The lead byte gives the length and the top bits. For E4 B8 AD two more bytes follow, and
        // the parts 4, 38 and 2D (hex) join to code point 4E2D.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Keeps the loop below inside the text: with E4 B8 at the end, two bytes are left where
        // three are needed.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // The smallest code point that needs each length, indexed by the number of extra bytes. C0
        // AF joins to 2F, which is below 80 hex and so overlong.
        static constexpr std::uint32_t minForLength[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

}  // namespace rd::settings
