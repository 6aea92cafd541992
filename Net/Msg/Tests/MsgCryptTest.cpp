// MsgCryptTest.cpp: the stream cipher and its key schedule, the key exchange against OpenSSL, and the
// deployment values' refusals.
#include "Net/Msg/Tests/MsgTestSupport.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/BigNum.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/rc4.h>

#include <cstring>
#include <random>

namespace {

// Error lines logged while a test runs.
std::vector<std::string> s_errors;
// Keeps error lines and ignores other severities. Each wide character is cut to a char, which is
// enough to search for plain ASCII names.
unsigned CatchErrors(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) {
        std::string narrow;
        for (; *text; ++text) narrow += (char)*text;
        s_errors.push_back(narrow);
    }
    return 0;
}

// Catches errors for the length of a scope. Old lines are cleared first, so counts start at zero,
// and the destructor removes the handler even when a failed ASSERT leaves the test early.
struct ErrorCatcher {
    ErrorCatcher() {
        s_errors.clear();
        LogAddHandler(CatchErrors);
    }
    ~ErrorCatcher() { LogRemoveHandler(CatchErrors); }
};

// Reads two digits per byte, so "BBF3" gives BB and F3. A lone last digit is ignored, and text
// that does not start as hex makes stoi throw.
std::vector<uint8_t> Hex(const char* hex) {
    std::vector<uint8_t> bytes;
    for (; hex[0] && hex[1]; hex += 2) bytes.push_back((uint8_t)std::stoi(std::string(hex, 2), nullptr, 16));
    return bytes;
}

// Checks the plain cipher through CptRc4Init, which takes the key as it is and needs no mixing
// words, unlike MsgRc4Init.
TEST(MsgRc4Crypt, PublishedVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        MsgRc4State state;
        // The key length leaves out the string's terminator; counting it would give a different
        // keystream.
        CptRc4Init(&state, (unsigned)strlen(c.key), (const uint8_t*)c.key);
        std::vector<uint8_t> out(strlen(c.plain));
        MsgRc4Crypt(&state, (unsigned)out.size(), c.plain, out.data());
        EXPECT_EQ(out, Hex(c.cipher));
    }
}

// Encrypts the data in uneven pieces with one state and compares it with OpenSSL's single pass, so
// a position lost between calls shows up as a mismatch.
TEST(MsgRc4Crypt, InPiecesMatchesOpenSsl) {
    // The fixed seed makes the key and data the same on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> key(20), data(5000), want(data.size()), got(data.size());
    for (uint8_t& b : key) b = (uint8_t)random();
    for (uint8_t& b : data) b = (uint8_t)random();
    RC4_KEY reference;
    RC4_set_key(&reference, (int)key.size(), key.data());
    RC4(&reference, data.size(), data.data(), want.data());
    MsgRc4State state;
    CptRc4Init(&state, (unsigned)key.size(), key.data());
    // The offset advances by the old piece before the next size is worked out. Sizes run 1, 4, 13,
    // 40, 121, 364, 1093, 358, 1075, 304, 913; that is 4286 bytes, and the next, 1279, is cut to
    // the 714 left.
    for (unsigned at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 % 1461 + 1) {
        const unsigned bytes = std::min<unsigned>(piece, (unsigned)data.size() - at);
        MsgRc4Crypt(&state, bytes, data.data() + at, got.data() + at);
    }
    EXPECT_EQ(got, want);
}

TEST(MsgRc4Init, GoldenKeystreamForFixedKeyAndWords) {
    // Worked out independently of this code from the schedule's description.
    const uint32_t words[MSG_RC4_MIX_WORDS] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6, 0x67452301,
                                               0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0, 0x0F1E2D3C};
    const uint8_t golden[32] = {0x31, 0xCF, 0xE3, 0x12, 0xF5, 0x88, 0xD1, 0xAB, 0x0D, 0x8C, 0x4B,
                                0x7E, 0x44, 0x0C, 0xEE, 0xA6, 0xA9, 0xD7, 0xD9, 0xBD, 0x17, 0x28,
                                0x1D, 0xD1, 0x3B, 0xE3, 0xFD, 0xE1, 0x21, 0x5D, 0x5D, 0x25};
    uint8_t key[24];
    // Bytes 1 to 24, of which the first 20 make the key; the other four are there for the
    // longer-key check.
    for (unsigned i = 0; i < sizeof(key); ++i) key[i] = (uint8_t)(i + 1);
    MsgSetRc4Mix(words);
    MsgRc4State state;
    ASSERT_TRUE(MsgRc4Init(&state, 20, key));
    uint8_t zeros[32] = {}, stream[32];
    // Encrypting zeros gives the keystream itself, since the cipher XORs it with the input.
    MsgRc4Crypt(&state, 32, zeros, stream);
    EXPECT_EQ(0, memcmp(stream, golden, 32));

    // A longer key is cut to 20 bytes.
    MsgRc4State longer;
    ASSERT_TRUE(MsgRc4Init(&longer, 24, key));
    MsgRc4Crypt(&longer, 32, zeros, stream);
    EXPECT_EQ(0, memcmp(stream, golden, 32));

    // A shorter key is padded with zeros: different stream.
    MsgRc4State shorter;
    // Leaves out the last byte, 20, so padding puts a zero in its place and the key differs in
    // that one byte.
    ASSERT_TRUE(MsgRc4Init(&shorter, 19, key));
    MsgRc4Crypt(&shorter, 32, zeros, stream);
    EXPECT_NE(0, memcmp(stream, golden, 32));
    // The words are shared by the whole process, so they are cleared for the tests that follow.
    MsgSetRc4Mix(nullptr);
}

// Without mixing words the key setup must fail and log exactly one error, which names the
// function.
TEST(MsgRc4Init, RefusesWithoutMixingWords) {
    ErrorCatcher errors;
    MsgSetRc4Mix(nullptr);
    MsgRc4State state;
    uint8_t key[20] = {1};
    EXPECT_FALSE(MsgRc4Init(&state, 20, key));
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_NE(s_errors[0].find("MsgRc4Init"), std::string::npos);
}

// BN from little-endian bytes.
BIGNUM* BnFromLe(const uint8_t* bytes, unsigned count) {
    // Passing null makes OpenSSL allocate the number, so the caller owns it and must free it.
    return BN_lebin2bn(bytes, (int)count, nullptr);
}

// Computes the secret from the server's side and expects the client's result: X ^ y and Y ^ x are
// both g ^ (x * y) mod p. Four different seeds give four client keys to try.
TEST_F(MsgKeyTest, SharedSecretMatchesOpenSslModExp) {
    for (unsigned run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        uint8_t seed[20];
        // Gives each run its own seed: run 0 starts 0, 7, 14 and run 1 starts 31, 38, 45. The
        // largest value is 3 * 31 + 19 * 7 = 226, which still fits a byte.
        for (unsigned i = 0; i < 20; ++i) seed[i] = (uint8_t)(run * 31 + i * 7);
        BigNum shared, publicValue;
        ASSERT_TRUE(MsgDhComputeKeys(MSG_KEY_BLOB_BYTES, m_material.blob, 20, seed, &shared, &publicValue));
        unsigned sharedBytes, publicBytes;
        const BigNum::Val* sharedWords = shared.GetData(&sharedBytes);
        const BigNum::Val* publicWords = publicValue.GetData(&publicBytes);
        ASSERT_LE(publicBytes, 64u);

        // The server's view: X ^ y mod p, computed by OpenSSL.
        BN_CTX* ctx = BN_CTX_new();
        BIGNUM* x = BnFromLe((const uint8_t*)publicWords, publicBytes);
        BIGNUM* y = BnFromLe(m_material.exponent, 64);
        // The blob is 136 bytes: the version at 0, the generator at 4, the prime at 8 and the
        // server value Y at 72, the last two 64 bytes each with the low byte first.
        BIGNUM* p = BnFromLe(m_material.blob + 8, 64);
        BIGNUM* s = BN_new();
        ASSERT_TRUE(BN_mod_exp(s, x, y, p, ctx));
        // Both buffers start as zeros. GetData may report fewer than 64 bytes, and with the low
        // byte first the missing high bytes are then correctly zero.
        std::vector<uint8_t> want(64), got(64);
        BN_bn2lebinpad(s, want.data(), 64);
        memcpy(got.data(), sharedWords, sharedBytes);
        EXPECT_EQ(got, want);
        // And Y checks against g ^ y.
        BIGNUM* g = BN_new();
        BN_set_word(g, 2);
        BN_mod_exp(s, g, y, p, ctx);
        BN_bn2lebinpad(s, want.data(), 64);
        EXPECT_EQ(0, memcmp(want.data(), m_material.blob + 72, 64));
        BN_free(g);
        BN_free(s);
        BN_free(p);
        BN_free(y);
        BN_free(x);
        BN_CTX_free(ctx);
    }
}

// The same seed must repeat both results. Changing just the last of the 20 bytes must change the
// public value, which shows that the seed is used to its end.
TEST_F(MsgKeyTest, SameSeedGivesSameKeysOtherSeedOthers) {
    uint8_t seed[20] = {9, 8, 7};
    BigNum s1, x1, s2, x2, s3, x3;
    ASSERT_TRUE(MsgDhComputeKeys(MSG_KEY_BLOB_BYTES, m_material.blob, 20, seed, &s1, &x1));
    ASSERT_TRUE(MsgDhComputeKeys(MSG_KEY_BLOB_BYTES, m_material.blob, 20, seed, &s2, &x2));
    seed[19] = 1;
    ASSERT_TRUE(MsgDhComputeKeys(MSG_KEY_BLOB_BYTES, m_material.blob, 20, seed, &s3, &x3));
    EXPECT_EQ(s1.Compare(s2), 0);
    EXPECT_EQ(x1.Compare(x2), 0);
    EXPECT_NE(x1.Compare(x3), 0);
}

// Spoils one property of a good blob per row, then expects the key computation and the connection
// built on it to refuse.
TEST_F(MsgKeyTest, BadBlobsAreRefusedWithAnErrorLine) {
    struct Case {
        const char* what;
        unsigned bytes;
        void (*spoil)(uint8_t* blob);
    };
    // 135 and 137 sit on either side of the right size. Server values 0, 1, p - 1 and p are the
    // edges of the range, and the first three have powers that take at most two values, whatever
    // the exponent. The prime is odd, so clearing its low bit gives p - 1.
    const Case cases[] = {
        {"none", 0, nullptr},
        {"short", 135, nullptr},
        {"long", 137, nullptr},
        {"version 2", 136, [](uint8_t* blob) { blob[0] = 2; }},
        {"version 0", 136, [](uint8_t* blob) { blob[0] = 0; }},
        {"generator 1", 136, [](uint8_t* blob) { blob[4] = 1; }},
        {"even prime", 136, [](uint8_t* blob) { blob[8] &= 0xFE; }},
        {"server value 0", 136, [](uint8_t* blob) { memset(blob + 72, 0, 64); }},
        {"server value 1", 136, [](uint8_t* blob) { memset(blob + 72, 0, 64), blob[72] = 1; }},
        {"server value p - 1", 136, [](uint8_t* blob) { memcpy(blob + 72, blob + 8, 64), blob[72] &= 0xFE; }},
        {"server value p", 136, [](uint8_t* blob) { memcpy(blob + 72, blob + 8, 64); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorCatcher errors;
        // Four bytes larger than the blob, so the row that claims 137 bytes still points inside
        // the array.
        uint8_t blob[140];
        memcpy(blob, m_material.blob, sizeof(m_material.blob));
        if (c.spoil) c.spoil(blob);
        uint8_t seed[20] = {1};
        // Starting values that a refusal must not overwrite; the check below looks for the 5 still
        // in place.
        BigNum shared(5), publicValue(6);
        EXPECT_FALSE(MsgDhComputeKeys(c.bytes, c.bytes ? blob : nullptr, 20, seed, &shared, &publicValue));
        EXPECT_EQ(shared.Compare(BigNum(5)), 0);
        // Counted before the connection attempt below, so the single line comes from
        // MsgDhComputeKeys.
        EXPECT_EQ(s_errors.size(), 1u);

        // The connection fails closed: no connection, no key record.
        MsgSetKeyBlob(c.bytes, blob);
        static const uint32_t id[] = {1};
        // A lambda without captures converts to the plain function pointer the table needs.
        static const MsgRecvDesc recv[] = {{id, 1, [](const void*, void*) { return 1; }}};
        MsgChannelRegister(110, nullptr, nullptr, 0, recv, 1);
        unsigned bytes;
        // Fetches the blob back from the configuration, so the refusal is tested with what a
        // client would be handed, size included.
        const uint8_t* configured = MsgGetServerKeyBlob(&bytes);
        EXPECT_EQ(MsgConnCreate(MsgCapture::Client(), 110, nullptr, bytes, configured, 0, nullptr), nullptr);
        EXPECT_TRUE(MsgCapture::Take(0).empty());
        // The next row registers 110 again, so the number has to be free by then.
        MsgChannelUnregister(110, nullptr);
    }
}

// The key blob is good here, so the missing words alone cause the refusal. It must come before the
// key record is written, leaving the capture empty.
TEST_F(MsgKeyTest, MissingMixingWordsGiveNoConnection) {
    ErrorCatcher errors;
    MsgSetRc4Mix(nullptr);
    static const uint32_t id[] = {1};
    static const MsgRecvDesc recv[] = {{id, 1, [](const void*, void*) { return 1; }}};
    MsgChannelRegister(111, nullptr, nullptr, 0, recv, 1);
    EXPECT_EQ(
        MsgConnCreate(MsgCapture::Client(), 111, nullptr, MSG_KEY_BLOB_BYTES, m_material.blob, 0, nullptr),
        nullptr);
    EXPECT_EQ(s_errors.size(), 1u);
    EXPECT_TRUE(MsgCapture::Take(0).empty());
    MsgChannelUnregister(111, nullptr);
}

} // namespace
