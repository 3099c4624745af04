/*
 * Turns a named event into one JSON object and appends it to the current engine's analytics file.
 * Both refusals return before the file is touched, so a refused event leaves only a warning.
 */
#include "engine/services.h"

#include <nlohmann/json.hpp>
#include "engine/services/service_files.h"

namespace rd {

std::filesystem::path Analytics::file() { return Engine::current().dataDir() / "analytics.jsonl"; }

bool Analytics::customEvent(std::string_view name) { return customEvent(name, json::object()); }

bool Analytics::customEvent(std::string_view name, const json& parameters) {
    if (name.empty()) {
        Log::warning("analytics: an event needs a name");
        return false;
    }
    if (!parameters.is_object()) {
        Log::warning("analytics: parameters of \"" + std::string(name) +
                     "\" must be an object of named values");
        return false;
    }
    // The indent of -1 makes dump write without line breaks, and newlines inside texts come out
    // escaped, so an event stays on one line.
    json line = {{"time", services::utcNow()}, {"event", std::string(name)}, {"parameters", parameters}};
    // Texts from anywhere may hold broken UTF-8; the line is written anyway, with replacements.
    std::string err = services::appendLine(file(), line.dump(-1, ' ', false, json::error_handler_t::replace));
    if (!err.empty()) {
        Log::warning("analytics: " + err);
        return false;
    }
    return true;
}

}  // namespace rd
