// The interpreter's variables: the process environment, names without regard to case.
#include "tools/cmd/script_parts.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace cmdlang {

// An exact getenv hit wins; otherwise the first environ entry whose name matches without case is
// returned, so asking for "path" finds PATH.
std::optional<std::string> FindVariable(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) {
        return std::string(value);
    }
    const std::string wanted = Lower(name);
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals && Lower(std::string(*entry, static_cast<size_t>(equals - *entry))) == wanted) {
            return std::string(equals + 1);
        }
    }
    return std::nullopt;
}

// Variable names are case-insensitive: a new value replaces every spelling of the name.
void SetVariable(const std::string& name, const std::optional<std::string>& value) {
    const std::string wanted = Lower(name);
    // Spellings are collected before any unsetenv, since unsetenv changes environ while it would
    // be walked.
    std::vector<std::string> spellings;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals && Lower(std::string(*entry, static_cast<size_t>(equals - *entry))) == wanted) {
            spellings.emplace_back(*entry, static_cast<size_t>(equals - *entry));
        }
    }
    for (const std::string& spelling : spellings) {
        unsetenv(spelling.c_str());
    }
    // With no value the name is only removed; a value is stored under the spelling given here.
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    }
}

} // namespace cmdlang
