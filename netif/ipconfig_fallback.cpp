/*
 * Picks the interface source by OS version: the library on NT 5.1 or later, otherwise a generated
 * batch script. The script path writes tmpNet.bat, runs it through the caller's ScriptRunner,
 * deletes it, then parses and deletes tmpNet.txt, all in the program directory.
 */
#include "netif/ipconfig_fallback.h"

#include "platform/program_paths.h"
#include "platform/script_text.h"
#include "platform/utf8.h"
#include "platform/windows_version.h"

#include <filesystem>
#include <fstream>

namespace {

std::string Join(const std::string& directory, const char* name) {
    return directory + static_cast<char>(platform::kPathSeparator) + name;
}

bool InterfaceLibraryAvailable(const platform::WindowsVersion& v) {
    // For example, 5.0 gives false, and 5.1 or 6.0 give true; a non-NT platform gives false
    // whatever its version.
    return v.platformId == platform::kPlatformNt && (v.major > 5 || (v.major == 5 && v.minor >= 1));
}

} // namespace

std::optional<std::string> IpconfigScriptLine(const std::string& programDirectory) {
    // In quotes: programs live in "C:\Program Files", and unquoted the blank would send the
    // output to another file. In the interpreter's encoding, for a folder name beyond ASCII.
    const std::optional<std::string> output =
        platform::ScriptPath(platform::Utf8ToUtf16(Join(programDirectory, "tmpNet.txt")));
    // A quote inside the path would end the quoted redirection target early, so the line is
    // refused.
    if (!output || output->find('"') != std::string::npos) {
        return std::nullopt;
    }
    return "@ipconfig /all > \"" + *output + "\"";
}

void CollectFromIpconfig(InterfaceList& list, const std::string& programDirectory,
                         const ScriptRunner& run) {
    list.count = 0;
    const std::string script = Join(programDirectory, "tmpNet.bat");
    const std::optional<std::string> line = IpconfigScriptLine(programDirectory);
    if (!line) {
        return;
    }
    {
        std::ofstream file(platform::PathFromUtf8(script), std::ios::binary | std::ios::trunc);
        file << *line;
        if (!file.flush()) {
            return;
        }
    }
    const bool ran = run && run(script);
    std::error_code error;
    // remove is evaluated before ran, so the script is deleted even when it failed to run. A
    // failed delete leaves the list empty even if the script ran.
    if (!std::filesystem::remove(platform::PathFromUtf8(script), error) || !ran) {
        return;
    }
    const std::string output = Join(programDirectory, "tmpNet.txt");
    // The output is deleted only when it could be opened for parsing.
    if (ParseIpconfigFile(output, list)) {
        std::filesystem::remove(platform::PathFromUtf8(output), error);
    }
}

void CollectInterfaceEntries(InterfaceList& list, const ScriptRunner& run) {
    if (InterfaceLibraryAvailable(platform::CurrentWindowsVersion())) {
        CollectFromTessaly(list, RealTessalyCalls());
        return;
    }
    std::string directory;
    // A directory name that cannot be turned into UTF-8 leaves the list empty, and no script is
    // written.
    if (!platform::Utf16ToUtf8(platform::ProgramDirectory(), &directory)) {
        list.count = 0;
        return;
    }
    CollectFromIpconfig(list, directory, run);
}
