// GmAccountTest.cpp: territories, the account-rights expansion, the login hashes against OpenSSL SHA-1 and
// the entropy pool.
#include "Net/Msg/MsgRules.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Compares the account functions with literal tables and, for the login hashes, with OpenSSL. The
// hash test chains its calls: Utf16Bytes turns the expected password and name into bytes,
// Reference hashes them, and the digest from GmLoginHashInput then becomes part of the input of
// GmLoginProof. The tests share no variables and can run in any order.
TEST(GmTerritory, Tables) {
    EXPECT_TRUE(GmTerritoryCompatible(0, 4)); // both region group 0
    EXPECT_FALSE(GmTerritoryCompatible(0, 5));
    EXPECT_TRUE(GmTerritoryCompatible(5, 5));
    EXPECT_FALSE(GmTerritoryCompatible(5, 6)); // groups 6 and 7
    EXPECT_TRUE(GmTerritoryCompatible(3, TERRITORY_INTERNATIONAL));
    EXPECT_FALSE(GmTerritoryCompatible(6, TERRITORY_INTERNATIONAL));
    EXPECT_FALSE(GmTerritoryCompatible(7, 0));
    EXPECT_FALSE(GmTerritoryCompatible(0, 7));
    // Territory 2 keeps language 9 but turns 1 into 0, and territory 0 turns the same 9 into 0, so
    // the result depends on the pair.
    EXPECT_EQ(GmTerritoryValidateLanguage(2, 9), 9u);
    EXPECT_EQ(GmTerritoryValidateLanguage(2, 1), 0u);
    EXPECT_EQ(GmTerritoryValidateLanguage(0, 9), 0u);
    unsigned count;
    const unsigned* languages = GmTerritoryGetLanguages(2, &count);
    ASSERT_EQ(count, 7u);
    EXPECT_EQ(languages[6], 10u);
    languages = GmTerritoryGetLanguages(4, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(languages[0], 0u);
}

TEST(GmAccountRightsApply, Cases) {
    struct Case {
        uint64_t rights, rightsEx;
        unsigned accountType;
        uint64_t wantRights, wantEx;
    };
    const uint64_t bit62 = 1ull << 62;
    // Bit 62 of rights switches the expansion on: without it 0x100 comes back unchanged. Bits
    // already set survive, as in the last row, where 0x40 and the six bits below it give 0x7F.
    const Case cases[] = {
        {0x100, 0, 1, 0x100, 0}, // bit 62 clear
        {bit62, 0, 10, bit62 | 0x2D, 0},
        {bit62, 0, 12, bit62 | 0x2D, 0},
        {bit62 | 0x40, 1, 3, bit62 | 0x7F, 1 | (1ull << 17) | (1ull << 32)},
    };
    for (const Case& c : cases) {
        uint64_t rights = c.rights, rightsEx = c.rightsEx;
        GmAccountRightsApply(&rights, &rightsEx, c.accountType);
        EXPECT_EQ(rights, c.wantRights);
        EXPECT_EQ(rightsEx, c.wantEx);
    }
}

// OpenSSL's SHA-1 in the digest form of the program's hash: each of the five words little-endian.
std::string Reference(const std::string& input) {
    uint8_t digest[20];
    SHA1((const uint8_t*)input.data(), input.size(), digest);
    // SHA1 writes its words big-endian, so the bytes of a word are reversed: 01 02 03 04 becomes
    // 04 03 02 01.
    for (unsigned w = 0; w < 5; ++w)
        std::swap(digest[4 * w], digest[4 * w + 3]), std::swap(digest[4 * w + 1], digest[4 * w + 2]);
    return std::string((const char*)digest, 20);
}

std::string Utf16Bytes(const std::u16string& text) {
    return std::string((const char*)text.data(), 2 * text.size());
}

TEST(GmLoginHashes, MatchOpenSslSha1) {
    struct Case {
        std::u16string name, password, hashedName, hashedPassword;
    };
    const std::u16string longPassword(120, u'p'), longName(80, u'N');
    // In the last row the name is lowered and cut from 80 characters to 63 and the password is cut
    // from 120 to 100, so longer input hashes like its prefix.
    const Case cases[] = {
        {u"Player@Example.COM", u"secret", u"player@example.com", u"secret"},
        {u"", u"", u"", u""},
        {longName, longPassword, std::u16string(63, u'n'), std::u16string(100, u'p')},
    };
    for (const Case& c : cases) {
        uint8_t digest[20];
        GmLoginHashInput(c.name.c_str(), c.password.c_str(), digest);
        EXPECT_EQ(std::string((const char*)digest, 20),
                  Reference(Utf16Bytes(c.hashedPassword) + Utf16Bytes(c.hashedName)));

        uint8_t proof[20];
        GmLoginProof(0x11223344, 0xA0B0C0D0, digest, proof);
        // Both numbers enter the hash low byte first, 0x11223344 as 44 33 22 11, followed by the
        // digest in its swapped form.
        const std::string input =
            std::string("\x44\x33\x22\x11\xD0\xC0\xB0\xA0", 8) + std::string((const char*)digest, 20);
        EXPECT_EQ(std::string((const char*)proof, 20), Reference(input));
    }
}

TEST(GmRandomFill, FillsDifferentBytesEachTime) {
    uint8_t a[32] = {}, b[32] = {}, zero[32] = {};
    GmRandomFill(sizeof(a), a);
    GmRandomFill(sizeof(b), b);
    EXPECT_NE(0, memcmp(a, zero, sizeof(a)));
    EXPECT_NE(0, memcmp(a, b, sizeof(a)));
    uint32_t word = 0, other = 0;
    GmRandomFill32(&word);
    GmRandomFill32(&other);
    // Two independent random words agree about once in 2^32 runs, so a failure here points to
    // repeated output.
    EXPECT_NE(word, other);
    uint8_t small[3] = {};
    GmRandomFill(sizeof(small), small); // shorter than the pool
    EXPECT_NE(0, memcmp(small, zero, 3));
}

} // namespace
