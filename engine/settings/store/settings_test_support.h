#pragma once
// Shared by the settings tests: a private temporary folder and a recording reporter.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/settings_store.h"

namespace rd::testing {

/// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rd-settings-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

    /// Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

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
