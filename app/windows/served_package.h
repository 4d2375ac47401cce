// The package the station serves to its units during upgrade passes, when the
// configuration says so: one HTTP server, kept running between passes (units fetch after
// the pass that told them to), and started afresh when the file, its contents, the
// address or the port change.
#pragma once

#include "package/package_server.h"
#include "upgrade/pass_settings.h"

#include <cstdint>
#include <memory>
#include <string>

struct ConfigValues;

class StationPackageServer {
  public:
    // The settings of the next pass: the configured ones, or, when the configuration has
    // the station serve the package, the served URL. False with `error` set when the
    // file cannot be served.
    bool Prepare(const ConfigValues& config, PassSettings& settings, std::string& error);
    void Stop();
    bool Running() const { return server_ != nullptr; }
    PackageServerCounts Counts() const;

  private:
    std::unique_ptr<PackageServer> server_;
    std::string key_; // file, size, time of change, address and port of the running server
};
