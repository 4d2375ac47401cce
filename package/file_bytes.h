// A whole file into memory, with a cap: the station's served package and a unit's package
// from its USB stick are both read so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the regular file at `path` of at most `limit` bytes. False with `error` set
// ("cannot read PATH...", or "PATH is larger than LIMIT bytes") otherwise.
bool ReadFileBytes(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes,
                   std::string& error);
