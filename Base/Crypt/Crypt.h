// Crypt.h: the cipher and hash toolbox behind one algorithm switch: RC4 keys, RC4 key derivation, SHA-1,
// SHA-256.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Algorithm numbers. Passing one to an operation that does not take it is a fatal assertion.
enum : uint32_t {
    CRYPT_ALGORITHM_SHA1 = 0,   // CryptHash
    CRYPT_ALGORITHM_SHA256 = 1, // CryptHash
    CRYPT_ALGORITHM_RC4 = 2,    // CryptKeyCreate, CryptProcessOnce
};

constexpr unsigned CRYPT_SHA1_DIGEST_BYTES = 20;
constexpr unsigned CRYPT_SHA256_DIGEST_BYTES = 32;
constexpr unsigned CRYPT_DERIVED_KEY_BYTES = 20;

// A cipher key with its running state. One thread at a time per key.
typedef class CCryptKey* HCryptKey;

// New RC4 key from bytes (>= 1) of key material, used cyclically; the caller may clear its copy afterwards.
// Never null. Any thread.
HCryptKey CryptKeyCreate(uint32_t algorithm, unsigned bytes, const void* data);

// Sets outArray's count to bytes and fills it with source run through the key's cipher (encryption and
// decryption are the same). The state carries on, so a stream may be processed in pieces. source may be
// outArray's own words when the array already holds bytes bytes.
void CryptKeyProcess(HCryptKey key, TArray<uint8_t>* outArray, unsigned bytes, const void* source);

// Clears the key's state and frees it; null is ignored.
void CryptKeyClose(HCryptKey key);

// Derives a 20-byte RC4 key from bytes (>= 1) of key material into outArray (count 20). reserved is unused.
void CryptProcessOnce(uint32_t algorithm, uint32_t reserved, unsigned bytes, const void* data,
                      TArray<uint8_t>* outArray);

// Hashes bytes of data into digest: 20 bytes for SHA-1, as the five state words each little-endian (every
// group of four bytes reversed against the usual byte string), or 32 bytes for SHA-256 in the usual order.
// data may be null when bytes is 0. Any thread.
void CryptHash(uint32_t algorithm, void* digest, unsigned bytes, const void* data);
