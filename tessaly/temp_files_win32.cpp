// Temporary files over CreateFileW(CREATE_NEW) and DeleteFileW. Names are UTF-8 (see
// win32_support.h) and use backslashes.
#define _CRT_RAND_S // rand_s, the run-time library's random source that needs no seed
#include "tessaly/temp_files.h"
#include "tessaly/win32_support.h"

#include <cstdlib>
#include <optional>
#include <windows.h>

namespace tessaly {
namespace {

// Remove and Make both walk this array, so the names reserved and the names deleted are the same
// set.
constexpr const char* kDerivedSuffixes[] = {".sav", ".bat", ".out"};
constexpr int kAttempts = 100;
constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789"; // one case: names
                                                                        // ignore it

enum class Creation { Made, Taken, Failed };

// Creates the path only if it does not exist and closes it at once, leaving an empty file that
// holds the name. An existing file gives Taken so Make tries another name; any other error,
// including a path Widen rejects, gives Failed.
Creation CreateExclusively(const std::string& path) {
    const std::optional<std::wstring> wide = Widen(path);
    if (!wide) {
        return Creation::Failed;
    }
    const UniqueHandle file(CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Valid()) {
        return Creation::Made;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Creation::Taken
                                                                       : Creation::Failed;
}

// Deletion errors and names Widen rejects are ignored.
void DeletePath(const std::string& path) {
    if (const std::optional<std::wstring> wide = Widen(path)) {
        DeleteFileW(wide->c_str());
    }
}

// "pm" and six random letters, like the run-time library's pattern "pmXXXXXX".
std::optional<std::string> RandomName() {
    // sizeof kNameLetters counts the terminating zero, so the modulus is 36: a value of 40 picks
    // index 4, the letter e. A rand_s failure makes Make return false.
    std::string name = "pm";
    for (int i = 0; i < 6; ++i) {
        unsigned int value = 0;
        if (rand_s(&value) != 0) {
            return std::nullopt;
        }
        name += kNameLetters[value % (sizeof kNameLetters - 1)];
    }
    return name;
}

UniqueHandle OpenFile(const std::string& path, DWORD access, DWORD disposition) {
    const std::optional<std::wstring> wide = Widen(path);
    if (!wide) {
        return UniqueHandle();
    }
    return UniqueHandle(CreateFileW(wide->c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

} // namespace

// TEMP, else the system's temporary folder (GetTempPathW, which looks at TMP, USERPROFILE
// and the Windows folder), without a closing backslash.
std::string TempDirectory() {
    std::wstring folder = EnvironmentValue(L"TEMP");
    if (folder.empty()) {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
        // Zero means failure, and a result above MAX_PATH is the size the path would need, so only
        // a path that fitted is used; otherwise folder stays empty and Make fails.
        if (length > 0 && length <= MAX_PATH) {
            folder.assign(buffer, length);
        }
    }
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return Narrow(folder).value_or(std::string());
}

TempFiles::~TempFiles() {
    Remove();
}

void TempFiles::Remove() {
    if (base_.empty()) {
        return;
    }
    DeletePath(base_);
    for (const char* suffix : kDerivedSuffixes) {
        DeletePath(base_ + suffix);
    }
    base_.clear();
}

bool TempFiles::Make() {
    // Gives back any set this object already holds before reserving a new one.
    Remove();
    const std::string folder = TempDirectory();
    if (folder.empty()) {
        return false;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::optional<std::string> name = RandomName();
        if (!name) {
            return false;
        }
        const std::string base = folder + "\\" + *name;
        const Creation made = CreateExclusively(base);
        // A taken base costs one attempt; any other failure ends Make.
        if (made == Creation::Failed) {
            return false;
        }
        if (made == Creation::Taken) {
            continue;
        }
        // The derived names are reserved too; when one is taken, the whole set is given
        // back and another base is tried.
        size_t derived = 0;
        // last keeps why the loop stopped, which decides below between retrying and giving up.
        Creation last = Creation::Made;
        for (const char* suffix : kDerivedSuffixes) {
            last = CreateExclusively(base + suffix);
            if (last != Creation::Made) {
                break;
            }
            ++derived;
        }
        if (derived == std::size(kDerivedSuffixes)) {
            base_ = base;
            return true;
        }
        // Only this attempt's files are deleted: the base and the derived names made before the
        // one that failed.
        DeletePath(base);
        for (size_t i = 0; i < derived; ++i) {
            DeletePath(base + kDerivedSuffixes[i]);
        }
        if (last == Creation::Failed) {
            return false;
        }
    }
    return false;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    // TRUNCATE_EXISTING fails when the file does not exist, so only files already created, such as
    // the reserved names, can be written.
    UniqueHandle file = OpenFile(path, GENERIC_WRITE, TRUNCATE_EXISTING);
    if (!file.Valid()) {
        return false;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const size_t left = bytes.size() - written;
        // WriteFile takes a 32-bit count, so each call writes at most 0x40000000 bytes; a call
        // that writes nothing counts as failure, so the loop cannot spin.
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD done = 0;
        if (!WriteFile(file.Get(), bytes.data() + written, chunk, &done, nullptr) || done == 0) {
            return false;
        }
        written += done;
    }
    return file.Reset();
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const UniqueHandle file = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
    if (!file.Valid()) {
        return false;
    }
    char chunk[8192];
    for (;;) {
        DWORD done = 0;
        if (!ReadFile(file.Get(), chunk, sizeof chunk, &done, nullptr)) {
            return false;
        }
        // A successful read of zero bytes marks the end of the file.
        if (done == 0) {
            return true;
        }
        bytes.append(chunk, done);
    }
}

} // namespace tessaly
