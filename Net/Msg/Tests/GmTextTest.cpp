// GmTextTest.cpp: the e-mail check, chat-text cleaning by region and the word filter on a fixture trie.
#include "Net/Msg/MsgRules.h"

#include "Base/Services/Char.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string NarrowText(const std::u16string& text) {
    std::string out;
    for (char16_t ch : text) out += ch < 0x80 ? (char)ch : '?';
    return out;
}

TEST(GmEmailNormalize, Cases) {
    struct Case {
        std::u16string src;
        unsigned flags, maxDst;
        std::u16string want;
        unsigned result;
    };
    const Case cases[] = {
        {u"Player@Example.com", 0, 64, u"player@example.com", 0},
        {u"a@b", 0, 64, u"a@b", 27},                // "*@*.*" needs a dot after the '@'
        {u"a@b", EMAIL_FLAG_NO_DOT, 64, u"a@b", 0}, // "*@*" does not
        {u"a..b@c.d", 0, 64, u"a.#b@c.d", 28},      // two dots in a row
        {u"a.b@c.d", 0, 64, u"a.b@c.d", 0},         // a dot before the '@' is ordinary
        {u"@b.c", 0, 64, u"@b.c", 27},              // '@' first: an empty part
        {u"a@.b", 0, 64, u"a@#b", 27},              // a dot right after the '@', then no dot
        {u"a@b..c", 0, 64, u"a@b.#c", 28},          // two dots after the '@'
        {u"a@b@c.d", 0, 64, u"a@b#c.d", 28},        // a second '@'
        {u"a+b@c.d", 0, 64, u"a+b@c.d", 0},
        {u"a@b+c.d", 0, 64, u"a@b#c.d", 28}, // '+' only before the '@'
        {u"a@b.c.", 0, 64, u"a@b.c#", 28},   // the last character must be a letter or digit
        {u"a b@c.d", 0, 64, u"a#b@c.d", 28},
        {u"a;b@c.d", 0, 64, u"a#b@c.d", 28},
        {u"a;b@c.d", EMAIL_FLAG_LEGACY, 64, u"a;b@c.d", 0},
        {u"a\\b.c", EMAIL_FLAG_LEGACY, 64, u"a\\b.c", 0}, // '\' counts as '@'
        {u"abcdefgh@x.y", 0, 8, u"abcdefg", 30},
        {u"", 0, 64, u"", 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowText(c.src));
        char16_t dst[64];
        EXPECT_EQ(GmEmailNormalize(dst, c.src.c_str(), c.maxDst, c.flags), c.result);
        EXPECT_EQ(std::u16string(dst), c.want);
    }
}

TEST(GmPasswordIsLong, MoreThanSix) {
    EXPECT_FALSE(GmPasswordIsLong(u""));
    EXPECT_FALSE(GmPasswordIsLong(u"123456"));
    EXPECT_TRUE(GmPasswordIsLong(u"1234567"));
}

char16_t IdeographWith(uint8_t bits) {
    for (char16_t ch = 0x4E00; ch <= 0x9FA5; ++ch)
        if (CharIdeographFlags(ch) & bits) return ch;
    return 0;
}

TEST(GmChatTextClean, ByRegion) {
    const char16_t chs = IdeographWith(0xC0);
    ASSERT_TRUE(chs);
    struct Case {
        const char* what;
        std::u16string src;
        unsigned region, maxDst;
        bool unfiltered;
        std::u16string want;
        unsigned failed;
    };
    const Case cases[] = {
        {"ASCII in region 0", u"hello, world!", 0, 64, false, u"hello, world!", 0},
        {"Hangul in region 0", u"hi \ud64d\uae38", 0, 64, false, u"hi ##", 0x08},
        {"Hangul in region 1", u"hi \ud64d\uae38", 1, 64, false, u"hi \ud64d\uae38", 0},
        {"region 9 counts as 0", u"\ud64d", 9, 64, false, u"#", 0x08},
        {"control character", u"a\u0007b", 0, 64, false, u"a#b", 0x02},
        {"outside every range", u"a\u0300", 7, 64, false, u"a#", 0x02},
        {"ideograph in region 5", std::u16string(1, chs), 5, 64, false, std::u16string(1, chs), 0},
        {"ideograph in region 0", std::u16string(1, chs), 0, 64, false, u"#", 0x08},
        {"unfiltered allows every script", u"\ud64d", 0, 64, true, u"\ud64d", 0},
        {"unfiltered still drops controls", u"\u0001", 0, 64, true, u"#", 0x02},
        {"buffer fills", u"abcdef", 0, 4, false, u"abc", 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char16_t dst[64];
        unsigned failed = 99;
        EXPECT_EQ(GmChatTextClean(dst, c.src.c_str(), c.maxDst, c.region, c.unfiltered, &failed),
                  c.failed ? 138u : 0u);
        EXPECT_EQ(std::u16string(dst), c.want);
        EXPECT_EQ(failed, c.failed);
    }
}

// Words: "ass" (word starts only), "bad" (level 1: no space inside; level 2: anywhere; level 3: off),
// "cat" (whole words only), "x y" (a space inside: levels 2 and 3) and the hiragana "a" (U+3042).
const FilterNode s_trie[] = {
    {'a', 5, 1, {0, 0, 0}, 0},  {'b', 7, 1, {0, 0, 0}, 0},    {'c', 9, 1, {0, 0, 0}, 0},
    {'x', 11, 1, {0, 0, 0}, 0}, {0x3042, 0, 0, {2, 2, 2}, 0}, {'s', 6, 1, {0, 0, 0}, 0},
    {'s', 0, 0, {3, 3, 3}, 0},  {'a', 8, 1, {0, 0, 0}, 0},    {'d', 0, 0, {1, 2, 0}, 0},
    {'a', 10, 1, {0, 0, 0}, 0}, {'t', 0, 0, {4, 4, 4}, 0},    {' ', 12, 1, {0, 0, 0}, 0},
    {'y', 0, 0, {1, 2, 2}, 0},
};
uint8_t s_kana[FILTER_KANA_ENTRIES];

TEST(ConstFilterChatApply, ActionsOnAFixtureTrie) {
    s_kana[0xFF71 - 0xFF66] = 1; // half-width "a" to U+3042
    ConstFilterSetData(s_trie, sizeof(s_trie) / sizeof(*s_trie), 5, s_kana);
    struct Case {
        std::u16string text;
        unsigned level;
        std::u16string want;
    };
    const Case cases[] = {
        {u"this is bad", 1, u"this is ---"},
        {u"BAD news", 1, u"--- news"},
        {u"\uff42\uff41\uff44", 1, u"---"}, // full-width letters
        {u"b.a.d", 1, u"b.a.d"},            // punctuation becomes a space: no such word
        {u"x y", 1, u"x y"},                // action 1: no space inside the match
        {u"x y", 2, u"- -"},                // action 2: spaces too
        {u"x.y", 2, u"---"},                // the caller's punctuation is masked with the word
        {u"bad", 3, u"bad"},                // action 0
        {u"ass", 1, u"---"},
        {u"class", 1, u"class"}, // action 3: only at a word's start
        {u"cat", 1, u"---"},
        {u"cats", 1, u"cats"}, // action 4: only a whole word
        {u"concat", 1, u"concat"},
        {u"a cat!", 1, u"a ---!"},
        {u"\u30a2", 1, u"-"}, // katakana folds to hiragana
        {u"\uff71", 1, u"-"}, // half-width katakana through the table
        {u"bad", 0, u"bad"},
        {u"bad", 4, u"bad"},
        {u"", 1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowText(c.text) + " level " + std::to_string(c.level));
        std::u16string text = c.text;
        ConstFilterChatApply(text.data(), c.level);
        EXPECT_EQ(text, c.want);
    }
    ConstFilterSetData(nullptr, 0, 0, nullptr);
}

TEST(ConstFilterChatApply, LongTextMatchesItsPieces) {
    ConstFilterSetData(s_trie, sizeof(s_trie) / sizeof(*s_trie), 5, s_kana);
    std::u16string text, want;
    for (int i = 0; i < 200; ++i) {
        text += u"a bad cat in class ";
        want += u"a --- --- in class ";
    }
    ConstFilterChatApply(text.data(), 1);
    EXPECT_EQ(text, want);
    ConstFilterSetData(nullptr, 0, 0, nullptr);
}

} // namespace
