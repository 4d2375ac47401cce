// Hidden child processes on Windows: the system's cmd.exe runs the script with no window,
// standard input and output on NUL, inside a job object, so that ending the child also
// ends whatever it started.
#include "platform/hidden_process.h"

#include <string>
#include <utility>
#include <vector>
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

    // Standard error is this process's own, passed on as an inheritable copy (the null
    // device when there is none).
    HANDLE ownError = ::GetStdHandle(STD_ERROR_HANDLE);
    HANDLE errorCopy = nullptr;
    if (ownError != nullptr && ownError != INVALID_HANDLE_VALUE) {
        ::DuplicateHandle(::GetCurrentProcess(), ownError, ::GetCurrentProcess(), &errorCopy, 0,
                          TRUE, DUPLICATE_SAME_ACCESS);
    }
    ScopedHandle error(errorCopy != nullptr ? errorCopy : OpenNullDevice(GENERIC_WRITE));
    if (!error.Valid()) {
        return false;
    }
    // The child inherits these three handles and no other: handle inheritance has to be
    // on for the standard handles to reach it, and would otherwise hand it every
    // inheritable handle of this process (sockets, pipes, files of other threads).
    HANDLE inherited[3] = {input.Get(), output.Get(), error.Get()};
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listMemory(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    if (listSize == 0 || !::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        return false;
    }
    const bool listed =
        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                    sizeof inherited, nullptr, nullptr) != 0;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = input.Get();
    startup.StartupInfo.hStdOutput = output.Get();
    startup.StartupInfo.hStdError = error.Get();
    startup.lpAttributeList = list;
    PROCESS_INFORMATION created{};
    // Suspended until it is in the job, so nothing it starts can escape the job.
    const bool started =
        listed &&
        ::CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                         nullptr, nullptr, &startup.StartupInfo, &created);
    ::DeleteProcThreadAttributeList(list);
    if (!started) {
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
