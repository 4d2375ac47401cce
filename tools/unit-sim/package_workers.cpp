/*
 * Fetches and checks upgrade packages on worker threads. Submit queues a job. One fetcher thread
 * runs every URL download through a single curl multi handle, then hands the downloaded bytes and
 * stick jobs (those with an empty URL) to two checker threads, which read the stick when needed
 * and run the archive check. Each outcome is put in done_ and the eventfd counter is raised, so a
 * caller can wait on the descriptor and then call TakeDone. held_ counts jobs from their start
 * until they finish and is capped at kMaxHeldPackages, which bounds how many package buffers exist
 * at once. All queues and held_ are guarded by mutex_. Start must succeed before Submit is called.
 */
#include "tools/unit-sim/package_workers.h"

#include "package/file_bytes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <dirent.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unitsim {
namespace {

// Checks run two at a time. Reads from the stick also run on these threads.
constexpr int kCheckThreads = 2;

// One transfer in the multi handle.
struct Transfer {
    // Allocated with new in FetchLoop and reached through CURLOPT_PRIVATE and CURLOPT_WRITEDATA.
    // It is deleted when its transfer completes or at shutdown, each time after the easy handle is
    // cleaned up, so the error buffer outlives the handle that writes into it.
    PackageJob job;
    std::vector<uint8_t> bytes;
    char error[CURL_ERROR_SIZE] = {};
    bool tooLarge = false;
};

// The size test runs before appending, so the buffer never exceeds kMaxPackageBytes whatever the
// server sends. Returning 0 makes curl abort with a write error, and tooLarge is what tells that
// case apart from other failures.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (transfer->bytes.size() + n > kMaxPackageBytes) {
        transfer->tooLarge = true;
        return 0; // ends the transfer
    }
    transfer->bytes.insert(transfer->bytes.end(), data, data + n);
    return n;
}

// The one matching package on the stick: a firmware package, or else a bootloader one.
bool FindUsbPackage(const std::string& root, std::string& name, bool& bootloader,
                    std::string& error) {
    // Only regular files count; stat follows links. Firmware wins: when any firmware name is
    // present, bootloader files are ignored. With two firmware files the error is "2 packages on
    // the USB drive". `bootloader` is set even when the search fails.
    DIR* folder = opendir(root.c_str());
    if (folder == nullptr) {
        error = "no USB drive (" + root + ": " + std::strerror(errno) + ")";
        return false;
    }
    std::vector<std::string> firmware;
    std::vector<std::string> bootloaders;
    while (dirent* entry = readdir(folder)) {
        const std::string candidate = entry->d_name;
        struct stat info {};
        if (stat((root + "/" + candidate).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // Firmware is tested first, so a name that matches both kinds counts as firmware.
        if (IsUsbPackageName(candidate, false)) {
            firmware.push_back(candidate);
        } else if (IsUsbPackageName(candidate, true)) {
            bootloaders.push_back(candidate);
        }
    }
    closedir(folder);
    bootloader = firmware.empty() && !bootloaders.empty();
    const std::vector<std::string>& found = bootloader ? bootloaders : firmware;
    if (found.size() != 1) {
        error = found.empty() ? "no package on the USB drive"
                              : std::to_string(found.size()) + " packages on the USB drive";
        return false;
    }
    name = found[0];
    return true;
}

} // namespace

PackageWorkers::PackageWorkers() = default;

// The order matters. The stop flag is set, then the checkers and the fetcher's poll are woken,
// then all threads are joined. Only after that are the multi handle and the descriptor released,
// because a checker that is finishing still calls curl_multi_wakeup. Queued and in-flight jobs end
// without an outcome.
PackageWorkers::~PackageWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    checkReady_.notify_all();
    if (multi_ != nullptr) {
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
    }
    if (fetcher_.joinable()) {
        fetcher_.join();
    }
    for (std::thread& checker : checkers_) {
        checker.join();
    }
    if (multi_ != nullptr) {
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
    }
    if (notifyFd_ >= 0) {
        close(notifyFd_);
    }
}

bool PackageWorkers::Start(std::string& error) {
    // Nonblocking, so TakeDone's read returns at once when no outcome is pending. If either setup
    // step fails, what was made is left for the destructor to release.
    notifyFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    multi_ = curl_multi_init();
    if (notifyFd_ < 0 || multi_ == nullptr) {
        error = "package workers: cannot set up";
        return false;
    }
    fetcher_ = std::thread([this] { FetchLoop(); });
    for (int i = 0; i < kCheckThreads; ++i) {
        checkers_.emplace_back([this] { CheckLoop(); });
    }
    return true;
}

void PackageWorkers::Submit(PackageJob job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(job));
    }
    // Interrupts curl_multi_poll so the job starts now rather than after the one-second poll
    // timeout.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

std::vector<PackageOutcome> PackageWorkers::TakeDone() {
    uint64_t count = 0;
    // Reading before taking the list cannot lose a signal. If the list were swapped first, a
    // Finish landing between the swap and the read would leave its outcome with the counter
    // already cleared. In this order the worst case is a later call that returns an empty list.
    ssize_t got = read(notifyFd_, &count, sizeof count);
    (void)got;
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<PackageOutcome> done;
    done.swap(done_);
    return done;
}

void PackageWorkers::Finish(PackageOutcome outcome) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The outcome is stored before the counter is raised, so a reader woken by the descriptor
        // always finds it.
        done_.push_back(std::move(outcome));
    }
    const uint64_t one = 1;
    ssize_t put = write(notifyFd_, &one, sizeof one);
    (void)put;
}

void PackageWorkers::FetchLoop() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::vector<CURL*> running;
    for (;;) {
        // Start what may start: a stick is read by a checker, a URL becomes a transfer.
        std::vector<PackageJob> starting;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                break;
            }
            // Jobs over the cap stay in waiting_ until a checker lowers held_ and wakes this loop.
            while (!waiting_.empty() && held_ < kMaxHeldPackages) {
                starting.push_back(std::move(waiting_.front()));
                waiting_.pop_front();
                ++held_;
            }
        }
        for (PackageJob& job : starting) {
            // A stick job skips curl and goes to a checker with no bytes, so the stick is read on
            // that thread.
            if (job.url.empty()) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    toCheck_.push_back(Fetched{std::move(job), {}, {}});
                }
                checkReady_.notify_one();
                continue;
            }
            auto* transfer = new Transfer{std::move(job), {}, {}, false};
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, transfer->job.url.c_str());
            // TFTP is allowed for the first URL but not as a redirect target.
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp,tftp");
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
            // HTTP statuses of 400 and above become CURLE_HTTP_RETURNED_ERROR, reported below as
            // "HTTP 404" and so on.
            curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 10L);
            curl_easy_setopt(easy, CURLOPT_TIMEOUT, 300L);
            // Keeps libcurl from using signals for timeouts, which matters in this multithreaded
            // process.
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                             static_cast<curl_off_t>(kMaxPackageBytes));
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
            curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
            curl_multi_add_handle(multi, easy);
            running.push_back(easy);
        }

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
            const CURLcode code = message->data.result;
            long status = 0;
            // Both values are read before cleanup, which frees the handle.
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            running.erase(std::find(running.begin(), running.end(), easy));

            Fetched fetched{std::move(transfer->job), {}, std::move(transfer->bytes)};
            fetched.outcome.ticket = fetched.job.ticket;
            fetched.outcome.unit = fetched.job.unit;
            if (code == CURLE_OK) {
                fetched.outcome.fetched = true;
                fetched.outcome.bytes = fetched.bytes.size();
            } else if (transfer->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                fetched.outcome.fetchError = "package larger than the unit takes";
            } else if (code == CURLE_HTTP_RETURNED_ERROR && status != 0) {
                fetched.outcome.fetchError = "HTTP " + std::to_string(status);
            } else {
                // The error buffer's text is used when curl filled it. Otherwise the generic text
                // for the code is used.
                fetched.outcome.fetchError =
                    transfer->error[0] != '\0' ? transfer->error : curl_easy_strerror(code);
            }
            delete transfer;
            // A successful download keeps its held_ slot until the check ends. A failed one frees
            // the slot here and reports without a check.
            if (fetched.outcome.fetched) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    toCheck_.push_back(std::move(fetched));
                }
                checkReady_.notify_one();
            } else {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    --held_;
                }
                Finish(std::move(fetched.outcome));
            }
        }
        // Returns on socket activity, on curl_multi_wakeup, or after 1000 ms.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Transfers still running when the simulator ends are dropped.
    for (CURL* easy : running) {
        Transfer* transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        delete transfer;
    }
}

void PackageWorkers::CheckLoop() {
    for (;;) {
        Fetched work;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Stopping wins over queued work.
            checkReady_.wait(lock, [this] { return stopping_ || !toCheck_.empty(); });
            if (stopping_) {
                return;
            }
            work = std::move(toCheck_.front());
            toCheck_.pop_front();
        }
        PackageOutcome& outcome = work.outcome;
        outcome.ticket = work.job.ticket;
        outcome.unit = work.job.unit;
        if (work.job.url.empty()) {
            std::string name;
            // For a stick job, the kind of package found replaces the submitted bootloader flag,
            // and a failure leaves fetched false with fetchError filled in.
            if (FindUsbPackage(work.job.usbRoot, name, work.job.bootloader, outcome.fetchError) &&
                ReadFileBytes(work.job.usbRoot + "/" + name, kMaxPackageBytes, work.bytes,
                              outcome.fetchError)) {
                outcome.fetched = true;
                outcome.bytes = work.bytes.size();
                outcome.usbFile = name;
            }
        }
        outcome.bootloader = work.job.bootloader;
        if (outcome.fetched) {
            outcome.check = CheckPackageArchive(work.bytes, work.job.bootloader);
        }
        // The buffer is freed before held_ is lowered, so held_ really bounds live package
        // buffers.
        work.bytes = {};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --held_;
        }
        // Lets the fetcher start jobs that were held back by the cap.
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
        Finish(std::move(outcome));
    }
}

} // namespace unitsim
