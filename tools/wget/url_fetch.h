// Fetching a URL into a file with the platform's clients: WinHTTP for http and https,
// WinINet for ftp. Each sets its library's own time-outs to `timeoutSeconds` and keeps
// the whole fetch within it too; the file is written only from a successful answer and is
// removed again when the fetch fails part-way.
#pragma once

#include "tools/wget/fetch_outcome.h"
#include "tools/wget/url_target.h"

#include <string>

namespace tools {

FetchOutcome FetchHttp(const UrlTarget& target, const std::string& outputPath, long timeoutSeconds);
FetchOutcome FetchFtp(const UrlTarget& target, const std::string& outputPath, long timeoutSeconds);

} // namespace tools
