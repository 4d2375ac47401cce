/*
 * Enciphers one block with OpenSSL AES-256-ECB, with padding off so exactly 16 bytes come out, and
 * frees the context on every path.
 */
#include "reference_aes.h"

#include <openssl/evp.h>

namespace reference {

bool Aes256EncryptBlock(const uint8_t key[32], const uint8_t in[16], uint8_t out[16]) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) {
        return false;
    }
    int written = 0;
    // The chain stops at the first failed call, and written must come back as 16.
    const bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                    EVP_EncryptUpdate(ctx, out, &written, in, 16) == 1 && written == 16;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

} // namespace reference
