// InvBag.cpp: the bag pane: its grid, its slots kept in step with the item module, trade locks, and the use
// of an item by a double click.
#include "Vq/Ui/Game/Inventory/InvBag.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a copy of one bag slot's item ids with a child place for each entry, and turns the item
// module's broadcasts into updates of the places concerned. Gestures go the other way: a drop or
// double click leaves the copy alone and sends out a request, and the copy changes only when a
// broadcast reports the result. The grid functions take scale, style and preceding slot count as
// arguments, so layout and measuring agree on columns and rows. Using an item ends in a request,
// an immediate use, or an apply mode started on its place.
constexpr float INV_BAG_STEP = 41, INV_BAG_ROW = 50, INV_BAG_SLOT_W = 39, INV_BAG_SLOT_H = 48;
// Edge and border belong together: at scale 1 the fifth slot ends at 4 + 4 * 41 + 39 = 207 in a
// pane 5 * 41 + 6 = 211 wide, which leaves the same 4 on the right as on the left.
constexpr float INV_BAG_EDGE = 4, INV_BAG_BORDER = 6, INV_BAG_MOBILE_EXTRA = 20;
constexpr unsigned INV_BAG_COLUMNS = 5;
// The two values differ only in bit 0x20, which RefreshSlot uses for items that belong to an
// equipment set.
constexpr uint32_t INV_BAG_SLOT_FLAGS = 0xA05, INV_BAG_SLOT_FLAGS_SET = 0xA25;
constexpr uint32_t INV_BAG_KEY_FIRST = 178;
// Bag slots 0-4 get a title, but only 0-3 have a key: 178 to 181, counted from INV_BAG_KEY_FIRST.
constexpr uint32_t INV_BAG_INVENTORY_BAGS = 5, INV_BAG_KEYED_BAGS = 4;
constexpr uint32_t INV_BAG_NAME_FLAGS = 2;
constexpr uint32_t INV_BAG_PREF_TINT = 88;
constexpr uint32_t INV_BAG_ITEM_FLAG_APPLIED = 0x1000000;
constexpr uint32_t INV_BAG_TOOL_KIND_NONE = 10;

// Apply-mode art and sounds.
enum : uint32_t {
    INV_ART_APPLY_UPGRADE = 111825,
    INV_ART_APPLY_DYE = 9079,
    INV_ART_APPLY_TOOL_KIND_1 = 152353,
    INV_TEXTURE_FLAGS_PLAIN = 4,
    INV_TEXTURE_FLAGS_DYE = 0x44,
    INV_SOUND_DYE_PICKED = 91633,
    INV_SOUND_TOOL_PICKED = 91621,
};

class InvBag : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to the create parameter, the bag slot; without a record the pane shows
        // bag slot 0. The slot stays fixed for the pane's life.
        m_bagSlot = record ? (uint32_t) * (const uintptr_t*)record : 0;
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        InvCallsGet().bagItems((int32_t)m_bagSlot, &m_items);
        CreateSlots();
        SetTitles();
        FrameSubscribeMsg(frameId, FRAME_MSG_KEY_REMAP);
        for (uint32_t id : {UI_MSG_BAG_CHANGED, UI_MSG_BAGS_SWAPPED, UI_MSG_BAG_REMOVED, UI_MSG_BAG_RESIZED,
                            UI_MSG_ITEM_ADDED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_UPDATED, UI_MSG_TRADE_ITEM_OFFERED,
                            UI_MSG_TRADE_ITEM_WITHDRAWN, (uint32_t)PREF_MSG_FLAG})
            FrameSubscribeMsg(frameId, id);
        // The trade broadcasts report only later changes, so items already on offer are locked
        // here. This has to follow CreateSlots, as Lock reaches the places through the children.
        TArray<uint32_t> offered;
        InvCallsGet().tradeOffered(&offered);
        for (unsigned i = 0; i < offered.Count(); ++i) Lock(offered[i], true);
        // Taken while m_scale is still 1 and the items are read, so this is the unscaled size that
        // Scale compares against.
        FrameGetPreferredSize(&m_baseSize, frameId);
        if (!FrameTestStyles(frameId, INV_BAG_STYLE_NO_TITLE_BAR)) FrameAddClass(frameId, UiCtlTitleBarProc, 0);
    }

    void OnKeyRemap() override { SetTitles(); }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Only layer 5 carries the border, and continuous panes draw none, since a border would
        // cut the shared grid apart.
        if (!(content.layerMask & (1u << 5)) || FrameTestStyles(frameId, INV_BAG_STYLE_CONTINUOUS)) return;
        FrameContentAddArtGrid(frameId, content.window, UiArtPath(INV_BAG_ART_BORDER).text, {32, 32}, 7, 0, 5,
                               nullptr);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Kept in a field because OnMeasure works with the scale of the last layout.
        m_scale = Scale(layout.width, layout.height);
        const InvBagGrid grid =
            InvBagGridGet(layout.width, layout.height, m_scale, Style(), SlotsBefore());
        for (unsigned i = 0; i < m_items.Count(); ++i)
            if (const uint32_t slot = FrameGetChild(frameId, INV_BAG_CHILD_FIRST_SLOT + i))
                FrameSetRect(slot, InvBagSlotPosition(grid, i), {grid.slotWidth, grid.slotHeight});
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        *measure.result = InvBagMeasure(measure.width, m_scale, Style(), SlotsBefore(), m_items.Count(),
                                        InvCallsGet().mobileHud());
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Checked before the subtraction, which is unsigned and would wrap for a lower code.
        if (notify.childCode < INV_BAG_CHILD_FIRST_SLOT) return;
        const uint32_t index = notify.childCode - INV_BAG_CHILD_FIRST_SLOT;
        if (index >= m_items.Count()) return;
        const InvCalls& calls = InvCallsGet();
        switch (notify.notifyId) {
        case INV_SLOT_NOTIFY_BOOK_DROP:
            if (notify.wparam) {
                const InvBookDrag& book = *(const InvBookDrag*)notify.wparam;
                calls.takeFromBook(book.item, book.page, m_bagSlot, index);
            }
            break;
        case INV_SLOT_NOTIFY_DOUBLE:
            if (m_items[index]) InvBagUseItem(frameId, m_items[index]);
            break;
        case INV_SLOT_NOTIFY_MOVE_DROP:
            if (notify.wparam) {
                const InvSlotMoveDrop& drop = *(const InvSlotMoveDrop*)notify.wparam;
                // A split needs a stack of at least two; a split drop of a single item goes out as
                // an ordinary move with 0.
                const InvMoveRequest request = {drop.item, m_bagSlot, index,
                                                drop.split && calls.itemQuantity(drop.item) >= 2 ? 1u : 0u};
                FrameBroadcastMsg(UI_MSG_ITEM_MOVE_REQUEST, (uintptr_t)&request, nullptr);
            }
            break;
        case INV_SLOT_NOTIFY_DRAG_ENDED: FrameNotify(frameId, INV_BAG_NOTIFY_DRAG_ENDED, 0, 0); break;
        default: break;
        }
    }

    // The put message comes before the general null check because it does its own. Broadcasts that
    // arrive without a record are claimed unread from UI_MSG_BASE up; lower ids are passed on.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == INV_BAG_MSG_PUT) {
            if (msg) {
                const InvBagPut& put = *(const InvBagPut*)msg;
                // A put names only the bag, as with a drop on a tab, so INV_SLOT_ANY stands in for
                // the index that a drop on a place would give.
                const InvMoveRequest request = {put.item, m_bagSlot, INV_SLOT_ANY,
                                                put.split && InvCallsGet().itemQuantity(put.item) >= 2 ? 1u : 0u};
                FrameBroadcastMsg(UI_MSG_ITEM_MOVE_REQUEST, (uintptr_t)&request, nullptr);
            }
            return true;
        }
        if (!msg) return hdr->msgId >= UI_MSG_BASE;
        switch (hdr->msgId) {
        case UI_MSG_BAG_CHANGED:
            if (((const ItemUiBagSlot*)msg)->bagSlot == m_bagSlot) Reread(0);
            return true;
        case UI_MSG_BAGS_SWAPPED: {
            const ItemUiBagsSwapped& swapped = *(const ItemUiBagsSwapped*)msg;
            // A swap ends the pane instead of refilling it; the all-bags window adds new panes on
            // the same broadcast.
            if (swapped.first == m_bagSlot || swapped.second == m_bagSlot) FrameDestroy(frameId);
            return true;
        }
        case UI_MSG_BAG_REMOVED:
            if (((const ItemUiBagSlot*)msg)->bagSlot == m_bagSlot) FrameDestroy(frameId);
            return true;
        case UI_MSG_BAG_RESIZED:
            if (((const ItemUiBagResized*)msg)->bagSlot == m_bagSlot) Resized();
            return true;
        case UI_MSG_ITEM_ADDED:
        case UI_MSG_ITEM_REMOVED: {
            const ItemUiBagItem& record = *(const ItemUiBagItem*)msg;
            if (record.bagSlot != m_bagSlot) return true;
            // Why: the index is server data; one past the pane's slots is dropped instead of asserted.
            if (record.slot >= m_items.Count()) {
                LogMsg(LOG_ERROR, "InvBag: item %u at index %u of bag slot %u holding %u slots; dropped", record.item,
                       record.slot, m_bagSlot, m_items.Count());
                return true;
            }
            // The record already tells what changed, so one entry and its place are updated
            // without reading the bag again.
            m_items[record.slot] = hdr->msgId == UI_MSG_ITEM_ADDED ? record.item : 0;
            RefreshSlot(record.slot);
            return true;
        }
        case UI_MSG_ITEM_UPDATED: Reread(*(const uint32_t*)msg); return true;
        case UI_MSG_TRADE_ITEM_OFFERED: Lock(*(const uint32_t*)msg, true); return true;
        case UI_MSG_TRADE_ITEM_WITHDRAWN: Lock(*(const uint32_t*)msg, false); return true;
        case PREF_MSG_FLAG:
            // This preference affects only how places are drawn, so they are redrawn and their
            // items left alone.
            if (((const PrefMsg*)msg)->pref == INV_BAG_PREF_TINT)
                for (unsigned i = 0; i < m_items.Count(); ++i)
                    if (const uint32_t slot = FrameGetChild(frameId, INV_BAG_CHILD_FIRST_SLOT + i))
                        FrameContentInvalidate(slot);
            return true;
        default: return false;
        }
    }

private:
    // Passes on only the two style bits that the grid functions look at.
    uint32_t Style() const { return FrameTestStyles(frameId, INV_BAG_STYLE_WIDE | INV_BAG_STYLE_CONTINUOUS); }

    // Takes the larger of the two ratios: a pane of base size 211 by 126 laid out at 422 by 189
    // has ratios 2 and 1.5 and gets scale 2. Without the mobile HUD, or before a base size is
    // known, the scale is 1.
    float Scale(float width, float height) const {
        if (!InvCallsGet().mobileHud() || m_baseSize.x <= 0 || m_baseSize.y <= 0) return 1;
        return std::max(width / m_baseSize.x, height / m_baseSize.y);
    }

    // Adds up the slots of the lower bag slots: with bags of 20 and 5 in bag slots 0 and 1, the
    // pane of bag slot 2 gets 25. Separate panes start their own grid and get 0.
    uint32_t SlotsBefore() const {
        if (!FrameTestStyles(frameId, INV_BAG_STYLE_CONTINUOUS)) return 0;
        uint32_t total = 0;
        for (uint32_t slot = 0; slot < m_bagSlot && slot < ITEM_BAG_SLOTS; ++slot)
            total += InvCallsGet().bagSlotCount((int32_t)slot);
        return total;
    }

    // The child codes run without a gap from INV_BAG_CHILD_FIRST_SLOT; InvBagPlaceOf depends on
    // that, as it stops at the first missing code.
    void CreateSlots() {
        for (unsigned i = 0; i < m_items.Count(); ++i) {
            FrameCreate(frameId, 0, INV_BAG_CHILD_FIRST_SLOT + i, InvSlotProc, 0, nullptr);
            RefreshSlot(i);
        }
    }

    // Brings one place in line with m_items, which must be updated first. Item 0 is sent as well,
    // since that is what empties the place.
    void RefreshSlot(unsigned i) {
        const uint32_t slot = FrameGetChild(frameId, INV_BAG_CHILD_FIRST_SLOT + i);
        if (!slot) return;
        const uint32_t item = m_items[i];
        FrameSendMsg(slot, INV_SLOT_MSG_SET_ITEM, item, nullptr);
        const bool inSet = item && InvCallsGet().itemEquipSetMask(item);
        FrameSendMsg(slot, INV_SLOT_MSG_SET_FLAGS, inSet ? INV_BAG_SLOT_FLAGS_SET : INV_BAG_SLOT_FLAGS, nullptr);
    }

    // Reads the items again and refreshes the slots holding item (every slot for 0).
    void Reread(uint32_t item) {
        TArray<uint32_t> items;
        InvCallsGet().bagItems((int32_t)m_bagSlot, &items);
        // Why: a count that differs from the slots is the resize broadcast's to handle; the slots stay.
        if (items.Count() != m_items.Count()) {
            LogMsg(LOG_ERROR, "InvBag: bag slot %u reads %u items for %u slots; left as shown", m_bagSlot,
                   items.Count(), m_items.Count());
            return;
        }
        for (unsigned i = 0; i < items.Count(); ++i) {
            // Compares the old and the new entry before the old one is overwritten: an item that
            // went from place 2 to place 7 refreshes both.
            const bool refresh = !item || m_items[i] == item || items[i] == item;
            m_items[i] = items[i];
            if (refresh) RefreshSlot(i);
        }
    }

    // The items are read before the places are made, because their count sets the number of
    // places. All children are replaced, not just the ones added or lost.
    void Resized() {
        m_items.Clear();
        InvCallsGet().bagItems((int32_t)m_bagSlot, &m_items);
        FrameDestroyChildren(frameId);
        CreateSlots();
        FrameInvalidateSize(frameId);
        // Sent last, when the new places stand: the all-bags window answers by clearing its list,
        // this pane included.
        FrameNotify(frameId, INV_BAG_NOTIFY_RESIZED, 0, 0);
    }

    // The trade messages name an item without its bag, so a pane that does not hold it simply does
    // nothing.
    void Lock(uint32_t item, bool locked) {
        if (!item) return;
        for (unsigned i = 0; i < m_items.Count(); ++i)
            if (m_items[i] == item) {
                if (const uint32_t slot = FrameGetChild(frameId, INV_BAG_CHILD_FIRST_SLOT + i))
                    FrameSendMsg(slot, INV_SLOT_MSG_SET_LOCKED, locked ? 1 : 0, nullptr);
                return;
            }
    }

    // Bag slots from 5 up, storage among them, keep whatever title they have. A missing name or
    // key gives an empty text, which also clears an earlier one after a key remap.
    void SetTitles() {
        if (m_bagSlot >= INV_BAG_INVENTORY_BAGS) return;
        const InvCalls& calls = InvCallsGet();
        const wchar* name = calls.itemName(calls.bagItemId((int32_t)m_bagSlot), INV_BAG_NAME_FLAGS);
        FrameSetTitle(frameId, name ? name : u"");
        const wchar* hotkey = nullptr;
        if (m_bagSlot < INV_BAG_KEYED_BAGS) {
            unsigned index = 0;
            uint32_t osKey = 0;
            // Only the first key bound to the action is shown.
            if (FrameEnumOsKeys(INV_BAG_KEY_FIRST + m_bagSlot, &index, &osKey)) hotkey = calls.osKeyName(osKey);
        }
        FrameSetHotkeyText(frameId, hotkey ? hotkey : u"");
    }

    uint32_t m_bagSlot = 0;
    // Entry i is the item in child INV_BAG_CHILD_FIRST_SLOT + i, 0 for an empty place. The count
    // changes only together with the children, in Resized.
    TArray<uint32_t> m_items;
    MathVec2 m_baseSize = {0, 0};
    float m_scale = 1;
};

// The place of a pane holding item, searched from the last slot back; 0 when none.
uint32_t InvBagPlaceOf(uint32_t pane, uint32_t item) {
    uint32_t found = 0;
    // Goes through all places and lets a later match replace an earlier one, which gives the last
    // place holding the item.
    for (uint32_t code = INV_BAG_CHILD_FIRST_SLOT;; ++code) {
        const uint32_t slot = FrameGetChild(pane, code);
        if (!slot) break;
        uint32_t held = 0;
        FrameSendMsg(slot, INV_SLOT_MSG_GET_ITEM, 0, &held);
        if (held == item) found = slot;
    }
    return found;
}

// Takes over the texture handle: it is closed here once the message is sent, so callers must not
// use it again. Salvage passes null and has nothing to close.
void InvBagApply(uint32_t slot, uint32_t kind, HGrTexture texture) {
    const InvSlotApply apply = {kind, texture};
    FrameSendMsg(slot, INV_SLOT_MSG_APPLY, (uintptr_t)&apply, nullptr);
    if (texture) HandleClose(texture);
}

// Starts the apply mode on the item's place, or uses the item directly when its type needs no
// target. Nothing happens when the pane no longer shows the item or its data cannot be read.
void InvBagApplyOrUse(uint32_t pane, uint32_t item) {
    const InvCalls& calls = InvCallsGet();
    const uint32_t slot = InvBagPlaceOf(pane, item);
    InvItemInfo info;
    if (!slot || !calls.itemInfo(item, &info)) return;
    InvSlotState state = {};
    FrameSendMsg(slot, INV_SLOT_MSG_GET_STATE, 0, &state);
    // Why: an item already on the cursor stays there; a second apply would take the cursor twice.
    if (state.holdsOverlay || (state.flags & INV_SLOT_FLAG_HELD)) return;
    uint32_t toolKind = info.type == 29 ? calls.itemToolKind(item) : 0;
    if (info.type == 29 && toolKind == INV_BAG_TOOL_KIND_NONE) {
        // Why: the kind is item data; a tool without one is used like any other tool.
        LogMsg(LOG_ERROR, "InvBagUseItem: tool %u has no tool kind; used as any other tool", item);
        toolKind = 0;
    }
    bool useAtOnce = false;
    const uint32_t kind = InvSlotApplyKind(info.type, toolKind, &useAtOnce);
    // Leaves before any texture is made, so nothing is put on the cursor.
    if (useAtOnce) {
        calls.useItem(item);
        return;
    }
    switch (kind) {
    case MOUSE_OP_APPLY_UPGRADE:
        InvBagApply(slot, kind, calls.overlayTexture(INV_ART_APPLY_UPGRADE, INV_TEXTURE_FLAGS_PLAIN, 0, 0));
        break;
    case MOUSE_OP_APPLY_DYE:
        // The only picture made from the item's own dye and flags; the others pass zeros.
        InvBagApply(slot, kind, calls.overlayTexture(INV_ART_APPLY_DYE, INV_TEXTURE_FLAGS_DYE, info.dye, info.flags));
        calls.playSound(INV_SOUND_DYE_PICKED);
        break;
    case MOUSE_OP_APPLY_OTHER:
        InvBagApply(slot, kind, calls.overlayTexture(INV_ART_APPLY_DYE, INV_TEXTURE_FLAGS_PLAIN, 0, 0));
        break;
    case MOUSE_OP_APPLY_TOOL:
        InvBagApply(slot, kind,
                    calls.overlayTexture(toolKind == 1 ? INV_ART_APPLY_TOOL_KIND_1 : INV_ART_APPLY_UPGRADE,
                                         INV_TEXTURE_FLAGS_PLAIN, 0, 0));
        calls.playSound(INV_SOUND_TOOL_PICKED);
        break;
    case MOUSE_OP_APPLY_SALVAGE:
        InvBagApply(slot, kind, nullptr);
        calls.playSound(INV_SOUND_TOOL_PICKED);
        break;
    default: break;
    }
}

} // namespace

InvBagGrid InvBagGridGet(float width, float height, float scale, uint32_t style, uint32_t slotsBefore) {
    InvBagGrid grid = {};
    grid.columns = INV_BAG_COLUMNS;
    if (style & INV_BAG_STYLE_WIDE) {
        const float fit = std::floor(width / (INV_BAG_STEP * scale));
        // A wide pane 665 across at scale 1 gets floor(665 / 41) = 16 columns. Fewer than 5 falls
        // back to the standard count, and the upper bound keeps an infinite or huge quotient away
        // from the cast to unsigned.
        if (fit >= INV_BAG_COLUMNS && fit < 4096) grid.columns = (unsigned)fit;
    }
    // The column where this bag goes on in the row the previous bag left open: 25 slots before it
    // in 16 columns give 9. At 0 the bag starts a new row.
    grid.continuation = (style & INV_BAG_STYLE_CONTINUOUS) ? slotsBefore % grid.columns : 0;
    grid.topMargin = (style & INV_BAG_STYLE_CONTINUOUS) ? (grid.continuation ? 0.0f : 2.0f) : INV_BAG_EDGE;
    // y grows upward. When continuing, the first row begins at the pane's top edge and reaches
    // above it, into the last row of the pane before, which stands on that pane's lower edge.
    // Otherwise the row lies inside the pane, below the margin.
    grid.first.y = height - grid.topMargin * scale - (grid.continuation ? 0 : INV_BAG_SLOT_H * scale);
    grid.first.x = INV_BAG_EDGE + INV_BAG_STEP * (float)grid.continuation * scale;
    grid.slotWidth = INV_BAG_SLOT_W * scale;
    grid.slotHeight = INV_BAG_SLOT_H * scale;
    grid.stepX = INV_BAG_STEP * scale;
    grid.stepY = INV_BAG_ROW * scale;
    return grid;
}

// The first row holds only the columns left over: with 16 columns and continuation 9, indexes 0-6
// fill it, and index 7 starts row 1 at the left edge.
MathVec2 InvBagSlotPosition(const InvBagGrid& grid, unsigned index) {
    const unsigned firstRow = grid.columns - grid.continuation;
    if (index < firstRow) return {grid.first.x + grid.stepX * (float)index, grid.first.y};
    const unsigned rest = index - firstRow;
    const unsigned row = rest / grid.columns + 1, column = rest % grid.columns;
    return {INV_BAG_EDGE + grid.stepX * (float)column, grid.first.y - grid.stepY * (float)row};
}

MathVec2 InvBagMeasure(float availableWidth, float scale, uint32_t style, uint32_t slotsBefore, unsigned slotCount,
                       bool mobile) {
    // Height 0 will do here, since only the columns and the continuation are used.
    const InvBagGrid grid = InvBagGridGet(availableWidth, 0, scale, style, slotsBefore);
    // These slots sit in the previous pane's last row and add no height. With 16 columns and 25
    // slots before, a bag of 20 puts 7 there and keeps 13, which makes one row, 50 high at scale
    // 1.
    const unsigned continued = grid.continuation ? grid.columns - grid.continuation : 0;
    const unsigned remaining = slotCount > continued ? slotCount - continued : 0;
    const unsigned rows = (remaining + grid.columns - 1) / grid.columns;
    // The height stays 1 when no row is left, whatever the scale; InvAggregateLayoutItems
    // recognizes such a pane by it.
    MathVec2 size = {scale * (INV_BAG_STEP * (float)grid.columns + INV_BAG_BORDER), 1};
    if (rows) {
        size.y = (style & INV_BAG_STYLE_CONTINUOUS) ? scale * INV_BAG_ROW * (float)rows
                                                   : scale * (INV_BAG_ROW * (float)rows + INV_BAG_BORDER);
    }
    if (mobile) size.y += INV_BAG_MOBILE_EXTRA * scale;
    return size;
}

// A result of 0 has two meanings: with useAtOnce set the item is to be used immediately, without
// it the type has no apply mode.
uint32_t InvSlotApplyKind(uint32_t type, uint32_t toolKind, bool* useAtOnce) {
    *useAtOnce = false;
    switch (type) {
    case 8: return MOUSE_OP_APPLY_UPGRADE;
    case 9: case 31: case 33: case 34: case 43: *useAtOnce = true; return 0;
    case 10: return MOUSE_OP_APPLY_DYE;
    case 21: return MOUSE_OP_APPLY_OTHER;
    case 29:
        switch (toolKind) {
        case 2: case 3: case 6: return MOUSE_OP_APPLY_SALVAGE;
        case 7: *useAtOnce = true; return 0;
        default: return MOUSE_OP_APPLY_TOOL;
        }
    default: return 0;
    }
}

// The order decides: an item with the applied flag never reaches the equip branch, even if it
// could be equipped. An item that fits none of the three cases is left alone.
void InvBagUseItem(uint32_t pane, uint32_t item) {
    const InvCalls& calls = InvCallsGet();
    InvItemInfo info;
    if (!calls.itemInfo(item, &info)) return;
    if (info.flags & INV_BAG_ITEM_FLAG_APPLIED) {
        InvBagApplyOrUse(pane, item);
    } else if (calls.itemEquippable(item)) {
        uint32_t agent = calls.controlledAgent();
        // The agent goes out by address, starting as the controlled one, so that a listener can
        // put in another before the equip request is built from it.
        FrameBroadcastMsg(UI_MSG_EQUIP_AGENT_QUERY, (uintptr_t)&agent, nullptr);
        const InvEquipRequest request = {item, agent};
        FrameBroadcastMsg(UI_MSG_EQUIP_REQUEST, (uintptr_t)&request, nullptr);
    } else if (info.type == ITEM_TYPE_BAG) {
        calls.equipBag(item, -1);
    }
}

int32_t InvBagProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<InvBag>::Proc(hdr, msg, result);
}
