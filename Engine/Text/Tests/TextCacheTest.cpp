// TextCacheTest.cpp: string records (widths, UTF-16, enciphered payloads, bad records), string files read
// from a temporary archive after their download, the cache's expiry, and decode requests: delivery,
// cancellation, and the empty text for what cannot be decoded.
#include "Engine/Text/Tests/TextTestPack.h"

#include "Base/Crypt/Crypt.h"
#include "Base/Os/Tests/ExeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A record is a 6-byte header and its payload: size, base and width, with size and base stored low
// byte first. The size includes the header, so a 2-byte payload gives 8. A sizeField of 0 or more
// is written as it is, which lets a test make a header that lies.
Bytes Record(unsigned base, unsigned bits, const Bytes& payload, int sizeField = -1) {
    const unsigned size = sizeField < 0 ? (unsigned)payload.size() + 6 : (unsigned)sizeField;
    Bytes record = {(uint8_t)size,        (uint8_t)(size >> 8), (uint8_t)base,
                    (uint8_t)(base >> 8), (uint8_t)bits,        0};
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

// A key of 0 stands for a payload that is not enciphered.
std::u16string Unpack(const Bytes& record, uint64_t key = 0) {
    EXPECT_TRUE(TextRecordIsValid(record.data(), (unsigned)record.size()));
    TArray<uint8_t> scratch;
    TArray<wchar> text;
    TextRecordUnpack(record.data(), key, &scratch, &text);
    return std::u16string(text.Ptr());
}

// The words of a number (a text id or a key).
std::u16string NumberWords(uint64_t value) {
    // Digits in base 0x7F00, highest first, each raised by 0x100 so that no word falls below that
    // value. The largest is 0x7FFF, which leaves bit 15 free to mark that more words follow. So 7
    // becomes 0x0107, and 0x7F00 becomes 0x8101 0x0100.
    std::u16string digits;
    do {
        digits.insert(digits.begin(), (wchar)(value % 0x7F00 + 0x100));
        value /= 0x7F00;
    } while (value);
    for (size_t i = 0; i + 1 < digits.size(); ++i) digits[i] |= 0x8000;
    return digits;
}

// The decoder hands param back to Collect, so a sink must outlive every request made with it. The
// text is copied on arrival.
struct SSink {
    std::vector<std::u16string> got;
    static void Collect(void* param, const wchar* text) { ((SSink*)param)->got.emplace_back(text); }
};

class TextCache : public testing::Test {
protected:
    CTextTestPack pack;
    SSink sink;

    // This works only for strings whose file is already cached, or for text refused at once,
    // because the delivery has to happen inside TextDecode. The placeholder makes a missing
    // delivery show up as a mismatch in the caller's check.
    std::u16string DecodeNow(const wchar* coded) {
        sink.got.clear();
        TextDecode(coded, SSink::Collect, &sink);
        EXPECT_EQ(sink.got.size(), 1u);
        return sink.got.empty() ? u"<none>" : sink.got[0];
    }
    // Loads the first file of the current language, so that later decodes are served from the cache.
    void Warm() {
        TextDecode(TextGet(FIXTURE_STR1), SSink::Collect, &sink);
        pack.PumpAll();
        sink.got.clear();
    }
};

} // namespace

// Codes are packed from the lowest bit up. In A0 90 08 at 7 bits, the low 7 bits of A0 are 32; its
// top bit and the low 6 bits of 90 make 33; the 2 bits left and the low 5 bits of 08 make 34. The
// last 3 bits are a code of their own, which ends the text when 0 and is '0' when 1.
TEST(TextRecord, WidthsBasesAndTheUtf16Form) {
    struct Case {
        const char* what;
        Bytes record;
        std::u16string expected;
    };
    // Codes 1..31 are the table; 'A' with base 'A' is code 32.
    const Case cases[] = {
        {"empty record", Record(0, 8, {}), u""},
        // bits 7 over 3 bytes: codes 32 ('A'), 33 ('B'), 34 ('C') and a fourth from the last 3 bits (0).
        {"7 bits, 4 codes", Record('A', 7, {0xA0, 0x90, 0x08}), u"ABC"},
        {"fourth code from spare bits", Record('A', 7, {0xA0, 0x90, 0x08 | 0x20}), u"ABC0"},
        {"code 0 ends the text", Record('A', 8, {32, 0, 33}), u"A"},
        {"table characters", Record(0, 5, {0x01, 0x6D}), u"0s "},
        {"UTF-16, even", Record(0, 16, {0x00, 0xAC, 0x61, 0x00}), u"\uAC00a"},
        {"16 bits, even", Record(0, 16, {0x61, 0x00, 0x62, 0x00}), u"ab"},
        {"16 bits, odd: codes", Record(0, 16, {0x61, 0x00, 0x62}), u"AB"},
        {"16 bits, base: codes", Record(0x100, 16, {0x21, 0x00}), u"\u0101"},
    };
    // A code from 32 up stands for the character base + code - 32, so 0x21 with base 0x100 is
    // U+0101. The payload is read as plain UTF-16 only with 16 bits, base 0 and an even length;
    // one byte more and 0x61 turns from 'a' into 'A'.
    for (const Case& c : cases) EXPECT_EQ(Unpack(c.record), c.expected) << c.what;
}

TEST(TextRecord, BadHeadersAreInvalid) {
    // In order: two sizes below the 6 bytes of the header, widths of 0 and 17 on either side of
    // the valid 1 to 16, a size of 10 where 7 bytes exist, and data shorter than a header.
    const Bytes cases[] = {
        Record(0, 8, {}, 0),   Record(0, 8, {}, 5),   Record(0, 0, {1, 2}),
        Record(0, 17, {1, 2}), Record(0, 8, {1}, 10), Bytes{6, 0, 0, 0, 8},
    };
    for (const Bytes& record : cases) EXPECT_FALSE(TextRecordIsValid(record.data(), (unsigned)record.size()));
}

TEST(TextRecord, SecurePayloadsDecipherWithTheirKey) {
    // The key 1, 2, .. 8 (little-endian) prepares to the RC4 key a0cde7af..: encipher "Hi!" with it directly.
    const uint8_t prepared[20] = {0xa0, 0xcd, 0xe7, 0xaf, 0x29, 0x18, 0x5c, 0xee, 0x8e, 0xbf,
                                  0xa0, 0x85, 0x6e, 0xd0, 0x71, 0xc1, 0xae, 0xe8, 0xf0, 0x2c};
    const Bytes plain = {'H', 0, 'i', 0, '!', 0};
    // The cipher is used directly with the prepared key, so the test also pins down how the reader
    // derives that key from the 64-bit one.
    HCryptKey cipher = CryptKeyCreate(CRYPT_ALGORITHM_RC4, sizeof(prepared), prepared);
    TArray<uint8_t> enciphered;
    CryptKeyProcess(cipher, &enciphered, (unsigned)plain.size(), plain.data());
    CryptKeyClose(cipher);
    // Only the payload is enciphered; the header stays readable. RC4 keeps the length at 6 bytes,
    // so with 16 bits and base 0 the deciphered payload is read as UTF-16.
    const Bytes record = Record(0, 16, Bytes(enciphered.Ptr(), enciphered.Ptr() + enciphered.Count()));
    EXPECT_EQ(Unpack(record, 0x0807060504030201ull), u"Hi!");
    EXPECT_NE(Unpack(record, 0), u"Hi!");
}

TEST(TextRecord, WriterRoundTripsThroughTheReader) {
    const PackString strings[] = {
        {u""},
        {u"0123 st"},
        {u"Hello, World!"},
        {u"Grüße aus Köln"},
        {u"한국어 텍스트 123"},
        {u"\uFFFF\u0020"},
        {u"[an] %str1%\n"},
        {u"Secret %num1%", FIXTURE_KEY},
    };
    for (const PackString& string : strings) {
        Bytes record;
        PackStringRecord(string, &record);
        EXPECT_EQ(Unpack(record, string.key), string.text);
    }
    // Narrowest width: table codes 1 to 4 need 3 bits, ten letters from their base 6.
    Bytes digits, letters;
    PackStringRecord({u"0123"}, &digits);
    PackStringRecord({u"abcdefghij"}, &letters);
    EXPECT_EQ(digits[4], 3u);
    EXPECT_EQ(letters[4], 6u);
    // With the lowest letter as base, 'a' to 'j' are the codes 32 to 41, which fit below 64.
    EXPECT_EQ(letters[2] | letters[3] << 8, 'a');
}

TEST_F(TextCache, DecodesAfterTheFileArrivesAndThenFromTheCache) {
    pack.AddStandard();
    pack.Register();
    // Each value given to TextFormat follows a number for its kind: here 1 comes before a number,
    // 7 and 8 before plain text, and 10 before another coded string.
    TextDecode(TextFormat(FIXTURE_APPLES, 1, 2), SSink::Collect, &sink);
    TextDecode(TextFormat(FIXTURE_ARTICLE, 7, u"owl"), SSink::Collect, &sink);
    EXPECT_TRUE(sink.got.empty());
    pack.PumpAll();
    ASSERT_EQ(pack.downloads.size(), 1u); // one download for the file of both strings
    EXPECT_EQ(sink.got, (std::vector<std::u16string>{u"2 apples", u"an owl"}));
    // Cached now: delivered inside TextDecode.
    EXPECT_EQ(DecodeNow(TextFormat(FIXTURE_PAIR, 10, TextFormat(FIXTURE_APPLES, 1, 1), 8, u"x")),
              u"1 apple and x");
    EXPECT_EQ(pack.downloads.size(), 1u);
}

TEST_F(TextCache, LanguagesDecodeTheirOwnFiles) {
    pack.AddStandard();
    pack.Register();
    struct Case {
        unsigned language;
        std::u16string expected;
    };
    const Case cases[] = {
        {LANGUAGE_ENGLISH, u"12,345 apples"},
        {LANGUAGE_GERMAN, u"12.345 Punkte"},
        {LANGUAGE_ITALIAN, u"12.345 mele"},
        {LANGUAGE_KOREAN, u"사과 12,345개"},
    };
    for (const Case& c : cases) {
        // Each language has a file of its own, so the first decode after a switch has to wait for
        // a download.
        TextSetLanguage(c.language);
        sink.got.clear();
        TextDecode(TextFormat(FIXTURE_APPLES, 1, 12345), SSink::Collect, &sink);
        pack.PumpAll();
        ASSERT_EQ(sink.got.size(), 1u) << c.language;
        EXPECT_EQ(sink.got[0], c.expected);
    }
    EXPECT_EQ(pack.downloads.size(), 4u);
    TextSetLanguage(LANGUAGE_KOREAN);
    // The Korean file is still cached after the loop, so the text arrives without pumping. The
    // word ends in a consonant, which calls for the particle 을.
    EXPECT_EQ(DecodeNow(TextFormat(FIXTURE_ARTICLE, 7, u"책")), u"책을 샀다");
}

TEST_F(TextCache, SecureStringsDecipherWithTheKeyFromTheCodedString) {
    pack.AddStandard();
    pack.Register();
    Warm();
    // The coded string is put together by hand: the text id, the key, the mark of the number
    // argument and the value 7 as the word 0x0107.
    const std::u16string coded =
        NumberWords(FIXTURE_SECURE) + NumberWords(FIXTURE_KEY) + u"\u0101" + NumberWords(7) + u'\0';
    ASSERT_TRUE(TextValidateCoded(coded.c_str()));
    EXPECT_EQ(DecodeNow(coded.c_str()), u"Secret 7");
}

TEST_F(TextCache, WhatCannotBeDecodedIsTheEmptyTextWithAnError) {
    pack.AddStandard();
    Bytes control = Record(0, 16, {'a', 0, 5, 0});
    // Fifteen empty records fill the file up to its 16 strings, behind the one with the control
    // character.
    for (unsigned i = 1; i < 16; ++i) {
        const Bytes empty = Record(0, 8, {});
        control.insert(control.end(), empty.begin(), empty.end());
    }
    pack.AddRawFile(LANGUAGE_SPANISH, control);
    pack.Register();
    Warm();
    // The recorder starts after Warm, so it sees only the errors of the decodes below.
    CLogRecorder log;
    const wchar malformed[] = {0x0105, 4, 0};
    EXPECT_EQ(DecodeNow(malformed), u"");
    EXPECT_EQ(DecodeNow(TextGet(16)), u""); // beyond the one file of the language
    EXPECT_EQ(DecodeNow(TextFormat(FIXTURE_DOUBLE, 7, u"x")), u"xx");
    // Thirty levels of doubling: past the expansion limit.
    const wchar* deep = TextFormat(FIXTURE_DOUBLE, 7, u"ab");
    // The first call already gives 4 characters, and thirty more doublings would make 4 x 2^30,
    // over four billion. The decoder has to give up with an empty text instead of building that.
    for (unsigned level = 0; level < 30; ++level) deep = TextFormat(FIXTURE_DOUBLE, 10, deep);
    EXPECT_EQ(DecodeNow(deep), u"");
    EXPECT_GE(log.Count(LOG_ERROR, "Text: "), 3u);
    // A string holding a control character.
    TextSetLanguage(LANGUAGE_SPANISH);
    sink.got.clear();
    // The Spanish file has not been read yet, so this goes through a download and cannot use
    // DecodeNow.
    TextDecode(TextGet(0), SSink::Collect, &sink);
    pack.PumpAll();
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0], u"");
    EXPECT_EQ(log.Count(LOG_ERROR, "holds character 5"), 1u);
    TextReleaseBuffers();
}

TEST_F(TextCache, InvalidFileDataServesNothing) {
    Bytes file = Record(0, 8, {'a' - 32 + 32});
    const Bytes second = Record(0, 8, {'b'});
    file.insert(file.end(), second.begin(), second.end());
    const Bytes third = Record(0, 8, {'c'}, 40); // claims more than remains
    file.insert(file.end(), third.begin(), third.end());
    pack.AddRawFile(LANGUAGE_ENGLISH, file);
    pack.Register();
    CLogRecorder log;
    TextDecode(TextGet(0), SSink::Collect, &sink);
    pack.PumpAll();
    // String 0 has a valid record of its own, yet it is not delivered either: one bad record
    // rejects the whole file. The file is not fetched a second time.
    EXPECT_TRUE(sink.got.empty());
    EXPECT_GE(log.Count(LOG_ERROR, "Invalid text string file data at language 0 string 2"), 1u);
    EXPECT_EQ(pack.downloads.size(), 1u);
    // The request is still waiting and holds a pointer to sink, so it has to be withdrawn before
    // the fixture goes away.
    TextDecodeCancel(SSink::Collect, &sink);
}

TEST(TextCacheExpiry, StringsExpireAMinuteAfterTheirLastUse) {
    // 256 strings in one file: all of them cached when the file is read.
    CTextTestPack pack(256);
    std::vector<PackString> strings(256);
    // No string is empty, because empty records nobody asked for would not be cached and the count
    // of 256 would be wrong.
    for (unsigned i = 0; i < 256; ++i) strings[i].text = u"s" + std::u16string(1, (wchar)(u'A' + i % 26));
    pack.AddFile(LANGUAGE_ENGLISH, strings);
    pack.Register();
    SSink sink;
    TextDecode(TextGet(0), SSink::Collect, &sink);
    pack.PumpAll();
    TextContext* context = TextContextGet();
    ASSERT_EQ(context->strings.size(), 256u);
    // 200 used now, 56 a millisecond later.
    for (unsigned i = 0; i < 200; ++i) TextDecode(TextGet(i), SSink::Collect, &sink);
    TextUpdate(1);
    for (unsigned i = 200; i < 256; ++i) TextDecode(TextGet(i), SSink::Collect, &sink);
    // One delivery from the first decode, then 200 and 56, each straight from the cache.
    EXPECT_EQ(sink.got.size(), 257u);
    TextUpdate(59999);
    EXPECT_EQ(context->strings.size(), 256u); // the oldest are exactly 60,000 ms old
    // The 200 strings are now 60,001 ms old and past the limit, but one update removes no more
    // than 128 of them.
    TextUpdate(1);
    EXPECT_EQ(context->strings.size(), 256u - 128u);
    // No time passes, yet the remaining 72 of the 200 go now. The other 56 are exactly 60,000 ms
    // old and stay until the next millisecond.
    TextUpdate(0);
    EXPECT_EQ(context->strings.size(), 56u);
    TextUpdate(1);
    EXPECT_EQ(context->strings.size(), 0u);
    TextReleaseBuffers();
}

TEST_F(TextCache, CancelDropsEveryRequestOfTheCaller) {
    pack.AddStandard();
    pack.Register();
    SSink other;
    TextDecode(TextGet(FIXTURE_STR1), SSink::Collect, &sink);
    TextDecode(TextGet(FIXTURE_APPLES), SSink::Collect, &sink);
    TextDecode(TextFormat(FIXTURE_STR1, 7, u"kept"), SSink::Collect, &other);
    // A request is matched by function and param together, so the one made with the same Collect
    // but another sink survives.
    TextDecodeCancel(SSink::Collect, &sink);
    pack.PumpAll();
    EXPECT_TRUE(sink.got.empty());
    EXPECT_EQ(other.got, std::vector<std::u16string>{u"kept"});
    // The cancelled requests' records were freed once their strings arrived.
    EXPECT_EQ(TextContextGet()->requestTable.Count(), 0u);
    // Two cancelled records and the delivered one all end up in the free list.
    EXPECT_EQ(TextContextGet()->freeRequests.Count(), 3u);
    TextReleaseBuffers();
}

TEST_F(TextCache, AWholeFileIsCachedExceptEmptyRecordsNobodyAskedFor) {
    std::vector<PackString> strings(16);
    strings[0].text = u"asked";
    strings[2].text = u"x"; // a 7-byte record
    pack.AddFile(LANGUAGE_ENGLISH, strings);
    pack.Register();
    // String 1 is empty, and its request is what brings in the file.
    TextDecode(TextGet(1), SSink::Collect, &sink);
    EXPECT_TRUE(sink.got.empty()); // waits for the file
    pack.PumpAll();
    EXPECT_EQ(sink.got, std::vector<std::u16string>{u""});
    const auto& cached = TextContextGet()->strings;
    EXPECT_EQ(cached.count(0), 1u); // read with the file
    // An empty string that was asked for is delivered as u"" and kept like the others, while the
    // unrequested ones from string 3 on leave no entry.
    EXPECT_EQ(cached.count(1), 1u); // empty, but asked for
    EXPECT_EQ(cached.count(2), 1u);
    EXPECT_EQ(cached.count(3), 0u); // empty and never asked for
    EXPECT_EQ(DecodeNow(TextGet(2)), u"x");
}
