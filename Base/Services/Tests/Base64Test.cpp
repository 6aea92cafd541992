// Base64Test.cpp: Base64 text both ways, the decoder's handling of padding, "-" and malformed text, and that
// it stays inside its buffer on any input.
#include "Base/Services/Base64.h"

#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> s_base64Errors;

unsigned RecordBase64Error(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_base64Errors.push_back(text);
    return 0;
}

class Base64 : public testing::Test {
protected:
    void SetUp() override {
        s_base64Errors.clear();
        LogAddHandler(RecordBase64Error);
    }
    void TearDown() override { LogRemoveHandler(RecordBase64Error); }

    static std::string Encode(const std::string& bytes, unsigned* written) {
        std::vector<char> text(Base64EncodeSize((unsigned)bytes.size()));
        *written = Base64Encode(bytes.data(), (unsigned)bytes.size(), text.data(), (unsigned)text.size());
        return text.data();
    }
    static std::string Decode(const std::string& text) {
        // Why exact: the address sanitizer then catches a write past what the size promises.
        std::vector<uint8_t> bytes(Base64DecodeSize((unsigned)text.size()));
        unsigned got = Base64Decode(text.data(), (unsigned)text.size(), bytes.data(), (unsigned)bytes.size());
        EXPECT_LE(got, bytes.size());
        return std::string((const char*)bytes.data(), got);
    }
};

TEST_F(Base64, Encode) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"abc", "YWJj"},
        {"\xFF", "/w=="},
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\0\0", 3), "AAAA"},
        {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned written = 0;
        EXPECT_EQ(Encode(c.bytes, &written), c.text);
        EXPECT_EQ(written, strlen(c.text) + 1);
    }
}

TEST_F(Base64, Decode) {
    struct Case {
        const char* text;
        std::string bytes;
        bool logged; // malformed text is logged; padding and whole groups are not
    };
    const Case cases[] = {
        {"YWJj", "abc", false},
        {"/w==", "\xFF", false},
        {"-w==", "\xFF", false}, // "-" reads as "/"
        {"+/+/", "\xFB\xFF\xBF", false},
        {"+-+-", "\xFB\xFF\xBF", false},
        {"YQ==", "a", false},
        {"YWI=", "ab", false},
        {"", "", false},
        {"YWJjYW", "abc", true}, // a tail of fewer than 4 characters is ignored
        {"YWJ", "", true},
        {"YWJjYQ==YWJj", "abca", false}, // padding ends the data
        {"YW!j", "a", true},             // a character outside the alphabet ends it like padding
        {"YWJ!", "ab", true},
        {"YQ=A", "a", true},
        {"YWJj\x80"
         "AAA",
         "abc", true},      // bytes of 0x80 and above are outside the alphabet
        {"====", "", true}, // no byte is formed from an end marker
        {"Y===", "", true},
        {"YWJj!WJj", "abc", true},
        {"YWJj\r\nYWJj", "abc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s_base64Errors.clear();
        EXPECT_EQ(Decode(c.text), c.bytes);
        EXPECT_EQ(s_base64Errors.size(), c.logged ? 1u : 0u);
    }
}

TEST_F(Base64, RoundTripsEveryLength) {
    std::mt19937 random(3);
    for (unsigned length = 0; length < 200; ++length) {
        std::string bytes(length, 0);
        for (char& b : bytes) b = (char)random();
        unsigned written = 0;
        std::string text = Encode(bytes, &written);
        ASSERT_EQ(written, text.size() + 1);
        ASSERT_EQ(text.size(), (length + 2) / 3 * 4);
        ASSERT_EQ(Decode(text), bytes) << length;
    }
    EXPECT_TRUE(s_base64Errors.empty());
}

TEST_F(Base64, GarbageStaysInsideTheBuffer) {
    std::mt19937 random(4);
    const char pieces[] = "AZaz09+/-=!\x80\xFF\0";
    for (unsigned round = 0; round < 5000; ++round) {
        std::string text(random() % 40, 0);
        for (char& c : text) c = pieces[random() % (sizeof(pieces) - 1)];
        std::string bytes = Decode(text);
        ASSERT_LE(bytes.size(), text.size() / 4 * 3);
    }
}

TEST(Base64Size, Formulas) {
    EXPECT_EQ(Base64EncodeSize(0), 4u);
    EXPECT_EQ(Base64EncodeSize(3), 8u);
    EXPECT_EQ(Base64EncodeSize(0x80000000u), 0xAAAAAAAEu); // no 32-bit wrap on the way
    EXPECT_EQ(Base64DecodeSize(4), 6u);
    EXPECT_EQ(Base64DecodeSize(0xFFFFFFFFu), 0xC0000002u);
}

} // namespace
