// Temporary files over mkstemp and O_EXCL.
#include "platform/write_all.h"
#include "tessaly/temp_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace tessaly {
namespace {

// Remove and Make both walk this array, so the names reserved and the names deleted stay the same
// set.
constexpr const char* kDerivedSuffixes[] = {".sav", ".bat", ".out"};
constexpr int kAttempts = 100;

} // namespace

std::string TempDirectory() {
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return value;
        }
    }
    return "/tmp";
}

TempFiles::~TempFiles() {
    Remove();
}

void TempFiles::Remove() {
    if (base_.empty()) {
        return;
    }
    unlink(base_.c_str());
    for (const char* suffix : kDerivedSuffixes) {
        unlink((base_ + suffix).c_str());
    }
    base_.clear();
}

bool TempFiles::Make() {
    Remove();
    const std::string pattern = TempDirectory() + "/pmXXXXXX";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // mkstemp overwrites the X's in the buffer it is given, so each attempt starts from a
        // fresh copy of the pattern.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        // Any mkstemp failure ends Make at once; only a derived name that is already taken leads
        // to another attempt.
        if (fd < 0) {
            return false;
        }
        close(fd);
        const std::string base(name.data());
        // The derived names are reserved too; when one is taken, the whole set is given
        // back and another base is tried.
        size_t made = 0;
        bool taken = false;
        for (const char* suffix : kDerivedSuffixes) {
            const int derived =
                open((base + suffix).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (derived < 0) {
                // Any error other than EEXIST, such as no permission, gives up after the cleanup
                // below instead of trying another base.
                taken = errno == EEXIST;
                break;
            }
            close(derived);
            ++made;
        }
        if (made == std::size(kDerivedSuffixes)) {
            base_ = base;
            return true;
        }
        // Only what this attempt created is deleted: the base and the derived names made before
        // the one that failed, never the taken file.
        unlink(base.c_str());
        for (size_t i = 0; i < made; ++i) {
            unlink((base + kDerivedSuffixes[i]).c_str());
        }
        if (!taken) {
            return false;
        }
    }
    return false;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    // There is no O_CREAT, so the file must already exist, as the names reserved by Make do, and
    // its old contents are cut away.
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (!platform::WriteAll(fd, bytes.data(), bytes.size())) {
        close(fd);
        return false;
    }
    // close can still report a failed earlier write, so its result decides the outcome.
    return close(fd) == 0;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char chunk[8192];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

} // namespace tessaly
