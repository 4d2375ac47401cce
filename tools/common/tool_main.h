// What the Windows builds of the scripts' outside programs share at their start: the
// command line as UTF-8 words (read wide, so that names beyond the ANSI code page arrive
// as themselves) and environment variables read the same way.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tools {

// argv of wmain as UTF-8; nothing when a word is not valid UTF-16.
std::optional<std::vector<std::string>> Utf8Arguments(int argc, wchar_t** argv);

// The variable's value as UTF-8; nothing when it is not set (or not valid UTF-16).
std::optional<std::string> EnvironmentText(const wchar_t* name);

// The fetch time-out in seconds (RAVELIN_FETCH_TIMEOUT, see fetch_timeout.h).
long FetchTimeoutFromEnvironment();

} // namespace tools
