#pragma once
// A fresh folder per test, removed with everything in it afterwards.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace rd::test {

struct TempDir {
    std::filesystem::path path;
    /// `create` false: only the name is reserved, for code that must create the folder itself.
    explicit TempDir(bool create = true) {
        static std::atomic<int> next{0};
        std::random_device r;
        path = std::filesystem::temp_directory_path() / ("rd-test-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(next++) + "-" + std::to_string(r()));
        std::filesystem::remove_all(path);
        if (create) std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    /// Writes a file under the folder, creating the folders on its way; returns its path.
    std::filesystem::path write(const std::string& rel, const std::string& text) const {
        auto p = path / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p;
    }
};

/// An engine's data folder in a test: only the name is reserved, as the game creates the folder
/// itself when it first saves.
struct DataDir : TempDir {
    DataDir() : TempDir(false) {}
};

}  // namespace rd::test
