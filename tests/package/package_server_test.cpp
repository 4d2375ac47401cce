// The station's package server over loopback, fetched with libcurl as a unit fetches.
#include "package/package_server.h"

#include <chrono>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Results of one transfer. status stays 0 when no HTTP response arrives, and contentRange stays
// empty unless the server sends that header.
struct Fetch {
    long status = 0;
    std::string body;
    std::string contentRange;
};

// libcurl write callback. Returning size * count tells libcurl every byte was taken; any other
// count would make it abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// libcurl calls this once for each header line, CR LF included. "Content-Range:" is 14 characters
// plus one blank, so the value starts at 15 and stops before the '\r'. For example,
// "Content-Range: bytes 1000-1999/8388608\r\n" gives "bytes 1000-1999/8388608". The name is
// matched case-sensitively.
size_t Header(char* data, size_t size, size_t count, void* user) {
    const std::string line(data, size * count);
    if (line.rfind("Content-Range:", 0) == 0) {
        *static_cast<std::string*>(user) = line.substr(15, line.find('\r') - 15);
    }
    return size * count;
}

// The handle keeps pointers into fetch, so fetch must outlive it; the caller owns the handle and
// must clean it up. The 60-second timeout bounds the whole transfer, not just the connect.
CURL* Easy(const std::string& url, Fetch& fetch) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L); // send "/../" as written
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fetch.body);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &fetch.contentRange);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 60L);
    return easy;
}

// One blocking transfer. range is libcurl's inclusive "first-last" form. The result of
// curl_easy_perform is not checked, so a refused connection shows up as status 0.
Fetch Get(const std::string& url, const char* range = nullptr) {
    Fetch fetch;
    CURL* easy = Easy(url, fetch);
    if (range) {
        curl_easy_setopt(easy, CURLOPT_RANGE, range);
    }
    curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &fetch.status);
    curl_easy_cleanup(easy);
    return fetch;
}

class PackageServerTest : public ::testing::Test {
  protected:
    // mkdtemp replaces the XXXXXX, so each run gets its own folder. The fixed seed 7 makes the 8
    // << 20 = 8388608 bytes the same on every run, and each char keeps the low byte of a 32-bit
    // draw. The blank in the file name exercises URL escaping.
    void SetUp() override {
        char pattern[] = "/tmp/ravelin-serve-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::mt19937 random(7);
        content_.resize(8 << 20);
        for (char& c : content_) {
            c = static_cast<char>(random());
        }
        file_ = (dir_ / "tevpack 3.19.bin").string();
        std::ofstream(file_, std::ios::binary) << content_;
    }
    void TearDown() override { fs::remove_all(dir_); }

    PackageServerOptions Options(uint16_t port, int limit = 16) {
        PackageServerOptions options;
        options.bindAddress = "127.0.0.1";
        options.port = port;
        options.limit = limit;
        return options;
    }

    fs::path dir_;
    std::string file_;
    std::string content_;
};

TEST_F(PackageServerTest, ServesTheOneFileWholeOrInRangesAndNothingElse) {
    PackageServer server;
    std::string error;
    ASSERT_TRUE(server.Load(file_, error)) << error;
    ASSERT_TRUE(server.Start(Options(28801), error)) << error;
    // The name is escaped in the URL the units get.
    EXPECT_EQ(server.Url(), "http://127.0.0.1:28801/tevpack%203.19.bin");

    const Fetch whole = Get(server.Url());
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == content_);

    // The range is inclusive, so "1000-1999" is 1000 bytes. The total after the slash is the full
    // size, 8388608.
    const Fetch part = Get(server.Url(), "1000-1999");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.contentRange, "bytes 1000-1999/" + std::to_string(content_.size()));
    EXPECT_TRUE(part.body == content_.substr(1000, 1000));

    // Anything but the exact escaped name, including a traversal or a prefix, gets 404.
    for (const char* path : {"/", "/tevpack", "/tevpack%203.19.bin.old", "/../tevpack%203.19.bin",
                             "/x/tevpack%203.19.bin"}) {
        EXPECT_EQ(Get("http://127.0.0.1:28801" + std::string(path)).status, 404) << path;
    }
    // A download counts as completed once the server's side has finished with it, which
    // may be just after the client has read the last byte.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.Counts().completed < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const PackageServerCounts counts = server.Counts();
    // Only the whole fetch and the ranged one count as downloads; the five 404s do not.
    EXPECT_EQ(counts.downloads, 2);
    EXPECT_EQ(counts.completed, 2);
}

// Each limit gets its own port (28811, 28812), so the second server never meets the first one's
// socket.
TEST_F(PackageServerTest, NoMoreDownloadsRunAtOnceThanTheLimit) {
    for (int limit : {1, 2}) {
        SCOPED_TRACE(limit);
        PackageServer server;
        std::string error;
        ASSERT_TRUE(server.Load(file_, error)) << error;
        ASSERT_TRUE(server.Start(Options(static_cast<uint16_t>(28810 + limit), limit), error))
            << error;
        // Readers slower than the server, so downloads overlap for as long as they can.
        constexpr int kClients = 4;
        std::vector<Fetch> fetches(kClients);
        CURLM* multi = curl_multi_init();
        std::vector<CURL*> handles;
        for (Fetch& fetch : fetches) {
            CURL* easy = Easy(server.Url(), fetch);
            // At 32 << 20 bytes a second, the 8 MiB file takes each reader at least a quarter of a
            // second. Four such readers therefore pile up behind the limit, and the peak must
            // reach it exactly, no more.
            curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t{32} << 20);
            curl_multi_add_handle(multi, easy);
            handles.push_back(easy);
        }
        // running starts at 1 so the loop is entered. Each poll waits up to 100 ms for socket
        // activity before driving the transfers again.
        int running = 1;
        while (running > 0) {
            curl_multi_perform(multi, &running);
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        // The status is read before the handle is removed and freed.
        for (size_t i = 0; i < handles.size(); ++i) {
            curl_easy_getinfo(handles[i], CURLINFO_RESPONSE_CODE, &fetches[i].status);
            curl_multi_remove_handle(multi, handles[i]);
            curl_easy_cleanup(handles[i]);
        }
        curl_multi_cleanup(multi);
        for (const Fetch& fetch : fetches) {
            EXPECT_EQ(fetch.status, 200);
            EXPECT_EQ(fetch.body.size(), content_.size());
        }
        const PackageServerCounts counts = server.Counts();
        EXPECT_EQ(counts.completed, kClients);
        EXPECT_EQ(counts.peak, limit);
    }
}

TEST_F(PackageServerTest, AMissingFileOrAPortInUseIsAClearError) {
    PackageServer server;
    std::string error;
    EXPECT_FALSE(server.Load((dir_ / "absent.bin").string(), error));
    EXPECT_NE(error.find("absent.bin"), std::string::npos) << error;
    EXPECT_FALSE(server.Load(dir_.string() + "/", error)); // names no file

    ASSERT_TRUE(server.Load(file_, error)) << error;
    ASSERT_TRUE(server.Start(Options(28820), error)) << error;
    PackageServer second;
    ASSERT_TRUE(second.Load(file_, error));
    // Cleared so the find below sees only the second server's message.
    error.clear();
    EXPECT_FALSE(second.Start(Options(28820), error));
    EXPECT_NE(error.find("127.0.0.1:28820"), std::string::npos) << error;
    // An address that is not this station's.
    PackageServerOptions elsewhere = Options(28821);
    elsewhere.bindAddress = "192.0.2.1";
    EXPECT_FALSE(second.Start(elsewhere, error));
    // A limit of 0 is refused at Start.
    EXPECT_FALSE(second.Start(Options(28822, 0), error));
}

} // namespace
