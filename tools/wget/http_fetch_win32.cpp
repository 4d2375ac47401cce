#include "tools/common/output_file.h"
#include "tools/wget/fetch_deadline.h"
#include "tools/wget/url_fetch.h"

#include <array>
#include <memory>
#include <mutex>
#include <windows.h>
#include <winhttp.h>

namespace tools {
namespace {

struct InternetCloser {
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using HttpHandle = std::unique_ptr<void, InternetCloser>;

// GNU wget's code for a failed WinHTTP call.
FetchOutcome CallFailed(const char* what, DWORD error, bool timedOut) {
    FetchOutcome outcome;
    outcome.message = std::string(what) + " failed (error " + std::to_string(error) + ")";
    if (timedOut || error == ERROR_WINHTTP_TIMEOUT) {
        outcome.exitCode = kWgetNetworkFailure;
        outcome.message = "timed out";
        return outcome;
    }
    switch (error) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        outcome.exitCode = kWgetSslFailure;
        break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_REDIRECT_FAILED:
        outcome.exitCode = kWgetProtocolError;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
        outcome.exitCode = kWgetGenericError;
        break;
    default:
        // No name, no connection, a reset or an aborted call: the network failed.
        outcome.exitCode = kWgetNetworkFailure;
        break;
    }
    return outcome;
}

// The request handle, closable from the deadline's thread while a call waits on it.
class AbortableRequest {
  public:
    void Set(HINTERNET request) {
        std::lock_guard<std::mutex> lock(mutex_);
        request_ = request;
    }
    void Abort() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (request_ != nullptr) {
            WinHttpCloseHandle(request_);
            request_ = nullptr;
        }
    }
    ~AbortableRequest() { Abort(); }

  private:
    std::mutex mutex_;
    HINTERNET request_ = nullptr;
};

} // namespace

FetchOutcome FetchHttp(const UrlTarget& target, const std::string& outputPath,
                       long timeoutSeconds) {
    HttpHandle session(WinHttpOpen(L"Wget", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return CallFailed("WinHttpOpen", GetLastError(), false);
    }
    const int timeoutMs = static_cast<int>(timeoutSeconds * 1000);
    WinHttpSetTimeouts(session.get(), timeoutMs, timeoutMs, timeoutMs, timeoutMs);
    HttpHandle connection(WinHttpConnect(session.get(), target.host.c_str(), target.port, 0));
    if (!connection) {
        return CallFailed("WinHttpConnect", GetLastError(), false);
    }
    AbortableRequest request;
    const HINTERNET opened = WinHttpOpenRequest(
        connection.get(), L"GET", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, target.scheme == UrlTarget::Https ? WINHTTP_FLAG_SECURE : 0);
    if (opened == nullptr) {
        return CallFailed("WinHttpOpenRequest", GetLastError(), false);
    }
    request.Set(opened);
    FetchDeadline deadline(timeoutSeconds, [&request] { request.Abort(); });

    if (!WinHttpSendRequest(opened, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) ||
        !WinHttpReceiveResponse(opened, nullptr)) {
        return CallFailed("the request", GetLastError(), deadline.TimedOut());
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(opened, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return CallFailed("reading the status", GetLastError(), deadline.TimedOut());
    }
    if (status == 401 || status == 407) {
        return {kWgetAuthFailure, "the server asks for a user name and password"};
    }
    if (status < 200 || status >= 300) {
        return {kWgetServerError, "the server answered " + std::to_string(status)};
    }
    // A body cut short of its announced length is a failed transfer, not a smaller file.
    uint64_t announced = 0;
    DWORD announcedSize = sizeof announced;
    const bool hasLength =
        WinHttpQueryHeaders(opened, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER64,
                            WINHTTP_HEADER_NAME_BY_INDEX, &announced, &announcedSize,
                            WINHTTP_NO_HEADER_INDEX) != 0;
    uint64_t received = 0;
    OutputFile output(outputPath);
    std::array<uint8_t, 1 << 16> buffer;
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(opened, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
            return CallFailed("reading the answer", GetLastError(), deadline.TimedOut());
        }
        if (got == 0) {
            break;
        }
        received += got;
        if (!output.Write(std::span<const uint8_t>(buffer.data(), got))) {
            return {kWgetFileError, "cannot write " + outputPath};
        }
    }
    if (deadline.TimedOut()) {
        return {kWgetNetworkFailure, "timed out"};
    }
    if (hasLength && received != announced) {
        return {kWgetNetworkFailure, "the connection ended after " + std::to_string(received) +
                                         " of " + std::to_string(announced) + " bytes"};
    }
    if (!output.Keep()) {
        return {kWgetFileError, "cannot write " + outputPath};
    }
    return {};
}

} // namespace tools
