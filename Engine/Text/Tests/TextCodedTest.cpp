// TextCodedTest.cpp: building coded strings (numbers, parameters, headers with keys, appending and
// concatenation), scratch buffers, secure ids, and the lenient check of coded strings from outside.
#include "Engine/Text/Tests/TextTestPack.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Words = std::vector<uint16_t>;

// The result includes the terminator, so a comparison also catches a coded string that ends too
// early or too late.
Words ToWords(const wchar* coded) {
    Words words;
    // The test comes after the push, so the final 0 is copied too and an empty string gives {0}.
    do words.push_back(*coded);
    while (*coded++);
    return words;
}

// Resetting the context on both sides of a test keeps handed-out buffers and secure ids from
// leaking into the next one, which matters where exact buffer counts are expected.
class TextCoded : public testing::Test {
protected:
    void SetUp() override { TextContextReset(); }
    void TearDown() override { TextContextReset(); }
};

// Translation callback that has no text for a number; the parameter then becomes an empty literal.
const wchar* Lower(uint32_t) {
    return nullptr;
}
const wchar* AsText(uint32_t value) {
    return TextFormat(40, 1, value);
}

} // namespace

// Numbers are written in base 0x7F00 (32512), highest digit first, with 0x0100 added to each digit
// and 0x8000 set on every word but the last. 100297 is 3 * 32512 + 2761, so its words are 0x8103
// and 0x0AC9 + 0x0100 = 0x0BC9. The offset keeps digits clear of 0 and the small control words.
TEST_F(TextCoded, NumbersAndParametersAreWrittenAsWords) {
    struct Case {
        const char* what;
        const wchar* coded;
        Words expected;
    };
    const wchar inner[] = {0x0109, 0x0002, 0x010A, 0x0000};
    // The table holds pointers into scratch buffers, so TextReleaseBuffers may run only after the
    // loop has compared them all.
    const Case cases[] = {
        {"id 0", TextGet(0), {0x0100, 0}},
        {"one-word limit", TextGet(0x7EFF), {0x7FFF, 0}},
        {"two words", TextFormat(5, 1, 32512), {0x0105, 0x0101, 0x8101, 0x0100, 0}},
        {"100297", TextGet(100297), {0x8103, 0x0BC9, 0}},
        {"largest id", TextGet(0xFFFFFFFF), {0x8104, 0x8908, 0x08FF, 0}},
        {"escaped literal", TextFormat(5, 7, u"a[b"), {0x0105, 0x0107, 'a', '\\', '[', 'b', 1, 0}},
        {"backslash", TextFormat(5, 8, u"\\"), {0x0105, 0x0108, '\\', '\\', 1, 0}},
        {"segment keeps its joins", TextFormat(5, 10, inner), {0x0105, 0x010A, 0x0109, 0x0002, 0x010A, 1, 0}},
        {"numbers 13 to 15", TextFormat(6, 13, 2, 15, 0), {0x0106, 0x010D, 0x0102, 0x010F, 0x0100, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ToWords(c.coded), c.expected) << c.what;
    TextReleaseBuffers();
}

TEST_F(TextCoded, AppendingAndConcatenationJoinParts) {
    TArray<wchar> buffer;
    EXPECT_EQ(ToWords(TextAppend(&buffer, 7)), (Words{0x0107, 0})); // empty: no join
    EXPECT_EQ(ToWords(TextAppend(&buffer, 8)), (Words{0x0107, 0x0002, 0x0108, 0}));
    EXPECT_EQ(ToWords(TextAppendCoded(&buffer, TextFormat(9, 1, 3))),
              (Words{0x0107, 2, 0x0108, 2, 0x0109, 0x0101, 0x0103, 0}));
    // The Into forms replace what the buffer held: ids 7, 8 and 9 are gone and no join is written.
    EXPECT_EQ(ToWords(TextFormatInto(&buffer, 5)), (Words{0x0105, 0}));
    EXPECT_EQ(ToWords(TextGetInto(&buffer, 6)), (Words{0x0106, 0}));

    const wchar empty[] = {0};
    // Unlike appending to an empty buffer, TextConcat writes the join word 2 even when the left
    // part is empty, so the result starts with a join instead of a header.
    const wchar* joined = TextConcat(empty, TextGet(5));
    EXPECT_EQ(ToWords(joined), (Words{0x0002, 0x0105, 0}));
    EXPECT_TRUE(CParser::Validate(joined, joined + 3, false)); // valid, but not a text to decode
    EXPECT_EQ(TextValidateCoded(joined), 0);
    EXPECT_EQ(ToWords(TextConcatId(TextGet(5), 6)), (Words{0x0105, 2, 0x0106, 0}));
    EXPECT_EQ(ToWords(TextConcatFormat(TextGet(5), 6, 2, 1)), (Words{0x0105, 2, 0x0106, 0x0102, 0x0101, 0}));
    TextReleaseBuffers();
}

TEST_F(TextCoded, FormatCodedKeepsTheKeyAndDropsOldParameters) {
    // Id 5 with the key 0x7F00 (two words, the first with WORD_BIT_MORE), then a number parameter.
    const wchar keyed[] = {0x0105, 0x8101, 0x0100, 0x0101, 0x0109, 0};
    ASSERT_TRUE(TextValidateCoded(keyed));
    // The key words 0x8101 0x0100 stay behind the id, while the old parameter 1 with value 9 gives
    // way to the new literal.
    EXPECT_EQ(ToWords(TextFormatCoded(keyed, 7, u"x")), (Words{0x0105, 0x8101, 0x0100, 0x0107, 'x', 1, 0}));
    // Here the word after the id lacks the high bit, so it is a parameter type and not a key, and
    // nothing of it is kept.
    const wchar plain[] = {0x0105, 0x0101, 0x0109, 0};
    EXPECT_EQ(ToWords(TextFormatCoded(plain, 2, 4)), (Words{0x0105, 0x0102, 0x0104, 0}));
    TextReleaseBuffers();
}

TEST_F(TextCoded, TranslateParamsTurnsNumbersIntoSegmentsOrEmptyLiterals) {
    const wchar* coded = TextFormat(5, 13, 1, 14, 2, 1, 3);
    // Types 13 and 14 become segment types 10 and 11, each wrapping the callback's text (0x0128 is
    // id 40) and closed by 1. Type 1 lies outside the range and passes through unchanged.
    EXPECT_EQ(ToWords(TextTranslateParams(coded, 13, 15, AsText)),
              (Words{0x0105, 0x010A, 0x0128, 0x0101, 0x0101, 1, 0x010B, 0x0128, 0x0101, 0x0102, 1, 0x0101,
                     0x0103, 0}));
    // With a null text the same two parameters become literal types 7 and 8 with nothing before
    // their end word.
    EXPECT_EQ(ToWords(TextTranslateParams(coded, 13, 15, Lower)),
              (Words{0x0105, 0x0107, 1, 0x0108, 1, 0x0101, 0x0103, 0}));
    TextReleaseBuffers();
}

TEST_F(TextCoded, SecureIdsEncodeIdZeroWithAnError) {
    CLogRecorder log;
    // One bit per id, lowest bit first: id 9 is byte 1, bit 1, hence 0x02.
    const uint8_t secure[2] = {0x00, 0x02}; // id 9
    TextSetSecureStrings(16, secure);
    EXPECT_EQ(ToWords(TextGet(9)), (Words{0x0100, 0}));
    EXPECT_EQ(log.Count(LOG_ERROR, "Encoding encrypted string (9)"), 1u);
    EXPECT_EQ(ToWords(TextGet(8)), (Words{0x0108, 0}));
    // The count of 16 covers ids 0 to 15. Id 16 would need a third byte, so it has to be treated
    // as not secure without reading the table.
    EXPECT_EQ(ToWords(TextGet(16)), (Words{0x0110, 0})); // beyond the count
    TextReleaseBuffers();
}

TEST_F(TextCoded, ReleaseKeepsSixteenBuffersAndSteadyFormattingReusesThem) {
    TextContext* context = TextContextGet();
    // Without a release between the calls, every format takes another buffer, so all 1000 are out
    // at once.
    for (unsigned i = 0; i < 1000; ++i) TextFormat(i, 1, i);
    EXPECT_EQ(context->handedOut.Count(), 1000u);
    TextReleaseBuffers();
    EXPECT_EQ(context->handedOut.Count(), 0u);
    EXPECT_EQ(context->freeBuffers.Count(), 16u);
    // Sixteen formats a frame: every buffer comes from the free list with its storage.
    std::vector<const wchar*> first;
    for (unsigned i = 0; i < 16; ++i) first.push_back(TextFormat(i, 7, u"some text"));
    TextReleaseBuffers();
    for (unsigned i = 0; i < 16; ++i) {
        const wchar* again = TextFormat(i, 7, u"some text");
        // Only addresses are compared, since the first strings were released. The order in which
        // buffers come back is left open.
        EXPECT_NE(std::find(first.begin(), first.end(), again), first.end());
    }
    TextReleaseBuffers();
    EXPECT_EQ(context->freeBuffers.Count(), 16u);
}

TEST_F(TextCoded, PlaceholderAndFixupHashesAreTheCaseFoldedNameHashes) {
    // The names keep the closing percent sign but not the opening one, so the hash also covers
    // where the name ends.
    const struct {
        const wchar* name;
        uint32_t hash;
    } placeholders[] = {{u"num1%", 0x5829E095}, {u"num2%", 0x7C9A0264}, {u"num3%", 0xA8306315},
                        {u"num4%", 0x7D560162}, {u"num5%", 0x24A97EA7}, {u"num6%", 0xA9970028},
                        {u"str1%", 0x91B35395}, {u"str2%", 0xEE949334}, {u"str3%", 0x11325663}};
    for (const auto& p : placeholders) EXPECT_EQ(StrHashI(p.name), p.hash);
    EXPECT_EQ(StrHashI(u"NUM1%"), 0x5829E095u);
}

// This test does not use the fixture, so it resets the context itself.
TEST(TextValidate, LenientValidationAnswersZeroForMalformedStrings) {
    TextContextReset();
    // 100,000 segments opened inside one another and never closed. The validator has to answer 0
    // here without using stack in proportion to the depth.
    std::vector<wchar> deep;
    for (unsigned i = 0; i < 100000; ++i) {
        deep.push_back(0x0105);
        deep.push_back(0x010A);
    }
    deep.push_back(0x0105);
    deep.push_back(0);
    // A number parameter with 1000 continuing words before its last one, far more than a 32-bit
    // value can need.
    std::vector<wchar> longNumber = {0x0105, 0x0101};
    for (unsigned i = 0; i < 1000; ++i) longNumber.push_back(0x8101);
    longNumber.push_back(0x0100);
    longNumber.push_back(0);
    // 32 segments, each properly closed by its own 1, form the deepest nesting shown to be
    // accepted.
    std::vector<wchar> nested = {0x0105};
    for (unsigned i = 0; i < 32; ++i) nested.insert(nested.end(), {0x010A, 0x0106});
    for (unsigned i = 0; i < 32; ++i) nested.push_back(1);
    nested.push_back(0);

    struct Case {
        const char* what;
        std::vector<wchar> words;
        int valid;
    };
    // Keys may be wider than 32 bits: the five-word key is about 1.1e18 and fits in 64 bits, while
    // a sixth word brings it to about 3.6e22, which does not. In the digit case, 0x80FF without
    // its high bit is 0x00FF, below the 0x0100 offset.
    const Case cases[] = {
        {"plain", {0x0105, 0}, 1},
        {"literal run", {0x0105, 3, 'a', 1, 0}, 1},
        {"first word CONCAT_CODED", {2, 0x0105, 0}, 0},
        {"first word CONCAT_LITERAL", {3, 'a', 1, 0}, 0},
        {"empty", {0}, 0},
        {"word 4", {0x0105, 4, 0}, 0},
        {"word 9 in a literal", {0x0105, 0x0107, 'a', 9, 1, 0}, 0},
        {"header at the very end", {0x0105}, 0},
        {"type 16", {0x0105, 0x0110, 0x0101, 0}, 0},
        {"digit below the base", {0x0105, 0x0101, 0x80FF, 0x0101, 0}, 0},
        {"open segment", {0x0105, 0x010A, 0x0106, 0}, 0},
        {"32 nested segments", nested, 1},
        {"100,000 nested segments", deep, 0},
        {"1,000-word number", longNumber, 0},
        {"five-word key", {0x0105, 0x8101, 0x8101, 0x8101, 0x8101, 0x0100, 0}, 1},
        {"six-word key", {0x0105, 0x8101, 0x8101, 0x8101, 0x8101, 0x8101, 0x0100, 0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<wchar> words = c.words;
        if (words.back() != 0) {
            // No terminator: only the lenient walk over an explicit end can see this.
            EXPECT_EQ(CParser::Validate(words.data(), words.data() + words.size(), false), nullptr) << c.what;
            continue;
        }
        // TextValidateCoded gets no end pointer, so only terminated strings may reach this call.
        EXPECT_EQ(TextValidateCoded(words.data()), c.valid) << c.what;
    }
    EXPECT_EQ(TextValidateCoded(nullptr), 0);
}

TEST_F(TextCoded, CopyLiteralLeavesOutControlWordsAndAlwaysTerminates) {
    struct Case {
        const char* what;
        std::u16string source;
        // Size of the destination including the terminator, so at most destChars - 1 characters
        // are copied.
        unsigned destChars;
        std::u16string copied;
    };
    // The literal with control words is split because b, c and d are hex digits: written in one
    // piece, \x01b would be a single character.
    const Case cases[] = {
        {"plain", u"Ann Hero", 20, u"Ann Hero"},
        {"run markers and word 9 left out",
         std::u16string(u"a\x01"
                        u"b\x03"
                        u"c\x09"
                        u"d"),
         20, u"abcd"},
        {"line feed and tab kept", u"a\nb", 20, u"a\nb"},
        {"cut to destChars - 1", u"abcdef", 4, u"abc"},
        {"one character: only the terminator", u"abc", 1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wchar dest[32];
        // The filler makes a missing terminator visible, as the comparison below would then run on
        // into the # characters.
        std::fill(dest, dest + 32, u'#');
        EXPECT_EQ(TextCopyLiteral(dest, c.source.c_str(), c.destChars), c.copied.size());
        EXPECT_EQ(std::u16string(dest), c.copied);
        // The copy is a literal the encoder accepts: the coded string validates.
        EXPECT_EQ(TextValidateCoded(TextFormat(40, TEXT_PARAM_STR1, (const wchar*)dest)), 1);
    }
    // Starting with 'x' shows that a null source still writes the terminator.
    wchar dest[4] = {u'x'};
    EXPECT_EQ(TextCopyLiteral(dest, nullptr, 4), 0u);
    EXPECT_EQ(dest[0], 0);
}
