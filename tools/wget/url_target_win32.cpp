#include "tools/wget/url_target.h"

#include <shlwapi.h>
#include <windows.h>
#include <wininet.h>

namespace tools {
namespace {

// One component of a cracked URL, decoded or not.
struct Cracked {
    URL_COMPONENTSW parts{};
    wchar_t scheme[32]{};
    wchar_t host[INTERNET_MAX_HOST_NAME_LENGTH + 1]{};
    wchar_t user[INTERNET_MAX_USER_NAME_LENGTH + 1]{};
    wchar_t password[INTERNET_MAX_PASSWORD_LENGTH + 1]{};
    wchar_t path[INTERNET_MAX_PATH_LENGTH + 1]{};
    wchar_t extra[INTERNET_MAX_PATH_LENGTH + 1]{};

    bool Crack(const std::wstring& url, DWORD flags) {
        parts.dwStructSize = sizeof parts;
        parts.lpszScheme = scheme;
        parts.dwSchemeLength = ARRAYSIZE(scheme);
        parts.lpszHostName = host;
        parts.dwHostNameLength = ARRAYSIZE(host);
        parts.lpszUserName = user;
        parts.dwUserNameLength = ARRAYSIZE(user);
        parts.lpszPassword = password;
        parts.dwPasswordLength = ARRAYSIZE(password);
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = ARRAYSIZE(path);
        parts.lpszExtraInfo = extra;
        parts.dwExtraInfoLength = ARRAYSIZE(extra);
        return InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), flags, &parts) != 0;
    }
};

// %XX sequences decoded (Wine's URL parser leaves them in its decoded components).
std::wstring Unescaped(const wchar_t* text) {
    std::wstring copy(text);
    if (copy.empty() || FAILED(UrlUnescapeW(copy.data(), nullptr, nullptr, URL_UNESCAPE_INPLACE))) {
        return copy;
    }
    return std::wstring(copy.c_str());
}

} // namespace

std::optional<UrlTarget> ParseUrlTarget(const std::wstring& url) {
    if (url.size() > INTERNET_MAX_URL_LENGTH) {
        return std::nullopt;
    }
    Cracked raw;
    if (!raw.Crack(url, 0) || raw.host[0] == L'\0') {
        return std::nullopt;
    }
    UrlTarget target;
    switch (raw.parts.nScheme) {
    case INTERNET_SCHEME_HTTP:
        target.scheme = UrlTarget::Http;
        break;
    case INTERNET_SCHEME_HTTPS:
        target.scheme = UrlTarget::Https;
        break;
    case INTERNET_SCHEME_FTP:
        target.scheme = UrlTarget::Ftp;
        break;
    default:
        return std::nullopt;
    }
    target.host = raw.host;
    target.port = static_cast<unsigned short>(raw.parts.nPort);
    if (target.scheme != UrlTarget::Ftp) {
        target.path = std::wstring(raw.path) + raw.extra;
        if (target.path.empty()) {
            target.path = L"/";
        }
        return target;
    }
    target.user = Unescaped(raw.user);
    target.password = Unescaped(raw.password);
    // ftp://host/dir/file names dir/file in the login folder, as wget reads it.
    target.path = Unescaped(raw.path);
    if (!target.path.empty() && target.path[0] == L'/') {
        target.path.erase(0, 1);
    }
    if (target.path.empty()) {
        return std::nullopt; // a folder listing is not a package
    }
    return target;
}

} // namespace tools
