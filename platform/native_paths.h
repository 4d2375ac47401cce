// The platform's own answers behind program_paths.h, one implementation file per
// platform (program_paths_posix.cpp, program_paths_win32.cpp). Overrides and limits are
// applied by program_paths.cpp.
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::u16string> NativeProgramFilePath();
std::optional<std::u16string> NativeCurrentDirectory();
std::u16string NativeTempDirectory();

} // namespace platform
