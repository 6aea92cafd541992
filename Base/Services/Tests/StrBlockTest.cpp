// StrBlockTest.cpp: walking packed strings up to the block's end, in both widths, and the word copy.
#include "Base/Services/StrBlock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StrBlock, WalksUntilATerminatorIsMissing) {
    const char block[] = {'a', 'b', 0, 0, 'c', 0, 'd', 'e'}; // the last string runs past the end
    const char* cursor = block;
    const char* end = block + sizeof(block);
    EXPECT_STREQ(StrNextInBlock(&cursor, end), "ab");
    EXPECT_STREQ(StrNextInBlock(&cursor, end), ""); // an empty string is a string
    EXPECT_STREQ(StrNextInBlock(&cursor, end), "c");
    const char* before = cursor;
    EXPECT_EQ(StrNextInBlock(&cursor, end), nullptr);
    EXPECT_EQ(cursor, before);
    EXPECT_EQ(StrNextInBlock(&cursor, cursor), nullptr); // nothing left at all
}

TEST(StrBlock, WideTerminatorMustLieBeforeTheEnd) {
    const wchar block[] = {u'x', 0, u'y', 0};
    const wchar* cursor = block;
    EXPECT_EQ(std::u16string(StrNextInBlock(&cursor, block + 4)), u"x");
    // An end that leaves out "y"'s terminator leaves "y" unread.
    EXPECT_EQ(StrNextInBlock(&cursor, block + 3), nullptr);
    EXPECT_EQ(cursor, block + 2);
    EXPECT_EQ(std::u16string(StrNextInBlock(&cursor, block + 4)), u"y");
    EXPECT_EQ(cursor, block + 4);
}

TEST(StrBlock, CopyWords) {
    const uint32_t source[] = {1, 0xFFFFFFFF, 3, 4};
    uint32_t dest[5] = {9, 9, 9, 9, 9};
    CopyWords(dest, source, 4);
    EXPECT_EQ(dest[0], 1u);
    EXPECT_EQ(dest[1], 0xFFFFFFFFu);
    EXPECT_EQ(dest[3], 4u);
    EXPECT_EQ(dest[4], 9u); // nothing beyond count
}

} // namespace
