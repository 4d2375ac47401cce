// The file a fetching tool writes (Windows): created at its first byte, and removed again
// unless the fetch ends well, so a failed fetch leaves no file behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tools {

class OutputFile {
  public:
    // `path` is UTF-8.
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Write(std::span<const uint8_t> bytes);
    // Closes the file and keeps it (an empty file too); false when it cannot be written.
    bool Keep();

  private:
    bool Create();

    std::wstring path_;
    void* handle_;
    bool created_ = false;
    bool kept_ = false;
};

} // namespace tools
