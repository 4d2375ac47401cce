/*
 * Wraps an optional PackageServer for one run. Load reads the file into a new server, Start binds
 * it to the station's address, and the other methods query it. The server exists only after a
 * successful Load, so Start, Active, Url and Summary depend on that first. Builds without
 * RAVELIN_PACKAGE_SERVER refuse Load and Start with an error and report nothing. Contents also
 * needs RAVELIN_ZIP_ARCHIVES to read the package's note.
 */
#include "tools/ravelin-cli/cli_serve.h"

#include "platform/utf8.h"
#include "tools/ravelin-cli/cli_progress.h"

#include <chrono>
#include <cstdio>
#include <thread>

#ifdef RAVELIN_PACKAGE_SERVER
#include "package/package_server.h"
#endif
#ifdef RAVELIN_ZIP_ARCHIVES
#include "package/zip_archive.h"
#endif

#ifndef RAVELIN_PACKAGE_SERVER
// Builds without a package server keep the interface and refuse to serve.
class PackageServer {};
#endif

namespace cli {

ServedPackage::ServedPackage() = default;
ServedPackage::~ServedPackage() = default;

#ifdef RAVELIN_PACKAGE_SERVER

// Replaces any earlier server. On a load failure server_ is reset, so Active stays false and Start
// fails.
bool ServedPackage::Load(const std::string& file, std::string& error) {
    server_ = std::make_unique<PackageServer>();
    if (!server_->Load(file, error)) {
        server_.reset();
        return false;
    }
    return true;
}

// Fails when no package was loaded. With logDownloads, each server log line goes to stderr.
bool ServedPackage::Start(const std::string& stationIp, uint16_t port, int limit, bool logDownloads,
                          std::string& error) {
    PackageServerOptions options;
    options.bindAddress = stationIp;
    options.port = port;
    options.limit = limit;
    if (logDownloads) {
        options.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    }
    return server_ && server_->Start(options, error);
}

bool ServedPackage::Active() const {
    return server_ && server_->Running();
}

std::u16string ServedPackage::Url() const {
    // Empty unless the server is running; the server's UTF-8 URL is converted for the
    // configuration's text fields.
    return Active() ? platform::Utf8ToUtf16(server_->Url()) : std::u16string();
}

std::optional<PackageContents> ServedPackage::Contents(bool bootloader) const {
#ifdef RAVELIN_ZIP_ARCHIVES
    // Lists the loaded archive and describes it, for the chosen mode, from its comment and
    // members. An unreadable archive gives nothing.
    if (server_) {
        const ZipListing listing = ReadZipListing(server_->Package());
        if (listing.ok) {
            return DescribePackage(listing.comment, listing.members, bootloader);
        }
    }
#else
    (void)bootloader;
#endif
    return std::nullopt;
}

void ServedPackage::WaitForDownloads(int count, double seconds,
                                     const std::atomic<bool>& interrupted,
                                     ProgressReporter& progress) const {
    // Nothing to wait for when not serving, or when no unit was upgraded.
    if (!Active() || count <= 0) {
        return;
    }
    progress.Note("serve: waiting for " + std::to_string(count) + " units to fetch the package");
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polls the completed count every 20 ms until it reaches `count`, the deadline passes, or an
    // interrupt arrives. For example, count 20 and seconds 300 end at the twentieth whole download
    // or after five minutes.
    while (!interrupted.load() && server_->Counts().completed < count &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ServedPackage::Summary() const {
    // Empty when nothing was loaded. Otherwise it reports the completed downloads and the peak
    // number served at once.
    if (!server_) {
        return {};
    }
    const PackageServerCounts counts = server_->Counts();
    return "serve: " + std::to_string(counts.completed) + " downloads, at most " +
           std::to_string(counts.peak) + " at once";
}

#else

bool ServedPackage::Load(const std::string&, std::string& error) {
    error = "--serve is not available in this build";
    return false;
}
bool ServedPackage::Start(const std::string&, uint16_t, int, bool, std::string& error) {
    error = "--serve is not available in this build";
    return false;
}
bool ServedPackage::Active() const {
    return false;
}
std::u16string ServedPackage::Url() const {
    return {};
}
std::optional<PackageContents> ServedPackage::Contents(bool) const {
    return std::nullopt;
}
void ServedPackage::WaitForDownloads(int, double, const std::atomic<bool>&,
                                     ProgressReporter&) const {}
std::string ServedPackage::Summary() const {
    return {};
}

#endif

} // namespace cli
