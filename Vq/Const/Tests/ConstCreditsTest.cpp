// ConstCreditsTest.cpp: the credits table: a chapter's rows enumerated in table order from its first row
// (the bisection's edges: the first and last rows, chapters missing, before the first or after the last),
// the placeholder's chapters, and an image whose rows are out of chapter order refused.
#include "Vq/Const/ConstCredits.h"

#include "Vq/Const/ConstImage.h"
#include "Vq/Const/Tests/ConstCreditsTestRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> CreditsNamesOf(unsigned chapter) {
    std::vector<uint32_t> names;
    unsigned index = 0;
    while (const ConstCreditsRow* row = CreditsGetCategory(chapter, &index)) names.push_back(row->names);
    return names;
}

class ConstCreditsTest : public ::testing::Test {
protected:
    void TearDown() override {
        TArray<uint8_t> image;
        ConstImageWritePlaceholder(&image);
        EXPECT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
    }
};

} // namespace

TEST_F(ConstCreditsTest, AChapterEnumeratesItsOwnRowsInTableOrder) {
    // Chapter 1 in row 0, 2 missing, 3 in three rows, 5 then the filler's 9 to the end.
    ASSERT_TRUE(ConstCreditsTestLoad({{1, 10, 11, 100, CONST_NO_TEXT},
                                      {3, 12, 13, 101, CONST_NO_TEXT},
                                      {3, 14, 15, 102, 103},
                                      {3, CONST_NO_TEXT, CONST_NO_TEXT, 104, CONST_NO_TEXT},
                                      {5, 16, 17, 105, CONST_NO_TEXT}}));
    struct Case {
        unsigned chapter;
        std::vector<uint32_t> names;
    };
    const std::vector<uint32_t> nines(CONST_CREDITS_ROWS - 5, CONST_NO_TEXT);
    for (const Case& c : {Case{0, {}}, Case{1, {100}}, Case{2, {}}, Case{3, {101, 102, 104}}, Case{4, {}},
                          Case{5, {105}}, Case{9, nines}, Case{10, {}}}) {
        SCOPED_TRACE(c.chapter);
        EXPECT_EQ(CreditsNamesOf(c.chapter), c.names);
    }
    unsigned index = 0;
    const ConstCreditsRow* row = CreditsGetCategory(3, &index);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row, &ConstCreditsGetRow(1));
    EXPECT_EQ(index, 2u);
    // An index past the table ends the enumeration.
    index = CONST_CREDITS_ROWS;
    EXPECT_EQ(CreditsGetCategory(9, &index), nullptr);
}

TEST_F(ConstCreditsTest, ThePlaceholderRowsCoverChaptersOneToFive) {
    unsigned total = 0;
    for (unsigned chapter = 1; chapter <= 5; ++chapter) {
        const std::vector<uint32_t> names = CreditsNamesOf(chapter);
        EXPECT_GT(names.size(), 40u) << chapter;
        total += (unsigned)names.size();
    }
    EXPECT_EQ(total, CONST_CREDITS_ROWS);
    EXPECT_EQ(ConstCreditsGetRow(0).names, CONST_CREDITS_NAMES_PLACEHOLDER);
}

TEST_F(ConstCreditsTest, RowsOutOfChapterOrderAreRefusedAndTheTableKept) {
    ASSERT_TRUE(ConstCreditsTestLoad({{2, 1, 2, 3, 4}}));
    EXPECT_FALSE(ConstCreditsTestLoad({{3, 1, 2, 3, 4}, {2, 1, 2, 3, 4}}));
    EXPECT_EQ(CreditsNamesOf(2), std::vector<uint32_t>{3});
    EXPECT_TRUE(CreditsNamesOf(3).empty());
}
