// A package as a simulated unit checks it after fetching it: the archive read with
// libzip (comment, member names), the note and member rules of its format, and the
// members opened with the password the note gives. The first byte chooses the kind of
// package asked for (bit 0: bootloader); the rest is the archive.
#include "package/zip_archive.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    const bool bootloader = (data[0] & 1) != 0;
    // An exact-size copy, so reading one byte past the archive is caught.
    const size_t length = size - 1;
    std::unique_ptr<uint8_t[]> archive(new uint8_t[length == 0 ? 1 : length]);
    if (length > 0) {
        std::memcpy(archive.get(), data + 1, length);
    }
    const PackageCheck check =
        CheckPackageArchive(std::span<const uint8_t>(archive.get(), length), bootloader);
    if (check.passed && !check.reason.empty()) {
        __builtin_trap();
    }
    return 0;
}
