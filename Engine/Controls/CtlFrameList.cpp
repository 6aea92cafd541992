// CtlFrameList.cpp: the frame list: items in the toolkit's child order, stacked from the top; sorted
// insertion, single-item placement and a stable in-place merge sort on the child list; the selection class.
#include "Engine/Controls/CtlFrameList.h"

#include "Base/Rtl/Assert.h"

#include <algorithm>

namespace {

// Added to the caller's style for each item that AddItem creates, whatever style the caller asks
// for.
constexpr uint32_t ITEM_STYLE = FRAME_STYLE_LAYOUT_PARENT | FRAME_STYLE_SIZES_PARENT;

// The list's per-frame state, kept through *hdr->param: CtlFrameListProc allocates it on
// FRAME_MSG_CREATE and deletes it on FRAME_MSG_DESTROY. A null function selects the built-in
// behaviour, and a null sort handler leaves the items in child order.
struct SList {
    uint32_t frameId;
    CtlFrameListLayoutFunc layoutFunc;
    CtlFrameListMeasureFunc measureFunc;
    // Called as h(a, b); true means b must stand before a. It has to return false for equal items,
    // or the sort would move them past each other.
    CtlFrameListSortHandler m_sortHandler;
};

// State of the selection class, separate from the SList that the base procedure keeps. The
// selection is held as an item code and not as a frame id, so the item is looked up each time it
// is needed.
struct SSelection {
    uint32_t frameId;
    uint32_t hasSelection;
    // Means something only while hasSelection is set; Deselect leaves the old value here.
    uint32_t code;
};

uint32_t Next(uint32_t list, uint32_t item) {
    return FrameGetRelated(list, FRAME_REL_CHILD_NEXT, item);
}
uint32_t Prev(uint32_t list, uint32_t item) {
    return FrameGetRelated(list, FRAME_REL_CHILD_PREV, item);
}
uint32_t First(uint32_t list) {
    return FrameGetRelated(list, FRAME_REL_CHILD_FIRST, 0);
}
uint32_t Last(uint32_t list) {
    return FrameGetRelated(list, FRAME_REL_CHILD_LAST, 0);
}

// For callers whose code must name an existing child; a code without a child asserts.
uint32_t ItemOf(uint32_t list, uint32_t code) {
    const uint32_t item = FrameGetChild(list, code);
    if (!item) ASSERT_TEXT("itemFrameId");
    return item;
}

void Collect(uint32_t list, TArray<uint32_t>* items) {
    items->SetCount(50, 0);
    // With KEEP_HIDDEN a hidden item still takes part in layout and measuring; without it the
    // items below close up. ShowItem relies on the same rule to decide whether a change of
    // visibility matters.
    const bool keepHidden = FrameTestStyles(list, CTL_FRAMELIST_STYLE_KEEP_HIDDEN);
    for (uint32_t item = First(list); item; item = Next(list, item))
        if (keepHidden || FrameIsShown(item)) items->Add(item);
}

// ---- Sorting on the child list ----

// Moves item to its sorted place; true when it moved.
bool PlaceSorted(uint32_t list, CtlFrameListSortHandler h, uint32_t item) {
    // Relies on the other items being in order already, so the item can be wrong in one direction
    // only, and each walk may stop at the first neighbour that does not have to change sides.
    uint32_t s = Next(list, item);
    if (s && h(item, s)) {
        // Goes on to the last follower that must precede the item. With numbers in rising order
        // and 5 misplaced in 1 5 2 3 9, s ends at 3 and the result is 1 2 3 5 9.
        for (uint32_t n = Next(list, s); n && h(item, n); n = Next(list, n)) s = n;
        // Mode 0 puts the item directly after the given sibling, mode 1 directly before it.
        FrameReorder(item, 0, s);
        return true;
    }
    uint32_t p = Prev(list, item);
    if (p && h(p, item)) {
        // The mirror case: p ends at the earliest item that must follow. For 4 at the end of 1 3 6
        // 8 4, p goes from 8 to 6 and the item lands between 3 and 6.
        for (uint32_t q = Prev(list, p); q && h(q, item); q = Prev(list, q)) p = q;
        FrameReorder(item, 1, p);
        return true;
    }
    return false;
}

// A new item in front of an equal first item, after a last item it does not precede, else in its place.
bool InsertSorted(uint32_t list, CtlFrameListSortHandler h, uint32_t item) {
    const uint32_t first = First(list), last = Last(list);
    // The test is "need not follow", not "must precede", so an item equal to the first one goes in
    // front of it. The comparison with item itself covers a new item that is already first.
    if (first && first != item && !h(item, first)) {
        FrameReorder(item, 1, first);
        return true;
    }
    // Skipped when the new item is already last; PlaceSorted then walks back from the end. A 5
    // appended to 3 5 7 passes 7 only and stays behind the older 5.
    if (last && last != item && !h(last, item)) {
        FrameReorder(item, 0, last);
        return true;
    }
    return PlaceSorted(list, h, item);
}

// The item count steps after item, or 0 when the list ends first.
uint32_t Advance(uint32_t list, uint32_t item, unsigned count) {
    while (item && count--) item = Next(list, item);
    return item;
}

// Bottom-up merge of runs of 1, 2, 4, ... items; an item moves only in front of one it must precede, so
// equal items never pass each other. True when an item moved.
bool SortAll(uint32_t list, CtlFrameListSortHandler h) {
    bool moved = false;
    // Five items take three passes: width 1 sees 3 pairs, width 2 sees 2, and width 4 merges 4 + 1
    // as a single pair, which ends the sort. An empty list or a single item ends after the first
    // pass with false.
    for (unsigned width = 1;; width *= 2) {
        unsigned pairs = 0;
        for (uint32_t c = First(list); c;) {
            // Why: a last run without a partner counts as a pair too; else a pass that merged one pair and
            // left a run over would end the sort with that run unmerged.
            ++pairs;
            uint32_t d = Advance(list, c, width);
            if (!d) break;
            // The end of the right run is fixed before merging. Moves happen only in front of e,
            // so it stays a valid boundary; 0 stands for the end of the list.
            const uint32_t e = Advance(list, d, width);
            // c walks the left run and d the right one. Runs 2 5 and 1 3: 1 moves before 2, c
            // steps over 2 to 5, 3 moves before 5, and d reaches e with 1 2 3 5. When c meets d,
            // the left run is used up and the rest is already in place.
            while (c != d && d != e) {
                if (h(c, d)) {
                    // Read before the move, because afterwards the item following d is c.
                    const uint32_t after = Next(list, d);
                    FrameReorder(d, 1, c);
                    d = after;
                    moved = true;
                } else {
                    c = Next(list, c);
                }
            }
            c = e;
        }
        if (pairs <= 1) return moved;
    }
}

// ---- Messages ----

void LayoutItems(const SList& state, const FrameMsgLayout& msg) {
    TArray<uint32_t> items;
    Collect(state.frameId, &items);
    // A custom function takes over the whole placement; nothing is stacked after it.
    if (state.layoutFunc) {
        state.layoutFunc(items, msg);
        return;
    }
    // y counts upwards from the bottom edge, so stacking starts at the full height and subtracts.
    // In a list 100 high, items of 30 and 20 get y = 70 and y = 50.
    float y = msg.height;
    for (unsigned i = 0; i < items.Count(); ++i) {
        MathVec2 size;
        FrameMeasure(&size, items[i], {msg.width, 0});
        y -= size.y;
        // Each item gets the full width of the list, whatever width it measured; only its height
        // is used.
        FrameSetRect(items[i], {0, y}, {msg.width, size.y});
    }
}

void MeasureItems(const SList& state, const FrameMsgMeasure& msg) {
    TArray<uint32_t> items;
    Collect(state.frameId, &items);
    // The custom function receives the message itself and has to store the answer through
    // msg.result, since the code below is skipped.
    if (state.measureFunc) {
        state.measureFunc(items, msg);
        return;
    }
    MathVec2 size = {0, 0};
    for (unsigned i = 0; i < items.Count(); ++i) {
        MathVec2 m;
        FrameMeasure(&m, items[i], {msg.width, 0});
        size.x = std::max(size.x, m.x);
        size.y += m.y;
    }
    // The widest item decides the width only with FIT_WIDTH; otherwise the list takes the width it
    // was offered. The height is the sum of the items in both cases.
    if (!FrameTestStyles(state.frameId, CTL_FRAMELIST_STYLE_FIT_WIDTH)) size.x = msg.width;
    *msg.result = size;
}

uint32_t AddItem(const SList& state, const CtlFrameListItemDesc& desc) {
    const uint32_t item =
        FrameCreate(state.frameId, desc.style | ITEM_STYLE, desc.code, desc.proc, desc.param, nullptr);
    // Sorting is tried only if the item is still a valid frame after creation. The extra layout
    // request is needed only when the item left the place where it was created.
    if (state.m_sortHandler && FrameIsValid(item) && InsertSorted(state.frameId, state.m_sortHandler, item))
        FrameInvalidateLayout(state.frameId);
    return item;
}

// Answers through the pointers in msg, each of which may be null. When shownOnly is set, hidden
// items are skipped in the direction of the search: forwards for NEXT and FIRST, backwards for
// PREV and LAST.
uint32_t RelatedItem(uint32_t list, const CtlFrameListRelated& msg, bool shownOnly) {
    uint32_t item = 0;
    switch (msg.relation) {
    case CTL_FRAMELIST_REL_NEXT:
    case CTL_FRAMELIST_REL_PREV: {
        // siblingCode is read for NEXT and PREV only, and must then name an existing item.
        const uint32_t sibling = FrameGetChild(list, msg.siblingCode);
        if (!sibling) ASSERT_TEXT("siblingFrameId");
        const unsigned rel =
            msg.relation == CTL_FRAMELIST_REL_NEXT ? FRAME_REL_CHILD_NEXT : FRAME_REL_CHILD_PREV;
        item = FrameGetRelated(list, rel, sibling);
        while (shownOnly && item && !FrameIsShown(item)) item = FrameGetRelated(list, rel, item);
        break;
    }
    case CTL_FRAMELIST_REL_FIRST:
        item = First(list);
        while (shownOnly && item && !FrameIsShown(item)) item = Next(list, item);
        break;
    case CTL_FRAMELIST_REL_LAST:
        item = Last(list);
        while (shownOnly && item && !FrameIsShown(item)) item = Prev(list, item);
        break;
    default:
        ASSERT_NO_CASE(msg.relation);
    }
    if (msg.frameId) *msg.frameId = item;
    // Code 0 is also the answer when there is no item, so a caller that uses 0 as a code has to
    // check the frame id.
    if (msg.code) *msg.code = item ? FrameGetChildCode(item) : 0;
    return item;
}

void MoveItem(uint32_t list, const CtlFrameListMove& msg) {
    const uint32_t item = ItemOf(list, msg.code);
    switch (msg.relation) {
    case CTL_FRAMELIST_REL_NEXT:
    case CTL_FRAMELIST_REL_PREV: {
        const uint32_t sibling = FrameGetChild(list, msg.siblingCode);
        if (!sibling) ASSERT_TEXT("siblingFrameId");
        // NEXT puts the item directly after the sibling, PREV directly before it.
        FrameReorder(item, msg.relation == CTL_FRAMELIST_REL_NEXT ? 0 : 1, sibling);
        break;
    }
    case CTL_FRAMELIST_REL_FIRST:
        // Without a sibling the modes refer to the ends: "after nothing" is the front of the list,
        // "before nothing" is the back.
        FrameReorder(item, 0, 0);
        break;
    case CTL_FRAMELIST_REL_LAST:
        FrameReorder(item, 1, 0);
        break;
    default:
        ASSERT_NO_CASE(msg.relation);
    }
    FrameInvalidateLayout(list);
}

MathRect ItemRect(uint32_t list, uint32_t code) {
    const uint32_t item = ItemOf(list, code);
    MathVec2 position, size, root;
    FrameGetGeometry(item, &position, &size, nullptr, nullptr);
    // The item's position is taken as a point in the list and mapped from there; the size is added
    // unmapped. A mapped point (10, 20) and a size of 100 by 30 give {10, 20, 110, 50}.
    FrameMapPoint(&root, list, position, 0);
    return {root.x, root.y, root.x + size.x, root.y + size.y};
}

void ShowItem(uint32_t list, const CtlFrameListShow& msg) {
    const uint32_t item = ItemOf(list, msg.code);
    // Remembered so that a call which changes nothing does not cause a new measure and layout.
    const unsigned was = FrameIsShown(item);
    FrameShow(item, msg.show);
    // With KEEP_HIDDEN the item holds its room either way, so neither size nor layout changes.
    if (FrameTestStyles(list, CTL_FRAMELIST_STYLE_KEEP_HIDDEN) || !FrameIsValid(list)) return;
    if (FrameIsValid(item) && FrameIsShown(item) != was) {
        FrameInvalidateSize(list);
        FrameInvalidateLayout(list);
    }
}

// Handles the list's own messages. msg is either an item code or a pointer to a request structure,
// depending on the message; answers go through result, and the return value is always 0.
int32_t ListMessage(const FrameMsgHdr* hdr, SList* state, uintptr_t msg, void* result) {
    const uint32_t list = hdr->frameId;
    switch (hdr->msgId) {
    case CTL_FRAMELIST_MSG_CLEAR:
        FrameDestroyChildren(list);
        break;
    case CTL_FRAMELIST_MSG_ADD_ITEM: {
        const uint32_t item = AddItem(*state, *(const CtlFrameListItemDesc*)msg);
        if (result) *(uint32_t*)result = item;
        break;
    }
    case CTL_FRAMELIST_MSG_REMOVE_ITEM:
        FrameDestroy(ItemOf(list, (uint32_t)msg));
        break;
    case CTL_FRAMELIST_MSG_GET_RELATED_ITEM:
    case CTL_FRAMELIST_MSG_GET_RELATED_SHOWN:
        RelatedItem(list, *(const CtlFrameListRelated*)msg,
                    hdr->msgId == CTL_FRAMELIST_MSG_GET_RELATED_SHOWN);
        break;
    // Looks the child up without ItemOf, so an unknown code is answered with 0 instead of an
    // assert; callers can use this to test whether an item exists.
    case CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID:
        if (!result) ASSERT_TEXT("itemFrameId");
        *(uint32_t*)result = FrameGetChild(list, (uint32_t)msg);
        break;
    case CTL_FRAMELIST_MSG_GET_ITEM_RECT:
        if (!result) ASSERT_TEXT("itemRect");
        *(MathRect*)result = ItemRect(list, (uint32_t)msg);
        break;
    // Hidden items count as well: a list with nothing but hidden items is not empty.
    case CTL_FRAMELIST_MSG_IS_EMPTY:
        if (!result) ASSERT_TEXT("isEmpty");
        *(int32_t*)result = First(list) ? 0 : 1;
        break;
    case CTL_FRAMELIST_MSG_IS_ITEM_SHOWN:
        if (!result) ASSERT_TEXT("isShown");
        *(int32_t*)result = (int32_t)FrameIsShown(ItemOf(list, (uint32_t)msg));
        break;
    case CTL_FRAMELIST_MSG_MOVE_ITEM:
        MoveItem(list, *(const CtlFrameListMove*)msg);
        break;
    case CTL_FRAMELIST_MSG_SORT:
        if (state->m_sortHandler && SortAll(list, state->m_sortHandler)) FrameInvalidateLayout(list);
        break;
    // For one item whose sort key has changed. The rest must still be in order; after several
    // changes the full sort is needed.
    case CTL_FRAMELIST_MSG_RESORT_ITEM: {
        const uint32_t item = ItemOf(list, (uint32_t)msg);
        if (state->m_sortHandler && PlaceSorted(list, state->m_sortHandler, item))
            FrameInvalidateLayout(list);
        break;
    }
    case CTL_FRAMELIST_MSG_SET_LAYOUT_FUNC:
        if (state->layoutFunc == (CtlFrameListLayoutFunc)msg) break;
        state->layoutFunc = (CtlFrameListLayoutFunc)msg;
        FrameInvalidateLayout(list);
        break;
    case CTL_FRAMELIST_MSG_SET_MEASURE_FUNC:
        if (state->measureFunc == (CtlFrameListMeasureFunc)msg) break;
        state->measureFunc = (CtlFrameListMeasureFunc)msg;
        FrameInvalidateSize(list);
        break;
    case CTL_FRAMELIST_MSG_SET_SORT_HANDLER:
        // Setting the same handler again does not sort; CTL_FRAMELIST_MSG_SORT does that. A new
        // handler sorts the present items at once, which InsertSorted and PlaceSorted depend on
        // later. Setting null keeps the current order.
        if (state->m_sortHandler == (CtlFrameListSortHandler)msg) break;
        state->m_sortHandler = (CtlFrameListSortHandler)msg;
        if (state->m_sortHandler && SortAll(list, state->m_sortHandler)) FrameInvalidateLayout(list);
        break;
    case CTL_FRAMELIST_MSG_SHOW_ITEM:
        ShowItem(list, *(const CtlFrameListShow*)msg);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

// Handles creation and destruction first, since the state does not exist before the one and is
// gone after the other. Toolkit messages come next, and ids from FRAME_MSG_EX on go to
// ListMessage.
int32_t CtlFrameListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SList* state = hdr->param ? (SList*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        if (*hdr->param) ASSERT_TEXT("!*hdr.param");
        *hdr->param = (uintptr_t) new SList{hdr->frameId, nullptr, nullptr, nullptr};
        return 0;
    case FRAME_MSG_DESTROY:
        delete state;
        *hdr->param = 0;
        return 0;
    default:
        break;
    }
    if (!hdr->frameId) return 0; // the class registry's messages
    if (!state) ASSERT_TEXT("ptr");
    switch (hdr->msgId) {
    case FRAME_MSG_GAMEPAD_TARGET:
        // Offers the first child as the gamepad target, whether it is shown or not; with an empty
        // list the result stays untouched.
        if (const uint32_t first = First(hdr->frameId); first && result)
            ((FrameGamepadTarget*)result)->frameId = first;
        return 0;
    case FRAME_MSG_NOTIFY: {
        // Why: a copy, so that the parent may not change what the item sent.
        FrameNotifyRecord copy = *(const FrameNotifyRecord*)msg;
        // Only notifications from FRAME_NOTIFY_EX on are passed to the parent, wrapped in
        // CTL_FRAMELIST_NOTIFY_ITEM. The record is a local, so the parent may use its address only
        // during the call.
        if (copy.notifyId >= FRAME_NOTIFY_EX)
            FrameNotify(hdr->frameId, CTL_FRAMELIST_NOTIFY_ITEM, (uintptr_t)&copy, 0);
        return 0;
    }
    case FRAME_MSG_LAYOUT:
        LayoutItems(*state, *(const FrameMsgLayout*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        MeasureItems(*state, *(const FrameMsgMeasure*)msg);
        return 0;
    default:
        break;
    }
    if (hdr->msgId < FRAME_MSG_EX) return 0;
    return ListMessage(hdr, state, msg, result);
}

// ---- The selection class ----

namespace {

void Deselect(SSelection* sel) {
    if (!sel->hasSelection) return;
    // Cleared before anyone is told, so that a handler asking for the selection finds none and a
    // nested Deselect returns at once.
    sel->hasSelection = 0;
    const uint32_t item = ItemOf(sel->frameId, sel->code);
    FrameSendMsg(item, CTL_FRAMELIST_ITEM_MSG_DESELECTED, 0, nullptr);
    if (FrameIsValid(sel->frameId)) FrameNotify(sel->frameId, CTL_FRAMELIST_NOTIFY_DESELECTED, sel->code, 0);
}

void SelectItem(SSelection* sel, uint32_t code) {
    // Selecting the selected item again sends no messages.
    if (sel->hasSelection && sel->code == code) return;
    // The old item is finished first. Going from code 3 to 5, item 3 gets its message, the parent
    // hears that 3 was deselected, then item 5 gets its message and the parent hears that 5 was
    // selected.
    Deselect(sel);
    if (!FrameIsValid(sel->frameId)) return;
    sel->hasSelection = 1;
    sel->code = code;
    const uint32_t item = ItemOf(sel->frameId, code);
    // A hidden item must not be selected, which is why hiding the selected item goes through
    // MoveOn first.
    if (!FrameIsShown(item)) ASSERT_TEXT("FrameIsShown(itemFrameId)");
    FrameSendMsg(item, CTL_FRAMELIST_ITEM_MSG_SELECTED, 0, nullptr);
    if (FrameIsValid(sel->frameId)) FrameNotify(sel->frameId, CTL_FRAMELIST_NOTIFY_SELECTED, code, 0);
}

// Any shown item further on wins over one before, even a closer one: with A shown, B given, C
// hidden and D shown, the answer is D. The given item itself is never returned, so it may still be
// visible.
uint32_t NearestShown(uint32_t list, uint32_t item) {
    for (uint32_t n = Next(list, item); n; n = Next(list, n))
        if (FrameIsShown(n)) return n;
    for (uint32_t p = Prev(list, item); p; p = Prev(list, p))
        if (FrameIsShown(p)) return p;
    return 0;
}

// Gives up the selected item: with the MOVE_ON style a neighbour takes over, otherwise or without
// a shown neighbour nothing stays selected. It must run while the item is still in the list, as
// the neighbours are found from it.
void MoveOn(SSelection* sel) {
    if (!sel->hasSelection) return;
    const uint32_t list = sel->frameId;
    if (!FrameTestStyles(list, CTL_FRAMELIST_SEL_STYLE_MOVE_ON)) {
        Deselect(sel);
        return;
    }
    const uint32_t next = NearestShown(list, ItemOf(list, sel->code));
    if (next)
        SelectItem(sel, FrameGetChildCode(next));
    else
        Deselect(sel);
}

// An item's notification: 8 selects it, 7 drops it; both end here. Others go on to the list.
bool ItemNotify(SSelection* sel, const FrameNotifyRecord& record) {
    if (record.notifyId == CTL_FRAMELIST_ITEM_NOTIFY_SELECT) {
        SelectItem(sel, record.childCode);
        return true;
    }
    if (record.notifyId == CTL_FRAMELIST_ITEM_NOTIFY_DESELECT) {
        // A deselect request from an item that is not selected changes nothing, but is still
        // consumed.
        if (sel->hasSelection && sel->code == record.childCode) MoveOn(sel);
        return true;
    }
    return false;
}

} // namespace

// Adds a selection on top of CtlFrameListProc. Messages that remove or hide items adjust the
// selection first and then go to the base procedure; the selection's own messages end here.
int32_t CtlFrameListSelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SSelection* sel = hdr->param ? (SSelection*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlFrameListProc;
        return 0;
    case FRAME_MSG_CREATE:
        if (*hdr->param) ASSERT_TEXT("!*hdr.param");
        *hdr->param = (uintptr_t) new SSelection{hdr->frameId, 0, 0};
        // The base procedure has to see creation too, because it allocates the SList that the list
        // messages work on.
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        delete sel;
        *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    if (!hdr->frameId) return FrameCallBaseProc(hdr, msg, result); // the class registry's messages
    if (!sel) ASSERT_TEXT("ptr");
    switch (hdr->msgId) {
    case FRAME_MSG_NOTIFY:
        if (ItemNotify(sel, *(const FrameNotifyRecord*)msg)) return 0;
        break;
    case CTL_FRAMELIST_MSG_CLEAR:
        // Before the base destroys the children, since Deselect still sends a message to the
        // selected item.
        Deselect(sel);
        break;
    case CTL_FRAMELIST_MSG_ADD_ITEM: {
        // A local takes the new id because the caller may pass no result, while the check below
        // needs the id.
        uint32_t item = 0;
        FrameCallBaseProc(hdr, msg, &item);
        if (result) *(uint32_t*)result = item;
        const uint32_t list = hdr->frameId;
        // The item is selected only when it is the sole child, hidden ones included. Adding to a
        // list that has items never changes the selection, even if nothing is selected.
        if (FrameIsValid(list) && FrameTestStyles(list, CTL_FRAMELIST_SEL_STYLE_SELECT_FIRST) &&
            FrameIsValid(item) && First(list) == item && Last(list) == item)
            SelectItem(sel, FrameGetChildCode(item));
        return 0;
    }
    case CTL_FRAMELIST_MSG_REMOVE_ITEM:
        if (sel->hasSelection && sel->code == (uint32_t)msg) MoveOn(sel);
        break;
    case CTL_FRAMELIST_MSG_SHOW_ITEM: {
        const CtlFrameListShow& show = *(const CtlFrameListShow*)msg;
        // Moved on before the base hides the item. Showing an item leaves the selection alone.
        if (!show.show && sel->hasSelection && sel->code == show.code) MoveOn(sel);
        break;
    }
    case CTL_FRAMELIST_MSG_CLEAR_SELECTION:
        Deselect(sel);
        return 0;
    case CTL_FRAMELIST_MSG_GET_SELECTION:
        if (!result) ASSERT_TEXT("selection");
        *(CtlFrameListSelection*)result = {sel->hasSelection, sel->hasSelection ? sel->code : 0};
        return 0;
    case CTL_FRAMELIST_MSG_SELECT_ITEM:
        SelectItem(sel, (uint32_t)msg);
        return 0;
    default:
        break;
    }
    // The messages sent while changing the selection can lead to the list being destroyed; the
    // base must not get the message then.
    if (!FrameIsValid(hdr->frameId)) return 0;
    return FrameCallBaseProc(hdr, msg, result);
}

// ---- Thin functions ----

void CtlFrameListClear(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_CLEAR, 0, nullptr);
}

// Returns the new item's frame id, or 0 if nobody answers the message. desc lives on the stack,
// which is enough because the answer is ready when FrameSendMsg returns.
uint32_t CtlFrameListAddItem(uint32_t frameId, uint32_t style, uint32_t code, FrameProc proc,
                             uintptr_t param) {
    const CtlFrameListItemDesc desc = {style, code, proc, param};
    uint32_t item = 0;
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_ADD_ITEM, (uintptr_t)&desc, &item);
    return item;
}

void CtlFrameListRemoveItem(uint32_t frameId, uint32_t code) {
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_REMOVE_ITEM, code, nullptr);
}

// The answers travel through the pointers inside msg, hence no result argument. siblingCode
// matters only for the NEXT and PREV relations.
void CtlFrameListGetRelatedItem(uint32_t frameId, int32_t relation, uint32_t siblingCode,
                                uint32_t* itemFrameId, uint32_t* itemCode) {
    CtlFrameListRelated msg = {relation, siblingCode, itemFrameId, itemCode};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_GET_RELATED_ITEM, (uintptr_t)&msg, nullptr);
}

void CtlFrameListGetRelatedShownItem(uint32_t frameId, int32_t relation, uint32_t siblingCode,
                                     uint32_t* itemFrameId, uint32_t* itemCode) {
    CtlFrameListRelated msg = {relation, siblingCode, itemFrameId, itemCode};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_GET_RELATED_SHOWN, (uintptr_t)&msg, nullptr);
}

uint32_t CtlFrameListGetItemFrameId(uint32_t frameId, uint32_t code) {
    uint32_t item = 0;
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, code, &item);
    return item;
}

MathRect CtlFrameListGetItemRect(uint32_t frameId, uint32_t code) {
    MathRect rect = {0, 0, 0, 0};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_GET_ITEM_RECT, code, &rect);
    return rect;
}

uint32_t CtlFrameListIsEmpty(uint32_t frameId) {
    int32_t empty = 0;
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_IS_EMPTY, 0, &empty);
    return (uint32_t)empty;
}

uint32_t CtlFrameListIsItemShown(uint32_t frameId, uint32_t code) {
    int32_t shown = 0;
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_IS_ITEM_SHOWN, code, &shown);
    return (uint32_t)shown;
}

void CtlFrameListMoveItem(uint32_t frameId, uint32_t code, int32_t relation, uint32_t siblingCode) {
    const CtlFrameListMove msg = {code, relation, siblingCode};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_MOVE_ITEM, (uintptr_t)&msg, nullptr);
}

void CtlFrameListSort(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SORT, 0, nullptr);
}

void CtlFrameListResortItem(uint32_t frameId, uint32_t code) {
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_RESORT_ITEM, code, nullptr);
}

// Null brings back the built-in stacking. The measure function is set separately, so a custom
// layout that needs another size than the stacked one needs both.
void CtlFrameListSetLayoutFunc(uint32_t frameId, CtlFrameListLayoutFunc func) {
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SET_LAYOUT_FUNC, (uintptr_t)func, nullptr);
}

void CtlFrameListSetMeasureFunc(uint32_t frameId, CtlFrameListMeasureFunc func) {
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SET_MEASURE_FUNC, (uintptr_t)func, nullptr);
}

void CtlFrameListSetSortHandler(uint32_t frameId, CtlFrameListSortHandler handler) {
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SET_SORT_HANDLER, (uintptr_t)handler, nullptr);
}

void CtlFrameListShowItem(uint32_t frameId, uint32_t code, uint32_t show) {
    const CtlFrameListShow msg = {code, show};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SHOW_ITEM, (uintptr_t)&msg, nullptr);
}

void CtlFrameListClearSelection(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_CLEAR_SELECTION, 0, nullptr);
}

// Returns whether something is selected and stores the code, 0 if nothing is. A plain list without
// the selection class ignores the message, so the initial zeros then report no selection.
uint32_t CtlFrameListGetSelection(uint32_t frameId, uint32_t* selectedCode) {
    if (!selectedCode) ASSERT_TEXT("selectedCode");
    CtlFrameListSelection selection = {0, 0};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_GET_SELECTION, 0, &selection);
    *selectedCode = selection.code;
    return selection.hasSelection;
}

// The code must belong to a shown item; the request has an effect only on lists of the selection
// class.
void CtlFrameListSelectItem(uint32_t frameId, uint32_t code) {
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SELECT_ITEM, code, nullptr);
}
