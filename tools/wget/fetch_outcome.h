// What a fetch by wget.exe came to, as GNU wget's exit code and a message.
#pragma once

#include <string>

namespace tools {

// GNU wget's exit codes.
enum WgetExit : int {
    kWgetOk = 0,
    kWgetGenericError = 1,
    kWgetParseError = 2,     // the command line or the URL
    kWgetFileError = 3,      // the output file cannot be written
    kWgetNetworkFailure = 4, // no connection, a reset, a time-out
    kWgetSslFailure = 5,     // the server's certificate is not trusted
    kWgetAuthFailure = 6,    // user name or password refused
    kWgetProtocolError = 7,
    kWgetServerError = 8, // the server answered with an error (HTTP 4xx/5xx, FTP 5xx)
};

struct FetchOutcome {
    int exitCode = kWgetOk;
    std::string message; // for standard error; empty when all went well
};

} // namespace tools
