/*
 * Reads a package archive held in memory through libzip and checks it in stages. ReadZipListing
 * yields the raw archive comment and member names, ZipTestsGood reads every member to its end with
 * a password, and CheckPackageArchive joins them with DescribePackage. Each archive is opened over
 * the caller's bytes without copying, so the span must stay valid while a ZipHandle lives. Handles
 * are released through zip_discard and zip_fclose, since nothing is ever written back.
 */
#include "package/zip_archive.h"

#include "platform/utf8.h"

#include <memory>
#include <zip.h>

namespace {

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, FileCloser>;

// Opens the bytes in place (libzip copies nothing); null with `error` set on failure.
ZipHandle OpenArchive(std::span<const uint8_t> archive, std::string* error) {
    zip_error_t failure;
    zip_error_init(&failure);
    // The last 0 tells libzip not to free the buffer, which belongs to the caller's span.
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &failure);
    if (source == nullptr) {
        if (error) {
            *error = zip_error_strerror(&failure);
        }
        zip_error_fini(&failure);
        return nullptr;
    }
    zip_t* opened = zip_open_from_source(source, ZIP_RDONLY, &failure);
    if (opened == nullptr) {
        // A source that zip_open_from_source refused is still the caller's to free; once opening
        // succeeds, the archive owns it.
        zip_source_free(source);
        if (error) {
            *error = zip_error_strerror(&failure);
        }
        zip_error_fini(&failure);
        return nullptr;
    }
    zip_error_fini(&failure);
    return ZipHandle(opened);
}

// Whether libzip can decrypt and unpack member `index` as its header says.
bool MethodsSupported(zip_t* zip, zip_uint64_t index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0) {
        return false;
    }
    // Each field counts only when its valid bit says the header supplied it; an unencrypted member
    // passes on this test whatever the library supports.
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE &&
        zip_encryption_method_supported(stat.encryption_method, 0) == 0) {
        return false;
    }
    if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 &&
        zip_compression_method_supported(stat.comp_method, 0) == 0) {
        return false;
    }
    return true;
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    platform::Utf16ToUtf8(text, &out);
    return out;
}

} // namespace

ZipListing ReadZipListing(std::span<const uint8_t> archive) {
    ZipListing listing;
    ZipHandle zip = OpenArchive(archive, &listing.error);
    if (!zip) {
        return listing;
    }
    int commentLength = 0;
    // ZIP_FL_ENC_RAW hands back the comment and names as stored, with no conversion to UTF-8; a
    // missing or empty comment leaves listing.comment empty.
    const char* comment = zip_get_archive_comment(zip.get(), &commentLength, ZIP_FL_ENC_RAW);
    if (comment != nullptr && commentLength > 0) {
        listing.comment.assign(comment, static_cast<size_t>(commentLength));
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name == nullptr) {
            listing.error = zip_strerror(zip.get());
            return listing;
        }
        listing.members.emplace_back(name);
    }
    // ok is set only after every name was read, so a listing that stopped on an error never passes
    // as good.
    listing.ok = true;
    return listing;
}

bool ZipTestsGood(std::span<const uint8_t> archive, const std::string& password,
                  uint64_t unpackLimit) {
    ZipHandle zip = OpenArchive(archive, nullptr);
    if (!zip) {
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    uint64_t unpacked = 0;
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (zip_int64_t i = 0; i < count; ++i) {
        // A member this libzip cannot decrypt or unpack fails here: opening it anyway
        // loses memory inside libzip (1.7) on every such archive.
        if (!MethodsSupported(zip.get(), static_cast<zip_uint64_t>(i))) {
            return false;
        }
        ZipFileHandle file(zip_fopen_index_encrypted(zip.get(), static_cast<zip_uint64_t>(i), 0,
                                                     password.c_str()));
        if (!file) {
            return false;
        }
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), buffer.get(), 1 << 16);
            if (got < 0) {
                return false; // a wrong password that passed the check byte ends here (CRC)
            }
            if (got == 0) {
                break;
            }
            unpacked += static_cast<uint64_t>(got);
            // The limit counts bytes across all members: with the default 256 MiB, members of 200
            // and 100 MiB fail partway through the second.
            if (unpacked > unpackLimit) {
                return false;
            }
        }
        // release() hands the handle to zip_fclose, so the deleter does not close it a second
        // time; a nonzero result reports a failure found while reading.
        if (zip_fclose(file.release()) != 0) {
            return false;
        }
    }
    return true;
}

PackageCheck CheckPackageArchive(std::span<const uint8_t> archive, bool isBootloader) {
    PackageCheck check;
    const ZipListing listing = ReadZipListing(archive);
    if (!listing.ok) {
        check.reason = "not a zip archive: " + listing.error;
        return check;
    }
    check.contents = DescribePackage(listing.comment, listing.members, isBootloader);
    if (!check.contents.error.empty()) {
        check.reason = Utf8(check.contents.error);
        return check;
    }
    if (!ZipTestsGood(archive, check.contents.password)) {
        check.reason = "Failed to decrypt the package";
        return check;
    }
    // An archive that also tests good with a made-up wrong password is refused, as a package must
    // open with its derived password and with no other.
    if (ZipTestsGood(archive, "badpass")) {
        check.reason = "package is corrupt (it opens without its password)";
        return check;
    }
    check.passed = true;
    return check;
}
