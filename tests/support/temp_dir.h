// A fresh, empty directory under the system's temporary directory (%TEMP% on Windows,
// TMPDIR or /tmp elsewhere), for tests that need files of their own; ScopedTempDir removes
// what it made.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace test_support {

inline std::filesystem::path MakeTempDirectory(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = (error ? std::filesystem::path(".") : base) /
                                          (prefix + "-" + std::to_string(random() % 1000000000u));
        // create_directory answers false for a directory that is already there.
        if (std::filesystem::create_directory(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

// A fresh directory that is removed, with everything in it, when the scope ends: also
// when an assertion leaves the test early.
class ScopedTempDir {
  public:
    explicit ScopedTempDir(const std::string& prefix) : path_(MakeTempDirectory(prefix)) {}
    ~ScopedTempDir() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    // Empty when no directory could be made.
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace test_support
