#pragma once
// Strict reading of the animation data files: every error names the place in the document
// ("/curves/2/rotation/keys/0") and the reason, as a DataError.
#include <filesystem>
#include <glm/glm.hpp>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace rd::animdata {

using json = nlohmann::json;

[[noreturn]] void fail(const std::string& where, const std::string& why);
/// The place of a member or an element below `where`.
std::string at(const std::string& where, std::string_view key);
std::string at(const std::string& where, size_t index);

const json& requireObject(const json& j, const std::string& where);
const json& requireArray(const json& j, const std::string& where);
/// Refuses members other than those listed.
void onlyKeys(const json& obj, std::initializer_list<std::string_view> allowed, const std::string& where);
/// A finite number.
float number(const json& j, const std::string& where);
std::string text(const json& j, const std::string& where);
bool boolean(const json& j, const std::string& where);
glm::vec3 vec3(const json& j, const std::string& where);

/// Parses a JSON file; throws DataError with the parser's reason, runtime_error when unreadable.
json readFile(const std::filesystem::path& file);

}  // namespace rd::animdata
