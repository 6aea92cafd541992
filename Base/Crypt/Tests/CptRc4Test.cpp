// CptRc4Test.cpp: RC4 keys against published vectors and the reference library, processing in pieces, the key
// derivation's folding, and the algorithm switch's refusals.
#include "Base/Crypt/CptRc4.h"
#include "Base/Crypt/Crypt.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Compares the program's RC4 output, byte for byte, with fixed hex text and with OpenSSL's RC4.
// Expected text goes through FromHex, and results come back in a TArray that Bytes copies into a
// vector, so that both sides compare and print as plain vectors. A key handle carries its place in
// the keystream from one CryptKeyProcess call to the next, so a test that needs the stream from
// its start makes a new key and closes the old one. The last tests cover CryptProcessOnce, which
// turns material of varying length into 20 key bytes, and the calls that must end the program.
std::vector<uint8_t> FromHex(const char* hex) {
    std::vector<uint8_t> bytes;
    // A space is passed by stepping back one and then forward two: in "a0 b1" the pointer goes
    // from the space to 'b'. The loop ends at the terminator, and a single digit left at the end
    // is dropped.
    for (; hex[0] && hex[1]; hex += 2) {
        if (hex[0] == ' ')
            --hex; // step over one space
        else
            bytes.push_back((uint8_t)std::stoi(std::string(hex, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<uint8_t> Bytes(const TArray<uint8_t>& a) {
    return std::vector<uint8_t>(a.Ptr(), a.Ptr() + a.Count());
}

// Continues the key's stream: a second call on the same key goes on where the first one stopped,
// which the split test relies on.
std::vector<uint8_t> Process(HCryptKey key, const std::vector<uint8_t>& source) {
    TArray<uint8_t> out;
    CryptKeyProcess(key, &out, (unsigned)source.size(), source.data());
    return Bytes(out);
}

TEST(CryptRc4, PublishedVectors) {
    // The key and the plain text are std::string so that the length travels with them; the last
    // row's 32 zero bytes would count as empty in a C string.
    struct Case {
        std::string key;
        std::string plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
        // The keystream of the 40-bit key 01 02 03 04 05 (zeros in, keystream out).
        {"\x01\x02\x03\x04\x05", std::string(32, '\0'),
         "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, (unsigned)c.key.size(), c.key.data());
        EXPECT_EQ(Process(key, std::vector<uint8_t>(c.plain.begin(), c.plain.end())), FromHex(c.cipher));
        CryptKeyClose(key);

        // Decryption is the same operation with a fresh key.
        key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, (unsigned)c.key.size(), c.key.data());
        // Using the first key again would go on with later keystream bytes and not give the plain
        // text back.
        std::vector<uint8_t> back = Process(key, FromHex(c.cipher));
        EXPECT_EQ(std::string(back.begin(), back.end()), c.plain);
        CryptKeyClose(key);
    }
}

TEST(CryptRc4, MatchesTheReferenceLibrary) {
    // The fixed seed gives the same keys and data on each run, so a failing round can be repeated.
    std::mt19937 random(21);
    for (unsigned round = 0; round < 300; ++round) {
        // Keys are 1 to 300 bytes long, so none is empty and some exceed the 256 bytes that RC4's
        // key setup can take in; both libraries must treat the surplus alike. The data is 0 to
        // 1999 bytes long.
        std::vector<uint8_t> keyBytes(1 + random() % 300), data(random() % 2000), want(data.size());
        for (uint8_t& b : keyBytes) b = (uint8_t)random();
        for (uint8_t& b : data) b = (uint8_t)random();
        RC4_KEY reference;
        RC4_set_key(&reference, (int)keyBytes.size(), keyBytes.data());
        RC4(&reference, data.size(), data.data(), want.data());

        HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, (unsigned)keyBytes.size(), keyBytes.data());
        ASSERT_EQ(Process(key, data), want) << keyBytes.size() << " key bytes";
        CryptKeyClose(key);
    }
}

TEST(CryptRc4, SplitAtEveryOffsetEqualsWhole) {
    std::vector<uint8_t> data(300);
    for (unsigned k = 0; k < data.size(); ++k) data[k] = (uint8_t)(k * 7 + 1);
    const char keyText[] = "split key";
    // The length leaves out the literal's terminator, so the key is 9 bytes; counting the zero
    // would make a different key.
    HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, sizeof(keyText) - 1, keyText);
    const std::vector<uint8_t> whole = Process(key, data);
    CryptKeyClose(key);

    // Both ends are included: split 0 makes the first piece empty and split 300 the second, so an
    // empty call must not move the keystream.
    for (unsigned split = 0; split <= data.size(); ++split) {
        key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, sizeof(keyText) - 1, keyText);
        std::vector<uint8_t> pieces = Process(key, std::vector<uint8_t>(data.begin(), data.begin() + split));
        // The same handle is used on purpose: after a split at 100, this call must start with
        // keystream byte 100, not byte 0.
        std::vector<uint8_t> rest = Process(key, std::vector<uint8_t>(data.begin() + split, data.end()));
        pieces.insert(pieces.end(), rest.begin(), rest.end());
        ASSERT_EQ(pieces, whole) << "split at " << split;
        CryptKeyClose(key);
    }
}

TEST(CryptRc4, ProcessInPlace) {
    const char keyText[] = "Key";
    HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 3, keyText);
    TArray<uint8_t> buffer;
    buffer.Add((const uint8_t*)"Plaintext", 9);
    // The array is both source and destination, so CryptKeyProcess must not release or clear it
    // before the source bytes are read.
    CryptKeyProcess(key, &buffer, buffer.Count(), buffer.Ptr());
    EXPECT_EQ(Bytes(buffer), FromHex("bbf316e8d940af0ad3"));
    CryptKeyClose(key);
    // Closing a null handle has to return quietly.
    CryptKeyClose(nullptr);
}

TEST(CryptRc4, ProcessOnceFoldsTheMaterial) {
    struct Case {
        const char* name;
        unsigned bytes; // material is 1, 2, 3, ...
        const char* key;
    };
    // Known answers worked out separately from the fold and five SHA-1 steps with the words' feed-forward.
    const Case cases[] = {
        {"8 bytes", 8, "a0cde7af29185cee8ebfa0856ed071c1aee8f02c"},
        {"20 bytes", 20, "d10619e1322165f798c9aa8f76d879c9bef8003d"},
        {"25 bytes", 25, "efd1cff00e15824af055c5201569024a423d0503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> material(c.bytes);
        for (unsigned k = 0; k < c.bytes; ++k) material[k] = (uint8_t)(k + 1);
        TArray<uint8_t> out;
        CryptProcessOnce(CRYPT_ALGORITHM_RC4, 0, c.bytes, material.data(), &out);
        EXPECT_EQ(Bytes(out), FromHex(c.key));
        // The array needs room for the whole 20-byte key.
        EXPECT_GE(out.Alloc(), 20u);

        // The fold itself: the same key as from the 20 folded bytes.
        std::vector<uint8_t> folded(20);
        // Short material repeats: with 8 bytes, folded[8] is material[0] = 1 and folded[19] is
        // material[3] = 4. With 20 bytes the material is taken as it is.
        for (unsigned k = 0; k < 20; ++k) folded[k] = material[k % c.bytes];
        // Surplus bytes are XORed in from the front: with 25 bytes, folded[0] becomes 1 ^ 21 = 20
        // and folded[4] becomes 5 ^ 25 = 28. For 8 or 20 bytes this loop does not run.
        for (unsigned k = 20; k < c.bytes; ++k) folded[k % 20] ^= material[k];
        TArray<uint8_t> direct;
        CryptProcessOnce(CRYPT_ALGORITHM_RC4, 0, 20, folded.data(), &direct);
        EXPECT_EQ(Bytes(direct), Bytes(out));
    }

    // 8 bytes repeat into 0-7, 0-7, 0-3; the 25th byte lands on B[4].
    const uint8_t eight[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    const uint8_t twenty[20] = {9, 8, 7, 6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2, 9, 8, 7, 6};
    TArray<uint8_t> a, b;
    CryptProcessOnce(CRYPT_ALGORITHM_RC4, 0, 8, eight, &a);
    CryptProcessOnce(CRYPT_ALGORITHM_RC4, 0, 20, twenty, &b);
    EXPECT_EQ(Bytes(a), Bytes(b));
    // Everything but the last byte is zero, so after the fold only index 24 % 20 = 4 can differ
    // from zero, which is what fifthSet holds.
    uint8_t twentyFive[25] = {};
    twentyFive[24] = 0x5A;
    uint8_t fifthSet[20] = {};
    fifthSet[4] = 0x5A;
    CryptProcessOnce(CRYPT_ALGORITHM_RC4, 0, 25, twentyFive, &a);
    CryptProcessOnce(CRYPT_ALGORITHM_RC4, 0, 20, fifthSet, &b);
    EXPECT_EQ(Bytes(a), Bytes(b));
}

TEST(CryptRc4, DerivedKeyDrivesTheCipher) {
    // The text system's use: derive from an 8-byte key, then make a key of the 20 bytes.
    const uint8_t perString[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TArray<uint8_t> derived;
    CryptProcessOnce(CRYPT_ALGORITHM_RC4, 0, sizeof(perString), perString, &derived);
    HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, derived.Count(), derived.Ptr());
    RC4_KEY reference;
    // The reference gets the same derived bytes, so this checks the cipher under a derived key,
    // not the derivation; the known answers of the fold test cover that.
    RC4_set_key(&reference, (int)derived.Count(), derived.Ptr());
    // RC4 XORs its keystream with the input, so zeros in give the bare keystream out.
    std::vector<uint8_t> zeros(16, 0), want(16);
    RC4(&reference, 16, zeros.data(), want.data());
    EXPECT_EQ(Process(key, zeros), want);
    CryptKeyClose(key);
}

// EXPECT_EXIT runs its statement in a child process, so the exit with code 1 does not end the test
// program. The message must appear on the child's stderr, which tells the switch's refusal from
// another exit with the same code.
TEST(CryptDeath, AlgorithmsOutsideTheirOperations) {
    const uint8_t key[4] = {1, 2, 3, 4};
    uint8_t digest[32];
    TArray<uint8_t> out;
    const char* text = "No valid case for switch variable 'algorithm'";
    EXPECT_EXIT(CryptKeyCreate(CRYPT_ALGORITHM_SHA1, 4, key), testing::ExitedWithCode(1), text);
    EXPECT_EXIT(CryptKeyCreate(CRYPT_ALGORITHM_SHA256, 4, key), testing::ExitedWithCode(1), text);
    EXPECT_EXIT(CryptHash(CRYPT_ALGORITHM_RC4, digest, 4, key), testing::ExitedWithCode(1), text);
    EXPECT_EXIT(CryptProcessOnce(CRYPT_ALGORITHM_SHA1, 0, 4, key, &out), testing::ExitedWithCode(1), text);
    EXPECT_EXIT(CryptKeyCreate(7, 4, key), testing::ExitedWithCode(1), text);
}

} // namespace
