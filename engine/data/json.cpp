#include "engine/json.h"

namespace rd {

std::optional<json> parseJson(std::string_view text, std::string* error) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

}  // namespace rd
