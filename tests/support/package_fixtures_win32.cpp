// The Windows side of the package fixtures: Linux programs are run and started by the
// fixture host (fixture_host.py) the suite starts around the test, over loopback.
#include "platform/socket.h"
#include "tests/support/package_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace testpkg {
namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c; // UTF-8 passes as it is
        }
    }
    return out + "\"";
}

std::string JsonList(const std::vector<std::string>& words) {
    std::string out = "[";
    for (size_t i = 0; i < words.size(); ++i) {
        out += (i ? ", " : "") + JsonString(words[i]);
    }
    return out + "]";
}

// The number after "key": in the host's answer; `fallback` when it has none.
long NumberIn(const std::string& answer, const std::string& key, long fallback) {
    const size_t at = answer.find("\"" + key + "\":");
    if (at == std::string::npos) {
        return fallback;
    }
    return std::strtol(answer.c_str() + at + key.size() + 3, nullptr, 10);
}

// Sends one request line to the host and returns its answer line; empty on failure.
std::string AskHost(const std::string& request) {
    const char* address = std::getenv("RAVELIN_FIXTURE_HOST");
    const char* colon = address ? std::strchr(address, ':') : nullptr;
    if (colon == nullptr) {
        return {};
    }
    int error = 0;
    platform::Socket socket = platform::OpenTcpSocket(&error);
    const platform::Endpoint host{{127, 0, 0, 1}, static_cast<uint16_t>(std::atoi(colon + 1))};
    if (!socket.Valid() || platform::Connect(socket, host) != 0) {
        return {};
    }
    const std::string line = request + "\n";
    size_t sent = 0;
    if (platform::Send(socket, line.data(), line.size(), &sent) != 0 || sent != line.size()) {
        return {};
    }
    std::string answer;
    char chunk[512];
    size_t received = 0;
    while (answer.find('\n') == std::string::npos &&
           platform::Receive(socket, chunk, sizeof chunk, &received) == 0 && received > 0) {
        answer.append(chunk, received);
    }
    return answer;
}

} // namespace

std::string LinuxPath(const std::filesystem::path& path) {
    // Wine's own export: the Linux file behind a Windows path.
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        return {};
    }
    char* name = unixName(std::filesystem::absolute(path).wstring().c_str());
    if (name == nullptr) {
        return {};
    }
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

int RunLinuxProgram(const std::vector<std::string>& argv, const std::string& folder,
                    const std::string& input) {
    const std::string answer =
        AskHost("{\"op\": \"run\", \"argv\": " + JsonList(argv) +
                ", \"cwd\": " + JsonString(folder) + ", \"stdin\": " + JsonString(input) + "}");
    return static_cast<int>(NumberIn(answer, "status", -1));
}

bool ServerProcess::Start(std::vector<std::string> argv, bool readPort) {
    const std::string answer = AskHost("{\"op\": \"start\", \"argv\": " + JsonList(argv) +
                                       ", \"read_port\": " + (readPort ? "true" : "false") + "}");
    id_ = NumberIn(answer, "id", -1);
    port_ = static_cast<int>(NumberIn(answer, "port", 0));
    return id_ > 0;
}

void ServerProcess::Stop() {
    if (id_ > 0) {
        AskHost("{\"op\": \"stop\", \"id\": " + std::to_string(id_) + "}");
        id_ = -1;
    }
}

bool EnterOwnNetwork() {
    return std::getenv("RAVELIN_FIXTURE_HOST") != nullptr;
}

} // namespace testpkg
