// TextParserTest.cpp: the passes over coded strings: ids to fetch, keys, substitution of string texts with
// their placeholders and numbers, and the expansion limit.
#include "Engine/Text/Tests/TextTestPack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TextParser : public testing::Test {
protected:
    void SetUp() override { TextContextReset(); }
    void TearDown() override {
        TextReleaseBuffers();
        TextContextReset();
    }

    static const wchar* End(const wchar* coded) {
        const wchar* p = coded;
        while (*p) ++p;
        return p + 1;
    }
    // The text of the first literal run of a substituted coded string.
    static std::u16string Expand(const wchar* coded, uint32_t id, const wchar* text) {
        TArray<wchar> dest;
        TArray<uint32_t> ids;
        EXPECT_TRUE(CParser::Substitute(coded, End(coded), id, text, &dest, &ids));
        std::u16string run;
        unsigned i = 0;
        while (i < dest.Count() && dest[i] != CONCAT_LITERAL) ++i;
        for (++i; i < dest.Count() && dest[i] != TERM_INTERMEDIATE; ++i) run += dest[i];
        return run;
    }
};

} // namespace

TEST_F(TextParser, PlaceholdersNumbersAndPercentSigns) {
    struct Case {
        const char* what;
        const wchar* coded;
        const wchar* text;
        std::u16string expected;
    };
    const Case cases[] = {
        {"1234567", TextFormat(5, 1, 1234567), u"%num1%", u"1[sep]234[sep]567[plur]"},
        {"1000", TextFormat(5, 1, 1000), u"%num1%", u"1[sep]000[plur]"},
        {"999", TextFormat(5, 1, 999), u"%num1%", u"999[plur]"},
        {"one", TextFormat(5, 1, 1), u"%num1%", u"1[sing]"},
        {"zero", TextFormat(5, 1, 0), u"%num1%", u"0[plur]"},
        {"largest", TextFormat(5, 1, 4294967295u), u"%num1%", u"4[sep]294[sep]967[sep]295[plur]"},
        {"second number", TextFormat(5, 1, 1, 2, 7), u"%num2%", u"7[plur]"},
        {"capitals", TextFormat(5, 1, 3), u"%NUM1%", u"3[plur]"},
        {"percent pair", TextGet(5), u"100%% sure", u"100% sure"},
        {"lone percent", TextFormat(5, 1, 3), u"a %num1 b", u"a "},
        {"num10 is no placeholder", TextFormat(5, 1, 3), u"<%num10%>", u"<>"},
        {"missing parameter", TextGet(5), u"[%str2%]", u"[]"},
        {"first of two literals", TextFormat(5, 7, u"one", 7, u"two"), u"%str1%", u"one"},
        {"escapes stay", TextFormat(5, 7, u"a[b"), u"%str1%", u"a\\[b"},
        {"str3", TextFormat(5, 7, u"x", 9, u"z"), u"%str3%/%str1%", u"z/x"},
        {"placeholder at the end", TextFormat(5, 7, u"x"), u"ab%", u"ab"},
        {"five characters at the end", TextFormat(5, 7, u"x"), u"ab%st", u"ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(Expand(c.coded, 5, c.text), c.expected) << c.what;
}

TEST_F(TextParser, CollectIdsFindsOnlyInnermostHeaders) {
    // A(B(C)) then D: C and D are innermost.
    const wchar* c = TextGet(3);
    const wchar* b = TextFormat(2, 10, c);
    const wchar* a = TextFormat(1, 11, b);
    const wchar* all = TextConcatId(a, 4);
    TArray<uint32_t> ids;
    CParser::CollectIds(all, End(all), &ids);
    ASSERT_EQ(ids.Count(), 2u);
    EXPECT_EQ(ids[0], 3u);
    EXPECT_EQ(ids[1], 4u);
}

TEST_F(TextParser, FindKeyTakesTheLastHeaderOfTheId) {
    // Id 5 with key 0x7F00 holding a segment with id 5 and key 0x7F01, and id 6 without a key.
    const wchar coded[] = {0x0105, 0x8101, 0x0100, 0x010A, 0x0105, 0x8101, 0x0101, 1, 2, 0x0106, 0};
    EXPECT_EQ(CParser::FindKey(coded, End(coded), 5), 0x7F01u);
    EXPECT_EQ(CParser::FindKey(coded, End(coded), 6), 0u);
    EXPECT_EQ(CParser::FindKey(coded, End(coded), 7), 0u);
}

TEST_F(TextParser, NestedHeadersResolveFromTheInsideOut) {
    // A(1) holding B(2): B's pass resolves B and reports A; A's pass then uses B's text.
    const wchar* coded = TextFormat(1, 10, TextFormat(2, 7, u"x"));
    TArray<wchar> pass1, pass2;
    TArray<uint32_t> ids;
    // A is not replaced while its segment holds a header.
    ASSERT_TRUE(CParser::Substitute(coded, End(coded), 1, u"A", &pass1, &ids));
    EXPECT_EQ(ids.Count(), 0u);
    EXPECT_EQ(std::u16string(pass1.Ptr(), pass1.Count()), std::u16string(coded, End(coded)));
    ASSERT_TRUE(CParser::Substitute(coded, End(coded), 2, u"<%str1%>", &pass2, &ids));
    ASSERT_EQ(ids.Count(), 1u);
    EXPECT_EQ(ids[0], 1u);
    ids.Trim(0);
    EXPECT_EQ(CParser::Validate(pass2.Ptr(), pass2.Term(), false), pass2.Term());
    EXPECT_EQ(Expand(pass2.Ptr(), 1, u"[%str1%]"), u"[<x>]");
}

TEST_F(TextParser, ExpansionStopsAtItsLimit) {
    // Thirty levels, each showing its parameter twice: 2^30 characters if nothing stopped it.
    const wchar* coded = TextFormat(1, 7, u"ab");
    for (unsigned level = 0; level < 30; ++level) coded = TextFormat(1, 10, coded);
    TArray<wchar> source, dest;
    source.Assign(coded, (unsigned)(End(coded) - coded));
    TArray<uint32_t> ids;
    bool ok = true;
    for (unsigned pass = 0; pass <= 30 && ok; ++pass) {
        dest.Trim(0);
        ok = CParser::Substitute(source.Ptr(), source.Term(), 1, u"%str1%%str1%", &dest, &ids);
        ids.Trim(0);
        source.Assign(dest.Ptr(), dest.Count());
    }
    EXPECT_FALSE(ok);
    EXPECT_LE(dest.Count(), TEXT_MAX_EXPANSION);
}
