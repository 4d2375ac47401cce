// The parts of the command interpreter, shared between its files: the parse error, the
// parsed command, and the text, environment, file, parsing and expansion helpers that
// the execution uses. Internal to ravelin-cmd.
#pragma once

#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace cmdlang {

// Thrown only inside the interpreter: a line that cannot be parsed.
struct ParseError {
    std::string reason;
};

struct Entry {
    std::string name;
    struct timespec modified;
};

enum class Kind {
    Nothing,
    Echo,
    EchoMode,
    Set,
    Mkdir,
    Cd,
    Del,
    Copy,
    Attrib,
    Goto,
    If,
    For,
    Program,
    Unknown,
};

struct Command {
    Kind kind = Kind::Nothing;
    std::string text;                   // echo text, set value, goto label, program name
    std::string name;                   // set name, for variable
    std::vector<std::string> arguments; // paths, program arguments
    bool flagA = false;                 // del /q, copy /b, attrib +R, if not, echo on
    bool flagB = false;                 // del /s, if /i
    bool flagC = false;                 // del /f
    std::string redirect;               // standard output to this file
    // if: the condition ("exist", "errorlevel" or "compare") and its operands; for: the
    // dir pattern and order. The command that runs when the condition holds, or per line.
    std::string condition;
    std::string left;
    std::string right;
    std::vector<Command> body;
};

// Text (cmd_text.cpp).
std::string Lower(std::string text);
bool IsBlank(char c);
std::string TrimLeft(const std::string& text);
std::string Trim(const std::string& text);
std::vector<std::string> SplitArguments(const std::string& text);
std::string TakeWord(std::string& text);
std::string Unquote(const std::string& word);

// The environment (environment.cpp).
std::optional<std::string> FindVariable(const std::string& name);
void SetVariable(const std::string& name, const std::optional<std::string>& value);

// Files and wildcards (file_matching.cpp).
bool HasWildcard(const std::string& text);
void SplitPath(const std::string& path, std::string* directory, std::string* name);
bool StatPath(const std::string& path, struct stat* info);
bool IsDirectoryPath(const std::string& path);
std::vector<Entry> MatchEntries(const std::string& directory, const std::string& pattern,
                                bool filesOnly);
bool CopyBytes(const std::string& from, std::ofstream& to);
bool IsReadOnlyPath(const std::string& path);

// One script line into a command (command_parser.cpp).
Command ParseCommand(const std::string& input);

// Percent signs and loop variables (percent_expansion.cpp).
std::string ExpandPercents(const std::string& line, const std::string& scriptPath, int errorLevel);
void SubstituteLoopVariable(Command& command, const std::string& variable,
                            const std::string& value);

} // namespace cmdlang
