// CtlFrameListTest.cpp: the frame list's sorted order against std::stable_sort, its lookups of shown items,
// its stacking with and without hidden items, and the selection class moving on from a removed or hidden
// item.
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// An item whose key is its create parameter; it measures 10 units high per key.
int32_t KeyedItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // At create time msg points to the create parameter, so it is read through a pointer. The
    // value goes into the frame's user data, the one place the sort handlers and the measure
    // branch read a key from.
    if (hdr->msgId == FRAME_MSG_CREATE) FrameSetUserData(hdr->frameId, (uint32_t) * (const uintptr_t*)msg);
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        // The result is written before the base procedure runs. Key 3 measures 16 x 30, so the
        // widths and stacked positions expected below follow from the keys alone.
        const float key = (float)FrameGetUserData(hdr->frameId);
        *((const FrameMsgMeasure*)msg)->result = {5 * key + 1, 10 * key};
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// A sort handler returns nonzero when a belongs behind b. With keys 2 and 3, Descending(2, 3) is 1
// and the 2 goes behind; equal keys return 0 either way round, which leaves their order to the
// list's own rules.
uint32_t Descending(uint32_t a, uint32_t b) {
    return FrameGetUserData(a) < FrameGetUserData(b);
}
uint32_t Ascending(uint32_t a, uint32_t b) {
    return FrameGetUserData(a) > FrameGetUserData(b);
}

class CtlFrameListTest : public FrameInputTest {
protected:
    // A list of 200 x 100 at the root's origin under a parent that records the list's notifications.
    uint32_t List(uint32_t style, FrameProc proc = CtlFrameListProc) {
        // Each call makes a fresh parent and overwrites m_parent, so a test that builds several
        // lists has to reach an earlier parent through the list itself.
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            // Notifications with ids below FRAME_NOTIFY_EX are dropped, so the expected strings
            // hold just the control's own.
            if (record->notifyId < FRAME_NOTIFY_EX) return 0;
            if (record->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                // For a forwarded item notification wparam is the address of the item's own
                // record. Its code and id are turned into text here, inside the callback, so no
                // pointer is kept. Id 12 from item 1 becomes "item 1:12", while the list's own
                // notifications read "id:wparam", such as "9:1".
                const FrameNotifyRecord* item = (const FrameNotifyRecord*)record->wparam;
                notes.push_back("item " + std::to_string(item->childCode) + ":" +
                                std::to_string(item->notifyId));
            } else {
                notes.push_back(std::to_string(record->notifyId) + ":" + std::to_string(record->wparam));
            }
            return 0;
        });
        const uint32_t list = FrameCreate(m_parent, style, 0, proc, 0, nullptr);
        FrameSetRect(list, {0, 0}, {200, 100});
        return list;
    }
    // The key travels as the create parameter, so KeyedItemProc has stored it by the time the list
    // compares the new item with the others. The returned frame id is what the geometry and notify
    // calls need; the list functions take the code instead.
    uint32_t Add(uint32_t list, uint32_t code, uint32_t key) {
        return CtlFrameListAddItem(list, 0, code, KeyedItemProc, key);
    }
    // The codes in child order.
    static std::vector<uint32_t> Order(uint32_t list) {
        std::vector<uint32_t> codes;
        for (uint32_t item = FrameGetRelated(list, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelated(list, FRAME_REL_CHILD_NEXT, item))
            codes.push_back(FrameGetChildCode(item));
        return codes;
    }
    // The position is the lower left corner and y grows upwards: an item 10 high at the top of a
    // list 100 high has its bottom at 90.
    float Bottom(uint32_t item) {
        MathVec2 position;
        FrameGetGeometry(item, &position, nullptr, nullptr, nullptr);
        return position.y;
    }
    // Reading empties the record, so each expectation covers just what happened since the previous
    // call, and an empty string proves that nothing was sent.
    std::string Notes() {
        std::string all;
        for (const std::string& note : notes) all += (all.empty() ? "" : ", ") + note;
        notes.clear();
        return all;
    }

    std::vector<std::string> notes;

private:
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(CtlFrameListTest, SortedInsertionPutsAnItemEqualToTheFirstInFront) {
    const uint32_t list = List(0);
    CtlFrameListSetSortHandler(list, Descending);
    // Keys equal codes here. Under Descending each new item has the largest key so far and goes to
    // the front.
    for (uint32_t code : {1u, 2u, 3u}) Add(list, code, code);
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{3, 2, 1}));
    Add(list, 4, 3); // equal to the first
    Add(list, 5, 2); // equal to one inside: after it
    Add(list, 6, 0); // after the last
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{4, 3, 2, 5, 1, 6}));

    // A new handler sorts at once; equal items keep their order.
    CtlFrameListSetSortHandler(list, Ascending);
    // The keys in the old order 4, 3, 2, 5, 1, 6 are 3, 3, 2, 2, 1, 0. Sorted upwards, 2 stays
    // before 5 and 4 before 3, which a plain reversal of the list would swap.
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{6, 1, 2, 5, 4, 3}));
}

TEST_F(CtlFrameListTest, InsertRemoveAndResortAgreeWithStableSort) {
    const uint32_t list = List(0);
    CtlFrameListSetSortHandler(list, Ascending);
    // The fixed seed gives the same steps on every run, so the step number in the trace is enough
    // to find a failure again.
    std::mt19937 random(37);
    std::vector<uint32_t> ref; // codes in the expected order
    // Index 0 is a filler: a new code is the current size of keys, so codes start at 1 and can
    // index keys directly. Keys of removed items stay, so no code is used twice.
    std::vector<uint32_t> keys(1, 0);
    auto byKey = [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; };
    for (int step = 0; step < 400; ++step) {
        // With fewer than three items the step is an insertion, so the other kinds never take a
        // remainder by zero or pick from an empty list. Otherwise two of the five values insert
        // and one removes, which lets the list grow over the run.
        const unsigned kind = ref.size() < 3 ? 0 : random() % 5;
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind);
        if (kind <= 1) { // insert: in front of an equal first item, else after every item not after it
            const uint32_t code = (uint32_t)keys.size();
            keys.push_back(random() % 6);
            Add(list, code, keys[code]);
            // The model only chooses an end; the stable sort closing the step does the rest. With
            // keys 1, 2, 2, 3 a new 2 is appended and then sorted to just after the other two. A
            // new 1 goes in front and stays there, ahead of the older 1.
            if (!ref.empty() && keys[code] <= keys[ref[0]])
                ref.insert(ref.begin(), code);
            else
                ref.push_back(code);
        } else if (kind == 2) { // remove
            const size_t at = random() % ref.size();
            CtlFrameListRemoveItem(list, ref[at]);
            ref.erase(ref.begin() + (ptrdiff_t)at);
        } else if (kind == 3) { // disorder the list by moves, then sort it whole
            for (int moves = 0; moves < 4; ++moves) {
                const uint32_t code = ref[random() % ref.size()];
                const bool toFront = random() % 2;
                CtlFrameListMoveItem(list, code, toFront ? CTL_FRAMELIST_REL_FIRST : CTL_FRAMELIST_REL_LAST,
                                     0);
                // The code is erased before the insertion iterators are taken, because erasing
                // invalidates the old end. List and model thus go through the same moves, and the
                // order they agree on decides how equal keys come out of the full sort.
                ref.erase(std::find(ref.begin(), ref.end(), code));
                ref.insert(toFront ? ref.begin() : ref.end(), code);
            }
            ASSERT_EQ(Order(list), ref);
            CtlFrameListSort(list);
        } else { // a new key, then that item alone to its place; the others keep their order
            const uint32_t code = ref[random() % ref.size()];
            keys[code] = random() % 6;
            // The handler reads user data, so the new key must be stored before the resort;
            // otherwise the item would be placed by its old key.
            FrameSetUserData(CtlFrameListGetItemFrameId(list, code), keys[code]);
            CtlFrameListResortItem(list, code);
            std::vector<uint32_t> others = Order(list);
            others.erase(std::find(others.begin(), others.end(), code));
            ref.erase(std::find(ref.begin(), ref.end(), code));
            ASSERT_EQ(others, ref);
            // Where the item lands among equal keys is left open, so the model takes over the
            // list's order once the others are known to be undisturbed. A wrong place still fails:
            // the stable sort below would then change ref, and the comparison after it would
            // differ.
            ref = Order(list);
        }
        std::stable_sort(ref.begin(), ref.end(), byKey);
        ASSERT_EQ(Order(list), ref);
    }
}

TEST_F(CtlFrameListTest, RelatedItemsAndShownItems) {
    const uint32_t list = List(0);
    for (uint32_t code : {1u, 2u, 3u, 4u}) Add(list, code, 1);
    // Hiding 1, 2 and 4 leaves item 3 as the only shown one, with hidden neighbours on both sides
    // to be skipped.
    CtlFrameListShowItem(list, 1, 0);
    CtlFrameListShowItem(list, 2, 0);
    CtlFrameListShowItem(list, 4, 0);
    struct Case {
        int32_t relation;
        uint32_t sibling;
        // The expected codes when hidden items count and when they are skipped; 0 means there is
        // none.
        uint32_t any, shown;
    };
    const Case cases[] = {
        {CTL_FRAMELIST_REL_FIRST, 0, 1, 3}, {CTL_FRAMELIST_REL_LAST, 0, 4, 3},
        {CTL_FRAMELIST_REL_NEXT, 1, 2, 3},  {CTL_FRAMELIST_REL_PREV, 3, 2, 0},
        {CTL_FRAMELIST_REL_NEXT, 3, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.relation << " from " << c.sibling);
        // The 99s show that the first lookup writes both outputs. The second reuses the variables,
        // so where no shown item exists it has to overwrite a real code with 0: looking back from
        // 3 gives 2, then 0.
        uint32_t frameId = 99, code = 99;
        CtlFrameListGetRelatedItem(list, c.relation, c.sibling, &frameId, &code);
        EXPECT_EQ(code, c.any);
        EXPECT_EQ(frameId, CtlFrameListGetItemFrameId(list, c.any));
        CtlFrameListGetRelatedShownItem(list, c.relation, c.sibling, &frameId, &code);
        EXPECT_EQ(code, c.shown);
        EXPECT_EQ(frameId, c.shown ? CtlFrameListGetItemFrameId(list, c.shown) : 0);
    }
    EXPECT_EQ(CtlFrameListIsItemShown(list, 3), 1u);
    EXPECT_EQ(CtlFrameListIsItemShown(list, 4), 0u);
    EXPECT_EQ(CtlFrameListIsEmpty(list), 0u);
    CtlFrameListClear(list);
    EXPECT_EQ(CtlFrameListIsEmpty(list), 1u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 3), 0u);
}

TEST_F(CtlFrameListTest, ItemsStackFromTheTopAndHiddenOnesKeepTheirPlaceOnlyUnderTheStyle) {
    struct Case {
        const char* what;
        uint32_t style;
        float second, third;
    };
    const Case cases[] = {
        {"hidden items give their room", 0, 80, 50},
        {"hidden items keep their room", CTL_FRAMELIST_STYLE_KEEP_HIDDEN, 70, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t list = List(c.style);
        const uint32_t a = Add(list, 1, 1), b = Add(list, 2, 2), d = Add(list, 3, 3);
        Pass();
        EXPECT_EQ(Bottom(a), 90);
        EXPECT_EQ(Bottom(b), 70);
        EXPECT_EQ(Bottom(d), 40);
        MathVec2 size;
        // Without the fit style the width is the 200 offered, not the 16 of the widest item. The
        // height is the sum 10 + 20 + 30.
        FrameMeasure(&size, list, {200, 0});
        EXPECT_EQ(size.x, 200);
        EXPECT_EQ(size.y, 60);

        // Item 1 is 10 high. If its room is given up, the others rise by 10, to 80 and 50; if it
        // is kept, they stay at 70 and 40.
        CtlFrameListShowItem(list, 1, 0);
        Pass();
        EXPECT_EQ(Bottom(b), c.second);
        EXPECT_EQ(Bottom(d), c.third);
        const MathRect rect = CtlFrameListGetItemRect(list, 3);
        EXPECT_EQ(rect.y0, c.third);
        EXPECT_EQ(rect.y1, c.third + 30);
        // This pass's frames go before the next List call makes a new parent at the same place.
        FrameDestroy(FrameGetParent(list));
    }
    // Fitting its width, the list is as wide as its widest item.
    const uint32_t list = List(CTL_FRAMELIST_STYLE_FIT_WIDTH);
    Add(list, 1, 1);
    Add(list, 2, 3);
    MathVec2 size;
    FrameMeasure(&size, list, {200, 0});
    // The widest item has key 3, and 5 * 3 + 1 is 16.
    EXPECT_EQ(size.x, 16);
}

TEST_F(CtlFrameListTest, TheSelectionMovesOnOrIsClearedWithItsItem) {
    const uint32_t list =
        List(CTL_FRAMELIST_SEL_STYLE_MOVE_ON | CTL_FRAMELIST_SEL_STYLE_SELECT_FIRST, CtlFrameListSelProc);
    // The first item is selected as it arrives and the later ones leave that alone, hence the
    // single "9:1".
    for (uint32_t code : {1u, 2u, 3u, 4u}) Add(list, code, 1);
    uint32_t code = 0;
    EXPECT_EQ(CtlFrameListGetSelection(list, &code), 1u);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(Notes(), "9:1");
    CtlFrameListSelectItem(list, 1); // already selected: nothing
    EXPECT_EQ(Notes(), "");

    // Hiding 2 first sends nothing, as it is not selected, but it forces the step from 1 to pass
    // over it and reach 3.
    CtlFrameListShowItem(list, 2, 0);
    CtlFrameListShowItem(list, 1, 0); // hiding the selection: the next shown item after it
    EXPECT_EQ(Notes(), "8:1, 9:3");
    CtlFrameListSelectItem(list, 4);
    CtlFrameListRemoveItem(list, 4); // the last: the nearest shown one before it
    EXPECT_EQ(Notes(), "8:3, 9:4, 8:4, 9:3");
    // Items 1 and 2 are still in the list but hidden, so there is nowhere to move on to: "8:3"
    // comes without a following 9.
    CtlFrameListRemoveItem(list, 3); // no shown item left
    EXPECT_EQ(Notes(), "8:3");
    EXPECT_EQ(CtlFrameListGetSelection(list, &code), 0u);

    CtlFrameListShowItem(list, 1, 1);
    CtlFrameListSelectItem(list, 1);
    CtlFrameListRemoveItem(list, 2);
    CtlFrameListRemoveItem(list, 1); // the only item
    EXPECT_EQ(Notes(), "9:1, 8:1");
    EXPECT_EQ(CtlFrameListGetSelection(list, &code), 0u);
}

TEST_F(CtlFrameListTest, ItemNotificationsSelectOrReachTheParent) {
    const uint32_t list = List(0, CtlFrameListSelProc); // no MOVE_ON: a dropped selection is cleared
    const uint32_t a = Add(list, 1, 1), b = Add(list, 2, 1);
    // The item asks for its own selection. The list acts on it and reports "9:2" itself, with no
    // "item 2" entry, whereas id 12 below means nothing to it and is passed on wrapped.
    FrameNotify(b, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    FrameNotify(a, 12, 0, 0);
    FrameNotify(a, CTL_FRAMELIST_ITEM_NOTIFY_DESELECT, 0, 0); // not the selected item: nothing
    FrameNotify(b, CTL_FRAMELIST_ITEM_NOTIFY_DESELECT, 0, 0);
    EXPECT_EQ(Notes(), "9:2, item 1:12, 8:2");
    CtlFrameListSelectItem(list, 1);
    CtlFrameListClear(list);
    EXPECT_EQ(Notes(), "9:1, 8:1");
    uint32_t code = 0;
    EXPECT_EQ(CtlFrameListGetSelection(list, &code), 0u);
}

TEST_F(CtlFrameListTest, MovesRelativeToASiblingAndHandsLayoutAndMeasureToTheCallersFunctions) {
    const uint32_t list = List(0);
    for (uint32_t code : {1u, 2u, 3u, 4u}) Add(list, code, 1);
    struct Case {
        uint32_t code;
        int32_t relation;
        uint32_t sibling;
        std::vector<uint32_t> order;
    };
    // The rows build on each other: each move starts from the order the row before it left, so
    // they cannot be reordered alone. FIRST and LAST need no sibling and pass 0.
    const Case cases[] = {
        {1, CTL_FRAMELIST_REL_NEXT, 3, {2, 3, 1, 4}},
        {4, CTL_FRAMELIST_REL_PREV, 2, {4, 2, 3, 1}},
        {2, CTL_FRAMELIST_REL_LAST, 0, {4, 3, 1, 2}},
        {1, CTL_FRAMELIST_REL_FIRST, 0, {1, 4, 3, 2}},
    };
    for (const Case& c : cases) {
        CtlFrameListMoveItem(list, c.code, c.relation, c.sibling);
        EXPECT_EQ(Order(list), c.order);
    }

    // The functions see the shown items in child order.
    static std::vector<uint32_t> s_seen;
    CtlFrameListShowItem(list, 3, 0);
    CtlFrameListSetMeasureFunc(list, [](const TArray<uint32_t>& items, const FrameMsgMeasure& msg) {
        s_seen.assign(items.Ptr(), items.Ptr() + items.Count());
        *msg.result = {77, 33};
    });
    MathVec2 size;
    FrameMeasure(&size, list, {200, 0});
    EXPECT_EQ(size.x, 77);
    EXPECT_EQ(size.y, 33);
    std::vector<uint32_t> expected;
    for (uint32_t code : {1u, 4u, 2u}) expected.push_back(CtlFrameListGetItemFrameId(list, code));
    EXPECT_EQ(s_seen, expected);

    // Emptied so that the layout check cannot pass on what the measure function left behind.
    s_seen.clear();
    CtlFrameListSetLayoutFunc(list, [](const TArray<uint32_t>& items, const FrameMsgLayout&) {
        s_seen.assign(items.Ptr(), items.Ptr() + items.Count());
        for (unsigned i = 0; i < items.Count(); ++i) FrameSetRect(items[i], {10.0f * i, 0}, {10, 10});
    });
    Pass();
    EXPECT_EQ(s_seen, expected);
    MathVec2 position;
    // The third shown item is code 2, which the layout function put at 10 * 2.
    FrameGetGeometry(expected[2], &position, nullptr, nullptr, nullptr);
    EXPECT_EQ(position.x, 20);
}
