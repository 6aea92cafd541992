// CtlDropListTest.cpp: the drop list's items show their display texts once decoded and are re-sorted as they
// arrive (labels and data travel with their items, the selection keeps its index); the selection rules; and
// its quicksort, which orders any sequence and stays inside it under a comparator that answers at random.
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include "Base/Rtl/Str.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

class CtlDropListTest : public FrameInputTest {
protected:
    std::u16string Text(uint32_t index) {
        wchar buffer[32];
        CtlDropListGetItemText(list, index, buffer, 32);
        return buffer;
    }
    // Each item's display text and data, "text:data" joined with spaces.
    std::string Items() {
        std::string all;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            const std::u16string text = Text(i);
            all += (all.empty() ? "" : " ") + std::string(text.begin(), text.end()) + ":" +
                   std::to_string(CtlDropListGetItemData(list, i));
        }
        return all;
    }

    uint32_t list = 0;
};

int32_t CaseBlindAfter(const wchar* a, uint32_t, const wchar* b, uint32_t) {
    return StrCmpI(a, b) > 0;
}

} // namespace

TEST_F(CtlDropListTest, ItemsShowTheirTextsOnceDecodedAndAreSortedAsTheyArrive) {
    CTextTestPack pack(16, 1000); // files arrive when the test says so
    pack.AddStandard();
    InContext([&] {
        pack.Register();
        list = FrameCreate(0, 0, 0, CtlDropListProc, 0, nullptr);
        const char16_t* names[] = {u"pear", u"Apple", u"cherry", u"Banana"};
        for (uint32_t i = 0; i < 4; ++i) CtlDropListAddItem(list, TextFormat(FIXTURE_STR1, 7, names[i]), i);
        CtlDropListAddLabel(list, TextFormat(FIXTURE_STR1, 7, u"Fruit"), 9);
    });
    CtlDropListSetSelection(list, 1);
    CtlDropListSetSortFunc(list, CaseBlindAfter); // nothing decoded yet: nothing to order by
    Pass();
    EXPECT_EQ(CtlDropListGetCount(list), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Text(i), u"");
    pack.CompleteDownloads();
    Pass();
    EXPECT_EQ(Items(), "Apple:1 Banana:3 cherry:2 Fruit:9 pear:0");
    EXPECT_EQ(CtlDropListGetSelection(list), 1); // the index, not the item

    CtlDropListSetItemData(list, (uint32_t)-1, 7); // the last item
    CtlDropListSetItemData(list, 0, 5);
    EXPECT_EQ(Items(), "Apple:5 Banana:3 cherry:2 Fruit:9 pear:7");
    // A short buffer gets what fits and its terminator.
    wchar shortBuffer[4];
    CtlDropListGetItemText(list, 0, shortBuffer, 4);
    EXPECT_EQ(std::u16string(shortBuffer), u"App");

    // Cleared before its text arrives, an item's late text reaches nothing.
    InContext([&] { CtlDropListAddItem(list, TextFormat(FIXTURE_APPLES, 1, 3), 0); });
    CtlDropListClear(list);
    pack.CompleteDownloads();
    Pass();
    EXPECT_EQ(CtlDropListGetCount(list), 0u);
    EXPECT_EQ(CtlDropListGetSelection(list), CTL_DROPLIST_INDEX_NULL);
    FrameDestroy(list);
}

TEST_F(CtlDropListTest, TheSelectionRules) {
    // Items from the create parameter select the first.
    const wchar created[] = u"\u0101\0\u0102\0";
    list = FrameCreate(0, 0, 0, CtlDropListProc, (uintptr_t)created, nullptr);
    EXPECT_EQ(CtlDropListGetCount(list), 2u);
    EXPECT_EQ(CtlDropListGetSelection(list), 0);
    CtlDropListClear(list);
    EXPECT_EQ(CtlDropListGetSelection(list), CTL_DROPLIST_INDEX_NULL);
    CtlDropListSetSelection(list, -1); // none on an empty list
    EXPECT_EQ(CtlDropListGetSelection(list), CTL_DROPLIST_INDEX_NULL);
    for (int i = 0; i < 5; ++i) CtlDropListAddItem(list, u"\u0101", 0);
    CtlDropListSetSelection(list, -1); // the last item
    EXPECT_EQ(CtlDropListGetSelection(list), 4);
    CtlDropListSetSelection(list, 2);
    EXPECT_EQ(CtlDropListGetSelection(list), 2);
    EXPECT_DEATH(CtlDropListSetSelection(list, 5), "selection < prop->items.Count");
    EXPECT_DEATH(CtlDropListGetItemData(list, 5), "msg->index < prop->items.Count");
    EXPECT_DEATH(CtlDropListAddItem(list, nullptr, 0), "text");
    FrameDestroy(list);
}

TEST(CtlDropListQuickSort, OrdersEverySequence) {
    const std::vector<std::vector<int>> cases = {
        {}, {1}, {2, 1}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {3, 3, 3, 3}, {2, 9, 2, 7, 1, 9, 0, 4, 4, 8, 3},
    };
    for (std::vector<int> values : cases) {
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        CtlDropListQuickSort(values.data(), (unsigned)values.size(), [](int a, int b) { return a > b; });
        EXPECT_EQ(values, expected);
    }
    std::mt19937 random(7);
    std::vector<int> values(1000);
    for (int& v : values) v = (int)(random() % 500);
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    CtlDropListQuickSort(values.data(), (unsigned)values.size(), [](int a, int b) { return a > b; });
    EXPECT_EQ(values, expected);
}

TEST(CtlDropListQuickSort, StaysInsideTheRangeUnderAComparatorThatAnswersAtRandom) {
    std::mt19937 random(11);
    for (unsigned count : {2u, 3u, 17u, 256u}) {
        // Exactly sized, so that a scan past either end is an overflow the address sanitizer reports.
        std::vector<int> values(count);
        for (unsigned i = 0; i < count; ++i) values[i] = (int)i;
        for (int round = 0; round < 20; ++round)
            CtlDropListQuickSort(values.data(), count, [&](int, int) { return (random() & 1) != 0; });
        std::vector<int> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        for (unsigned i = 0; i < count; ++i) EXPECT_EQ(sorted[i], (int)i) << count; // a permutation still
    }
}
