/*
 * Holds typed settings in memory, fills them from a JSON file on construction and writes the whole
 * set back on a flush. The setters check for UTF-8 and pass through store(), which marks the set
 * as changed only on a real difference; close() and the destructor save only if that mark is set.
 * Reads take a stored value of the asked type or else a default, which is either passed in or
 * registered beforehand. Registered defaults live in a map of their own and are not saved. If a
 * damaged file can be neither read nor moved away, saving stays off.
 */
#include "engine/settings_store.h"

#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/settings/store/settings_file.h"
#include "engine/settings/store/settings_format.h"

namespace rd {

namespace {

// Far above anything the game stores; a bigger file is taken as damaged rather than loaded.
constexpr std::size_t maxFileBytes = 16u << 20;

const char* typeName(SettingType type) {
    switch (type) {
        case SettingType::Int:
            return "int";
        case SettingType::Float:
            return "float";
        case SettingType::String:
            return "string";
    }
    return "?";
}

// The bare value without the type tag used in the file. A float widens to double, so 0.1f prints
// with the extra digits of its exact value.
nlohmann::json toJson(const SettingValue& value) {
    return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

// Floats compare by bits, so writing -0.0 over 0.0 (or one NaN over another) is a change.
bool sameValue(const SettingValue& a, const SettingValue& b) {
    // For other pairs the variant's own comparison also compares the type, so an int 5 over a
    // float 5.0 counts as a change.
    const auto* fa = std::get_if<float>(&a);
    const auto* fb = std::get_if<float>(&b);
    if (fa && fb) return std::memcmp(fa, fb, sizeof(float)) == 0;
    return a == b;
}

}  // namespace

// Depends on the order of the alternatives in SettingValue: int32, float, string. Reordering them
// there would mislabel values here.
SettingType settingTypeOf(const SettingValue& value) {
    switch (value.index()) {
        case 0:
            return SettingType::Int;
        case 1:
            return SettingType::Float;
        default:
            return SettingType::String;
    }
}

// The parameter has been moved from by the time file_ is built, so file_ uses the member, and
// folder_ must be declared before it. load() may report, so it runs after reporter_ is set.
SettingsStore::SettingsStore(std::filesystem::path folder, SettingsReporter report)
    : folder_(std::move(folder)), file_(folder_ / fileName), reporter_(std::move(report)) {
    load();
}

SettingsStore::~SettingsStore() {
    try {
        close();
    } catch (...) {
        // A destructor must not throw; close() reports its own failures.
    }
}

// Ends in one of four ways: no file, all entries loaded, some entries dropped with a copy kept, or
// a file that is unusable as a whole and gets moved aside. In the first and last, values_ stays
// empty and reads give defaults.
void SettingsStore::load() {
    // Left by a process killed mid-write; never a source of data, since the rename that would
    // have made one the real file did not happen.
    if (auto left = settings::removeStaleTemps(file_); !left.empty()) {
        report(SettingsReportLevel::Warning, "settings: cannot remove leftover temporary files: " + left);
    }
    std::string bytes;
    std::string problem;
    switch (settings::readWholeFile(file_, bytes, problem, maxFileBytes)) {
        case settings::ReadStatus::Missing:
            return;
        case settings::ReadStatus::Ok:
            // Passing the dropped list makes decodeValues survive bad entries, so an empty result
            // here means the root itself is wrong. That case leaves the switch and is treated like
            // a failed read, with the reason in problem.
            if (std::vector<std::string> dropped;
                auto values = settings::decodeValues(bytes, problem, &dropped)) {
                values_ = std::move(*values);
                if (dropped.empty()) return;
                // The other entries stay (the best score, an unlock); the file as it was is kept
                // for inspection, since the next save writes it without the dropped entries.
                std::string copyError, list;
                for (const auto& d : dropped) list += (list.empty() ? "" : "; ") + d;
                // Written from the bytes already read, so the copy matches what was decoded.
                auto copy = settings::copyAside(file_, bytes, copyError);
                report(SettingsReportLevel::Error,
                       "settings: " + file_.string() + ": dropped " + list +
                           (copy ? "; the file as it was is kept as " + copy->string()
                                 : "; cannot keep a copy of the file (" + copyError + ")"));
                return;
            }
            break;
        case settings::ReadStatus::Failed:
            break;
    }
    std::string moveError;
    // The rename frees the name, so a later flush creates a fresh file.
    if (auto aside = settings::moveAside(file_, moveError)) {
        report(SettingsReportLevel::Error, "settings: cannot read " + file_.string() + " (" + problem +
                                               "); moved it aside to " + aside->string() +
                                               " and starting from defaults");
    } else {
        canSave_ = false;
        report(SettingsReportLevel::Error,
               "settings: cannot read " + file_.string() + " (" + problem + ") nor move it aside (" +
                   moveError + "); starting from defaults and not saving, so it is not overwritten");
    }
}

void SettingsStore::report(SettingsReportLevel level, const std::string& text) const {
    if (reporter_) {
        reporter_(level, text);
    } else {
        std::cerr << (level == SettingsReportLevel::Error ? "[error] " : "[warning] ") << text << '\n';
    }
}

const SettingValue* SettingsStore::registered(std::string_view key) const {
    const auto it = registered_.find(key);
    return it == registered_.end() ? nullptr : &it->second;
}

std::int32_t SettingsStore::getInt(std::string_view key, std::int32_t defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : defaultValue;
}

float SettingsStore::getFloat(std::string_view key, float defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string SettingsStore::getString(std::string_view key, const std::string& defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : defaultValue;
}

// A registered default counts only if it has the asked type: with 5.0f registered and nothing
// stored, getInt gives 0. The stored value still comes first, through the overload with a default.
std::int32_t SettingsStore::getInt(std::string_view key) const {
    const auto* def = registered(key);
    const auto* v = def ? std::get_if<std::int32_t>(def) : nullptr;
    return getInt(key, v ? *v : 0);
}

float SettingsStore::getFloat(std::string_view key) const {
    const auto* def = registered(key);
    const auto* v = def ? std::get_if<float>(def) : nullptr;
    return getFloat(key, v ? *v : 0.0f);
}

std::string SettingsStore::getString(std::string_view key) const {
    const auto* def = registered(key);
    const auto* v = def ? std::get_if<std::string>(def) : nullptr;
    return getString(key, v ? *v : std::string());
}

// Guards the save: the JSON library throws on invalid UTF-8, so one such key in values_ would make
// each later flush fail.
bool SettingsStore::acceptKey(std::string_view key, const char* operation) {
    if (settings::isValidUtf8(key)) return true;
    report(SettingsReportLevel::Error,
           std::string("settings: ") + operation + " refused: the key is not valid UTF-8");
    return false;
}

// A type that differs from the registered one is only warned about; the value is stored all the
// same and replaces one of any type.
void SettingsStore::store(std::string_view key, SettingValue value) {
    if (const auto* def = registered(key); def && def->index() != value.index()) {
        report(SettingsReportLevel::Warning, "settings: \"" + std::string(key) + "\" is registered as " +
                                                 typeName(settingTypeOf(*def)) + " but written as " +
                                                 typeName(settingTypeOf(value)) + "; reads as " +
                                                 typeName(settingTypeOf(*def)) + " will give the default");
    }
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
    } else if (sameValue(it->second, value)) {
        // Returns before dirty_ is set, so writing the same value again causes no save.
        return;
    } else {
        it->second = std::move(value);
    }
    dirty_ = true;
}

void SettingsStore::setInt(std::string_view key, std::int32_t value) {
    if (acceptKey(key, "setInt")) store(key, value);
}

void SettingsStore::setFloat(std::string_view key, float value) {
    if (acceptKey(key, "setFloat")) store(key, value);
}

void SettingsStore::setString(std::string_view key, std::string_view value) {
    if (!acceptKey(key, "setString")) return;
    if (!settings::isValidUtf8(value)) {
        report(SettingsReportLevel::Error,
               "settings: setString of \"" + std::string(key) + "\" refused: the text is not valid UTF-8");
        return;
    }
    store(key, std::string(value));
}

bool SettingsStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void SettingsStore::deleteKey(std::string_view key) {
    const auto it = values_.find(key);
    // Deleting an absent key must not mark a change, or close() would rewrite the file for
    // nothing.
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

void SettingsStore::deleteAll() {
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
}

// Leaves values_ and dirty_ alone, so a default does not reach the file and hasKey stays false.
// Registering a key again replaces its default.
void SettingsStore::registerKey(std::string_view key, SettingValue defaultValue) {
    registered_.insert_or_assign(std::string(key), std::move(defaultValue));
}

// Shows what is stored even if its type is not the registered one: with 5.0f registered and int 3
// stored, this gives 3 while getFloat gives 5.0f. An unknown key gives JSON null.
nlohmann::json SettingsStore::dump(std::string_view key) const {
    if (const auto it = values_.find(key); it != values_.end()) return toJson(it->second);
    if (const auto* def = registered(key)) return toJson(*def);
    return nullptr;
}

// Writes even when nothing has changed, and writes the full map, so entries another store has
// saved to the same file since load() are replaced, not merged.
bool SettingsStore::flush() {
    if (!canSave_) {
        report(SettingsReportLevel::Error,
               "settings: not saved: " + file_.string() + " could not be read nor moved aside, and is kept");
        return false;
    }
    const std::string problem = settings::replaceFileAtomically(file_, settings::encodeValues(values_));
    if (!problem.empty()) {
        report(SettingsReportLevel::Error, "settings: cannot save " + file_.string() + ": " + problem);
        return false;
    }
    // Cleared only after a successful write, so after a failure close() or the destructor tries
    // again.
    dirty_ = false;
    return true;
}

// The store can still be used afterwards; a later change sets dirty_ again and the destructor
// saves it.
bool SettingsStore::close() { return dirty_ ? flush() : true; }

}  // namespace rd
