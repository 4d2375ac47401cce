// Files for the interpreter: wildcards, paths, directory listings and copies.
#include "tools/cmd/script_parts.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cmdlang {

namespace {

// Windows file names compare without regard to case.
bool WildcardMatch(const char* pattern, const char* name) {
    if (*pattern == '\0') {
        return *name == '\0';
    }
    if (*pattern == '*') {
        for (const char* rest = name;; ++rest) {
            if (WildcardMatch(pattern + 1, rest)) {
                return true;
            }
            if (*rest == '\0') {
                return false;
            }
        }
    }
    if (*name == '\0') {
        return false;
    }
    if (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                               std::tolower(static_cast<unsigned char>(*name))) {
        return WildcardMatch(pattern + 1, name + 1);
    }
    return false;
}

} // namespace

bool HasWildcard(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

// The directory keeps its trailing slash so `directory + name` rebuilds the path: "a/b/c.txt"
// gives "a/b/" and "c.txt", and "c.txt" gives "" and "c.txt".
void SplitPath(const std::string& path, std::string* directory, std::string* name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *directory = "";
        *name = path;
    } else {
        *directory = path.substr(0, slash + 1);
        *name = path.substr(slash + 1);
    }
}

// stat follows symbolic links, so a link reports on its target.
bool StatPath(const std::string& path, struct stat* info) {
    return stat(path.c_str(), info) == 0;
}

bool IsDirectoryPath(const std::string& path) {
    struct stat info {};
    return StatPath(path, &info) && S_ISDIR(info.st_mode);
}

// Entries of `directory` (empty: the current one) whose names match `pattern`.
std::vector<Entry> MatchEntries(const std::string& directory, const std::string& pattern,
                                bool filesOnly) {
    std::vector<Entry> entries;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) {
        return entries;
    }
    while (struct dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == ".." || !WildcardMatch(pattern.c_str(), name.c_str())) {
            continue;
        }
        struct stat info {};
        if (!StatPath(directory + name, &info) || (filesOnly && !S_ISREG(info.st_mode))) {
            continue;
        }
        entries.push_back({name, info.st_mtim});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return Lower(a.name) < Lower(b.name); });
    return entries;
}

// Appends to the caller's open stream, writing the final short chunk through gcount; true only
// when the output stayed good and reading stopped at end of file rather than on an error.
bool CopyBytes(const std::string& from, std::ofstream& to) {
    std::ifstream source(from, std::ios::binary);
    if (!source) {
        return false;
    }
    char chunk[8192];
    while (source.read(chunk, sizeof chunk) || source.gcount() > 0) {
        to.write(chunk, source.gcount());
    }
    return static_cast<bool>(to) && source.eof();
}

// Looks only at the owner's write bit; a path that cannot be stat'ed counts as not read-only.
bool IsReadOnlyPath(const std::string& path) {
    struct stat info {};
    return StatPath(path, &info) && (info.st_mode & S_IWUSR) == 0;
}

} // namespace cmdlang
