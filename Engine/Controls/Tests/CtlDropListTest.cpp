// CtlDropListTest.cpp: the drop list's items show their display texts once decoded and are re-sorted as they
// arrive (labels and data travel with their items, the selection keeps its index); the selection rules; and
// its quicksort, which orders any sequence and stays inside it under a comparator that answers at random.
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlMultiList.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include "Base/Rtl/Str.h"

#include <algorithm>
#include <functional>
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

// A drop list under a parent that records the list's notifications ("7:2 9 8"), its items decoded.
class CtlDropListPopupTest : public CtlDropListTest {
protected:
    void Make(float y, std::initializer_list<const char16_t*> names, uint32_t style = CTL_STYLE_TAB_STOP) {
        if (!parent) Watch();
        InContext([&] {
            if (!registered) pack.Register();
            registered = true;
            list = FrameCreate(parent, style, 0, CtlDropListProc, 0, nullptr);
            for (const char16_t* name : names) {
                if (name[0] == u'#')
                    CtlDropListAddLabel(list, TextFormat(FIXTURE_STR1, 7, name + 1), 0);
                else
                    CtlDropListAddItem(list, TextFormat(FIXTURE_STR1, 7, name), 0);
            }
        });
        FrameSetRect(list, {100, y}, {200, 20});
        Settle();
        FrameSetKeyFocus(list);
        Settle();
    }
    void Watch() {
        parent = Box(0, 0, 0, 1024, 768);
        On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* n = (const FrameNotifyRecord*)msg;
            if (n->childId != list || n->notifyId < CTL_DROPLIST_NOTIFY_SELECTED) return 0;
            notes += (notes.empty() ? "" : " ") + std::to_string(n->notifyId);
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED) notes += ":" + std::to_string(n->wparam);
            return 0;
        });
    }
    void Settle() {
        pack.CompleteDownloads();
        Pass();
        Pass();
    }
    // Opened by message, in the text service's context: the popup decodes its rows itself.
    void Open() {
        InContext([&] { CtlDropListOpen(list); });
        Settle();
    }
    uint32_t Popup() { return FrameGetChild(list, CTL_LIST); }
    std::string Notes() {
        std::string all;
        all.swap(notes);
        return all;
    }
    void Press(uint32_t key) {
        Key(EVENT_KEY_DOWN, key);
        Key(EVENT_KEY_UP, key);
        Settle();
    }

    CTextTestPack pack{16, 1000};
    uint32_t parent = 0;
    bool registered = false;
    std::string notes;
};

constexpr uint32_t LEFT_HELD = 1; // the buttons down after a press of the left one
enum : uint32_t { KEY_ESCAPE = 9, KEY_ENTER = 20, KEY_DOWN = 28, KEY_UP = 31 };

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

TEST_F(CtlDropListPopupTest, OpensBelowOrAboveNearTheScreensBottom) {
    pack.AddStandard();
    struct Case {
        float y;    // the drop list's bottom edge in the window
        bool above; // where its popup goes
    } cases[] = {{600, false}, {10, true}};
    for (const Case& c : cases) {
        Make(c.y, {u"one", u"two", u"three"});
        Open();
        ASSERT_TRUE(CtlDropListIsOpen(list));
        MathVec2 at, size;
        FrameGetGeometry(Popup(), &at, &size, nullptr, nullptr);
        EXPECT_GT(size.y, 0) << c.y;
        EXPECT_EQ(at.y, c.above ? 20 : -size.y) << c.y;
        EXPECT_EQ(at.x, 0) << c.y;
        CtlDropListClose(list);
        Settle();
        EXPECT_FALSE(CtlDropListIsOpen(list));
        EXPECT_EQ(Notes(), "8") << c.y; // opened and closed by message: only the closing is told
        FrameDestroy(list);
    }
}

TEST_F(CtlDropListPopupTest, AMaximumHeightOfFiveRowsShowsFiveAndScrolls) {
    pack.AddStandard();
    Make(600, {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"});
    Open();
    const float row = FrameGetTextHeight(Popup());
    ASSERT_GT(row, 0);
    CtlDropListSetMaxListHeight(list, 5 * row);
    Settle();
    MathVec2 at, size;
    FrameGetGeometry(Popup(), &at, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 184); // the content's width: the list less its button
    EXPECT_EQ(size.y, 5 * row);
    EXPECT_NE(FrameGetChild(Popup(), 0), 0u); // its scroll bar
    CtlDropListSetSelection(list, 7);
    Settle();
    EXPECT_EQ(CtlListGetFirstRow(Popup()), 3u); // scrolled to the last of eight rows, five shown
}

TEST_F(CtlDropListPopupTest, KeysOpenMoveAndClose) {
    pack.AddStandard();
    Make(600, {u"a", u"#label", u"c"});
    EXPECT_EQ(CtlDropListGetSelection(list), CTL_DROPLIST_INDEX_NULL);
    Press(KEY_UP); // closed: not used, nothing opens
    Press(KEY_ESCAPE);
    EXPECT_FALSE(CtlDropListIsOpen(list));
    EXPECT_EQ(Notes(), "");
    Press(KEY_DOWN); // opens
    EXPECT_TRUE(CtlDropListIsOpen(list));
    Press(KEY_DOWN); // the first item
    Press(KEY_DOWN); // over the label
    EXPECT_EQ(CtlDropListGetSelection(list), 2);
    EXPECT_EQ(CtlListGetSelection(Popup()), 2);
    Press(KEY_DOWN); // the end holds
    Press(KEY_UP);
    Press(KEY_UP); // the start holds
    EXPECT_EQ(CtlDropListGetSelection(list), 0);
    Press(KEY_ENTER);
    EXPECT_FALSE(CtlDropListIsOpen(list));
    EXPECT_EQ(Notes(), "9 7:0 7:2 7:0 8");
}

TEST_F(CtlDropListPopupTest, TypeAheadSearchesWhatWasTypedWithinASecond) {
    pack.AddStandard();
    Make(600, {u"Cherry", u"#Abbot", u"Apricot", u"abacus", u"Abbey"});
    Press(KEY_DOWN);
    Notes();
    Press('A');
    EXPECT_EQ(CtlDropListGetSelection(list), 2); // the label is passed over
    Press('B');
    EXPECT_EQ(CtlDropListGetSelection(list), 3);
    Press('B'); // "ABB"
    EXPECT_EQ(CtlDropListGetSelection(list), 4);
    Press('C'); // "ABBC" matches nothing: the selection stays
    EXPECT_EQ(CtlDropListGetSelection(list), 4);
    Pass(1000);
    Press('C'); // a new search
    EXPECT_EQ(CtlDropListGetSelection(list), 0);
    EXPECT_EQ(Notes(), "7:2 7:3 7:4 7:0");
}

TEST_F(CtlDropListPopupTest, ALabelCannotBeChosen) {
    pack.AddStandard();
    Make(600, {u"a", u"#label", u"c"});
    CtlDropListSetSelection(list, 2);
    Open();
    EXPECT_EQ(CtlListGetSelection(Popup()), 2); // the popup shows the selection
    CtlListRowClick(Popup(), 1, 0, 0);
    Settle();
    EXPECT_EQ(CtlDropListGetSelection(list), 2);
    EXPECT_FALSE(CtlDropListIsOpen(list));
    EXPECT_EQ(Notes(), "8");
    Open();
    CtlListRowClick(Popup(), 0, 0, 0);
    Settle();
    EXPECT_EQ(CtlDropListGetSelection(list), 0);
    EXPECT_EQ(Notes(), "7:0 8");
}

// The release of the left button over the popup's selected row chooses it, and the popup closes under that
// release: the list's handling of it once read the freed popup.
TEST_F(CtlDropListPopupTest, ALeftReleaseOnARowChoosesItAndClosesThePopupUnderIt) {
    pack.AddStandard();
    Make(600, {u"a", u"b", u"c"});
    CtlDropListSetSelection(list, 0);
    Open();
    ASSERT_TRUE(CtlDropListIsOpen(list));
    MathVec2 at, size;
    FrameGetGeometry(Popup(), &at, &size, nullptr, nullptr);
    const float y = 600 + at.y + size.y - 1.5f * FrameGetTextHeight(Popup()); // the middle of the second row
    Move(150, y);
    Settle();
    Down(0, 150, y, LEFT_HELD);
    Up(0, 150, y, 0);
    Settle();
    EXPECT_FALSE(CtlDropListIsOpen(list));
    EXPECT_EQ(CtlDropListGetSelection(list), 1);
    EXPECT_EQ(Notes(), "7:1 8");
}

TEST_F(CtlDropListPopupTest, HidingClearingOrLosingTheFocusClosesThePopup) {
    pack.AddStandard();
    Make(600, {u"a", u"b"});
    const std::function<void()> closers[] = {[&] { FrameShow(list, 0); }, [&] { CtlDropListClear(list); },
                                             [&] { FrameSetKeyFocus(0); }};
    for (const auto& close : closers) {
        FrameShow(list, 1);
        Settle();
        Open();
        ASSERT_TRUE(CtlDropListIsOpen(list));
        close();
        Settle();
        EXPECT_FALSE(CtlDropListIsOpen(list));
        EXPECT_EQ(Notes(), "8");
    }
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

TEST_F(CtlDropListPopupTest, APressOpensThePopupAndTheNextClosesIt) {
    pack.AddStandard();
    Make(374, {u"a", u"b"}); // across the window's middle line, whichever way its y runs
    Down(0, 150, 384, LEFT_HELD);
    Settle();
    EXPECT_TRUE(CtlDropListIsOpen(list));
    Up(0, 150, 384, 0); // over the list, not over a row: the popup stays
    Settle();
    EXPECT_TRUE(CtlDropListIsOpen(list));
    Down(0, 150, 384, LEFT_HELD);
    Up(0, 150, 384, 0);
    Settle();
    EXPECT_FALSE(CtlDropListIsOpen(list));
    EXPECT_EQ(CtlDropListGetSelection(list), CTL_DROPLIST_INDEX_NULL);
    EXPECT_EQ(Notes(), "9 8");
}

TEST_F(CtlDropListPopupTest, AnOpenedListGrabsTheKeysAHotKeyWouldTakeUntilItCloses) {
    pack.AddStandard();
    Make(600, {u"apple", u"banana"});
    const uint32_t button = Box(0, 500, 100, 50, 20);
    unsigned buttonKeys = 0;
    On(button, FRAME_MSG_KEY_DOWN, [&](const FrameMsgHdr*, uintptr_t, void*) {
        ++buttonKeys;
        return 0;
    });
    FrameRegisterKey(button, 'B', FRAME_KEY_PREFERRED); // a hot key: it beats the focus holder
    Settle();
    Open();
    Press('B');
    EXPECT_EQ(CtlDropListGetSelection(list), 1);
    EXPECT_EQ(buttonKeys, 0u);
    Press(KEY_ENTER);
    EXPECT_FALSE(CtlDropListIsOpen(list));
    Press('B'); // the grab ended with the popup
    EXPECT_EQ(buttonKeys, 1u);
    EXPECT_EQ(Notes(), "7:1 8");
}
