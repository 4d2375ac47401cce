// TFTP.exe for the Windows build, in the Windows TFTP client's form for a binary read:
//   TFTP.exe -i HOST GET SOURCE [DESTINATION]
// DESTINATION defaults to SOURCE's last name. Exits 0 when the file came whole, else 1
// with the reason on standard error; a failed transfer leaves no file behind. The port is
// TFTP's own (69) unless RAVELIN_TFTP_PORT names another, for a test's server.
#include "tools/common/output_file.h"
#include "tools/common/tool_main.h"
#include "tools/tftp/tftp_client.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFailure = 1;
constexpr uint16_t kTftpPort = 69;

int Usage() {
    std::fputs("usage: TFTP.exe -i HOST GET SOURCE [DESTINATION]\n", stderr);
    return kFailure;
}

bool EqualsIgnoringCase(const std::string& text, const char* word) {
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) !=
                                    std::tolower(static_cast<unsigned char>(word[i]))) {
            return false;
        }
    }
    return i == text.size();
}

uint16_t ServerPort() {
    const auto text = tools::EnvironmentText(L"RAVELIN_TFTP_PORT");
    if (text && !text->empty()) {
        char* end = nullptr;
        const long port = std::strtol(text->c_str(), &end, 10);
        if (*end == '\0' && port > 0 && port <= 65535) {
            return static_cast<uint16_t>(port);
        }
    }
    return kTftpPort;
}

std::string LastName(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const auto words = tools::Utf8Arguments(argc, argv);
    if (!words || (words->size() != 5 && words->size() != 6) || (*words)[1] != "-i" ||
        !EqualsIgnoringCase((*words)[3], "GET")) {
        return Usage();
    }
    const std::string& host = (*words)[2];
    const std::string& source = (*words)[4];
    const std::string destination = words->size() == 6 ? (*words)[5] : LastName(source);
    if (destination.empty()) {
        return Usage();
    }

    tools::TftpReadSettings settings;
    if (platform::ResolveIpv4(host.c_str(), settings.server.ip) != 0) {
        std::fprintf(stderr, "TFTP.exe: unknown host %s\n", host.c_str());
        return kFailure;
    }
    settings.server.port = ServerPort();
    settings.fileName = source;
    settings.totalTimeoutMs = static_cast<int>(tools::FetchTimeoutFromEnvironment() * 1000);

    tools::OutputFile output(destination);
    const tools::TftpReadResult result = tools::TftpRead(
        settings, [&](std::span<const uint8_t> bytes) { return output.Write(bytes); });
    if (!result.ok || !output.Keep()) {
        std::fprintf(stderr, "TFTP.exe: %s: %s\n", source.c_str(),
                     result.ok ? "cannot write the file" : result.error.c_str());
        return kFailure;
    }
    std::printf("Transfer successful: %llu bytes\n", static_cast<unsigned long long>(result.bytes));
    return 0;
}
