// wget.exe for the Windows build: exactly the command line the package scripts write,
//   wget.exe -O FILE URL
// for an http, https or ftp URL (ftp://user:password@host/path too), with GNU wget's exit
// codes. The whole fetch ends after RAVELIN_FETCH_TIMEOUT seconds (30 by default).
#include "platform/utf8.h"
#include "tools/common/tool_main.h"
#include "tools/wget/url_fetch.h"

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    const auto words = tools::Utf8Arguments(argc, argv);
    if (!words || words->size() != 4 || (*words)[1] != "-O" || (*words)[2].empty()) {
        std::fputs("usage: wget.exe -O FILE URL\n", stderr);
        return tools::kWgetParseError;
    }
    const std::string& output = (*words)[2];
    const std::u16string url = platform::Utf8ToUtf16((*words)[3]);
    const auto target = tools::ParseUrlTarget(std::wstring(url.begin(), url.end()));
    if (!target) {
        std::fprintf(stderr, "wget.exe: %s: not an http, https or ftp URL\n", (*words)[3].c_str());
        return tools::kWgetParseError;
    }
    const long timeout = tools::FetchTimeoutFromEnvironment();
    const tools::FetchOutcome outcome = target->scheme == tools::UrlTarget::Ftp
                                            ? tools::FetchFtp(*target, output, timeout)
                                            : tools::FetchHttp(*target, output, timeout);
    if (outcome.exitCode != tools::kWgetOk) {
        std::fprintf(stderr, "wget.exe: %s: %s\n", (*words)[3].c_str(), outcome.message.c_str());
    }
    return outcome.exitCode;
}
