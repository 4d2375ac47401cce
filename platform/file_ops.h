// File operations with the Windows behaviour the callers expect: a read-only file
// (no owner write permission) cannot be deleted until its read-only flag is cleared.
#pragma once

#include <string>

namespace platform {

// Deletes a file; false when it is missing, a directory or read-only.
bool DeleteFileAt(const std::u16string& path);
bool PathExists(const std::u16string& path);
bool IsDirectory(const std::u16string& path);
// Sets or clears the read-only flag (the write permissions).
bool SetReadOnly(const std::u16string& path, bool readOnly);
bool IsReadOnly(const std::u16string& path);

// A new folder of this user's alone (0700 on Linux) with a unique name inside `parent`:
// its path, or empty when none could be made. Files made in it cannot have been put there
// beforehand by anyone else.
std::u16string MakePrivateDirectory(const std::u16string& parent);
// Removes an empty folder; false when it is missing or not empty.
bool RemoveEmptyDirectory(const std::u16string& path);
// Writes `bytes` into a file that this call creates: false when a file of that name is
// already there (never opened, never truncated) or the file cannot be written.
bool WriteNewFile(const std::u16string& path, const std::string& bytes);

} // namespace platform
