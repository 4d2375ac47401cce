#include "tools/common/output_file.h"
#include "tools/wget/fetch_deadline.h"
#include "tools/wget/url_fetch.h"

#include <array>
#include <mutex>
#include <windows.h>
#include <wininet.h>

namespace tools {
namespace {

// The handles of one FTP fetch, closable from the deadline's thread while a call waits.
class FtpHandles {
  public:
    ~FtpHandles() { CloseAll(); }
    void Keep(HINTERNET handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        handles_[count_++] = handle;
    }
    void CloseAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        while (count_ > 0) {
            InternetCloseHandle(handles_[--count_]);
        }
    }

  private:
    std::mutex mutex_;
    std::array<HINTERNET, 3> handles_{};
    size_t count_ = 0;
};

// The server's last words, for the message.
std::string ServerResponse() {
    DWORD code = 0;
    std::array<wchar_t, 512> text{};
    DWORD length = static_cast<DWORD>(text.size());
    if (!InternetGetLastResponseInfoW(&code, text.data(), &length)) {
        return {};
    }
    std::string narrow;
    for (DWORD i = 0; i < length && i < text.size(); ++i) {
        const wchar_t c = text[i];
        narrow += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
    }
    return narrow;
}

FetchOutcome CallFailed(const char* what, DWORD error, bool timedOut) {
    if (timedOut || error == ERROR_INTERNET_TIMEOUT) {
        return {kWgetNetworkFailure, "timed out"};
    }
    FetchOutcome outcome;
    outcome.message = std::string(what) + " failed (error " + std::to_string(error) + ")";
    // The server's reply decides when there was one: WinINet reports a refused login as a
    // failed connection.
    const std::string reply = ServerResponse();
    if (reply.rfind("530", 0) == 0) {
        return {kWgetAuthFailure, outcome.message + ": " + reply};
    }
    if (!reply.empty() && (reply[0] == '4' || reply[0] == '5')) {
        return {kWgetServerError, outcome.message + ": " + reply};
    }
    switch (error) {
    case ERROR_INTERNET_LOGIN_FAILURE:
    case ERROR_INTERNET_INCORRECT_USER_NAME:
    case ERROR_INTERNET_INCORRECT_PASSWORD:
        outcome.exitCode = kWgetAuthFailure;
        break;
    case ERROR_INTERNET_EXTENDED_ERROR:
    case ERROR_INTERNET_ITEM_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        // The server answered, with a refusal ("550 No such file", say).
        outcome.exitCode = kWgetServerError;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
        outcome.exitCode = kWgetGenericError;
        break;
    default:
        outcome.exitCode = kWgetNetworkFailure;
        break;
    }
    return outcome;
}

} // namespace

FetchOutcome FetchFtp(const UrlTarget& target, const std::string& outputPath, long timeoutSeconds) {
    FtpHandles handles;
    const HINTERNET session =
        InternetOpenW(L"Wget", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (session == nullptr) {
        return CallFailed("InternetOpen", GetLastError(), false);
    }
    handles.Keep(session);
    DWORD timeoutMs = static_cast<DWORD>(timeoutSeconds * 1000);
    for (const DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                               INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        InternetSetOptionW(session, option, &timeoutMs, sizeof timeoutMs);
    }
    FetchDeadline deadline(timeoutSeconds, [&handles] { handles.CloseAll(); });

    // No user name in the URL: WinINet logs in as anonymous, as wget does.
    const HINTERNET connection =
        InternetConnectW(session, target.host.c_str(), target.port,
                         target.user.empty() ? nullptr : target.user.c_str(),
                         target.user.empty() ? nullptr : target.password.c_str(),
                         INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    if (connection == nullptr) {
        return CallFailed("logging in", GetLastError(), deadline.TimedOut());
    }
    handles.Keep(connection);
    const HINTERNET file = FtpOpenFileW(connection, target.path.c_str(), GENERIC_READ,
                                        FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD, 0);
    if (file == nullptr) {
        return CallFailed("opening the file", GetLastError(), deadline.TimedOut());
    }
    handles.Keep(file);
    OutputFile output(outputPath);
    std::array<uint8_t, 1 << 16> buffer;
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
            return CallFailed("reading the file", GetLastError(), deadline.TimedOut());
        }
        if (got == 0) {
            break;
        }
        if (!output.Write(std::span<const uint8_t>(buffer.data(), got))) {
            return {kWgetFileError, "cannot write " + outputPath};
        }
    }
    if (deadline.TimedOut()) {
        return {kWgetNetworkFailure, "timed out"};
    }
    if (!output.Keep()) {
        return {kWgetFileError, "cannot write " + outputPath};
    }
    return {};
}

} // namespace tools
