/*
 * Builds the settings of each upgrade pass and, when the configuration asks the station to serve
 * the package, keeps one package server running between calls. A key made of the file path, its
 * size, its time of change, the address and the port identifies the running server; a different
 * key stops it and starts a new one. Stop drops both the server and the key, so the next Prepare
 * always starts afresh.
 */
#include "app/windows/served_package.h"

#include "config/config_items.h"
#include "platform/utf8.h"

#include <filesystem>

namespace {

constexpr int kWindowServeLimit = 16;

// Copies up to the first NUL or the whole field, whichever comes first, so a field filled to its
// end without a terminator stays bounded.
template <size_t N> std::string Utf8Field(const char16_t (&field)[N]) {
    std::u16string text;
    for (size_t i = 0; i < N && field[i] != 0; ++i) {
        text.push_back(field[i]);
    }
    std::string result;
    platform::Utf16ToUtf8(text, &result);
    return result;
}

} // namespace

bool StationPackageServer::Prepare(const ConfigValues& config, PassSettings& settings,
                                   std::string& error) {
    settings = PassSettingsFromConfig(config);
    // Serving switched off stops any running server and leaves the configured settings as they
    // are.
    if (config.servepackage == 0) {
        Stop();
        return true;
    }
    const std::string file = Utf8Field(config.servefile);
    const uint8_t* ip = config.mgripaddr;
    const std::string address = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." +
                                std::to_string(ip[2]) + "." + std::to_string(ip[3]);
    std::error_code code;
    const auto size = std::filesystem::file_size(file, code);
    const auto changed = std::filesystem::last_write_time(file, code);
    // When the file cannot be examined, its size and time enter the key as 0.
    const std::string key = file + "\n" + std::to_string(code ? 0 : size) + "\n" +
                            std::to_string(code ? 0 : changed.time_since_epoch().count()) + "\n" +
                            address + ":" + std::to_string(config.serveport);
    // The old server is stopped before the new one loads, so on failure none runs, key_ is empty,
    // and the next call tries again.
    if (!server_ || key != key_) {
        Stop();
        auto server = std::make_unique<PackageServer>();
        if (!server->Load(file, error) ||
            !server->Start({address, config.serveport, kWindowServeLimit, {}}, error)) {
            return false;
        }
        server_ = std::move(server);
        key_ = key;
    }
    settings = ServedPassSettings(settings, platform::Utf8ToUtf16(server_->Url()));
    return true;
}

void StationPackageServer::Stop() {
    server_.reset();
    key_.clear();
}

PackageServerCounts StationPackageServer::Counts() const {
    return server_ ? server_->Counts() : PackageServerCounts{};
}
