// MsgCrypt.cpp: the deployment values of the key exchange, the Diffie-Hellman step and the key schedule of
// the connection's stream cipher.
#include "Net/Msg/MsgLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/BigNum.h"

#include <bit>
#include <cstring>

namespace {

// Why: the blob and the words belong to the server operator; they come from the settings, never the build.
TArray<uint8_t> s_keyBlob;
uint32_t s_rc4Mix[MSG_RC4_MIX_WORDS];
// Records that words were configured, so their values need not be inspected to tell.
bool s_rc4MixSet;

// Little-endian and free of alignment needs: 01 00 00 00 reads as 1.
uint32_t ReadU32(const uint8_t* p) {
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// True for 2 <= value <= prime - 2 (prime odd).
bool InGroup(const BigNum& value, const uint8_t* primeBytes) {
    uint8_t lowered[64];
    memcpy(lowered, primeBytes, sizeof(lowered));
    // Clearing the low bit subtracts one without a borrow, for example 0x17 to 0x16, but only for
    // an odd prime. MsgDhComputeKeys therefore tests the prime's low bit before it calls this.
    lowered[0] &= 0xFE; // prime - 1, the prime being odd
    const BigNum primeLess1(sizeof(lowered), lowered);
    const BigNum two(2);
    // The strict comparison also shuts out prime - 1, whose powers are only 1 and prime - 1.
    return value.Compare(two) >= 0 && value.Compare(primeLess1) < 0;
}

} // namespace

// Overwrites the old blob before replacing it. A null blob counts as zero bytes and leaves none
// configured.
void MsgSetKeyBlob(unsigned bytes, const void* blob) {
    if (s_keyBlob.Count()) MemZero(s_keyBlob.Ptr(), s_keyBlob.Count());
    if (!blob) bytes = 0;
    s_keyBlob.Assign((const uint8_t*)blob, bytes);
}

void MsgSetRc4Mix(const uint32_t* words) {
    s_rc4MixSet = words != nullptr;
    if (words)
        memcpy(s_rc4Mix, words, sizeof(s_rc4Mix));
    else
        memset(s_rc4Mix, 0, sizeof(s_rc4Mix));
}

// Points into the stored array, so the result should not be kept across a call of MsgSetKeyBlob.
const uint8_t* MsgGetServerKeyBlob(unsigned* bytes) {
    *bytes = s_keyBlob.Count();
    return s_keyBlob.Count() ? s_keyBlob.Ptr() : nullptr;
}

const uint32_t* MsgGetRc4Mix() {
    return s_rc4MixSet ? s_rc4Mix : nullptr;
}

bool MsgDhComputeKeys(unsigned keyBlobBytes, const void* keyBlob, unsigned privBytes, const void* priv,
                      BigNum* shared, BigNum* publicValue) {
    ASSERT(privBytes && privBytes <= MSG_SEED_BYTES && priv);
    const uint8_t* blob = (const uint8_t*)keyBlob;
    // The length and null tests come first so that ReadU32 has four bytes to read.
    if (keyBlobBytes != MSG_KEY_BLOB_BYTES || !blob || ReadU32(blob) != 1) {
        LogMsg(LOG_ERROR,
               "MsgDhComputeKeys: the server key blob (%u bytes, version %u) is not usable; no "
               "connection is made",
               keyBlobBytes, (blob && keyBlobBytes >= 4) ? ReadU32(blob) : 0);
        return false;
    }
    // The fields follow the version: generator at 4, prime at 8, server value at 72, ending at
    // byte 136.
    const BigNum generator(ReadU32(blob + 4));
    const BigNum prime(64, blob + 8);
    const BigNum serverValue(64, blob + 72);
    // Why: a prime that is even or too small, or values outside the group, would key the cipher with a
    // guessable secret.
    if (!(blob[8] & 1) || prime.Count() < 2 || !InGroup(generator, blob + 8) ||
        !InGroup(serverValue, blob + 8)) {
        LogMsg(LOG_ERROR, "MsgDhComputeKeys: the server key blob holds values outside its group; no "
                          "connection is made");
        return false;
    }
    // priv only seeds the choice of the exponent; it is not the exponent itself.
    BigNum seed(privBytes, priv);
    BigNum exponent;
    exponent.SetRandom(512, &seed);
    // Both ends reach the same secret. With prime 23, generator 5 and exponent 6 the public value
    // is 8; a server value of 19 (exponent 15) gives 19^6 mod 23 = 2, and the server gets 8^15 mod
    // 23 = 2.
    shared->PowMod(serverValue, exponent, prime);
    publicValue->PowMod(generator, exponent, prime);
    return true;
}

bool MsgRc4Init(MsgRc4State* state, unsigned keyBytes, const void* key) {
    ASSERT(state && (key || !keyBytes));
    const uint32_t* k = MsgGetRc4Mix();
    if (!k) {
        MemZeroSecure(state, sizeof(*state));
        LogMsg(LOG_ERROR, "MsgRc4Init: the cipher's mixing words are not configured; no connection is made");
        return false;
    }
    // A longer key is cut to 20 bytes, and a shorter one leaves zeros at the end.
    if (keyBytes > 20) keyBytes = 20;
    uint8_t bytes[20] = {};
    for (unsigned i = 0; i < keyBytes; ++i) bytes[i] ^= ((const uint8_t*)key)[i];
    uint32_t w[5];
    for (unsigned i = 0; i < 5; ++i) w[i] = ReadU32(bytes + 4 * i);

    // The order of these steps is part of the key schedule, and both ends must match: t2 needs
    // w[1] before k[3] is taken off, and w[3] takes in w[4] before t4 is added. Sums wrap at 32
    // bits.
    const uint32_t t1 = w[0] + k[0];
    w[0] += k[1];
    const uint32_t t2 = w[1] + k[2] + std::rotl(t1, 5);
    w[1] -= k[3];
    const uint32_t t3 = std::rotl(t2, 5) + w[2] + (~(t1 & k[4]) & k[5]) + k[6];
    w[2] += t3;
    const uint32_t t4 = std::rotl(t1, 30) + k[7] + w[3] + (t2 ^ t3 ^ k[5]);
    w[3] = w[3] + std::rotl(t4, 5) + w[4] + ((t3 ^ k[8]) + k[9]) + t2;
    w[4] += t4;

    // Written back least significant byte first, so 0x11223344 becomes 44 33 22 11 on any host.
    for (unsigned i = 0; i < 5; ++i)
        for (unsigned b = 0; b < 4; ++b) bytes[4 * i + b] = (uint8_t)(w[i] >> (8 * b));
    CptRc4Init(state, sizeof(bytes), bytes);
    MemZeroSecure(bytes, sizeof(bytes));
    MemZeroSecure(w, sizeof(w));
    return true;
}

// Encrypts and decrypts alike, since RC4 XORs a key stream over the data. Each call moves the
// state on by the byte count.
void MsgRc4Crypt(MsgRc4State* state, unsigned bytes, const void* source, void* dest) {
    CptRc4Process(state, bytes, (const uint8_t*)source, (uint8_t*)dest);
}
