// What differs between Linux and Windows for the library's tests: loading the library by
// file (dlopen / LoadLibraryW), the environment, the path separator, and where the links a
// test works on come from.
//
// Links: on Linux a test builds its own inside network and mount namespaces of its own. It
// starts with TESSALY_RUN_IN_OWN_NAMESPACE(); the outer run starts the test again inside
// the namespaces and only reports how that went. On Windows the suite runs inside the
// network namespace the test command made around the whole run, so there is nothing to
// enter or build and a test uses the adapters it finds.
#pragma once

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tessalytest {

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The library loaded a second time, by its file, as a client that does not link it would.
class LoadedLibrary {
  public:
    LoadedLibrary();
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    const std::string& Error() const { return error_; }
    // The address of an exported name; null when there is none.
    void* Symbol(const char* name) const;

  private:
    void* handle_ = nullptr;
    std::string error_;
};

std::optional<std::string> GetEnv(const std::string& name);
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// The folder of the running test program.
std::string ProgramDirectory();

bool InOwnNamespace();
::testing::AssertionResult RerunInOwnNamespace();
// Runs a shell script that builds the test's links (Linux); nothing to do on Windows.
::testing::AssertionResult BuildLinks(const char* script);

} // namespace tessalytest

#define TESSALY_RUN_IN_OWN_NAMESPACE()                                                             \
    if (!tessalytest::InOwnNamespace()) {                                                          \
        EXPECT_TRUE(tessalytest::RerunInOwnNamespace());                                           \
        return;                                                                                    \
    }
