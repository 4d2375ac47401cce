// Percent expansion of a script line, and a for loop's variable put into its command.
#include "tools/cmd/script_parts.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace cmdlang {

// "%%" gives "%", "%NAME%" the variable's value (empty when unset), "%0" the script,
// "%1" to "%9" and "%*" nothing (scripts get no arguments). A lone "%" is refused.
std::string ExpandPercents(const std::string& line, const std::string& scriptPath, int errorLevel) {
    // Each '%' consumes the character after it, and for a variable everything up to the closing
    // '%'.
    std::string result;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%') {
            result += line[i];
            continue;
        }
        // A '%' as the last character has nothing to pair with and is refused.
        if (i + 1 >= line.size()) {
            throw ParseError{"a lone '%'"};
        }
        const char next = line[i + 1];
        if (next == '%') {
            result += '%';
            ++i;
        } else if (next == '0') {
            result += scriptPath;
            ++i;
        } else if (std::isdigit(static_cast<unsigned char>(next)) || next == '*') {
            ++i;
        } else if (next == '~') {
            throw ParseError{"'%~' forms are not supported"};
        } else {
            // The name runs to the next '%': in "%PATH%x", name is "PATH", and i moves to the
            // closing '%' so the loop goes on at 'x'.
            const size_t close = line.find('%', i + 1);
            if (close == std::string::npos) {
                throw ParseError{"a lone '%'"};
            }
            const std::string name = line.substr(i + 1, close - i - 1);
            // Names with a blank or a colon are refused: in "50% of 100%", the name " of 100"
            // fails, and ":~" substring forms fail too.
            if (name.find_first_of(" \t:") != std::string::npos) {
                throw ParseError{"'%" + name + "%' is not a variable"};
            }
            // A variable that is actually set takes precedence over the dynamic names, so a set
            // errorlevel variable shadows the real error level.
            if (auto value = FindVariable(name)) {
                result += *value;
            } else if (Lower(name) == "errorlevel") {
                result += std::to_string(errorLevel);
            } else if (Lower(name) == "cd") {
                char buffer[4096];
                // When getcwd fails, %CD% expands to nothing.
                result += getcwd(buffer, sizeof buffer) ? buffer : "";
            }
            i = close;
        }
    }
    return result;
}

// Replaces every occurrence of the loop variable's text in each string field of the command and,
// recursively, of its body. The scan goes left to right and does not rescan inserted text.
void SubstituteLoopVariable(Command& command, const std::string& variable,
                            const std::string& value) {
    auto replace = [&](std::string& text) {
        std::string result;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, variable.size(), variable) == 0) {
                result += value;
                // Steps past the rest of the match; the loop's own ++i moves to the character
                // after it.
                i += variable.size() - 1;
            } else {
                result += text[i];
            }
        }
        text = result;
    };
    replace(command.text);
    replace(command.name);
    replace(command.redirect);
    replace(command.left);
    replace(command.right);
    for (std::string& argument : command.arguments) {
        replace(argument);
    }
    for (Command& inner : command.body) {
        SubstituteLoopVariable(inner, variable, value);
    }
}

} // namespace cmdlang
