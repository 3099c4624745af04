#pragma once
// The settings file's JSON shape, version 1:
//
//   {
//     "version": 1,
//     "values": {
//       "bestscore": {"int": 3},
//       "lens": {"float": 5.0},
//       "Agree to the privacy policy": {"string": "Agreed"}
//     }
//   }
//
// Each value is an object with exactly one member naming its type, so an int 5 and a float 5.0
// stay distinct. Ints are within int32. Floats are written as the exact decimal of the float;
// NaN and infinities, which JSON cannot hold, are written as the strings "nan", "inf", "-inf".
// Keys and texts are UTF-8, written as is (not \u-escaped). Other top-level members are ignored.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/settings_store.h"

namespace rd::settings {

using Values = std::map<std::string, SettingValue, std::less<>>;

/// The file's bytes for the values.
std::string encodeValues(const Values& values);

/// The values in a file's bytes, or nothing with `reason` saying what is wrong (first fault only).
/// With `dropped`, an entry that cannot be read is left out with its reason appended there, and
/// every other entry is kept; only a file that is not a settings file at all gives nothing.
std::optional<Values> decodeValues(std::string_view bytes, std::string& reason,
                                   std::vector<std::string>* dropped = nullptr);

/// True if the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

}  // namespace rd::settings
