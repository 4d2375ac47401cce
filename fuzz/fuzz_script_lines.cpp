// Script lines as the command interpreter reads them: percent expansion, then the parse
// into a command (conditions, loop bodies and redirections included), then a loop
// variable's substitution. Nothing is run: the target stops where the interpreter would
// act, so no input can touch a file or start a program.
#include "tools/cmd/script_parts.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// A parsed command's nesting ("if ... if ... for ... do ...") is bounded by the line.
size_t Depth(const cmdlang::Command& command) {
    size_t deepest = 0;
    for (const cmdlang::Command& inner : command.body) {
        const size_t depth = Depth(inner);
        deepest = depth > deepest ? depth : deepest;
    }
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The interpreter hands over one line at a time.
    const std::string line = input.substr(0, input.find('\n'));
    try {
        const std::string expanded =
            cmdlang::ExpandPercents(line, "/nonexistent/fuzz/getpackage.cmd", 3);
        cmdlang::Command command = cmdlang::ParseCommand(expanded);
        if (Depth(command) > expanded.size() + 1) {
            __builtin_trap();
        }
        if (command.kind == cmdlang::Kind::For) {
            cmdlang::SubstituteLoopVariable(command, command.name, "tevpack-3.19.0.bin");
        }
    } catch (const cmdlang::ParseError&) {
        // A line the interpreter refuses (its expansion or its parse) ends its script;
        // nothing of it runs.
    }
    return 0;
}
