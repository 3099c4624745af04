#pragma once
// Shared by the settings tests: a folder's entries and a recording reporter (the temporary
// folders come from tests/support/temp_dir.h).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/settings_store.h"
#include "tests/support/temp_dir.h"

namespace rd::testing {

/// Names of the entries in a folder, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// Keeps every line a store reports.
class ReportRecorder {
public:
    SettingsReporter reporter() {
        return [this](SettingsReportLevel level, const std::string& text) {
            (level == SettingsReportLevel::Error ? errors : warnings).push_back(text);
        };
    }
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

}  // namespace rd::testing
