/*
 * Reads a capped regular file into a byte vector, reporting each failure as text. The size is
 * found by seeking to the end, checked against the limit, and only then is memory allocated and
 * filled.
 */
#include "package/file_bytes.h"

#include <filesystem>
#include <fstream>

bool ReadFileBytes(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes,
                   std::string& error) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        // ": not a file" is added only when the path exists but is not a regular file, for example
        // a directory.
        error = "cannot read " + path + (std::filesystem::exists(path, code) ? ": not a file" : "");
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0) {
        error = "cannot read " + path;
        return false;
    }
    // The limit is checked before resize, so an oversized file never allocates.
    if (static_cast<uint64_t>(size) > limit) {
        error = path + " is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    file.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(size));
    // An empty file skips the read and gives an empty vector with true.
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}
