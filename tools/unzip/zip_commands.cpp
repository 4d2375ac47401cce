#include "tools/unzip/zip_commands.h"

#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <vector>
#include <zip.h>

namespace tools {
namespace {

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Keeps a zip_error_t's resources for the scope.
struct ZipError {
    zip_error_t error;
    ZipError() { zip_error_init(&error); }
    ~ZipError() { zip_error_fini(&error); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
};

// The exit code Info-ZIP gives when it cannot open an archive for this libzip error.
int OpenFailureExit(int code) {
    switch (code) {
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_NOZIP:
        return kUnzipNotFound;
    case ZIP_ER_MEMORY:
        return kUnzipNoMemory;
    default:
        return kUnzipSevereError;
    }
}

// The file by its own name: UTF-16 on Windows rather than the ANSI code page.
zip_source_t* FileSource(const std::string& path, zip_error_t* error) {
#if defined(_WIN32)
    std::u16string wide;
    if (!platform::Utf8ToUtf16(path, &wide)) {
        zip_error_set(error, ZIP_ER_NOENT, 0);
        return nullptr;
    }
    const std::wstring name(wide.begin(), wide.end());
    return zip_source_win32w_create(name.c_str(), 0, -1, error);
#else
    return zip_source_file_create(path.c_str(), 0, -1, error);
#endif
}

ZipHandle OpenArchive(const std::string& path, UnzipOutcome& outcome) {
    ZipError failure;
    zip_source_t* source = FileSource(path, &failure.error);
    zip_t* archive = nullptr;
    if (source != nullptr) {
        archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &failure.error);
        if (archive == nullptr) {
            zip_source_free(source);
        }
    }
    if (archive == nullptr) {
        outcome.exitCode = OpenFailureExit(zip_error_code_zip(&failure.error));
        outcome.message = "unzip: cannot read " + path + ": " + zip_error_strerror(&failure.error);
    }
    return ZipHandle(archive);
}

// CR LF and lone CR become LF; the text ends with a line break unless it is empty.
std::string LocalLines(std::string_view text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            lines += text[i];
        }
    }
    if (!lines.empty() && lines.back() != '\n') {
        lines += '\n';
    }
    return lines;
}

// A control character shows as ^ and its letter, as Info-ZIP shows it.
std::string PrintableName(std::string_view name) {
    std::string printable;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            printable += '^';
            printable += static_cast<char>(byte ^ 0x40);
        } else {
            printable += c;
        }
    }
    return printable;
}

// Whether libzip can decrypt and unpack the member as its header says. A member it cannot
// is not opened: opening one anyway loses memory inside libzip 1.7.
bool MethodsSupported(zip_t* archive, zip_uint64_t index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0) {
        return false;
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE &&
        zip_encryption_method_supported(stat.encryption_method, 0) == 0) {
        return false;
    }
    return (stat.valid & ZIP_STAT_COMP_METHOD) == 0 ||
           zip_compression_method_supported(stat.comp_method, 0) != 0;
}

enum class MemberResult { Good, WrongPassword, Unsupported, Failed };

// Reads the member to its end through a fixed buffer; libzip checks its CRC at the end.
MemberResult TestMember(zip_t* archive, zip_uint64_t index, const std::string& password,
                        std::string* why) {
    if (!MethodsSupported(archive, index)) {
        *why = "compression or encryption not supported";
        return MemberResult::Unsupported;
    }
    ZipFileHandle file(zip_fopen_index_encrypted(archive, index, 0, password.c_str()));
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(archive));
        *why = zip_strerror(archive);
        zip_error_clear(archive);
        if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD) {
            return MemberResult::WrongPassword;
        }
        return code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP ? MemberResult::Unsupported
                                                                        : MemberResult::Failed;
    }
    std::array<char, 1 << 16> buffer;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            *why = zip_file_strerror(file.get());
            return MemberResult::Failed; // a wrong password that passed the check byte ends here
        }
        if (got == 0) {
            break;
        }
    }
    if (zip_fclose(file.release()) != 0) {
        *why = "bad CRC or damaged data";
        return MemberResult::Failed;
    }
    return MemberResult::Good;
}

uint32_t Le32(const uint8_t* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Bytes before the central directory that the end record does not account for: another
// archive or a stub joined in front. libzip reads on past them (it may read the archive in
// front); Info-ZIP warns of them and exits with 1, which the scripts take as a failure.
// Only the end-of-central-directory record is looked at (the last one whose comment
// reaches the file's end); 0 when there is none or the archive is Zip64.
uint64_t UnaccountedLeadingBytes(const std::string& path) {
    constexpr size_t kEndRecord = 22;
    constexpr size_t kMaxComment = 0xFFFF;
    std::ifstream file(platform::PathFromUtf8(path), std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : 0;
    if (size < static_cast<std::streamoff>(kEndRecord)) {
        return 0;
    }
    const auto tailSize =
        static_cast<size_t>(std::min<std::streamoff>(size, kEndRecord + kMaxComment));
    std::vector<uint8_t> tail(tailSize);
    file.seekg(size - static_cast<std::streamoff>(tailSize));
    if (!file.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tailSize))) {
        return 0;
    }
    for (size_t at = tailSize - kEndRecord + 1; at-- > 0;) {
        const uint8_t* record = tail.data() + at;
        if (Le32(record) != 0x06054b50 ||
            at + kEndRecord + (record[20] | (record[21] << 8)) != tailSize) {
            continue;
        }
        const uint32_t directorySize = Le32(record + 12);
        const uint32_t directoryOffset = Le32(record + 16);
        if (directoryOffset == 0xFFFFFFFF || directorySize == 0xFFFFFFFF) {
            return 0;
        }
        const uint64_t recordOffset = static_cast<uint64_t>(size) - tailSize + at;
        const uint64_t accounted = uint64_t{directoryOffset} + directorySize;
        return recordOffset > accounted ? recordOffset - accounted : 0;
    }
    return 0;
}

// Info-ZIP's warning, when there are such bytes: the outcome becomes at least a warning.
void WarnOfLeadingBytes(const std::string& path, UnzipOutcome& outcome) {
    const uint64_t extra = UnaccountedLeadingBytes(path);
    if (extra == 0) {
        return;
    }
    outcome.message += "warning [" + path + "]: " + std::to_string(extra) +
                       " extra bytes at beginning or within zipfile\n";
    if (outcome.exitCode == kUnzipOk) {
        outcome.exitCode = kUnzipWarning;
    }
}

} // namespace

UnzipOutcome PrintComment(const std::string& archivePath) {
    UnzipOutcome outcome;
    ZipHandle archive = OpenArchive(archivePath, outcome);
    if (!archive) {
        return outcome;
    }
    int length = 0;
    const char* comment = zip_get_archive_comment(archive.get(), &length, ZIP_FL_ENC_RAW);
    if (comment != nullptr && length > 0) {
        outcome.out = LocalLines(std::string_view(comment, static_cast<size_t>(length)));
    }
    return outcome;
}

UnzipOutcome ListNames(const std::string& archivePath) {
    UnzipOutcome outcome;
    ZipHandle archive = OpenArchive(archivePath, outcome);
    if (!archive) {
        return outcome;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count <= 0) {
        outcome.exitCode = kUnzipWarning;
        outcome.message = "Empty zipfile.";
        return outcome;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name =
            zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name == nullptr) {
            outcome.exitCode = kUnzipSevereError;
            outcome.message = std::string("unzip: ") + zip_strerror(archive.get());
            return outcome;
        }
        outcome.out += PrintableName(name) + "\n";
    }
    WarnOfLeadingBytes(archivePath, outcome);
    return outcome;
}

UnzipOutcome TestMembers(const std::string& archivePath, const std::string& password) {
    UnzipOutcome outcome;
    ZipHandle archive = OpenArchive(archivePath, outcome);
    if (!archive) {
        return outcome;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count <= 0) {
        outcome.exitCode = kUnzipWarning;
        outcome.message = "Empty zipfile.";
        return outcome;
    }
    int good = 0;
    int wrongPassword = 0;
    int unsupported = 0;
    int failed = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        std::string why;
        switch (TestMember(archive.get(), index, password, &why)) {
        case MemberResult::Good:
            ++good;
            continue;
        case MemberResult::WrongPassword:
            ++wrongPassword;
            break;
        case MemberResult::Unsupported:
            ++unsupported;
            break;
        case MemberResult::Failed:
            ++failed;
            break;
        }
        const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        outcome.message += "unzip: " + PrintableName(name ? name : "?") + ": " + why + "\n";
    }
    // The worst outcome decides, in Info-ZIP's order: a damaged member, then one it
    // cannot unpack, then passwords (a warning once any member passed).
    if (failed > 0) {
        outcome.exitCode = kUnzipError;
    } else if (unsupported > 0) {
        outcome.exitCode = kUnzipUnsupported;
    } else if (wrongPassword > 0) {
        outcome.exitCode = good > 0 ? kUnzipWarning : kUnzipBadPassword;
    }
    WarnOfLeadingBytes(archivePath, outcome);
    return outcome;
}

} // namespace tools
