// One script line into a command: the commands this interpreter runs, their switches, if, for and
// redirection; everything else refused with a reason.
#include "tools/cmd/script_parts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace cmdlang {

namespace {

// Commands of the Windows interpreter that this one does not run. They are never looked
// up as programs, because a Linux program of the same name does something else.
bool IsUnsupportedInternal(const std::string& name) {
    // Compared against the lowered command name; a match becomes a Kind::Unknown command instead
    // of a Program.
    static const char* const names[] = {
        "assoc", "break", "call",   "cls",    "color",  "date",     "dir",   "endlocal",
        "exit",  "ftype", "mklink", "move",   "path",   "pause",    "popd",  "prompt",
        "pushd", "rd",    "ren",    "rename", "rmdir",  "setlocal", "shift", "start",
        "time",  "title", "type",   "ver",    "verify", "vol",      "choice"};
    for (const char* internal : names) {
        if (name == internal) {
            return true;
        }
    }
    return false;
}

// Finds an unquoted '>' and splits off its target. Only one plain '>' is supported.
std::string SplitRedirect(std::string& text) {
    // Only the first unquoted '>' is taken and everything after it must be one target word, so a
    // second '>' lands in that word or in trailing text and is refused. Returns the unquoted
    // target, or empty when there is none, and leaves `text` ending before the '>'.
    bool inQuotes = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == '>') {
            if (i + 1 < text.size() && text[i + 1] == '>') {
                throw ParseError{"'>>' is not supported"};
            }
            // A digit right before '>' that starts the text or follows a blank is a stream number:
            // `x 2>err` is refused, while in `a2>f` the 2 is ordinary text.
            if (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                (i == 1 || IsBlank(text[i - 2]))) {
                throw ParseError{"redirection of a numbered stream is not supported"};
            }
            std::string target = text.substr(i + 1);
            text = text.substr(0, i);
            std::string word = TakeWord(target);
            if (word.empty()) {
                throw ParseError{"'>' without a file"};
            }
            if (!Trim(target).empty()) {
                throw ParseError{"text after the redirection target"};
            }
            // Catches a target such as `f>g`, which TakeWord returns whole because it has no
            // blank.
            if (word.find('>') != std::string::npos) {
                throw ParseError{"more than one '>'"};
            }
            return Unquote(word);
        }
    }
    return {};
}

// '>' is not in this set; SplitRedirect handles it after this check.
void RefuseSpecials(const std::string& text) {
    bool inQuotes = false;
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && std::strchr("&|<^", c)) {
            throw ParseError{std::string("'") + c + "' is not supported"};
        }
    }
}

// "if [/i] [not] exist PATH CMD", "if [/i] [not] errorlevel N CMD",
// "if [/i] [not] A==B CMD" (blanks around "==" allowed).
Command ParseIf(std::string rest) {
    Command command;
    command.kind = Kind::If;
    std::string word = TakeWord(rest);
    if (Lower(word) == "/i") {
        command.flagB = true;
        word = TakeWord(rest);
    }
    if (Lower(word) == "not") {
        command.flagA = true;
        word = TakeWord(rest);
    }
    if (word.empty()) {
        throw ParseError{"incomplete if"};
    }
    if (Lower(word) == "exist" || Lower(word) == "errorlevel") {
        command.condition = Lower(word);
        command.left = Unquote(TakeWord(rest));
        if (command.left.empty()) {
            throw ParseError{"incomplete if"};
        }
        if (command.condition == "errorlevel" &&
            command.left.find_first_not_of("0123456789") != std::string::npos) {
            throw ParseError{"errorlevel needs a number"};
        }
    } else {
        command.condition = "compare";
        // The spacings `a==b`, `a== b`, `a ==b` and `a == b` all end with left "a" and right "b".
        const size_t equals = word.find("==");
        if (equals != std::string::npos) {
            command.left = word.substr(0, equals);
            command.right = word.substr(equals + 2);
            if (command.right.empty()) {
                command.right = TakeWord(rest);
            }
        } else {
            command.left = word;
            std::string next = TakeWord(rest);
            // An empty next word also fails here, since "" does not compare equal to "==".
            if (next.compare(0, 2, "==") != 0) {
                throw ParseError{"if without '=='"};
            }
            command.right = next.size() > 2 ? next.substr(2) : TakeWord(rest);
        }
        if (command.left.empty() || command.right.empty()) {
            throw ParseError{"if with an empty operand"};
        }
    }
    rest = TrimLeft(rest);
    if (rest.empty()) {
        throw ParseError{"if without a command"};
    }
    if (rest[0] == '(') {
        throw ParseError{"blocks are not supported"};
    }
    command.body.push_back(ParseCommand(rest));
    return command;
}

// Native paths begin with '/', as switches do: only these spellings are dir's order.
bool IsDirOrder(const std::string& option) {
    static const char* const orders[] = {"/o",   "/od",   "/o-d", "/on",  "/o-n",
                                         "/o:d", "/o:-d", "/o:n", "/o:-n"};
    for (const char* order : orders) {
        if (option == order) {
            return true;
        }
    }
    return false;
}

// for /f ["tokens=*"|"delims="] %X in ('dir PATTERN /B [/O:ORDER]') do CMD
Command ParseFor(std::string rest) {
    Command command;
    command.kind = Kind::For;
    if (Lower(TakeWord(rest)) != "/f") {
        throw ParseError{"only 'for /f' is supported"};
    }
    std::string word = TakeWord(rest);
    if (!word.empty() && word[0] == '"') {
        const std::string options = Lower(Unquote(word));
        if (options != "tokens=*" && options != "delims=") {
            throw ParseError{"for options other than \"tokens=*\" are not supported"};
        }
        word = TakeWord(rest);
    }
    // At this point the variable word must be exactly '%' and one letter.
    if (word.size() != 2 || word[0] != '%' || !std::isalpha(static_cast<unsigned char>(word[1]))) {
        throw ParseError{"for needs a variable such as %%F"};
    }
    command.name = word;
    if (Lower(TakeWord(rest)) != "in") {
        throw ParseError{"for without 'in'"};
    }
    rest = TrimLeft(rest);
    if (rest.compare(0, 2, "('") != 0) {
        throw ParseError{"for /f needs a command in ('...')"};
    }
    // The listing command ends at the first "')", so it cannot itself contain that pair.
    const size_t close = rest.find("')", 2);
    if (close == std::string::npos) {
        throw ParseError{"for /f command without its closing \"')\""};
    }
    std::vector<std::string> listing = SplitArguments(rest.substr(2, close - 2));
    rest = rest.substr(close + 2);
    if (listing.empty() || Lower(listing[0]) != "dir") {
        throw ParseError{"for /f runs only 'dir'"};
    }
    bool bare = false;
    command.right = "n";
    for (size_t i = 1; i < listing.size(); ++i) {
        const std::string option = Lower(listing[i]);
        if (option == "/b") {
            bare = true;
        } else if (IsDirOrder(option)) {
            // The order is what follows "/o", without a colon: "/o:-d" gives "-d", "/od" gives
            // "d", and a bare "/o" keeps the default "n".
            std::string order = option.substr(2);
            if (!order.empty() && order[0] == ':') {
                order = order.substr(1);
            }
            command.right = order.empty() ? "n" : order;
        } else if (option.size() == 2 && option[0] == '/') {
            throw ParseError{"dir option " + listing[i] + " is not supported"};
        } else if (command.left.empty()) {
            command.left = listing[i];
        } else {
            throw ParseError{"dir with more than one pattern"};
        }
    }
    if (!bare || command.left.empty()) {
        throw ParseError{"for /f needs 'dir PATTERN /B'"};
    }
    if (Lower(TakeWord(rest)) != "do") {
        throw ParseError{"for without 'do'"};
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest[0] == '(') {
        throw ParseError{"for needs one command after 'do'"};
    }
    command.body.push_back(ParseCommand(rest));
    return command;
}

// Moves '/x' switches out of `arguments`, keeping the order of the rest, and returns their lowered
// letters with repeats kept; a letter not in `allowed` throws.
std::vector<std::string> TakeSwitches(std::vector<std::string>& arguments,
                                      const std::string& allowed, const std::string& commandName) {
    std::vector<std::string> switches;
    std::vector<std::string> rest;
    for (const std::string& argument : arguments) {
        // A switch is '/' and one letter; anything longer is a native path.
        if (argument.size() == 2 && argument[0] == '/') {
            const std::string option = Lower(argument.substr(1));
            if (option.size() != 1 || allowed.find(option) == std::string::npos) {
                throw ParseError{commandName + " option " + argument + " is not supported"};
            }
            switches.push_back(option);
        } else {
            rest.push_back(argument);
        }
    }
    arguments = rest;
    return switches;
}

bool Has(const std::vector<std::string>& switches, const char* option) {
    return std::find(switches.begin(), switches.end(), option) != switches.end();
}

} // namespace

// Returns a default Command for an empty line or rem. if and for are checked for special
// characters and parsed without splitting a redirect, which their body command handles; every
// other command has its redirect removed before its own arguments are read.
Command ParseCommand(const std::string& input) {
    std::string text = TrimLeft(input);
    // Any number of leading '@', with blanks between them, are dropped.
    while (!text.empty() && text[0] == '@') {
        text = TrimLeft(text.substr(1));
    }
    Command command;
    if (text.empty()) {
        return command;
    }
    // The command word ends at a blank, a quote or (for "echo.") a full stop.
    size_t end = 0;
    // A quoted command word runs to its closing quote and keeps the quotes in `word`.
    if (text[0] == '"') {
        end = text.find('"', 1);
        if (end == std::string::npos) {
            throw ParseError{"unbalanced quotes"};
        }
        ++end;
    } else {
        // Full stops do not end the word, so `echo.hi` stays one word and is matched by its
        // "echo." prefix below.
        while (end < text.size() && !IsBlank(text[end]) && text[end] != '"') {
            ++end;
        }
    }
    const std::string word = text.substr(0, end);
    const std::string name = Lower(word);
    std::string rest = text.substr(end);
    // rem returns before RefuseSpecials, so a comment line may hold & or |.
    if (name == "rem") {
        return command;
    }
    if (name == "if") {
        RefuseSpecials(rest);
        return ParseIf(rest);
    }
    if (name == "for") {
        RefuseSpecials(rest);
        return ParseFor(rest);
    }
    RefuseSpecials(text);
    command.redirect = SplitRedirect(rest);
    if (name.compare(0, 5, "echo.") == 0) {
        command.kind = Kind::Echo;
        // The text comes from `word`, keeping its case: `ECHO.Hi there` gives "Hi there", and a
        // bare `echo.` gives an empty line.
        command.text = word.substr(5) + rest;
        return command;
    }
    if (name == "echo") {
        // Drops the one separator after echo; further blanks are echoed. `echo off` and a bare
        // `echo` become EchoMode, the latter with empty text; only on or off with a redirect is
        // refused.
        const std::string shown = rest.empty() ? rest : rest.substr(1);
        const std::string mode = Lower(Trim(shown));
        if (mode == "on" || mode == "off" || mode.empty()) {
            if (!command.redirect.empty() && !mode.empty()) {
                throw ParseError{"echo " + mode + " with a redirection"};
            }
            command.kind = Kind::EchoMode;
            command.text = mode;
            return command;
        }
        command.kind = Kind::Echo;
        command.text = shown;
        return command;
    }
    if (name == "set") {
        const std::string assignment = TrimLeft(rest);
        const size_t equals = assignment.find('=');
        // The value is everything after the first '=', blanks included: `set A=b=c` gives name "A"
        // and value "b=c"; a leading '/' is refused.
        if (equals == std::string::npos || equals == 0 || assignment[0] == '/') {
            throw ParseError{"only 'set NAME=value' is supported"};
        }
        command.kind = Kind::Set;
        command.name = assignment.substr(0, equals);
        if (command.name.find_first_of(" \t\"") != std::string::npos) {
            throw ParseError{"a variable name cannot hold blanks or quotes"};
        }
        command.text = assignment.substr(equals + 1);
        return command;
    }
    if (name == "goto") {
        std::string label = TakeWord(rest);
        // A leading ':' on the label is dropped, so `goto :end` and `goto end` give the same
        // label.
        if (!label.empty() && label[0] == ':') {
            label = label.substr(1);
        }
        if (label.empty() || !Trim(rest).empty()) {
            throw ParseError{"goto needs one label"};
        }
        command.kind = Kind::Goto;
        command.text = label;
        return command;
    }
    if (name == "cd" || name == "chdir") {
        std::string path = Trim(rest);
        // The rest of the line is one path, so unquoted blanks are allowed, and a /d in front is
        // removed: `cd /d "x y"` gives `x y`.
        if (Lower(path.substr(0, 2)) == "/d" && (path.size() == 2 || IsBlank(path[2]))) {
            path = Trim(path.substr(2));
        }
        if (path.empty()) {
            throw ParseError{"cd needs a directory"};
        }
        command.kind = Kind::Cd;
        command.arguments.push_back(Unquote(path));
        return command;
    }
    // Split once for the remaining commands; an unbalanced quote throws here.
    std::vector<std::string> arguments = SplitArguments(rest);
    // mkdir takes no switches, so every argument is a directory name.
    if (name == "mkdir" || name == "md") {
        if (arguments.empty()) {
            throw ParseError{"mkdir needs a directory"};
        }
        command.kind = Kind::Mkdir;
        command.arguments = arguments;
        return command;
    }
    if (name == "del" || name == "erase") {
        const auto switches = TakeSwitches(arguments, "qsf", "del");
        if (arguments.empty()) {
            throw ParseError{"del needs a file name"};
        }
        command.kind = Kind::Del;
        // flagA, flagB and flagC carry /q, /s and /f.
        command.flagA = Has(switches, "q");
        command.flagB = Has(switches, "s");
        command.flagC = Has(switches, "f");
        command.arguments = arguments;
        return command;
    }
    if (name == "copy") {
        // /y is accepted but not stored; flagA carries /b.
        const auto switches = TakeSwitches(arguments, "by", "copy");
        if (arguments.empty() || arguments.size() > 2) {
            throw ParseError{"copy needs a source and at most one destination"};
        }
        for (const std::string& argument : arguments) {
            if (argument.find('+') != std::string::npos) {
                throw ParseError{"copy with '+' is not supported"};
            }
        }
        command.kind = Kind::Copy;
        command.flagA = Has(switches, "b");
        // Only the source, the first argument, is checked for a pattern.
        if (HasWildcard(arguments[0]) && !command.flagA) {
            throw ParseError{"copy of a pattern needs /b"};
        }
        command.arguments = arguments;
        return command;
    }
    if (name == "attrib") {
        if (arguments.size() != 2 || (Lower(arguments[0]) != "-r" && Lower(arguments[0]) != "+r")) {
            throw ParseError{"only 'attrib -R FILE' and 'attrib +R FILE' are supported"};
        }
        command.kind = Kind::Attrib;
        // flagA is true for +r and false for -r.
        command.flagA = arguments[0][0] == '+';
        command.arguments.push_back(arguments[1]);
        return command;
    }
    // name is never empty here, since text is not empty and does not start with a blank.
    if (name[0] == ':') {
        throw ParseError{"a label cannot follow other text"};
    }
    if (IsUnsupportedInternal(name)) {
        command.kind = Kind::Unknown;
        // Keeps the word as it was written, quotes and case included.
        command.text = word;
        return command;
    }
    // Any other word is a program, named without its quotes and given the split arguments.
    command.kind = Kind::Program;
    command.text = Unquote(word);
    command.arguments = arguments;
    return command;
}

} // namespace cmdlang
