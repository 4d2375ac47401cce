// CreateProcessW of the system's command interpreter with no window, waited for without a
// limit.
#include "platform/batch_text_win32.h"
#include "tessaly/batch_runner.h"
#include "tessaly/win32_support.h"

#include <optional>
#include <windows.h>

namespace tessaly {
namespace {

// %ComSpec%, else cmd.exe in the system folder; empty when neither can be found out.
std::wstring InterpreterPath() {
    std::wstring path = EnvironmentValue(L"ComSpec");
    if (!path.empty()) {
        return path;
    }
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::wstring(folder, length) + L"\\cmd.exe";
}

} // namespace

std::optional<std::string> BatchPathText(const std::string& path) {
    const std::optional<std::wstring> wide = Widen(path);
    if (!wide) {
        return std::nullopt;
    }
    return platform::batch::PathText(*wide);
}

std::string CommandInterpreterPath() {
    return Narrow(InterpreterPath()).value_or(std::string());
}

bool RunBatchFile(const std::string& batchPath) {
    const std::wstring interpreter = InterpreterPath();
    const std::optional<std::wstring> batch = Widen(batchPath);
    if (interpreter.empty() || !batch) {
        return false;
    }
    // With /s the interpreter only strips the outer pair of quotes, so the batch path stays
    // one quoted word even when it holds "&", "(" or ")"; plain /c "<path>" would lose its
    // quotes then.
    std::wstring commandLine = L"\"" + interpreter + L"\" /s /c \"\"" + *batch + L"\"\"";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    const UniqueHandle processHandle(process.hProcess);
    const UniqueHandle threadHandle(process.hThread);
    WaitForSingleObject(processHandle.Get(), INFINITE);
    return true;
}

} // namespace tessaly
