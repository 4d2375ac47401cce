// What a unit does with an accepted upgrade before it installs: it fetches the package
// (HTTP, FTP or TFTP through libcurl, or from the folder that stands in for its USB
// stick) and checks it as the station's package test does. The work runs off the
// simulator's loop: one thread drives every transfer through one curl multi handle, a
// small pool checks the archives, and finished work is handed back through an eventfd
// that the loop watches. At most kMaxHeldPackages packages are in memory at once; later
// jobs wait their turn, as a slow unit would. From a USB stick a unit takes the one
// firmware package there, or when there is none the one bootloader package.
#pragma once

#include "package/zip_archive.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace unitsim {

inline constexpr size_t kMaxHeldPackages = 32;
inline constexpr uint64_t kMaxPackageBytes = uint64_t{64} << 20;

struct PackageJob {
    uint64_t ticket = 0;
    uint32_t unit = 0;
    bool bootloader = false; // the kind of package a URL names
    std::string url;         // http://, https://, ftp:// or tftp:// (empty for a USB stick)
    std::string usbRoot;     // the stick's folder
};

struct PackageOutcome {
    uint64_t ticket = 0;
    uint32_t unit = 0;
    bool fetched = false;
    std::string fetchError;
    uint64_t bytes = 0;
    std::string usbFile;     // the package found on the stick
    bool bootloader = false; // the kind checked
    PackageCheck check;      // when fetched
};

class PackageWorkers {
  public:
    PackageWorkers();
    ~PackageWorkers();
    PackageWorkers(const PackageWorkers&) = delete;
    PackageWorkers& operator=(const PackageWorkers&) = delete;

    // Makes the eventfd and starts the threads. False with `error` set on failure.
    bool Start(std::string& error);
    int NotifyFd() const { return notifyFd_; }

    void Submit(PackageJob job);
    // Every outcome finished since the last call (reads the eventfd).
    std::vector<PackageOutcome> TakeDone();

  private:
    struct Fetched {
        PackageJob job;
        PackageOutcome outcome;
        std::vector<uint8_t> bytes;
    };

    void FetchLoop();
    void CheckLoop();
    void Finish(PackageOutcome outcome);

    int notifyFd_ = -1;
    void* multi_ = nullptr; // CURLM
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable checkReady_;
    std::deque<PackageJob> waiting_;   // not yet started
    std::deque<Fetched> toCheck_;      // fetched (or a stick to read), not yet checked
    std::vector<PackageOutcome> done_; // for the loop
    size_t held_ = 0;                  // started and not yet checked
    std::thread fetcher_;
    std::vector<std::thread> checkers_;
};

} // namespace unitsim
