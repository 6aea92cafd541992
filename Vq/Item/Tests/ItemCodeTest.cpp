// ItemCodeTest.cpp: property lookups in an item's code: the defaults of an empty code, the two value widths,
// the first word winning, groups, and codes that end without a terminator.
#include "Vq/Item/ItemCode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t ITEM_CODE_TEST_MARK = 0x40000; // bit 18: belongs to neither value

uint32_t ItemCodeTestWord(uint32_t id, uint32_t value, bool closesGroup = false) {
    return id << ITEM_CODE_ID_SHIFT | value | (closesGroup ? ITEM_CODE_GROUP_END : 0);
}

// A property the module reads, the width it reads it at and its default.
struct ItemCodeDefaultCase {
    uint32_t id;
    bool full;
    uint32_t defaultValue;
    uint32_t expected;
};
const ItemCodeDefaultCase s_itemCodeDefaults[] = {
    {ITEM_PROP_587, false, ITEM_PROP_587_DEFAULT, 14},
    {ITEM_PROP_COMPONENTS, true, ITEM_PROP_COMPONENTS_DEFAULT, 14},
    {ITEM_PROP_COMPONENTS, true, ITEM_PROP_COMPONENTS_OUT_DEFAULT, 0},
    {ITEM_PROP_592, false, ITEM_PROP_592_DEFAULT, 41},
    {ITEM_PROP_598, true, ITEM_PROP_598_DEFAULT, 0},
    {ITEM_PROP_UPGRADE_TYPE, false, ITEM_PROP_UPGRADE_TYPE_DEFAULT, 46},
    {ITEM_PROP_606, false, ITEM_PROP_606_DEFAULT, 10},
    {ITEM_PROP_614, true, ITEM_PROP_614_DEFAULT, 0},
    {ITEM_PROP_PVP_INDEX, true, ITEM_PROP_PVP_INDEX_DEFAULT, 0},
    {ITEM_PROP_BOOK, true, ITEM_PROP_BOOK_DEFAULT, 33},
    {ITEM_PROP_648, true, ITEM_PROP_648_DEFAULT, 0},
};

uint32_t ItemCodeTestRead(const std::vector<uint32_t>& code, const ItemCodeDefaultCase& c) {
    return c.full ? ItemCodeGetPropertyFull(code.data(), (unsigned)code.size(), c.id, c.defaultValue)
                  : ItemCodeGetProperty(code.data(), (unsigned)code.size(), c.id, c.defaultValue);
}

} // namespace

TEST(ItemCode, ATerminatorOnlyCodeGivesEveryDefault) {
    const std::vector<uint32_t> code = {ITEM_CODE_TERMINATOR};
    for (const ItemCodeDefaultCase& c : s_itemCodeDefaults) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ItemCodeTestRead(code, c), c.expected);
    }
    uint32_t word = 0x1234;
    EXPECT_FALSE(ItemCodeFind(code.data(), 1, ITEM_PROP_ATTRIB_REQ, &word)); // 633 has no default
    EXPECT_EQ(word, 0x1234u);
}

TEST(ItemCode, PropertiesBehindTheTerminatorAreNotRead) {
    std::vector<uint32_t> code = {ITEM_CODE_TERMINATOR};
    for (const ItemCodeDefaultCase& c : s_itemCodeDefaults) code.push_back(ItemCodeTestWord(c.id, 0x3FFFF));
    for (const ItemCodeDefaultCase& c : s_itemCodeDefaults) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ItemCodeTestRead(code, c), c.expected);
    }
    EXPECT_EQ(ItemCodeLength(code.data(), (unsigned)code.size()), 0u);
}

// The 10-bit value is bits 8 to 17, the whole value bits 0 to 17, the second small value the low byte; the
// id, the group bit and bit 18 leak into none of them.
TEST(ItemCode, TenBitAndEighteenBitReads) {
    const uint32_t value = 0x2ABCD; // 10-bit 0x2AB, low byte 0xCD
    const std::vector<uint32_t> code = {
        ItemCodeTestWord(ITEM_PROP_592, 0x10),
        ItemCodeTestWord(ITEM_PROP_ATTRIB_REQ, value | ITEM_CODE_TEST_MARK, true),
        ItemCodeTestWord(0x3FF, 0x3FFFF, true),
        ITEM_CODE_TERMINATOR,
    };
    const unsigned count = (unsigned)code.size();
    EXPECT_EQ(ItemCodeGetProperty(code.data(), count, ITEM_PROP_ATTRIB_REQ, 0), 0x2ABu);
    EXPECT_EQ(ItemCodeGetPropertyFull(code.data(), count, ITEM_PROP_ATTRIB_REQ, 0), value);
    uint32_t word = 0;
    ASSERT_TRUE(ItemCodeFind(code.data(), count, ITEM_PROP_ATTRIB_REQ, &word));
    EXPECT_EQ(ItemCodeWordLowByte(word), 0xCDu);
    EXPECT_EQ(ItemCodeWordValue(word), 0x2ABu);
    EXPECT_TRUE(ItemCodeWordClosesGroup(word));

    EXPECT_EQ(ItemCodeGetProperty(code.data(), count, ITEM_PROP_592, 41), 0u); // value 0x10 is below bit 8
    EXPECT_EQ(ItemCodeGetPropertyFull(code.data(), count, ITEM_PROP_592, 41), 0x10u);
    EXPECT_EQ(ItemCodeGetProperty(code.data(), count, 0x3FF, 0), 0x3FFu);
    EXPECT_EQ(ItemCodeGetPropertyFull(code.data(), count, 0x3FF, 0), 0x3FFFFu);
    // An id wider than 10 bits matches no word: it is not cut down to 592.
    EXPECT_EQ(ItemCodeGetProperty(code.data(), count, ITEM_PROP_592 + 1024, 7), 7u);
}

TEST(ItemCode, TheFirstWordWithTheIdWins) {
    const std::vector<uint32_t> code = {
        ItemCodeTestWord(ITEM_PROP_606, 3 << 8),
        ItemCodeTestWord(ITEM_PROP_BOOK, 5),
        ItemCodeTestWord(ITEM_PROP_606, 9 << 8),
        ItemCodeTestWord(ITEM_PROP_BOOK, 0), // a later 0 does not hide the earlier 5
        ITEM_CODE_TERMINATOR,
    };
    const unsigned count = (unsigned)code.size();
    EXPECT_EQ(ItemCodeGetProperty(code.data(), count, ITEM_PROP_606, 10), 3u);
    EXPECT_EQ(ItemCodeGetPropertyFull(code.data(), count, ITEM_PROP_BOOK, ITEM_PROP_BOOK_DEFAULT), 5u);
}

// Only a word with both top bits set ends the code.
TEST(ItemCode, TheTerminatorIsBothTopBits) {
    const uint32_t property = ItemCodeTestWord(ITEM_PROP_598, 77);
    struct Case {
        uint32_t word;
        unsigned length;
        uint32_t read;
    };
    const Case cases[] = {
        {ITEM_CODE_TERMINATOR, 1, 0},
        {ITEM_CODE_TERMINATOR | 0x12345, 1, 0},
        {0x80000000 | ItemCodeTestWord(1, 1), 3, 77},
        {0x40000000 | ItemCodeTestWord(1, 1), 3, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const uint32_t code[] = {ItemCodeTestWord(1, 1), c.word, property};
        EXPECT_EQ(ItemCodeLength(code, 3), c.length);
        EXPECT_EQ(ItemCodeGetPropertyFull(code, 3, ITEM_PROP_598, 0), c.read);
    }
}

// A group runs to the first word with bit 19, or to the end of the code.
TEST(ItemCode, GroupsCloseAtBit19) {
    const std::vector<uint32_t> code = {
        ItemCodeTestWord(10, 1),       // opens the group 0..1
        ItemCodeTestWord(11, 2, true), // closes it
        ItemCodeTestWord(12, 3, true), // a group of one
        ItemCodeTestWord(13, 4),       // open: runs to the terminator
        ItemCodeTestWord(14, 5),       // still open
        ITEM_CODE_TERMINATOR,          // ends the code, and with it the open group
        ItemCodeTestWord(15, 6, true), // behind the terminator: never closes anything
    };
    const unsigned count = (unsigned)code.size();
    struct Case {
        unsigned first, end;
    };
    const Case cases[] = {{0, 2}, {1, 2}, {2, 3}, {3, 5}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(ItemCodeFindGroupEnd(code.data(), count, c.first), c.end);
    }
    EXPECT_EQ(ItemCodeLength(code.data(), count), 5u);
}

// A code from the server without a terminator: every reader stops at the count it is given. The code sits at
// the end of a heap block of exactly its size, so a read past the count is an overflow the sanitizer reports.
TEST(ItemCode, ACodeWithoutTerminatorStopsAtItsCount) {
    const std::vector<uint32_t> words = {ItemCodeTestWord(ITEM_PROP_587, 5 << 8), ItemCodeTestWord(20, 1),
                                         ItemCodeTestWord(ITEM_PROP_614, 99, true)};
    for (unsigned count = 0; count <= words.size(); ++count) {
        SCOPED_TRACE(count);
        const std::vector<uint32_t> code(words.begin(), words.begin() + count);
        const uint32_t* data = code.empty() ? nullptr : code.data();
        EXPECT_EQ(ItemCodeLength(data, count), count);
        EXPECT_EQ(ItemCodeGetProperty(data, count, ITEM_PROP_587, 14), count >= 1 ? 5u : 14u);
        EXPECT_EQ(ItemCodeGetPropertyFull(data, count, ITEM_PROP_614, 0), count >= 3 ? 99u : 0u);
        EXPECT_EQ(ItemCodeGetProperty(data, count, ITEM_PROP_592, 41), 41u); // absent: scans all, stops
        EXPECT_EQ(ItemCodeFindGroupEnd(data, count, 0), count); // the group-closing word is the last one
    }
}
