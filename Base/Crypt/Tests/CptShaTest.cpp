// CptShaTest.cpp: SHA-1 (this program's word order) and SHA-256 against published vectors and the reference
// library, on both block functions, with the message split at every offset.
#include "Base/Crypt/CptSha.h"
#include "Base/Crypt/CptShaLocal.h"
#include "Base/Crypt/Crypt.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Hashes messages through CryptHash and through the Init, Update and Final calls, and compares the
// digests as hex text with fixed values and with OpenSSL. SHA-1 expectations pass through
// WordsReversed first, because CryptHash writes each 32-bit word with its bytes reversed; SHA-256
// digests are compared as they are. The CryptSha fixture runs each test with the accelerated block
// functions switched off and then on. That switch is shared by the whole program, not held in a
// context, so the fixture sets it before a test and sets it to true afterwards.
std::string Hex(const uint8_t* bytes, unsigned count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned k = 0; k < count; ++k) {
        text += digits[bytes[k] >> 4];
        text += digits[bytes[k] & 15];
    }
    return text;
}

// The published SHA-1 byte string with every group of four bytes reversed: the order CryptHash writes.
std::string WordsReversed(const std::string& hex) {
    std::string out;
    // Takes eight digits, or four bytes, at a time and appends their pairs from last to first:
    // "a9993e36" becomes "363e99a9". The length must be a multiple of 8, since substr throws when
    // it starts past the end.
    for (size_t group = 0; group < hex.size(); group += 8) {
        for (size_t k = 8; k > 0; k -= 2) out += hex.substr(group + k - 2, 2);
    }
    return out;
}

std::string Sha1(const std::string& message) {
    uint8_t digest[CRYPT_SHA1_DIGEST_BYTES];
    CryptHash(CRYPT_ALGORITHM_SHA1, digest, (unsigned)message.size(), message.data());
    return Hex(digest, sizeof(digest));
}

std::string Sha256(const std::string& message) {
    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, (unsigned)message.size(), message.data());
    return Hex(digest, sizeof(digest));
}

// Runs a test body once on the portable block functions and once on the processor's, where it has them.
class CryptSha : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the accelerated functions are not asked for where the
        // processor lacks them.
        if (GetParam() && !CptShaHasAccel()) GTEST_SKIP() << "no SHA instructions on this processor";
        CptShaUseAccel(GetParam());
    }
    // Keeps a Portable run from leaving later tests of the program on the portable functions.
    void TearDown() override { CptShaUseAccel(true); }
};

INSTANTIATE_TEST_SUITE_P(BlockFunctions, CryptSha, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Puts a readable word in place of the parameter's index in the
                             // test's name, as in PublishedVectors/Portable.
                             return info.param ? "Accel" : "Portable";
                         });

TEST_P(CryptSha, PublishedVectors) {
    struct Case {
        std::string message;
        const char* sha1;
        const char* sha256;
    };
    // The lengths matter for the padding. The 56-byte message leaves no room for the marker byte
    // and the 8-byte length in its block (56 + 1 + 8 = 65), so a second block is needed. The
    // million bytes fill exactly 15625 blocks of 64, so the padding gets a block to itself.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // Cut to 16 characters so that a failure does not print a million letters.
        SCOPED_TRACE(c.message.substr(0, 16));
        EXPECT_EQ(Sha1(c.message), WordsReversed(c.sha1));
        EXPECT_EQ(Sha256(c.message), c.sha256);
    }
    // The order spelled out once: abc's standard digest begins a9 99 3e 36 47 06 81 6a.
    EXPECT_EQ(Sha1("abc").substr(0, 16), "363e99a96a810647");

    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
    // Unlike Sha256(""), which passes a valid pointer with length zero, this passes a null one;
    // the digest must be the same.
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, 0, nullptr); // no data at all
    EXPECT_EQ(Hex(digest, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_P(CryptSha, MatchesTheReferenceLibraryAtEveryLength) {
    std::mt19937 random(31);
    std::string message(1100, 0);
    for (char& c : message) c = (char)random();
    // Lengths 0 to 1100 meet each position in a 64-byte block many times, including 55, the
    // longest message whose padding still fits in one block, and 56, where it spills over.
    for (unsigned length = 0; length <= message.size(); ++length) {
        uint8_t want1[20], want256[32];
        SHA1((const uint8_t*)message.data(), length, want1);
        SHA256((const uint8_t*)message.data(), length, want256);
        std::string prefix = message.substr(0, length);
        ASSERT_EQ(Sha1(prefix), WordsReversed(Hex(want1, 20))) << length;
        ASSERT_EQ(Sha256(prefix), Hex(want256, 32)) << length;
    }
}

TEST_P(CryptSha, SplitAtEveryOffsetEqualsWhole) {
    std::string message(300, 0);
    for (unsigned k = 0; k < message.size(); ++k) message[k] = (char)(k * 13 + 5);
    const std::string whole1 = Sha1(message), whole256 = Sha256(message);
    for (unsigned split = 0; split <= message.size(); ++split) {
        // Halves what follows the split: split 100 gives pieces of 100, 100 and 100 bytes, split 0
        // gives 0, 150 and 150, and split 300 leaves the last two empty.
        const unsigned second = split + (unsigned)(message.size() - split) / 2; // a three-way split as well
        CptSha1Ctx sha1;
        CptSha256Ctx sha256;
        CptSha1Init(&sha1);
        CptSha256Init(&sha256);
        const unsigned cuts[] = {0, split, second, (unsigned)message.size()};
        // Four cuts bound three pieces; both contexts get them in message order, and Final comes
        // only after the last.
        for (unsigned k = 0; k + 1 < 4; ++k) {
            CptSha1Update(&sha1, message.data() + cuts[k], cuts[k + 1] - cuts[k]);
            CptSha256Update(&sha256, message.data() + cuts[k], cuts[k + 1] - cuts[k]);
        }
        uint8_t d1[20], d256[32];
        CptSha1Final(&sha1, d1);
        CptSha256Final(&sha256, d256);
        ASSERT_EQ(Hex(d1, 20), whole1) << split;
        ASSERT_EQ(Hex(d256, 32), whole256) << split;
    }
}

TEST_P(CryptSha, ByteAtATimeOverManyBlocks) {
    std::string message(5000, 'x');
    CptSha256Ctx ctx;
    CptSha256Init(&ctx);
    // No call brings a whole block, so each one has to be gathered in the context: 5000 bytes are
    // 78 full blocks and 8 bytes over.
    for (char c : message) CptSha256Update(&ctx, &c, 1);
    uint8_t digest[32], want[32];
    CptSha256Final(&ctx, digest);
    SHA256((const uint8_t*)message.data(), message.size(), want);
    EXPECT_EQ(Hex(digest, 32), Hex(want, 32));
}

} // namespace
