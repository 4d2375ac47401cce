// File operations over POSIX: the read-only flag is the owner's write permission.
#include "platform/file_ops.h"
#include "platform/utf8.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool Native(const std::u16string& path, std::string* result) {
    // An empty path, or one that does not convert to UTF-8, is refused before any system call.
    return !path.empty() && Utf16ToUtf8(path, result);
}

bool Stat(const std::u16string& path, struct stat* info) {
    std::string native;
    return Native(path, &native) && stat(native.c_str(), info) == 0;
}

} // namespace

bool DeleteFileAt(const std::u16string& path) {
    std::string native;
    struct stat info {};
    // lstat judges a symbolic link by itself rather than its target, so deleting a link removes
    // only the link.
    if (!Native(path, &native) || lstat(native.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    // A regular file without owner write permission counts as read-only and is kept, matching
    // Windows; links are not held to that rule.
    if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        return false;
    }
    return unlink(native.c_str()) == 0;
}

bool PathExists(const std::u16string& path) {
    struct stat info {};
    return Stat(path, &info);
}

bool IsDirectory(const std::u16string& path) {
    struct stat info {};
    return Stat(path, &info) && S_ISDIR(info.st_mode);
}

bool SetReadOnly(const std::u16string& path, bool readOnly) {
    std::string native;
    struct stat info {};
    if (!Native(path, &native) || stat(native.c_str(), &info) != 0) {
        return false;
    }
    mode_t mode = info.st_mode & 07777;
    // Setting read-only clears every write bit, but clearing it adds back only the owner's: 0664
    // becomes 0444, and 0444 then becomes 0644.
    mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return chmod(native.c_str(), mode) == 0;
}

bool IsReadOnly(const std::u16string& path) {
    struct stat info {};
    return Stat(path, &info) && (info.st_mode & S_IWUSR) == 0;
}

std::u16string MakePrivateDirectory(const std::u16string& parent) {
    std::string native;
    if (!Native(parent, &native)) {
        return {};
    }
    // mkdtemp replaces the six X characters in place, so pattern holds the new folder's path
    // afterwards; a trailing slash on the parent is not doubled.
    std::string pattern = native + (native.back() == '/' ? "" : "/") + "ravelin-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) { // 0700, a name no one had
        return {};
    }
    return Utf8ToUtf16(pattern);
}

bool RemoveEmptyDirectory(const std::u16string& path) {
    std::string native;
    return Native(path, &native) && rmdir(native.c_str()) == 0;
}

bool WriteNewFile(const std::u16string& path, const std::string& bytes) {
    std::string native;
    if (!Native(path, &native)) {
        return false;
    }
    // O_EXCL with O_NOFOLLOW: neither a file nor a link someone left there is used.
    const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The descriptor is closed on both paths; after a failed write, the created file stays with
    // whatever part was written.
    if (!platform::WriteAll(fd, bytes.data(), bytes.size())) {
        close(fd);
        return false;
    }
    return close(fd) == 0;
}

} // namespace platform
