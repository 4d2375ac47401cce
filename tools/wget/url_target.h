// The URL wget.exe fetches, taken apart by WinINet's URL parser: http, https or ftp,
// host, port, an FTP user name and password (percent-decoded, as wget reads them), and
// the path as the protocol sends it (kept encoded for HTTP, decoded for FTP).
#pragma once

#include <optional>
#include <string>

namespace tools {

struct UrlTarget {
    enum Scheme { Http, Https, Ftp } scheme = Http;
    std::wstring host;
    unsigned short port = 0;
    std::wstring user;     // FTP; empty for an anonymous login
    std::wstring password; // FTP
    std::wstring path;     // HTTP: path and query as written; FTP: the file's path
};

// Nothing for a URL that is not an absolute http, https or ftp URL with a host.
std::optional<UrlTarget> ParseUrlTarget(const std::wstring& url);

} // namespace tools
