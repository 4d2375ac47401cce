// --serve: the station's own package server for one run. It serves the file from the
// station's address while the run lasts, tells the run the URL to send, what the package
// is (from its note, where archives can be read), and how many units fetched it.
#pragma once

#include "package/package_contents.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class PackageServer;

namespace cli {

class ProgressReporter;

class ServedPackage {
  public:
    ServedPackage();
    ~ServedPackage();
    ServedPackage(const ServedPackage&) = delete;
    ServedPackage& operator=(const ServedPackage&) = delete;

    // Reads the file. False with `error` set when it cannot be read (or this build has
    // no package server).
    bool Load(const std::string& file, std::string& error);
    // Serves it on the station's address. False with `error` set when it cannot listen.
    bool Start(const std::string& stationIp, uint16_t port, int limit, bool logDownloads,
               std::string& error);
    bool Active() const;

    std::u16string Url() const;
    // What the package is, read from its note and members; nothing when this build
    // cannot read archives.
    std::optional<PackageContents> Contents(bool bootloader) const;
    // Waits until `count` downloads have been sent whole, at most `seconds`, or until
    // `interrupted`. Notes on `progress` what it waits for.
    void WaitForDownloads(int count, double seconds, const std::atomic<bool>& interrupted,
                          ProgressReporter& progress) const;
    // "serve: 20 downloads, at most 16 at once".
    std::string Summary() const;

  private:
    std::unique_ptr<PackageServer> server_;
};

} // namespace cli
