// A fresh, empty directory under the system's temporary directory (%TEMP% on Windows,
// TMPDIR or /tmp elsewhere), for tests that need files of their own.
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

} // namespace test_support
