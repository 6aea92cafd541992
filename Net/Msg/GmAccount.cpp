// GmAccount.cpp: the territory tables, the account-rights expansion, the hashes of the login proof and the
// entropy pool.
#include "Net/Msg/MsgRules.h"

#include "Base/Crypt/Crypt.h"
#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Platform/System/PlatSystem.h"

#include <bit>
#include <cstring>

namespace {

// Territories are compatible when their numbers here are equal: 0 to 4 share a group, while 5 and
// 6 each match only themselves.
const unsigned s_regionGroups[TERRITORIES] = {0, 0, 0, 0, 0, 6, 7};
const unsigned s_territory2Languages[] = {0, 2, 3, 4, 5, 9, 10};
const unsigned s_defaultLanguages[] = {0};

constexpr unsigned LOGIN_PASSWORD_CHARS = 100;
constexpr unsigned LOGIN_NAME_CHARS = 63;

uint32_t s_pool[5];

void PutU32(uint8_t* p, uint32_t value) {
    for (unsigned b = 0; b < 4; ++b) p[b] = (uint8_t)(value >> (8 * b));
}

// Mixes one value into the pool's first words the way the clocks and counters are stirred in.
void StirIn(uint32_t value, uint32_t third) {
    // The order matters, as words 1 and 3 use word 0 after the new value went in. With an empty
    // pool and 0x80000001, word 0 takes that value and words 1 and 3 become 3. Word 4 is left
    // alone.
    s_pool[0] ^= value;
    s_pool[1] ^= std::rotl(s_pool[0], 1);
    s_pool[2] ^= third;
    s_pool[3] ^= std::rotl(s_pool[0], 1);
}

} // namespace

bool GmTerritoryCompatible(unsigned territory, int other) {
    if (territory >= TERRITORIES) return false;
    // Handled before the range check, so it works whatever number stands for international.
    if (other == TERRITORY_INTERNATIONAL) return territory != 5 && territory != 6;
    if (other < 0 || (unsigned)other >= TERRITORIES) return false;
    return s_regionGroups[territory] == s_regionGroups[other];
}

// Falls back to 0 for a language not offered: in territory 2, 10 is kept and 7 becomes 0.
// Elsewhere the answer is 0 for any language.
unsigned GmTerritoryValidateLanguage(unsigned territory, unsigned language) {
    if (territory != 2) return 0;
    for (unsigned offered : s_territory2Languages)
        if (offered == language) return language;
    return 0;
}

// The list returned is static, so the caller must not free it, and the count is at least 1.
const unsigned* GmTerritoryGetLanguages(unsigned territory, unsigned* count) {
    ASSERT(count);
    if (territory == 2) {
        *count = sizeof(s_territory2Languages) / sizeof(*s_territory2Languages);
        return s_territory2Languages;
    }
    *count = 1;
    return s_defaultLanguages;
}

void GmAccountRightsApply(uint64_t* rights, uint64_t* rightsEx, unsigned accountType) {
    ASSERT(rights && rightsEx);
    // Bit 62 gates the whole expansion; without it both words stay unchanged. Bits are only ever
    // added below, never cleared.
    if (!(*rights & (1ull << 62))) return;
    if (accountType == 10 || accountType == 12) {
        *rights |= 0x2D;
        return;
    }
    *rights |= 0x3F;
    *rightsEx |= (1ull << 17) | (1ull << 32);
}

// Hashes the password and then the name as 16-bit units, low byte first, with no separator or
// terminator. The name is lower-cased, so its case does not alter the digest, while the password's
// does. Characters past 100 and 63 are ignored, which keeps the input within its 326 bytes.
void GmLoginHashInput(const wchar* name, const wchar* password, uint8_t digest[20]) {
    ASSERT(name && password && digest);
    uint8_t input[2 * (LOGIN_PASSWORD_CHARS + LOGIN_NAME_CHARS)];
    unsigned bytes = 0;
    for (unsigned i = 0; i < LOGIN_PASSWORD_CHARS && password[i]; ++i, bytes += 2) {
        input[bytes] = (uint8_t)password[i];
        input[bytes + 1] = (uint8_t)(password[i] >> 8);
    }
    for (unsigned i = 0; i < LOGIN_NAME_CHARS && name[i]; ++i, bytes += 2) {
        const wchar lower = StrCharLower(name[i]);
        input[bytes] = (uint8_t)lower;
        input[bytes + 1] = (uint8_t)(lower >> 8);
    }
    CryptHash(CRYPT_ALGORITHM_SHA1, digest, bytes, input);
    // Why: the buffer held the password.
    MemZeroSecure(input, sizeof(input));
}

// The input is exactly 28 bytes: two words, low byte first, then the 20-byte digest. Their order
// is part of the result.
void GmLoginProof(uint32_t clientNonce, uint32_t serverValue, const uint8_t digest[20], uint8_t proof[20]) {
    ASSERT(digest && proof);
    uint8_t input[28];
    PutU32(input, clientNonce);
    PutU32(input + 4, serverValue);
    memcpy(input + 8, digest, 20);
    CryptHash(CRYPT_ALGORITHM_SHA1, proof, sizeof(input), input);
    MemZeroSecure(input, sizeof(input));
}

// The buffer is input as well as output: its old contents are mixed into the pool, and the digest
// is XORed over them.
void GmRandomFill(unsigned bytes, void* buffer) {
    ASSERT(bytes && buffer);
    uint8_t* out = (uint8_t*)buffer;
    uint8_t* pool = (uint8_t*)s_pool;
    // At least 20 rounds, so a short buffer still reaches the whole pool and receives the whole
    // digest. With 4 bytes, out[0] takes digest bytes 0, 4, 8, 12 and 16.
    const unsigned n = bytes > 20 ? bytes : 20;
    for (unsigned k = 0; k < n; ++k) pool[k % 20] ^= out[k % bytes];

    // Why: the clocks and counters alone are guessable; the system's random bytes make the pool secret.
    uint8_t system[20];
    if (PlatSystemGetRandom(system, sizeof(system)))
        for (unsigned k = 0; k < sizeof(system); ++k) pool[k] ^= system[k];
    MemZeroSecure(system, sizeof(system));

    StirIn(ExeGetMs(), (uint32_t)ExeGetFileTime());
    StirIn((uint32_t)IoPerfCounterGet(IOPERF_ACCEPTS), (uint32_t)IoPerfCounterGet(IOPERF_CONNECTS));

    uint8_t digest[20];
    CryptHash(CRYPT_ALGORITHM_SHA1, digest, 20, pool);
    for (unsigned k = 0; k < n; ++k) out[k % bytes] ^= digest[k % 20];
    uint32_t words[5];
    memcpy(words, digest, sizeof(words));
    // The digest goes back into the pool, so the next call starts from a changed state.
    for (unsigned k = 0; k < 5; ++k) s_pool[k] ^= words[k];
    MemZeroSecure(digest, sizeof(digest));
    MemZeroSecure(words, sizeof(words));
}

void GmRandomFill32(void* buffer4) {
    GmRandomFill(4, buffer4);
}
