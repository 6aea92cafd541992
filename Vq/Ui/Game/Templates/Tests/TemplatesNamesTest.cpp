// TemplatesNamesTest.cpp: the list's name order against the cases players type (numbers, leading zeros, what
// the controls' natural order reads as octal or hexadecimal) and as a strict weak order over generated
// names; the chat text's brackets, dropped separators and its cut at a surrogate pair.
#include "Vq/Ui/Game/Templates/TemplatesNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

int Sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(TemplatesNameCompare, Cases) {
    struct Case {
        const char16_t *a, *b;
        int sign;
    };
    const Case cases[] = {
        {u"2", u"10", -1},
        {u"010", u"9", 1},         // decimal, not octal
        {u"0x10", u"0x9", 1},      // not hexadecimal: 0, x, then 10 against 9
        {u"08", u"7", 1},          // no octal digit rule either
        {u"010", u"10", 0},        // leading zeros do not count
        {u"Tank 2", u"Tank 10", -1},
        {u"Tank", u"Tank 1", -1},  // a prefix first
        {u"a", u"B", 1},           // other characters by code
        {u"x99999999999999999999999", u"x100000000000000000000000", -1}, // runs past 64 bits
        {u"", u"", 0},
        {u"1a2", u"1a10", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a)) + " / " +
                     std::string(c.b, c.b + std::char_traits<char16_t>::length(c.b)));
        EXPECT_EQ(Sign(TemplatesNameCompare(c.a, c.b)), c.sign);
        EXPECT_EQ(Sign(TemplatesNameCompare(c.b, c.a)), -c.sign);
    }
}

// A sort handler must be a strict weak order, or the list's sort may misplace entries.
TEST(TemplatesNameCompare, OrdersGeneratedNamesConsistently) {
    std::mt19937 rng(7);
    const char16_t alphabet[] = u"a0019Z ";
    std::vector<std::u16string> names;
    for (int n = 0; n < 300; ++n) {
        std::u16string s;
        for (unsigned k = rng() % 6; k > 0; --k) s += alphabet[rng() % 7];
        names.push_back(s);
    }
    std::sort(names.begin(), names.end(),
              [](const std::u16string& a, const std::u16string& b) { return TemplatesNameCompare(a.c_str(), b.c_str()) < 0; });
    for (size_t i = 0; i + 1 < names.size(); ++i) EXPECT_LE(TemplatesNameCompare(names[i].c_str(), names[i + 1].c_str()), 0);
    for (size_t i = 0; i < names.size(); i += 7)
        for (size_t j = 0; j < names.size(); j += 5)
            for (size_t k = 0; k < names.size(); k += 11) {
                const std::u16string &a = names[i], &b = names[j], &c = names[k];
                if (TemplatesNameCompare(a.c_str(), b.c_str()) < 0 && TemplatesNameCompare(b.c_str(), c.c_str()) < 0)
                    EXPECT_LT(TemplatesNameCompare(a.c_str(), c.c_str()), 0);
            }
}

TEST(TemplatesChatText, Cases) {
    TArray<wchar> out;
    struct Case {
        const char16_t *name, *code, *text;
    };
    const Case cases[] = {
        {u"Tank", u"ABC", u"[Tank;ABC]"},
        {u"[a;b]c", u"X", u"[abc;X]"},
        {nullptr, u"X", u"[;X]"},
        {u"N", nullptr, u"[N;]"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::u16string(TemplatesChatText(c.name, c.code, &out)), c.text);

    // Cut at 260 characters; a pair that would straddle the cut goes whole.
    std::u16string longName(300, u'n');
    EXPECT_EQ(std::u16string(TemplatesChatText(longName.c_str(), u"C", &out)),
              u"[" + std::u16string(260, u'n') + u";C]");
    std::u16string pairAtCut(259, u'n');
    pairAtCut += u"\xD83D\xDE00tail";
    EXPECT_EQ(std::u16string(TemplatesChatText(pairAtCut.c_str(), u"C", &out)),
              u"[" + std::u16string(259, u'n') + u";C]");
    std::u16string pairInside(258, u'n');
    pairInside += u"\xD83D\xDE00tail";
    EXPECT_EQ(std::u16string(TemplatesChatText(pairInside.c_str(), u"C", &out)),
              u"[" + std::u16string(258, u'n') + u"\xD83D\xDE00;C]");
}

} // namespace
