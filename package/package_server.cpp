/*
 * Serves one package file over HTTP to a bounded number of clients at once. Load reads the file
 * into memory and records its base name, and Start needs that name to exist. Start configures and
 * binds a server, runs it on its own thread, and returns only once it is listening. Stop ends the
 * server and joins the thread. Handler threads update atomic counters, which Counts reads.
 */
#include "package/package_server.h"

#include "package/file_bytes.h"
#include "package/package_contents.h"

#include <chrono>
#include <cstdio>
#include <httplib.h>

PackageServer::PackageServer() = default;

PackageServer::~PackageServer() {
    Stop();
}

bool PackageServer::Load(const std::string& file, std::string& error) {
    // Stopping first means no handler is reading bytes_ while it is replaced.
    Stop();
    name_ = PackageBaseName(file);
    if (name_.empty()) {
        error = "no package file to serve";
        return false;
    }
    return ReadFileBytes(file, kServeFileMax, bytes_, error);
}

bool PackageServer::Start(const PackageServerOptions& options, std::string& error) {
    Stop();
    options_ = options;
    // For example, a limit of 0 fails here before any socket is opened.
    if (options_.limit < 1 || options_.limit > kServeLimitMax) {
        error = "the number of downloads at once must be 1 to " + std::to_string(kServeLimitMax);
        return false;
    }
    if (name_.empty()) {
        error = "no package file to serve";
        return false;
    }
    auto server = std::make_unique<httplib::Server>();
    const auto limit = static_cast<size_t>(options_.limit);
    // Every connection is one task of the pool, and serves one request: so the pool's
    // size is the number of downloads at once, and the rest wait in its queue.
    server->new_task_queue = [limit] { return new httplib::ThreadPool(limit); };
    // Each connection closes after one request, so every pool task finishes when its download
    // ends.
    server->set_keep_alive_max_count(1);
    // A port in use must be an error, never a port shared with another server: on Linux
    // address reuse only (the library's default also sets SO_REUSEPORT), on Windows
    // exclusive use (there SO_REUSEADDR would let a second server take the port over).
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
#ifdef _WIN32
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                   sizeof yes);
#else
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
#endif
    });
    // The timeouts are in seconds.
    server->set_read_timeout(10);
    server->set_write_timeout(30);
    const std::string served = "/" + name_;
    // One handler takes every path, and only the exact "/" plus file name is served; every other
    // path gets 404.
    server->Get(".*", [this, served](const httplib::Request& request, httplib::Response& response) {
        if (request.path != served) {
            response.status = 404;
            return;
        }
        downloads_.fetch_add(1);
        const int now = active_.fetch_add(1) + 1;
        // compare_exchange_weak reloads peak when it fails, so the loop retries only while this
        // count is still higher. For example, with peak 2 and two handlers at 3 and 4, peak ends
        // at 4 whichever handler wins first.
        int peak = peak_.load();
        while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
        }
        const auto start = std::chrono::steady_clock::now();
        const std::string from = request.remote_addr;
        const bool ranged = !request.ranges.empty();
        response.set_header("Accept-Ranges", "bytes");
        // The provider is given the full size; for each range it is asked for an offset and length
        // inside it.
        response.set_content_provider(
            bytes_.size(), "application/octet-stream",
            [this](size_t offset, size_t length, httplib::DataSink& sink) {
                constexpr size_t kSlice = 64 * 1024;
                const size_t end = offset + length;
                while (offset < end) {
                    // For example, a length of 150000 is written as 65536, 65536 and 18928 bytes.
                    const size_t n = std::min(kSlice, end - offset);
                    // A failed write means the client has gone, and returning false ends the
                    // transfer.
                    if (!sink.write(reinterpret_cast<const char*>(bytes_.data()) + offset, n)) {
                        return false;
                    }
                    offset += n;
                }
                return true;
            },
            [this, start, from, ranged](bool success) {
                active_.fetch_sub(1);
                if (success) {
                    completed_.fetch_add(1);
                }
                if (options_.log) {
                    const std::chrono::duration<double> took =
                        std::chrono::steady_clock::now() - start;
                    char line[256];
                    std::snprintf(line, sizeof line, "serve: %s %s %s%s in %.3f s", from.c_str(),
                                  name_.c_str(), success ? "sent" : "broken off",
                                  ranged ? " (range)" : "", took.count());
                    options_.log(line);
                }
            });
    });
    // Binding before the thread starts lets a busy or foreign address be reported here, to the
    // caller.
    if (!server->bind_to_port(options_.bindAddress, options_.port)) {
        error = "cannot serve on " + options_.bindAddress + ":" + std::to_string(options_.port) +
                " (the address is not this station's, or the port is in use)";
        return false;
    }
    server_ = std::move(server);
    listenEnded_.store(false);
    thread_ = std::thread([this] { Serve(); });
    // Until the loop runs, a stop would be lost; so the server counts as started only then.
    while (!server_->is_running() && !listenEnded_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (listenEnded_.load()) {
        Stop();
        error = "cannot serve on " + options_.bindAddress + ":" + std::to_string(options_.port);
        return false;
    }
    return true;
}

void PackageServer::Serve() {
    server_->listen_after_bind();
    // The flag is set whether listen ended through failure or through Stop.
    listenEnded_.store(true);
}

void PackageServer::Stop() {
    if (server_) {
        server_->stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // The reset comes after the join, so Running turns false only once no serve loop is left.
    server_.reset();
}

bool PackageServer::Running() const {
    return server_ != nullptr;
}

std::string PackageServer::Url() const {
    return "http://" + options_.bindAddress + ":" + std::to_string(options_.port) + "/" +
           PercentEncode(name_);
}

PackageServerCounts PackageServer::Counts() const {
    // Start and Load do not reset these counters, so they keep adding up across restarts.
    return {downloads_.load(), completed_.load(), peak_.load()};
}
