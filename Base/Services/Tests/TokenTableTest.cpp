// TokenTableTest.cpp: keyword matching at a cursor and as whole words, the list-order tie-break of keywords
// that share their hashed characters, the slot counts, and a comparison with a plain scan of the list.
#include "Base/Services/TokenTable.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(TokenTable, PrefixKeywordsFollowListOrder) {
    const TokenEntry shortFirst[] = {{u"ab", 1}, {u"abc", 2}};
    const TokenEntry longFirst[] = {{u"abc", 2}, {u"ab", 1}};
    struct Case {
        const TokenEntry* entries;
        uint32_t matched;
        unsigned advance;
    };
    const Case cases[] = {{shortFirst, 1, 2}, {longFirst, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matched);
        CTokenTable table;
        table.Initialize(2, c.entries);
        const wchar* text = u"abcd";
        const wchar* cursor = text;
        uint32_t value = 0;
        EXPECT_EQ(table.Match(&cursor, &value), 1);
        EXPECT_EQ(value, c.matched);
        EXPECT_EQ(cursor, text + c.advance);
        EXPECT_EQ(table.Find(u"ABC", &value), 1);
        EXPECT_EQ(value, 2u);
        // A text that only begins with a keyword is no whole word, but matches at a cursor.
        EXPECT_EQ(table.Find(u"abcd", &value), 0);
        EXPECT_EQ(value, 0xFFFFFFFFu);
    }
}

TEST(TokenTable, MissesLeaveTheCursor) {
    const TokenEntry entries[] = {{u"<br", 1}, {u"<brx", 2}, {u"<c", 3}};
    CTokenTable table;
    table.Initialize(3, entries);
    EXPECT_EQ(table.HashLength(), 2u);
    for (const wchar* text : {u"<", u"", u"x<c", u"<d"}) {
        const wchar* cursor = text;
        uint32_t value = 0;
        EXPECT_EQ(table.Match(&cursor, &value), 0);
        EXPECT_EQ(cursor, text);
        EXPECT_EQ(value, 0xFFFFFFFFu);
    }
    // "<br" stands first, so it wins even where "<brx" stands in the text: lists put longer keywords first.
    const wchar* cursor = u"<BRX>";
    uint32_t value = 0;
    EXPECT_EQ(table.Match(&cursor, &value), 1);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(*cursor, u'X');
}

TEST(TokenTable, SlotCountIsAtLeastTwiceTheEntries) {
    const TokenEntry entries[] = {{u"a1", 1}, {u"b2", 2}, {u"c3", 3}, {u"d4", 4}, {u"e5", 5}};
    const unsigned expected[] = {0, 2, 4, 8, 8, 16};
    for (unsigned count = 1; count <= 5; ++count) {
        CTokenTable table;
        table.Initialize(count, entries);
        EXPECT_EQ(table.SlotCount(), expected[count]) << count;
    }
}

// A plain scan: among the keywords whose hashed characters equal the text's (ASCII case folded), the first
// in list order that begins the text.
int ScanMatch(const std::vector<std::u16string>& keys, unsigned hashLength, const std::u16string& text) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c; };
    auto equalFolded = [&](const std::u16string& a, const std::u16string& b, size_t n) {
        if (a.size() < n || b.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (fold(a[i]) != fold(b[i])) return false;
        return true;
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        size_t hashed = std::min<size_t>(hashLength, text.size());
        if (hashed < hashLength || !equalFolded(keys[i], text, hashed)) continue;
        if (equalFolded(keys[i], text, keys[i].size())) return (int)i;
    }
    return -1;
}

TEST(TokenTable, AgreesWithAScanOfTheList) {
    std::mt19937 random(11);
    const char16_t letters[] = u"abAB";
    auto word = [&](unsigned minLength, unsigned maxLength) {
        std::u16string w(minLength + random() % (maxLength - minLength + 1), u'a');
        for (char16_t& c : w) c = letters[random() % 4];
        return w;
    };
    for (unsigned round = 0; round < 50; ++round) {
        std::vector<std::u16string> keys;
        const unsigned count = 1 + random() % 12;
        for (unsigned i = 0; i < count; ++i) keys.push_back(word(2, 5));
        std::vector<TokenEntry> entries;
        for (unsigned i = 0; i < count; ++i) entries.push_back({keys[i].c_str(), i});
        CTokenTable table;
        table.Initialize(count, entries.data());
        for (unsigned probe = 0; probe < 40; ++probe) {
            std::u16string text = word(0, 6);
            SCOPED_TRACE(std::string(text.begin(), text.end()));
            int expected = ScanMatch(keys, table.HashLength(), text);
            const wchar* cursor = text.c_str();
            uint32_t value = 0;
            EXPECT_EQ(table.Match(&cursor, &value), expected >= 0 ? 1 : 0);
            if (expected >= 0) {
                EXPECT_EQ(value, (uint32_t)expected);
                EXPECT_EQ(cursor, text.c_str() + keys[(unsigned)expected].size());
            }
        }
    }
}

TEST(TokenTableDeathTest, BadListsAssert) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TokenEntry empty[] = {{u"ab", 1}, {u"", 2}};
    EXPECT_EXIT(CTokenTable().Initialize(0, empty), testing::ExitedWithCode(1), "count");
    EXPECT_EXIT(CTokenTable().Initialize(2, empty), testing::ExitedWithCode(1), "m_hashLength");
}

} // namespace
