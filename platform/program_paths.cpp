/*
 * Answers where the program file is, its directory and base name, the current directory and the
 * temporary directory, taking a test override before the platform's own answer where one is set.
 * One mutex guards both overrides and is held only while an override is read or written, never
 * during native calls. ProgramDirectory and ProgramBaseName derive from ProgramFilePath through
 * SplitProgramPath, so a program-file override moves them too.
 */
#include "platform/program_paths.h"

#include "platform/native_paths.h"

#include <mutex>

namespace platform {

namespace {

std::mutex& OverrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::u16string>& ProgramOverride() {
    static std::optional<std::u16string> value;
    return value;
}

std::optional<std::u16string>& TempOverride() {
    static std::optional<std::u16string> value;
    return value;
}

} // namespace

std::optional<std::u16string> ProgramFilePath() {
    {
        std::lock_guard<std::mutex> lock(OverrideMutex());
        if (ProgramOverride()) {
            // An override is held to the same length limit as the native path: 259 units pass, 260
            // are refused as unobtainable, and an empty override also reads as unobtainable.
            if (ProgramOverride()->empty() || ProgramOverride()->size() >= kMaxPathUnits) {
                return std::nullopt;
            }
            return *ProgramOverride();
        }
    }
    std::optional<std::u16string> path = NativeProgramFilePath();
    if (!path || path->empty() || path->size() >= kMaxPathUnits) {
        return std::nullopt;
    }
    return path;
}

std::u16string CurrentDirectory() {
    std::optional<std::u16string> directory = NativeCurrentDirectory();
    // No override applies here; an absent or empty answer gives ".".
    return directory && !directory->empty() ? *directory : u".";
}

void SplitProgramPath(const std::u16string& path, std::u16string* directory,
                      std::u16string* baseName) {
    // On Windows either slash splits the path, as kPathSeparators holds both.
    const size_t slash = path.find_last_of(kPathSeparators);
    std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
    if (directory) {
        *directory = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
    }
    // The dot is searched in the file name only, so "a.b/run" gives "run"; "archive.tar.gz" gives
    // "archive.tar", and ".tool" gives an empty base name.
    const size_t dot = file.rfind(u'.');
    if (dot != std::u16string::npos) {
        file.resize(dot);
    }
    if (baseName) {
        *baseName = file;
    }
}

std::u16string ProgramDirectory() {
    const auto path = ProgramFilePath();
    if (!path) {
        return u".";
    }
    std::u16string directory;
    SplitProgramPath(*path, &directory, nullptr);
    if (directory.empty()) {
        // An empty directory means either no separator, answered ".", or a separator only at the
        // start, so "/prog" gives "/".
        return (*path)[0] == kPathSeparator ? std::u16string(1, kPathSeparator) : u".";
    }
    return directory;
}

std::u16string ProgramBaseName() {
    const auto path = ProgramFilePath();
    if (!path) {
        return u"unknown";
    }
    std::u16string baseName;
    SplitProgramPath(*path, nullptr, &baseName);
    return baseName;
}

std::u16string TempDirectory() {
    {
        std::lock_guard<std::mutex> lock(OverrideMutex());
        if (TempOverride()) {
            // Unlike the program override, this one has no length check, and an empty override is
            // returned as it is.
            return *TempOverride();
        }
    }
    return NativeTempDirectory();
}

void SetProgramFileOverride(std::optional<std::u16string> path) {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    ProgramOverride() = std::move(path);
}

void SetTempDirectoryOverride(std::optional<std::u16string> path) {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    TempOverride() = std::move(path);
}

} // namespace platform
