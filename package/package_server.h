// The station's package server: one package file over HTTP, for the units to fetch while
// an upgrade runs. It serves that file under its base name and nothing else, answers
// range requests, and lets at most `limit` downloads run at once (the others wait their
// turn). The file is read once at the start, so a change on disk cannot reach a unit
// half-way through a fleet.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

struct PackageServerOptions {
    std::string bindAddress; // the station's address, dotted
    uint16_t port = 8080;
    int limit = 16;                              // downloads at once
    std::function<void(const std::string&)> log; // one line per download, when set
};

struct PackageServerCounts {
    int downloads = 0; // answered requests for the package (whole or in part)
    int completed = 0; // of those, sent to their end
    int peak = 0;      // the most that ran at once
};

inline constexpr int kServeLimitMax = 256;
inline constexpr uint64_t kServeFileMax = uint64_t{512} << 20;

class PackageServer {
  public:
    PackageServer();
    ~PackageServer(); // stops the server
    PackageServer(const PackageServer&) = delete;
    PackageServer& operator=(const PackageServer&) = delete;

    // Reads the package file (a UTF-8 path). False with `error` set when it cannot be read.
    bool Load(const std::string& file, std::string& error);
    // Starts serving what was loaded. False with `error` set when the address and port
    // cannot be bound.
    bool Start(const PackageServerOptions& options, std::string& error);
    void Stop();
    bool Running() const;

    // The base name served, and the URL a unit on the station's network fetches.
    const std::string& Name() const { return name_; }
    std::string Url() const;
    const std::vector<uint8_t>& Package() const { return bytes_; }
    PackageServerCounts Counts() const;

  private:
    void Serve();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    PackageServerOptions options_;
    std::string name_;
    std::vector<uint8_t> bytes_;
    std::atomic<bool> listenEnded_{false};
    std::atomic<int> active_{0};
    std::atomic<int> peak_{0};
    std::atomic<int> downloads_{0};
    std::atomic<int> completed_{0};
};
