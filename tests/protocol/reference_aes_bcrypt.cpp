/*
 * Enciphers one AES-256 block with the Windows CNG AES provider in ECB mode, so no IV or chaining
 * affects the result. Each call opens the provider, sets the mode, makes a key object from the 32
 * raw bytes, enciphers, then destroys the key and closes the provider.
 */
#include "reference_aes.h"

// clang-format off
#include <windows.h> // first: bcrypt.h uses its types
#include <bcrypt.h>
// clang-format on

namespace reference {

bool Aes256EncryptBlock(const uint8_t key[32], const uint8_t in[16], uint8_t out[16]) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
        return false;
    }
    // Each later step runs only if every earlier one succeeded. The size passed includes the wide
    // terminating null of the mode name.
    bool ok = BCRYPT_SUCCESS(
        BCryptSetProperty(algorithm, BCRYPT_CHAINING_MODE,
                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                          sizeof(BCRYPT_CHAIN_MODE_ECB), 0));
    BCRYPT_KEY_HANDLE keyHandle = nullptr;
    ok = ok && BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(algorithm, &keyHandle, nullptr, 0,
                                                         const_cast<PUCHAR>(key), 32, 0));
    ULONG written = 0;
    ok = ok &&
         BCRYPT_SUCCESS(BCryptEncrypt(keyHandle, const_cast<PUCHAR>(in), 16, nullptr, nullptr, 0,
                                      out, 16, &written, 0)) &&
         written == 16;
    // keyHandle stays null when key creation failed, so only a created key is destroyed.
    if (keyHandle) {
        BCryptDestroyKey(keyHandle);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

} // namespace reference
