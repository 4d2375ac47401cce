// The Windows fakes of the mapping tests, one program under two names (fake_netsh.h):
//   netsh.exe        records its call and answers from the files in ..\state, like the
//                    Linux shell script;
//   interpreter.exe  stands as %ComSpec%: records the batch file it is started on, then
//                    hands its command line to the system's cmd.exe and passes its exit
//                    code on; what cmd.exe prints goes to ..\log\output-N.
// Both record into ..\log, texts in UTF-8.
#include "tests/tessaly/utf8_win32.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// The buffer holds 32768 wide characters, the longest extended path. The result keeps only the
// length GetModuleFileNameW reports.
std::wstring OwnPath() {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return std::wstring(path.data(), length);
}

// Cuts at the last slash or backslash, so C:\r\bin\netsh.exe gives C:\r\bin. A path without one
// gives ".".
std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

// bytes is cleared first, so a file that cannot be opened reads as empty. Sharing read and write
// lets it open files another process still holds. It reads 8192-byte chunks until ReadFile fails
// or returns zero bytes. It returns true whenever the file opened.
bool ReadAll(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    char chunk[8192];
    DWORD done = 0;
    while (ReadFile(file, chunk, sizeof chunk, &done, nullptr) && done > 0) {
        bytes.append(chunk, done);
    }
    CloseHandle(file);
    return true;
}

// WriteFile may write fewer bytes than asked, so the loop continues from where it stopped. It
// gives up on an error or on zero progress rather than spinning.
void WriteTo(HANDLE handle, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        DWORD done = 0;
        if (!WriteFile(handle, bytes.data() + written, static_cast<DWORD>(bytes.size() - written),
                       &done, nullptr) ||
            done == 0) {
            return;
        }
        written += done;
    }
}

// When appending, FILE_APPEND_DATA with OPEN_ALWAYS makes the file if needed and writes at its
// end; otherwise CREATE_ALWAYS truncates it. A file that cannot be opened is silently skipped.
void Store(const std::wstring& path, const std::string& bytes, bool append) {
    const HANDLE file =
        CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        WriteTo(file, bytes);
        CloseHandle(file);
    }
}

void Print(const std::string& bytes) {
    WriteTo(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

// What netsh prints for a listing file: CR LF line ends, as sed 's/$/\r/' makes them.
std::string WithCrLf(const std::string& text) {
    // Every LF gets a CR before it, and a final line without LF gets a lone CR. For example,
    // "a\nb" becomes "a\r\nb\r". An empty text stays empty.
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    if (!text.empty() && text.back() != '\n') {
        out += '\r';
    }
    return out;
}

int Netsh(int argc, wchar_t** argv, const std::wstring& root) {
    const std::wstring state = root + L"\\state\\";
    const std::wstring log = root + L"\\log\\";
    std::string countText;
    ReadAll(log + L"count", countText);
    // A missing count file reads as empty, and atoi gives 0, so the first call is 1. The count is
    // rewritten before anything else, so script-N matches the call's place in the calls log.
    const int call = std::atoi(countText.c_str()) + 1;
    Store(log + L"count", std::to_string(call) + "\n", false);

    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        // Arguments are joined with single spaces in UTF-8, so the comparisons below match the
        // whole joined text.
        arguments += (i > 1 ? " " : "") + tessalytest::Utf8(argv[i]);
    }
    Store(log + L"calls", arguments + "\n", true);

    std::string text;
    if (arguments == "routing ip nat show interface") {
        ReadAll(state + L"listing", text);
        Print(WithCrLf(text));
        return 0;
    }
    if (arguments == "routing ip nat dump") {
        ReadAll(state + L"dump", text);
        Print(WithCrLf(text));
        return 0;
    }
    // The script path is read as the wide argv[2], so a folder named beyond ASCII is opened as
    // given.
    if (argc == 3 && std::wcscmp(argv[1], L"-f") == 0) {
        std::string script;
        ReadAll(argv[2], script);
        Store(log + L"script-" + std::to_wstring(call), script, false);
        std::string after;
        // An install line counts at the start of the script or after any LF. So "pushd routing ip
        // nat\r\nuninstall\r\ninstall\r\n" matches through "\ninstall", but "\nuninstall" alone
        // would not. The listing is replaced only when listing-after-install can be opened.
        if ((script.rfind("install", 0) == 0 || script.find("\ninstall") != std::string::npos) &&
            ReadAll(state + L"listing-after-install", after)) {
            Store(state + L"listing", after, false);
        }
        Print("Ok.\r\n");
        return 0;
    }
    Print("The following command was not found: " + arguments + "\r\n");
    return 1;
}

// The command line after the program's own name.
std::wstring ArgumentText() {
    // Skips the program's own name: past the closing quote when quoted (nothing is left if that
    // quote is missing), otherwise up to the first blank. Then it skips blanks. For example,
    // "\"C:\r\bin\interpreter.exe\" /s /c \"\"x.bat\"\"" gives /s /c ""x.bat"".
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        line = std::wcschr(line + 1, L'"');
        line = line ? line + 1 : L"";
    } else {
        while (*line && *line != L' ' && *line != L'\t') {
            ++line;
        }
    }
    while (*line == L' ' || *line == L'\t') {
        ++line;
    }
    return line;
}

int Interpreter(const std::wstring& root) {
    const std::wstring log = root + L"\\log\\";
    const std::wstring arguments = ArgumentText();
    // The one form the library starts its interpreter with: /s /c ""<batch>"".
    const std::wstring head = L"/s /c \"\"";
    const std::wstring tail = L"\"\"";
    // The size check requires at least one character between head and tail. Any other form is
    // logged into batches and fails with 1, without starting cmd.exe.
    if (arguments.size() <= head.size() + tail.size() || arguments.compare(0, head.size(), head) ||
        arguments.compare(arguments.size() - tail.size(), tail.size(), tail)) {
        Store(log + L"batches", "<unexpected command line: " + tessalytest::Utf8(arguments) + ">\n",
              true);
        return 1;
    }
    // For /s /c ""C:\t\a.bat"", the batch is C:\t\a.bat.
    const std::wstring batch =
        arguments.substr(head.size(), arguments.size() - head.size() - tail.size());
    std::string batches;
    ReadAll(log + L"batches", batches);
    // The number is the count of lines already logged plus one, taken before this batch is
    // appended. It names both batch-N and output-N.
    size_t number = 1;
    for (char c : batches) {
        number += c == '\n' ? 1 : 0;
    }
    // The batch text is copied before cmd.exe runs, so the copy shows what cmd.exe was given.
    Store(log + L"batches", tessalytest::Utf8(batch) + "\n", true);
    std::string text;
    ReadAll(batch, text);
    Store(log + L"batch-" + std::to_wstring(number), text, false);

    // What the system's interpreter prints goes to log\output-N with its exit code, for the
    // report of a failed test: cmd.exe says there why a line did not run.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    // The handle is inheritable so cmd.exe can write into it. CREATE_ALWAYS empties the file, and
    // FILE_APPEND_DATA places the outcome line after everything cmd.exe printed.
    const std::wstring outputPath = log + L"output-" + std::to_wstring(number);
    const HANDLE output =
        CreateFileW(outputPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // cmd.exe is named by its full path in the system directory, because ComSpec names this
    // program and would start it again.
    const std::wstring cmd = std::wstring(system, length) + L"\\cmd.exe";
    // The arguments pass on unchanged, so cmd.exe gets the same /s /c form the library built.
    std::wstring commandLine = L"\"" + cmd + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without an output file, handles are not inherited and cmd.exe prints wherever this program
    // prints.
    const bool captured = output != INVALID_HANDLE_VALUE;
    if (captured) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION process{};
    // code starts at 1, so a cmd.exe that could not be started still makes this program fail.
    DWORD code = 1;
    std::string outcome;
    if (CreateProcessW(cmd.c_str(), commandLine.data(), nullptr, nullptr, captured ? TRUE : FALSE,
                       0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        outcome = "<exit code " + std::to_string(code) + ">\n";
    } else {
        outcome = "<cmd.exe not started: error " + std::to_string(GetLastError()) + ">\n";
    }
    if (captured) {
        WriteTo(output, outcome);
        CloseHandle(output);
    }
    return static_cast<int>(code);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring self = OwnPath();
    // The program lives in root\bin, so the root is two folders up.
    const std::wstring root = FolderOf(FolderOf(self));
    // With no separator, find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole path.
    // Lowercasing matches the name however its letters are cased.
    std::wstring name = self.substr(self.find_last_of(L"\\/") + 1);
    for (wchar_t& unit : name) {
        unit = static_cast<wchar_t>(towlower(unit));
    }
    if (name == L"netsh.exe") {
        return Netsh(argc, argv, root);
    }
    if (name == L"interpreter.exe") {
        return Interpreter(root);
    }
    // Any other name exits with 2.
    return 2;
}
