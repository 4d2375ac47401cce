// An AES-256 that is not ours, to check ours against: OpenSSL's on Linux, the system's
// own (CNG, bcrypt.dll) on Windows. One 16-byte block in the standard's column layout.
#pragma once

#include <cstdint>

namespace reference {

// False when the reference cipher could not be used.
bool Aes256EncryptBlock(const uint8_t key[32], const uint8_t in[16], uint8_t out[16]);

} // namespace reference
