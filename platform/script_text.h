// Texts and paths as the lines of a generated batch file hold them: in the encoding the
// command interpreter reads the file in, so that a non-ASCII folder name arrives intact.
// One implementation file per platform (script_text_posix.cpp, script_text_win32.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text in the interpreter's encoding: UTF-8 for ravelin-cmd; for cmd.exe the OEM code
// page its hidden console reads batch files in. Nothing when a character has no place in
// that encoding.
std::optional<std::string> ScriptText(std::u16string_view text);

// A path for a batch line: on Windows the path itself when it is plain ASCII, else its
// short (8.3) form when that is ASCII, else the path as ScriptText writes it; on Linux the
// UTF-8 path. Nothing when none of these can name it.
std::optional<std::string> ScriptPath(std::u16string_view path);

} // namespace platform
