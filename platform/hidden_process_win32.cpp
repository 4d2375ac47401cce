// Hidden child processes on Windows: the system's cmd.exe runs the script with no window,
// standard input and output on NUL, inside a job object, so that ending the child also
// ends whatever it started.
#include "platform/hidden_process.h"

#include <string>
#include <utility>
#include <windows.h>

namespace platform {
namespace {

HANDLE AsHandle(intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

std::wstring Wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

// Owns one handle until released.
class ScopedHandle {
  public:
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() {
        if (Valid()) {
            ::CloseHandle(handle_);
        }
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    bool Valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    HANDLE Release() { return std::exchange(handle_, nullptr); }

  private:
    HANDLE handle_;
};

HANDLE OpenNullDevice(DWORD access) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                         OPEN_EXISTING, 0, nullptr);
}

} // namespace

bool HiddenProcess::StartScript(const std::u16string& scriptPath) {
    if (Started()) {
        return false;
    }
    const std::wstring interpreter = Wide(CommandInterpreterPath());
    const std::wstring script = Wide(scriptPath);
    if (interpreter.empty() || script.empty() ||
        ::GetFileAttributesW(script.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    // cmd.exe takes everything after /c as the command; the outer quotes keep a script
    // path with spaces whole (cmd strips that pair and runs the quoted path).
    std::wstring commandLine = L"\"" + interpreter + L"\" /d /c \"\"" + script + L"\"\"";

    ScopedHandle input(OpenNullDevice(GENERIC_READ));
    ScopedHandle output(OpenNullDevice(GENERIC_WRITE));
    ScopedHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (!input.Valid() || !output.Valid() || !job.Valid()) {
        return false;
    }
    // Whatever is left in the job when its last handle closes is ended with it.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = input.Get();
    startup.hStdOutput = output.Get();
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION created{};
    // Suspended until it is in the job, so nothing it starts can escape the job.
    if (!::CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                          &created)) {
        return false;
    }
    ScopedHandle thread(created.hThread);
    ScopedHandle process(created.hProcess);
    if (!::AssignProcessToJobObject(job.Get(), process.Get())) {
        ::TerminateProcess(process.Get(), 1);
        ::WaitForSingleObject(process.Get(), INFINITE);
        return false;
    }
    ::ResumeThread(thread.Get());
    process_ = reinterpret_cast<intptr_t>(process.Release());
    job_ = reinterpret_cast<intptr_t>(job.Release());
    ended_ = false;
    exitCode_ = -1;
    abnormal_ = false;
    return true;
}

bool HiddenProcess::HasEnded() {
    if (!Started() || ended_) {
        return true;
    }
    if (::WaitForSingleObject(AsHandle(process_), 0) == WAIT_TIMEOUT) {
        return false;
    }
    DWORD code = 0;
    ended_ = true;
    exitCode_ = ::GetExitCodeProcess(AsHandle(process_), &code) ? static_cast<int>(code) : -1;
    abnormal_ = (code & 0xC0000000u) == 0xC0000000u; // an NTSTATUS error: an exception
    return true;
}

void HiddenProcess::EndWithChildren() {
    if (!Started()) {
        return;
    }
    // The job outlives the script when the script has already ended, so it is ended in
    // either case.
    if (job_) {
        ::TerminateJobObject(AsHandle(job_), 1);
    }
    if (!ended_) {
        ::WaitForSingleObject(AsHandle(process_), INFINITE);
        DWORD code = 0;
        ended_ = true;
        exitCode_ = ::GetExitCodeProcess(AsHandle(process_), &code) ? static_cast<int>(code) : -1;
        abnormal_ = (code & 0xC0000000u) == 0xC0000000u; // an NTSTATUS error: an exception
    }
}

void HiddenProcess::ReleaseHandles() {
    if (Started()) {
        ::CloseHandle(AsHandle(process_));
        process_ = kNoProcess;
    }
    if (job_) {
        ::CloseHandle(AsHandle(job_));
        job_ = 0;
    }
}

std::u16string DefaultCommandInterpreter() {
    std::u16string path(MAX_PATH, u'\0');
    DWORD length =
        ::GetEnvironmentVariableW(L"ComSpec", reinterpret_cast<wchar_t*>(path.data()), MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        path.resize(length);
        return path;
    }
    length = ::GetSystemDirectoryW(reinterpret_cast<wchar_t*>(path.data()), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return u"cmd.exe";
    }
    path.resize(length);
    return path + u"\\cmd.exe";
}

} // namespace platform
