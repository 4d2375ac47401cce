#include "package/scripts.h"

#include "platform/file_ops.h"
#include "platform/script_text.h"

namespace {

// Each % written %% so that the line reads it as itself (a percent-encoded URL, say)
// rather than as a variable.
std::string PercentDoubled(const std::optional<std::string>& encoded) {
    std::string result;
    for (char c : encoded.value_or(std::string())) {
        result += c;
        if (c == '%') {
            result += '%';
        }
    }
    return result;
}

// An operator's text or a path in a script line, in the encoding the interpreter reads
// the script in (CheckGetpackTexts has refused what that encoding cannot hold).
std::string LineText(const std::u16string& text) {
    return PercentDoubled(platform::ScriptText(text));
}

std::string LinePath(const std::u16string& path) {
    return PercentDoubled(platform::ScriptPath(path));
}

std::string Quoted(const std::u16string& text) {
    return "\"" + LineText(text) + "\"";
}

std::string QuotedPath(const std::u16string& path) {
    return "\"" + LinePath(path) + "\"";
}

// What a text may hold besides the characters no script line can take.
struct Allowed {
    bool blank;   // it stands in quotes
    bool percent; // written %% (not in the drive root, which a for line's %%F follows)
};
constexpr Allowed kQuoted{true, true};
constexpr Allowed kUnquoted{false, true};
constexpr Allowed kDriveRoot{false, false};

// A path may be written in its short form; any other text only as itself.
enum TextKind { kText, kPath };

bool FitForScript(const std::u16string& text, Allowed allowed, TextKind kind) {
    // Characters the interpreter's encoding cannot hold (outside the OEM code page on
    // Windows, say) would arrive as other characters.
    if (!(kind == kPath ? platform::ScriptPath(text) : platform::ScriptText(text))) {
        return false;
    }
    for (char16_t c : text) {
        if (c < 0x20 || c == 0x7F || c == u'"' || c == u'&' || c == u'|' || c == u'<' ||
            c == u'>' || c == u'^' || (c == u'%' && !allowed.percent) ||
            (c == u' ' && !allowed.blank)) {
            return false;
        }
    }
    return true;
}

std::u16string Refusal(const char16_t* what, Allowed allowed) {
    return std::u16string(u"The ") + what +
           u" contains a character that cannot be passed to a script (" +
           (allowed.blank ? u"" : u"a blank, ") + u"\" & | < > ^ " +
           (allowed.percent ? u"" : u"% ") + u"or a line break)!";
}

} // namespace

std::vector<std::string> GetpackScriptLines(const std::u16string& tempDirectory,
                                            const PackageFiles& files, const FetchInputs& inputs,
                                            bool isBootloader) {
    const std::string copy = LineText(files.packageCopy);
    const std::string note = LineText(files.noteFile);
    const std::string list = LineText(files.fileList);
    const std::string error = LineText(files.errorFile);
    std::vector<std::string> lines = {
        "rem make sure in TEMP dir",
        "mkdir " + QuotedPath(tempDirectory),
        "cd /d " + QuotedPath(tempDirectory),
        "rem clean files",
        "del /q /s /f " + copy + " " + note + " " + list + " " + error,
    };
    const bool known = inputs.method == kMethodUsb || inputs.method == kMethodTftp ||
                       inputs.method == kMethodHttpFtp;
    if (inputs.method == kMethodUsb) {
        const std::string root = LinePath(inputs.usbRoot);
        lines.push_back("rem USB method");
        if (!isBootloader) {
            lines.push_back("for /f \"tokens=*\" %%F in ('dir " + root +
                            "tevpack*-*.bin /B /O:-D') DO set PACKFILE_BIN=" + root + "%%F");
            // The name comes off the drive: quoted, so characters such as & in it stay a
            // name rather than starting a command of their own.
            lines.push_back("copy \"%PACKFILE_BIN%\" " + copy);
        } else {
            lines.push_back("copy /b " + root + "tevblpack-*.bin " + copy);
        }
    } else if (inputs.method == kMethodTftp) {
        lines.push_back("rem TFTP method");
        lines.push_back(
            QuotedPath(files.tftpClient) + " -i " + LineText(inputs.tftpServer) + " GET " +
            Quoted(isBootloader ? inputs.tftpBootloaderFile : inputs.tftpFile) + " " + copy);
    } else if (inputs.method == kMethodHttpFtp) {
        lines.push_back("rem URL method");
        lines.push_back(QuotedPath(files.downloadTool) + " -O " + copy + " " +
                        LineText(isBootloader ? inputs.bootloaderUrl : inputs.url));
    }
    if (known) {
        lines.push_back("if not %errorlevel% == 0 goto failed_getpack");
    }
    const std::vector<std::string> tail = {
        "if not exist " + copy + " goto failed_getpack",
        "rem try to remove read-only flag",
        "attrib -R " + copy,
        "rem get zipnote",
        QuotedPath(files.zipTool) + " -zq " + copy + " > " + note,
        "if not %errorlevel% == 0 goto failed_getinfo",
        "rem get list of files in zip",
        QuotedPath(files.zipTool) + " -Z1 " + copy + " > " + list,
        "if not %errorlevel% == 0 goto failed_getlist",
        "rem seems OK, let Ravelin handle info/list...",
        "goto alldone",
        "",
        ":failed_getpack",
        "echo Failed to get package! > " + error,
        "goto alldone",
        "",
        ":failed_getinfo",
        "echo Failed to get note of package! > " + error,
        "goto alldone",
        "",
        ":failed_getlist",
        "echo Failed to get list of files in package! > " + error,
        "goto alldone",
        "",
        ":alldone",
        "echo.",
    };
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

std::vector<std::string> ChkpackScriptLines(const std::u16string& tempDirectory,
                                            const PackageFiles& files,
                                            const std::string& password) {
    const std::string copy = LineText(files.packageCopy);
    const std::string error = LineText(files.errorFile);
    const std::string zip = QuotedPath(files.zipTool);
    return {
        "rem make sure in TEMP dir",
        "mkdir " + QuotedPath(tempDirectory),
        "cd /d " + QuotedPath(tempDirectory),
        "rem clean files",
        "del /q /s /f " + error,
        "rem make sure password is passed as %1",
        "if not exist " + copy + " goto failed_readpack",
        "rem check with correct pw",
        "set PW=" + password,
        zip + " -P %PW% -tq " + copy,
        "if not %errorlevel% == 0 goto failed_decrypt",
        "rem check with wrong pw",
        zip + " -P badpass -tq " + copy,
        "if %errorlevel% == 0 goto failed_decrypt1",
        "rem passed test",
        "goto alldone",
        "",
        ":failed_readpack",
        "echo Failed to read package! > " + error,
        "goto alldone",
        "",
        ":failed_decrypt",
        "echo Failed to decrypt the package! > " + error,
        "goto alldone",
        "",
        ":failed_decrypt1",
        "echo package is corrupt! > " + error,
        "goto alldone",
        "",
        ":alldone",
        "echo.",
    };
}

std::u16string CheckGetpackTexts(const std::u16string& tempDirectory, const PackageFiles& files,
                                 const FetchInputs& inputs, bool isBootloader) {
    if (!FitForScript(tempDirectory, kQuoted, kPath)) {
        return Refusal(u"temporary directory", kQuoted);
    }
    if (!FitForScript(files.zipTool, kQuoted, kPath) ||
        !FitForScript(files.tftpClient, kQuoted, kPath) ||
        !FitForScript(files.downloadTool, kQuoted, kPath)) {
        return Refusal(u"program directory", kQuoted);
    }
    switch (inputs.method) {
    case kMethodUsb:
        if (!FitForScript(inputs.usbRoot, kDriveRoot, kPath)) {
            return Refusal(u"USB drive root", kDriveRoot);
        }
        break;
    case kMethodTftp:
        // The server stands unquoted in its line: a blank would end its argument there.
        if (!FitForScript(inputs.tftpServer, kUnquoted, kText)) {
            return Refusal(u"TFTP server", kUnquoted);
        }
        if (!FitForScript(isBootloader ? inputs.tftpBootloaderFile : inputs.tftpFile, kQuoted,
                          kText)) {
            return Refusal(isBootloader ? u"bootloader file name" : u"firmware file name", kQuoted);
        }
        break;
    case kMethodHttpFtp:
        // So does the URL: a blank would hand the download tool arguments of its own.
        if (!FitForScript(isBootloader ? inputs.bootloaderUrl : inputs.url, kUnquoted, kText)) {
            return Refusal(isBootloader ? u"bootloader URL" : u"firmware URL", kUnquoted);
        }
        break;
    default:
        break;
    }
    return {};
}

bool WriteScriptFile(const std::u16string& path, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return platform::WriteNewFile(path, bytes);
}
