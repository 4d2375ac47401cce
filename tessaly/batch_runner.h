// Runs a generated batch file through the command interpreter as a hidden child process
// and waits for it to end, without a time limit. One implementation file per platform
// (batch_runner_linux.cpp, batch_runner_win32.cpp).
//
// On Linux the interpreter is "ravelin-cmd", found in this order: the path in the
// environment variable TESSALY_COMMAND_INTERPRETER (tests use it); next to the loaded
// library; next to the running program. On Windows it is the system's own: %ComSpec%, else
// cmd.exe in the system folder, started as <interpreter> /s /c ""<batch>"".
#pragma once

#include <optional>
#include <string>

namespace tessaly {

inline constexpr char kInterpreterVariable[] = "TESSALY_COMMAND_INTERPRETER";

// False when the interpreter could not be started. Its exit status is not examined.
bool RunBatchFile(const std::string& batchPath);

// A path (UTF-8) as a batch line must name it for the interpreter to read it back: the
// path itself on Linux; on Windows, where cmd.exe reads batch files in the OEM code page,
// the path when it is ASCII, else its short (8.3) form when that is, else the path in the
// OEM code page. Nothing when none of these names it.
std::optional<std::string> BatchPathText(const std::string& path);

// The interpreter that RunBatchFile would start; empty when none is found.
std::string CommandInterpreterPath();

} // namespace tessaly
