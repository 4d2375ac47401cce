// The three uses the package scripts make of unzip, over libzip: the archive's comment
// (-zq), its member names (-Z1) and a test of every member with a password (-P PW -tq).
// Each answers with Info-ZIP unzip's exit code for the outcome and leaves what unzip
// would print in `out` and what went wrong in `message`. Archives are taken as hostile:
// nothing is extracted, nothing is allocated by a size a header gives, and a name's
// control characters are printed as ^X so that one member cannot pass for two lines.
// Bytes joined in front of an archive are warned of (exit code 1), as Info-ZIP does.
#pragma once

#include <string>

namespace tools {

// Info-ZIP unzip's exit codes for the outcomes these commands meet.
enum UnzipExit : int {
    kUnzipOk = 0,
    kUnzipWarning = 1,     // empty, bytes joined in front, some members of another password
    kUnzipError = 2,       // a member failed its test (CRC, damaged data)
    kUnzipSevereError = 3, // the archive's directory cannot be read
    kUnzipNoMemory = 4,
    kUnzipNotFound = 9,     // no such file, or no zip archive
    kUnzipBadOptions = 10,  // a command line this program does not take
    kUnzipUnsupported = 81, // a member's compression or encryption is not supported
    kUnzipBadPassword = 82, // no member tested: every one had another password
};

struct UnzipOutcome {
    int exitCode = kUnzipOk;
    std::string out;     // the comment's lines, or the names, each ended by LF
    std::string message; // for standard error; empty when all went well
};

// `archivePath` is UTF-8.
UnzipOutcome PrintComment(const std::string& archivePath);
UnzipOutcome ListNames(const std::string& archivePath);
UnzipOutcome TestMembers(const std::string& archivePath, const std::string& password);

} // namespace tools
