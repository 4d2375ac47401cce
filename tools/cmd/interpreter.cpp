/*
 * Runs a batch script by reading all of its lines into lines_ first and then walking them by
 * index. Each line loses its leading '@' signs, skips label and rem lines, is percent-expanded
 * with the current error level, parsed into a Command, and executed. Execute handles goto, if, for
 * and program runs before any redirection is opened, then runs the built-ins against an Output
 * that is standard output or the redirect file. errorLevel_ is the state the handlers share:
 * built-ins and spawned programs set it, and later lines read it through expansion and "if
 * errorlevel". A taken goto passes its label back up through Execute to Run, which finds the label
 * line and resumes after it.
 */
#include "tools/cmd/interpreter.h"

#include "tools/cmd/script_parts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so that spawned programs get this process's current environment.
extern char** environ;

namespace cmdlang {

namespace {

class Interpreter {
  public:
    explicit Interpreter(std::string scriptPath) : scriptPath_(std::move(scriptPath)) {}

    int Run() {
        // Opened in binary mode, so the CR of a CRLF ending stays in each line until it is
        // stripped below.
        std::ifstream file(scriptPath_, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "ravelin-cmd: cannot open %s\n", scriptPath_.c_str());
            return kParseErrorExit;
        }
        std::string line;
        while (std::getline(file, line)) {
            // Without this, commands, arguments and labels on CRLF lines would end in a stray CR.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines_.push_back(line);
        }
        // next is the index of the line to run after the current one; a taken goto overwrites it.
        size_t next = 0;
        while (next < lines_.size()) {
            const size_t current = next++;
            std::string text = TrimLeft(lines_[current]);
            // Any number of '@' signs is removed, blanks between them included: "@ @echo off"
            // becomes "echo off".
            while (!text.empty() && text[0] == '@') {
                text = TrimLeft(text.substr(1));
            }
            // Label lines (and "::" lines) are never executed; a goto finds them through LabelOf
            // instead.
            if (text.empty() || text[0] == ':') {
                continue;
            }
            // "rem" matches on its own or followed by a blank, in any case; "remark" is not a rem
            // line, because text[3] is 'a'.
            const std::string first = Lower(text.substr(0, 4));
            if (first == "rem" || ((first.compare(0, 3, "rem") == 0) && IsBlank(text[3]))) {
                continue;
            }
            Command command;
            try {
                // Expansion comes before parsing, using the error level as it stands when the line
                // is reached; a ParseError from either step ends the script with kParseErrorExit.
                command = ParseCommand(ExpandPercents(text, scriptPath_, errorLevel_));
            } catch (const ParseError& error) {
                std::fprintf(stderr, "ravelin-cmd: %s:%zu: cannot parse (%s): %s\n",
                             scriptPath_.c_str(), current + 1, error.reason.c_str(),
                             lines_[current].c_str());
                return kParseErrorExit;
            }
            std::string label;
            // Execute returns true only for a goto that was taken, directly or from inside an if
            // or a for body.
            if (!Execute(command, &label)) {
                continue;
            }
            // A goto: search forward from here, then from the top.
            if (Lower(label) == "eof") {
                // A goto to eof ends the script at once, with no search, and keeps the current
                // error level.
                break;
            }
            std::optional<size_t> target;
            for (size_t i = 0; i < lines_.size() && !target; ++i) {
                // The search wraps around: with 10 lines and current 7, it checks 8, 9, 0, 1 and
                // so on, and finally 7 itself.
                const size_t index = (current + 1 + i) % lines_.size();
                if (LabelOf(lines_[index]) == Lower(label)) {
                    // Execution resumes on the line after the label; a label on the last line
                    // gives lines_.size(), which ends the loop.
                    target = index + 1;
                }
            }
            if (!target) {
                std::fprintf(stderr, "The system cannot find the batch label specified - %s\n",
                             label.c_str());
                return kParseErrorExit;
            }
            next = *target;
        }
        // kParseErrorExit is the interpreter's own: a script whose last program ended with
        // that code ends with 1, so no one takes it for a script that was given up.
        return (errorLevel_ & 0xFF) == kParseErrorExit ? 1 : errorLevel_;
    }

  private:
    // A label is the word after the colon as written: quotes mean nothing there, so a
    // label line with an odd quote is no parse error (it could never be caught here, in
    // the middle of a goto's search).
    static std::string LabelOf(const std::string& line) {
        const std::string text = TrimLeft(line);
        if (text.empty() || text[0] != ':') {
            return {};
        }
        size_t end = 1;
        // The label stops at the first blank, so ":loop rest" yields "loop"; lowercasing both
        // sides makes a goto match labels in any case.
        while (end < text.size() && !IsBlank(text[end])) {
            ++end;
        }
        return Lower(text.substr(1, end - 1));
    }

    // Output of a built-in command: standard output or the redirection target.
    struct Output {
        // owned is set only when the redirect file was opened, so the destructor closes that file
        // and never stdout.
        std::FILE* file = stdout;
        bool owned = false;
        ~Output() {
            if (owned) {
                std::fclose(file);
            }
        }
    };

    // Mode "wb" creates or truncates the redirect file, even for built-ins that then write nothing
    // to it. On failure the error level becomes 1, the result is false and the caller skips the
    // command.
    bool OpenOutput(const Command& command, Output* output) {
        if (command.redirect.empty()) {
            return true;
        }
        output->file = std::fopen(command.redirect.c_str(), "wb");
        if (!output->file) {
            output->file = stdout;
            std::fprintf(stderr, "The system cannot find the path specified.\n");
            errorLevel_ = 1;
            return false;
        }
        output->owned = true;
        return true;
    }

    // Returns true when the command is a goto that was taken; the label goes to `label`.
    bool Execute(const Command& command, std::string* label) {
        // The first switch returns for every kind that needs no Output, so no redirect file is
        // created for it; a program's redirect is applied by the spawn instead.
        switch (command.kind) {
        case Kind::Nothing:
            return false;
        case Kind::Goto:
            *label = command.text;
            return true;
        case Kind::If:
            // flagA is "if not", so the body runs when the test result differs from it: "if not
            // exist x" with x missing gives false != true, and the body runs.
            if (TestCondition(command) != command.flagA) {
                // The body goes through Execute, so a goto inside an if is passed back up to Run.
                return Execute(command.body[0], label);
            }
            return false;
        case Kind::For:
            return RunFor(command, label);
        case Kind::Program:
            RunProgram(command);
            return false;
        case Kind::Unknown:
            std::fprintf(stderr,
                         "'%s' is not recognized as an internal or external command,\n"
                         "operable program or batch file.\n",
                         command.text.c_str());
            errorLevel_ = kUnknownCommandLevel;
            return false;
        default:
            break;
        }
        // The Output lives until Execute returns, so the redirect file is closed only after the
        // built-in has written to it.
        Output output;
        if (!OpenOutput(command, &output)) {
            return false;
        }
        switch (command.kind) {
        case Kind::Echo:
            std::fprintf(output.file, "%s\r\n", command.text.c_str());
            break;
        case Kind::EchoMode:
            // Echo with no text reports the mode; any text other than exactly "on" turns the mode
            // off.
            if (command.text.empty()) {
                std::fprintf(output.file, "ECHO is %s.\r\n", echoOn_ ? "on" : "off");
            } else {
                echoOn_ = command.text == "on";
            }
            break;
        case Kind::Set:
            // An empty value passes nullopt, which unsets the variable.
            SetVariable(command.name, command.text.empty()
                                          ? std::nullopt
                                          : std::optional<std::string>(command.text));
            break;
        case Kind::Mkdir:
            RunMkdir(command);
            break;
        case Kind::Cd:
            if (chdir(command.arguments[0].c_str()) != 0) {
                std::fprintf(stderr, "The system cannot find the path specified.\n");
                errorLevel_ = 1;
            } else {
                // A successful cd resets the error level to 0, and a failed one sets it to 1.
                errorLevel_ = 0;
            }
            break;
        case Kind::Del:
            RunDel(command);
            break;
        case Kind::Copy:
            RunCopy(command, output.file);
            break;
        case Kind::Attrib:
            RunAttrib(command);
            break;
        default:
            break;
        }
        return false;
    }

    bool TestCondition(const Command& command) {
        if (command.condition == "exist") {
            struct stat info {};
            // A wildcard exist test holds when anything matches, directories included, because
            // filesOnly is false.
            if (HasWildcard(command.left)) {
                std::string directory;
                std::string pattern;
                SplitPath(command.left, &directory, &pattern);
                return !MatchEntries(directory, pattern, false).empty();
            }
            return StatPath(command.left, &info);
        }
        if (command.condition == "errorlevel") {
            // The test holds when the level is at least N: level 2 passes "if errorlevel 1". A
            // non-numeric operand reads as 0 through atoi.
            return errorLevel_ >= std::atoi(command.left.c_str());
        }
        // flagB is /i: both sides are lowercased before the comparison.
        return command.flagB ? Lower(command.left) == Lower(command.right)
                             : command.left == command.right;
    }

    bool RunFor(const Command& command, std::string* label) {
        std::string directory;
        std::string pattern;
        SplitPath(command.left, &directory, &pattern);
        // The loop goes over the entries of one directory that match the pattern, directories
        // included.
        std::vector<Entry> entries = MatchEntries(directory, pattern, false);
        const std::string& order = command.right;
        // Order "d" sorts by modification time, oldest first, comparing nanoseconds on equal
        // seconds; stable_sort keeps MatchEntries' order for ties.
        if (order == "d" || order == "-d") {
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                if (a.modified.tv_sec != b.modified.tv_sec) {
                    return a.modified.tv_sec < b.modified.tv_sec;
                }
                return a.modified.tv_nsec < b.modified.tv_nsec;
            });
        }
        // A leading '-' reverses whatever order the list has, so "-d" gives newest first; on an
        // empty string, order[0] is the terminating '\0'.
        if (order[0] == '-') {
            std::reverse(entries.begin(), entries.end());
        }
        if (entries.empty()) {
            // With no matches the body never runs, and the error level is left as it was.
            std::fprintf(stderr, "File Not Found\n");
        }
        for (const Entry& entry : entries) {
            // The body is copied fresh for each entry, so one entry's substitution never carries
            // over to the next.
            Command body = command.body[0];
            SubstituteLoopVariable(body, command.name, entry.name);
            // A goto inside the body stops the loop and is passed back up to Run.
            if (Execute(body, label)) {
                return true;
            }
        }
        return false;
    }

    void RunMkdir(const Command& command) {
        // The level is reset once; a failure on any path sets it to 1, and the remaining paths are
        // still tried.
        errorLevel_ = 0;
        for (const std::string& path : command.arguments) {
            // scratch_ only receives the stat result, which is not read.
            if (StatPath(path, &scratch_)) {
                std::fprintf(stderr, "A subdirectory or file %s already exists.\n", path.c_str());
                errorLevel_ = 1;
                continue;
            }
            // Missing parents are made too.
            for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
                const std::string part = path.substr(0, slash);
                // Existing directories are skipped; the first mkdir that fails stops the work on
                // this path.
                if (!part.empty() && !IsDirectoryPath(part) && mkdir(part.c_str(), 0777) != 0) {
                    std::fprintf(stderr, "The system cannot find the path specified.\n");
                    errorLevel_ = 1;
                    break;
                }
                if (slash == std::string::npos) {
                    break;
                }
            }
        }
    }

    // Deletes the matching files of `directory` and, with /s, of every directory below it.
    void DeleteIn(const std::string& directory, const std::string& pattern, const Command& command,
                  bool* found) {
        // filesOnly is true, so directories that match the pattern are never unlinked.
        for (const Entry& entry : MatchEntries(directory, pattern, true)) {
            const std::string path = directory + entry.name;
            *found = true;
            // A read-only file is kept unless /f (flagC) is given; either way, it counts as found.
            if (IsReadOnlyPath(path) && !command.flagC) {
                std::fprintf(stderr, "%s\nAccess is denied.\n", path.c_str());
                continue;
            }
            if (unlink(path.c_str()) != 0) {
                std::fprintf(stderr, "%s\nAccess is denied.\n", path.c_str());
            } else if (command.flagB) {
                std::printf("Deleted file - %s\r\n", path.c_str());
            }
        }
        // flagB is /s, so only /s goes on into subdirectories.
        if (!command.flagB) {
            return;
        }
        DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
        if (!dir) {
            return;
        }
        std::vector<std::string> subdirectories;
        while (struct dirent* item = readdir(dir)) {
            const std::string name = item->d_name;
            struct stat info {};
            // lstat does not follow symbolic links, so a link to a directory is not descended
            // into.
            if (name != "." && name != ".." && lstat((directory + name).c_str(), &info) == 0 &&
                S_ISDIR(info.st_mode)) {
                // The trailing '/' lets directory + entry.name form a path one level down.
                subdirectories.push_back(directory + name + "/");
            }
        }
        // The names are collected and the handle closed before recursing, so only one directory
        // stream is open at a time.
        closedir(dir);
        for (const std::string& subdirectory : subdirectories) {
            DeleteIn(subdirectory, pattern, command, found);
        }
    }

    // Del never changes the error level, even when nothing was found or a delete failed.
    void RunDel(const Command& command) {
        for (const std::string& argument : command.arguments) {
            std::string directory;
            std::string pattern;
            SplitPath(argument, &directory, &pattern);
            bool found = false;
            // A directory argument means every file in it: "out" becomes directory "out/" with
            // pattern "*".
            if (IsDirectoryPath(argument)) {
                directory = argument;
                if (directory.back() != '/') {
                    directory.push_back('/');
                }
                pattern.assign(1, '*'); // not operator=: GCC 12 warns falsely (-Wrestrict) there
            }
            DeleteIn(directory, pattern, command, &found);
            if (!found) {
                std::fprintf(stderr, "Could Not Find %s\n", argument.c_str());
            }
        }
    }

    void RunCopy(const Command& command, std::FILE* output) {
        const std::string& source = command.arguments[0];
        std::string sourceDirectory;
        std::string sourceName;
        SplitPath(source, &sourceDirectory, &sourceName);
        std::vector<std::string> sources;
        // A wildcard source gives only the matching regular files; a plain source must be a
        // regular file itself.
        if (HasWildcard(sourceName)) {
            for (const Entry& entry : MatchEntries(sourceDirectory, sourceName, true)) {
                sources.push_back(sourceDirectory + entry.name);
            }
        } else {
            struct stat info {};
            if (StatPath(source, &info) && S_ISREG(info.st_mode)) {
                sources.push_back(source);
            }
        }
        if (sources.empty()) {
            std::fprintf(stderr, "The system cannot find the file specified.\n");
            errorLevel_ = 1;
            return;
        }
        // Without a destination, the files are copied into the current directory.
        std::string destination = command.arguments.size() > 1 ? command.arguments[1] : ".";
        const bool intoDirectory = IsDirectoryPath(destination);
        if (intoDirectory && destination.back() != '/') {
            destination += '/';
        }
        // A pattern copied to a file joins the matches into it; into a directory, each
        // match is copied on its own.
        std::vector<std::pair<std::vector<std::string>, std::string>> jobs;
        if (intoDirectory) {
            for (const std::string& path : sources) {
                std::string directory;
                std::string name;
                SplitPath(path, &directory, &name);
                jobs.push_back({{path}, destination + name});
            }
        } else {
            jobs.push_back({sources, destination});
        }
        int copied = 0;
        for (const auto& [from, to] : jobs) {
            struct stat target {};
            struct stat first {};
            // Device and inode are compared with the job's first source, so a file reached by
            // another path still counts as itself; this is checked before the truncating open
            // would empty it.
            StatPath(from[0], &first);
            if (StatPath(to, &target) && target.st_dev == first.st_dev &&
                target.st_ino == first.st_ino) {
                std::fprintf(stderr, "The file cannot be copied onto itself.\n");
                errorLevel_ = 1;
                return;
            }
            // A read-only target is refused before it is opened, so its contents stay.
            if (IsReadOnlyPath(to)) {
                std::fprintf(stderr, "Access is denied.\n");
                errorLevel_ = 1;
                return;
            }
            // Any failing job stops the copy, and the files of earlier jobs stay in place.
            std::ofstream out(to, std::ios::binary | std::ios::trunc);
            bool good = static_cast<bool>(out);
            for (const std::string& path : from) {
                // Once a source fails, good stays false, and no further source is appended.
                good = good && CopyBytes(path, out);
            }
            out.close();
            if (!good) {
                std::fprintf(stderr, "The system cannot find the path specified.\n");
                errorLevel_ = 1;
                return;
            }
            // The copy keeps the source's read-only flag, as on Windows, and no other mode
            // bit of it (never set-user-ID or execute): it has a new file's mode.
            if ((first.st_mode & S_IWUSR) == 0) {
                struct stat made {};
                if (stat(to.c_str(), &made) == 0) {
                    // Only the write bits of the new file are cleared: a new file with mode 0644
                    // becomes 0444.
                    chmod(to.c_str(), made.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH));
                }
            }
            // copied counts jobs, so several files joined into one target report 1.
            ++copied;
        }
        std::fprintf(output, "        %d file(s) copied.\r\n", copied);
        errorLevel_ = 0;
    }

    void RunAttrib(const Command& command) {
        const std::string& path = command.arguments[0];
        struct stat info {};
        if (!StatPath(path, &info)) {
            std::fprintf(stderr, "File not found - %s\n", path.c_str());
            errorLevel_ = 1;
            return;
        }
        mode_t mode = info.st_mode & 07777;
        // flagA is +R and clears every write bit (0664 becomes 0444); -R adds only the owner's
        // write bit (0444 becomes 0644).
        mode = command.flagA ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                             : (mode | S_IWUSR);
        errorLevel_ = chmod(path.c_str(), mode) == 0 ? 0 : 1;
    }

    static std::optional<std::string> FindProgram(const std::string& name) {
        // A candidate must be a regular file that this process may execute.
        auto runnable = [](const std::string& path) {
            struct stat info {};
            return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                   access(path.c_str(), X_OK) == 0;
        };
        // A name with a slash is used as given, with no PATH search and no ".exe".
        if (name.find('/') != std::string::npos) {
            return runnable(name) ? std::optional<std::string>(name) : std::nullopt;
        }
        const char* path = std::getenv("PATH");
        std::stringstream directories(path ? path : "");
        std::string directory;
        // PATH directories are tried in order, each first with the bare name and then with ".exe";
        // empty entries are skipped, not taken as the current directory.
        while (std::getline(directories, directory, ':')) {
            if (directory.empty()) {
                continue;
            }
            for (const char* suffix : {"", ".exe"}) {
                const std::string candidate = directory + "/" + name + suffix;
                if (runnable(candidate)) {
                    return candidate;
                }
            }
        }
        return std::nullopt;
    }

    void RunProgram(const Command& command) {
        const std::optional<std::string> program = FindProgram(command.text);
        if (!program) {
            std::fprintf(stderr,
                         "'%s' is not recognized as an internal or external command,\n"
                         "operable program or batch file.\n",
                         command.text.c_str());
            errorLevel_ = kUnknownCommandLevel;
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!command.redirect.empty()) {
            // The redirect becomes the child's descriptor 1, created or truncated with mode 0666
            // before the umask.
            posix_spawn_file_actions_addopen(&actions, 1, command.redirect.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0666);
        }
        std::vector<char*> argv;
        // argv[0] is the name as written in the script, not the resolved path that is run.
        argv.push_back(const_cast<char*>(command.text.c_str()));
        for (const std::string& argument : command.arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        // Flushing first keeps buffered built-in output ahead of the child's output.
        std::fflush(stdout);
        pid_t pid = -1;
        const int started =
            posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0) {
            std::fprintf(stderr, "'%s' could not be started: %s\n", command.text.c_str(),
                         std::strerror(started));
            errorLevel_ = kUnknownCommandLevel;
            return;
        }
        int status = 0;
        // waitpid is retried when a signal interrupts it.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A child ended by a signal gives 128 plus the signal number: SIGKILL (9) gives 137.
        errorLevel_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string scriptPath_;
    std::vector<std::string> lines_;
    int errorLevel_ = 0;
    bool echoOn_ = true;
    struct stat scratch_ {};
};

} // namespace

int RunScriptFile(const std::string& path) {
    // Whatever goes wrong inside ends the script as given up, never as a crash that a
    // caller could read as an ordinary end.
    try {
        // The interpreter lives only for this call, so lines_, errorLevel_ and echoOn_ start fresh
        // for each script.
        return Interpreter(path).Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ravelin-cmd: %s: %s\n", path.c_str(), error.what());
    } catch (...) {
        std::fprintf(stderr, "ravelin-cmd: %s: the script was given up\n", path.c_str());
    }
    return kParseErrorExit;
}

} // namespace cmdlang
