// GmTradeCart.cpp: the trade cart (seven item slots kept packed from slot 0, the names line, the quantity
// prompt for stacks) and its slots (presses that remove, drags out of the cart, drops of inventory items).
#include "Vq/Ui/Game/GmTradeCart.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/GmSplit.h"
#include "Vq/Ui/Game/GmTradeLocal.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Vendor/GmVendorRow.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Keeps one side's offer in two parallel arrays of items and counts and mirrors it into the slot
// frames. A slot turns presses, drags and drops into queries sent up through the list to the cart,
// and only the cart changes the arrays. The player's adds go through Add, by way of the quantity
// prompt for a stack, and end in a notification to the parent; adds ordered by message with a
// quantity send none. Removals go through Empty, which the lock can stop, and RemoveAndClose then
// packs what is left.
constexpr uint32_t GM_CART_FLAG_UNCONFIRMED = 0x1, GM_CART_FLAG_LOCKED = 0x2;
constexpr uint32_t GM_CART_NAMES_STYLE = 0x300, GM_CART_LIST_STYLE = 0x300, GM_CART_SLOT_STYLE = 0x300;
constexpr int32_t GM_CART_NAMES_LAYER = 21;
constexpr uint32_t GM_CART_TEXT_OK = 1097, GM_CART_TEXT_PROMPT = 1098, GM_CART_TEXT_SINGLE = 75295;
constexpr uint32_t GM_CART_TEXT_LITERAL = 8;
constexpr uint32_t GM_CART_SPLIT_STYLE = 0x294030;
constexpr uint32_t GM_CART_VEIL_COLOUR = 0x80FFFFFF, GM_CART_HUD_MATERIAL_FLAGS = 0x020003E0;
constexpr unsigned GM_CART_VEIL_LAYER = 8;
constexpr float GM_SLOT_WIDTH = 52, GM_SLOT_HEIGHT = 64, GM_SLOT_DRAG_DISTANCE_SQ = 9;
constexpr float GM_SLOT_DRAG_WIDTH = 39, GM_SLOT_DRAG_HEIGHT = 48;
constexpr uint32_t GM_SLOT_DRAG_FLAGS = 0x2A;
constexpr uint32_t GM_SLOT_PRESSED = 0x1, GM_SLOT_DRAGGING = 0x2;
constexpr uint32_t GM_SLOT_CURSOR_ACCEPT = 9075, GM_SLOT_CURSOR_REFUSE = 8957, GM_SLOT_CURSOR_IMAGE = 89820;
constexpr int32_t GM_SLOT_ACCEPT_ELSEWHERE = 5, GM_SLOT_ACCEPT_CART = 3;
constexpr uint32_t GM_ITEM_FLAG_NO_TRADE = 0x100;

// Appends the coded string coded to the one in buffer.
void GmCartAppendCoded(TArray<wchar>* buffer, const wchar* coded) {
    if (!coded || !coded[0]) return;
    // The old terminator becomes the joining code and the new string brings its own terminator.
    // With two characters and a terminator in the buffer (count 3), adding one character makes
    // two, the join, one and a terminator (count 5).
    if (buffer->Count()) (*buffer)[buffer->Count() - 1] = CONCAT_CODED;
    buffer->Add(coded, StrLen(coded) + 1);
}

// ---- Cart

class GmTradeCart : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // The style only gives the starting value; GM_TRADE_CART_MSG_READ_ONLY changes it later.
        m_readOnly = FrameTestStyles(frameId, GM_TRADE_CART_STYLE_READ_ONLY) != 0;
        if (const uint32_t names =
                FrameCreate(frameId, GM_CART_NAMES_STYLE, GM_TRADE_CART_CHILD_NAMES, CtlTextMlProc, 0, nullptr))
            FrameSetDepthLayer(names, GM_CART_NAMES_LAYER);
        const uint32_t list =
            FrameCreate(frameId, GM_CART_LIST_STYLE, GM_TRADE_CART_CHILD_SLOTS, CtlFrameListProc, 0, nullptr);
        if (list) {
            FrameSendMsg(list, CTL_FRAMELIST_MSG_SET_LAYOUT_FUNC, (uintptr_t)GmVendorRowPlace, nullptr);
            FrameSendMsg(list, CTL_FRAMELIST_MSG_SET_MEASURE_FUNC, (uintptr_t)GmVendorRowMeasure, nullptr);
            // The codes 0 to 6 double as slot indexes: a slot sends its child code in each query
            // and the cart uses it directly on the arrays.
            for (uint32_t code = 0; code < GM_TRADE_CART_SLOTS; ++code)
                CtlFrameListAddItem(list, GM_CART_SLOT_STYLE, code, GmTradeCartSlotProc, 0);
        }
        // The count is still 0 here, so this sets each slot to the empty picture.
        for (uint32_t code = 0; code < GM_TRADE_CART_SLOTS; ++code) ShowSlot(code);
        // These three messages arrive in AnswerMsg and end in ItemLeft, which keeps the offer in
        // step with the inventory.
        FrameSubscribeMsg(frameId, ITEM_UI_ITEM_TAKEN);
        FrameSubscribeMsg(frameId, ITEM_UI_CHANGED);
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_ICON_CHANGED);
        RebuildNames();
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // The prompt answers with the item in wparam and the amount in lparam. An amount of 0 must
        // stop here, because Add takes 0 as "not chosen yet" and would open the prompt again.
        if (notify.childCode == GM_TRADE_CART_CHILD_SPLIT && notify.notifyId == GM_ITEM_SPLIT_NOTIFY_AMOUNT &&
            notify.lparam)
            Add((uint32_t)notify.wparam, (uint32_t)notify.lparam, true);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float h = FrameGetTextHeight(frameId);
        // Insets the content by half a text height. The max keeps the far edges from crossing the
        // near ones in a tiny frame: with h 16 and width 200 the span is 8 to 192, with width 10
        // it is 8 to 8.
        MathRect margins = {h / 2, h / 2, std::max(layout.width - h / 2, h / 2), std::max(layout.height - h / 2, h / 2)};
        if (const uint32_t names = FrameGetChild(frameId, GM_TRADE_CART_CHILD_NAMES))
            FrameMarginsPlace(names, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                              nullptr);
        // The names line has consumed its height by now, so this leaves the half-height gap
        // between it and the slots.
        FrameMarginsShrink(h / 2, FRAME_MARGINS_TOP, &margins);
        if (const uint32_t list = FrameGetChild(frameId, GM_TRADE_CART_CHILD_SLOTS)) {
            FrameMarginsParams params = {};
            FrameMarginsPlace(list, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X, &margins, &params);
            // The upper edge of the slot row, kept for OnContent, which ends the veil there.
            m_slotsTop = params.placedPosition.y + params.placedSize.y;
        }
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const float h = FrameGetTextHeight(frameId);
        // The list is measured first because its width is the limit for the names, whose height
        // depends on where they wrap. The 1.5 h covers the gaps above, between and below: with h
        // 16, slots 64 high and names 32 high the result is 120.
        MathVec2 list = {0, 0}, names = {0, 0};
        if (const uint32_t frame = FrameGetChild(frameId, GM_TRADE_CART_CHILD_SLOTS))
            FrameMeasure(&list, frame, {0, 0});
        if (const uint32_t frame = FrameGetChild(frameId, GM_TRADE_CART_CHILD_NAMES))
            FrameMeasure(&names, frame, {list.x, 0});
        *measure.result = {list.x + h, names.y + list.y + 1.5f * h};
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Bit 8 of the mask says that the veil's layer is being filled in this pass; on other
        // passes there is nothing to add.
        if (!(content.layerMask & (1u << GM_CART_VEIL_LAYER)) || !m_readOnly) return;
        // Why: a read-only cart is veiled over its slots, below the names line.
        HGrMaterial veil = GrMaterialCreateColorEx(&GM_CART_VEIL_COLOUR, GM_CART_HUD_MATERIAL_FLAGS, 0);
        if (!veil) return;
        MathRect rect = content.client;
        // Until a layout has run m_slotsTop is 0 and the veil covers the whole client area.
        if (m_slotsTop > 0) rect.y1 = std::min(rect.y1, rect.y0 + m_slotsTop);
        FrameContentAddMaterial(frameId, rect, veil, {0, 0}, {1, 1}, GM_CART_VEIL_LAYER, nullptr);
        // The material is made anew on each pass, so its handle is closed here and not kept.
        HandleClose(veil);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case GM_TRADE_CART_MSG_ADD:
            // An add by message is not the player's: read-only does not refuse it, which lets a
            // read-only cart still be filled.
            if (msg) Add(((const GmTradeCartItem*)msg)->item, ((const GmTradeCartItem*)msg)->quantity, false);
            return true;
        case GM_TRADE_CART_MSG_CONFIRM:
            if (m_count) m_flags &= ~GM_CART_FLAG_UNCONFIRMED;
            return true;
        case GM_TRADE_CART_MSG_CLEAR:
            // Runs from the last slot down because Empty lowers m_count. With three items a
            // forward loop would empty 0 and 1, find the count at 1 and refuse slot 2. It also
            // leaves no gap, so no packing is needed.
            for (unsigned i = m_count; i-- > 0;) Empty(i, true);
            return true;
        case GM_TRADE_CART_MSG_TAKE_BACK:
            // Takes off the last item without notifying the parent, unlike the clear above.
            if (m_count) Empty(m_count - 1, false);
            return true;
        case GM_TRADE_CART_MSG_READ_ONLY:
            if (m_readOnly != (msg != 0)) {
                m_readOnly = msg != 0;
                // The veil is drawn only in OnContent, so a change of mode needs a redraw to show.
                FrameContentInvalidate(frameId);
            }
            return true;
        case GM_TRADE_CART_MSG_LOCK:
            // Empty tests this flag and all removals pass through it, so a locked cart ignores
            // clear, take back, the player's removals and those that ItemLeft starts.
            m_flags = msg ? m_flags | GM_CART_FLAG_LOCKED : m_flags & ~GM_CART_FLAG_LOCKED;
            return true;
        case GM_TRADE_CART_MSG_COUNT:
            if (result) *(uint32_t*)result = m_count;
            return true;
        case GM_TRADE_CART_MSG_GET_SLOT:
            if (result) GetSlot((uint32_t)msg, &((GmTradeCartItem*)result)->item, &((GmTradeCartItem*)result)->quantity);
            return true;
        case GM_TRADE_CART_MSG_SLOT_QUERY:
            if (msg && result) *(uint32_t*)result = Query(*(const GmTradeCartQuery*)msg);
            return true;
        case ITEM_UI_ITEM_TAKEN:
            if (msg) ItemLeft(((const ItemUiBagItem*)msg)->item, true);
            return true;
        case ITEM_UI_CHANGED:
        case UI_MSG_ITEM_ICON_CHANGED:
            if (msg) ItemLeft(*(const uint32_t*)msg, false);
            return true;
        default:
            return false;
        }
    }

    // A slot at or past the count answers 0 and 0, so the caller can tell an empty slot by its
    // item.
    void GetSlot(uint32_t slot, uint32_t* item, uint32_t* count) const {
        const bool held = slot < m_count;
        *item = held ? m_items[slot] : 0;
        *count = held ? m_counts[slot] : 0;
    }

private:
    uint32_t Slot(unsigned i) const {
        const uint32_t list = FrameGetChild(frameId, GM_TRADE_CART_CHILD_SLOTS);
        const uint32_t slot = list ? CtlFrameListGetItemFrameId(list, i) : 0;
        if (!slot) ASSERT_TEXT("slot");
        return slot;
    }

    // Shows slot i as the arrays hold it (empty at and past the count).
    void ShowSlot(unsigned i) const {
        // Slots are looked up by index in the list each time; the cart keeps no frame ids.
        const uint32_t slot = Slot(i);
        const bool held = i < m_count;
        const GmCtlItemImageItem item = {0, held ? m_items[i] : 0, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&item, nullptr);
        // Why: the picture takes at most 250 as an override; a larger offer shows the item's own quantity.
        const uint32_t count = held && m_counts[i] <= GM_CTL_ITEM_STACK_SIZE_MAX ? m_counts[i] : GM_CTL_ITEM_STACK_DEFAULT;
        FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, count, nullptr);
    }

    int Find(uint32_t item) const {
        for (unsigned i = 0; i < m_count; ++i)
            if (m_items[i] == item) return (int)i;
        return -1;
    }

    // Quantity 0 means the amount is still open. A stack then opens the prompt and nothing is
    // added yet; the chosen amount comes back through OnNotify as a second call. A single item
    // goes straight in with 1. A zero item or a full cart is ignored. Duplicates are not looked
    // for here; the drop query does that earlier.
    void Add(uint32_t item, uint32_t quantity, bool byPlayer) {
        // Why: the quantity prompt can answer after the window made the cart read-only; that add is dropped
        // and the item stays in the inventory.
        if (byPlayer && m_readOnly) return;
        if (!item || m_count >= GM_TRADE_CART_SLOTS) return;
        const GmTradeCalls& calls = GmTradeCallsGet();
        if (quantity == 0) {
            if (calls.itemQuantity(item) > 1) {
                GmItemSplitOpen(frameId, GM_CART_SPLIT_STYLE, GM_TRADE_CART_CHILD_SPLIT, item, GM_CART_TEXT_OK,
                                GM_CART_TEXT_PROMPT);
                return;
            }
            quantity = 1;
        }
        if (byPlayer) m_flags |= GM_CART_FLAG_UNCONFIRMED;
        m_items[m_count] = item;
        m_counts[m_count] = quantity;
        // The count must rise before ShowSlot, which shows any slot at or past the count as empty.
        ++m_count;
        ShowSlot(m_count - 1);
        if (byPlayer) {
            // The record lives on the stack, so the parent has to read it during the notification.
            const GmTradeCartItem added = {item, quantity};
            FrameNotify(frameId, GM_TRADE_CART_NOTIFY_ADDED, (uintptr_t)&added, 0);
        }
        RebuildNames();
    }

    // Empties slot i; the items after it are not moved.
    bool Empty(unsigned i, bool notify) {
        // Returning false tells RemoveAndClose that nothing was taken out and nothing may be
        // moved.
        if ((m_flags & GM_CART_FLAG_LOCKED) || i >= m_count || !m_items[i]) return false;
        // Copied before the arrays are cleared, so the notification can still name what left and
        // how many.
        const GmTradeCartItem emptied = {m_items[i], m_counts[i]};
        m_items[i] = 0, m_counts[i] = 0;
        --m_count;
        const uint32_t slot = Slot(i);
        const GmCtlItemImageItem none = {0, 0, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&none, nullptr);
        // The parent hears of it when the count is already lower but the later items have not
        // moved yet.
        if (notify) FrameNotify(frameId, GM_TRADE_CART_NOTIFY_EMPTIED, (uintptr_t)&emptied, 0);
        RebuildNames();
        return true;
    }

    void RemoveAndClose(unsigned i) {
        // Empty has lowered m_count by one when it succeeds, so the loop below reads up to the old
        // last slot. With A, B, C and slot 0 removed the count is 2: B moves to 0, C to 1, and
        // slot 2 is cleared.
        if (!Empty(i, true)) return;
        // The slots after it move down by one, so the items stay packed from slot 0.
        for (unsigned j = i; j < m_count; ++j) {
            if (!m_counts[j + 1]) ASSERT_TEXT("stackCount");
            m_items[j] = m_items[j + 1], m_counts[j] = m_counts[j + 1];
            ShowSlot(j);
        }
        m_items[m_count] = 0, m_counts[m_count] = 0;
        ShowSlot(m_count);
        // Needed although Empty rebuilt the line: at that moment the gap was open and the last
        // item already lay past the count, so its name was left out.
        RebuildNames();
    }

    // An item reported as taken goes at once, and a changed one goes only if it is no longer
    // valid; otherwise its slot is just redrawn. Items not in this cart are ignored, since the
    // messages concern any item.
    void ItemLeft(uint32_t item, bool removed) {
        const int i = item ? Find(item) : -1;
        if (i < 0) return;
        if (removed || !GmTradeCallsGet().itemValid(item))
            RemoveAndClose((unsigned)i);
        else
            FrameContentInvalidate(Slot((unsigned)i));
    }

    uint32_t Query(const GmTradeCartQuery& query) {
        switch (query.query) {
        case GM_TRADE_CART_QUERY_READ_ONLY: return m_readOnly ? 1 : 0;
        // An item already offered is refused, so dropping it a second time cannot list it twice.
        case GM_TRADE_CART_QUERY_CAN_DROP: return query.item && Find(query.item) < 0 ? 1 : 0;
        case GM_TRADE_CART_QUERY_TAKE:
            // Asked again here because the cart may have turned read-only after a press or drag
            // began.
            if (m_readOnly) return 0;
            if (query.item)
                Add(query.item, 0, true);
            else
                RemoveAndClose(query.slot);
            // Means the request was allowed, not that the offer changed: an empty slot, a full
            // cart or an open prompt also gives 1.
            return 1;
        default: return 0;
        }
    }

    void RebuildNames() {
        const uint32_t names = FrameGetChild(frameId, GM_TRADE_CART_CHILD_NAMES);
        if (!names) return;
        const GmTradeCalls& calls = GmTradeCallsGet();
        TArray<wchar> line, piece;
        for (unsigned i = 0; i < m_count; ++i) {
            const wchar* title = calls.itemTitle(m_items[i], m_counts[i]);
            // An item without a title is skipped before the separator is added, so it leaves no
            // stray separator in the line.
            if (!title || !title[0]) continue;
            piece.Clear();
            piece.Add(title, StrLen(title) + 1);
            // The separator goes in only once the line has text, that is, before the second and
            // later names.
            if (line.Count()) GmCartAppendCoded(&line, TextFormat(GM_CART_TEXT_LITERAL, TEXT_PARAM_STR1, u". "));
            GmCartAppendCoded(&line, m_counts[i] == 1 ? TextFormat(GM_CART_TEXT_SINGLE, TEXT_PARAM_SEGMENT1, piece.Ptr())
                                                      : piece.Ptr());
        }
        CtlTextMlSetText(names, line.Count() ? line.Ptr() : u"");
    }

    uint32_t m_flags = 0;
    bool m_readOnly = false;
    unsigned m_count = 0;
    // Entries 0 to m_count - 1 are the offer, in slot order, with m_counts beside them index by
    // index. A gap exists only between Empty and the end of RemoveAndClose.
    uint32_t m_items[GM_TRADE_CART_SLOTS + 1] = {};
    uint32_t m_counts[GM_TRADE_CART_SLOTS + 1] = {};
    float m_slotsTop = 0;
};

// ---- Slot

uint32_t GmSlotAsk(uint32_t slotFrame, uint32_t query, uint32_t item) {
    const uint32_t list = FrameGetParent(slotFrame);
    const uint32_t cart = list ? FrameGetParent(list) : 0;
    uint32_t answer = 0;
    const GmTradeCartQuery record = {query, FrameGetChildCode(slotFrame), item};
    if (cart) FrameSendMsg(cart, GM_TRADE_CART_MSG_SLOT_QUERY, (uintptr_t)&record, &answer);
    return answer;
}

uint32_t GmSlotItem(uint32_t slotFrame) {
    return (uint32_t)FrameSendMsg(slotFrame, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, 0, nullptr);
}

// The slot's own message (above the item image's): a drop of an item of a drag kind, or only its query.
constexpr unsigned GM_SLOT_MSG_DROP = 120;
struct GmSlotDropRecord {
    uint32_t kind, item;
    bool drop;
};

// The slot keeps no item of its own. The item image underneath holds what the cart last showed,
// and this class adds only the press and drag state and the picture flags.
class GmTradeCartSlot : public UiCtlHandler {
public:
    // With the item image as base procedure, the slot can send image messages such as GET_ITEM to
    // its own frame.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = GmCtlItemImageProc; }

    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, FRAME_MOUSE_DRAG, 0);
        SetImageFlags(GM_TRADE_SLOT_IMAGE_FLAGS);
        const MathVec2 size = {GM_SLOT_WIDTH, GM_SLOT_HEIGHT};
        FrameSendMsg(frameId, GM_CTL_ITEM_IMAGE_MSG_SET_SIZE, (uintptr_t)&size, nullptr);
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0 || GmSlotAsk(frameId, GM_TRADE_CART_QUERY_READ_ONLY, 0)) return;
        // With modifier bit 0 set the press removes the item at once and no drag is prepared. Item
        // 0 in the query means "take out my slot".
        if (mouse.modifiers & 1u) {
            GmSlotAsk(frameId, GM_TRADE_CART_QUERY_TAKE, 0);
            return;
        }
        m_press = {mouse.x, mouse.y};
        m_slotFlags |= GM_SLOT_PRESSED;
    }

    void OnMouseMove(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        // The second test keeps further moves from starting the same drag again.
        if (!(m_slotFlags & GM_SLOT_PRESSED) || (m_slotFlags & GM_SLOT_DRAGGING)) return;
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        const uint32_t item = GmSlotItem(frameId);
        // Compares squares, so 9 stands for a distance of 3: a move of (2, 2) gives 8 and is still
        // a click, (3, 0) gives 9 and starts the drag.
        if (dx * dx + dy * dy < GM_SLOT_DRAG_DISTANCE_SQ || !item) return;
        const GmCtlItemImageCreate create = {GM_SLOT_DRAG_FLAGS, 0, item, GM_CTL_ITEM_TYPE_ITEM};
        const uint32_t drag = FrameCreateDragFrame(0, GmCtlItemImageProc, (uintptr_t)&create,
                                                   {GM_SLOT_DRAG_WIDTH, GM_SLOT_DRAG_HEIGHT},
                                                   {GM_SLOT_DRAG_WIDTH / 2, GM_SLOT_DRAG_HEIGHT / 2});
        const uint32_t count = (uint32_t)FrameSendMsg(frameId, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, 0, nullptr);
        // Same limit as in ShowSlot; with 0 or more than 250 the dragged picture gets no override.
        if (drag && count && count <= GM_CTL_ITEM_STACK_SIZE_MAX)
            FrameSendMsg(drag, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, count, nullptr);
        // The trade kind is one that Acceptable refuses, so an item dragged out of a cart cannot
        // be dropped on a cart slot.
        const GmDragSource source = {MOUSE_OP_DRAG_TRADE_ITEM, item, 0};
        FrameDragBegin(frameId, 0, 0, MOUSE_OP_DRAG_TRADE_ITEM, &source, sizeof(source));
        SetImageFlags(m_imageFlags | GM_CTL_ITEM_FLAG_DRAGGED);
        m_slotFlags |= GM_SLOT_DRAGGING;
    }

    void OnMouseUp(uintptr_t) override { m_slotFlags &= ~(GM_SLOT_PRESSED | GM_SLOT_DRAGGING); }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != GM_SLOT_MSG_DROP || !msg) return false;
        const GmSlotDropRecord& record = *(const GmSlotDropRecord*)msg;
        *answer = Drop(record.kind, record.item, record.drop);
        return true;
    }

    // The drag messages are the toolkit's (below FRAME_MSG_EX) that the handler base does not map.
    void Drag(const FrameMsgHdr* hdr, const FrameMsgDrag& drag) {
        switch (hdr->msgId) {
        case FRAME_MSG_DRAG_END:
            FrameDestroyDragFrame();
            FrameClearCursor(frameId);
            SetImageFlags(m_imageFlags & ~GM_CTL_ITEM_FLAG_DRAGGED);
            // Only a target that answered 5 makes the item leave the offer; with any other result
            // it stays where it was. The picture flags are restored first in both cases.
            if (drag.accept == GM_SLOT_ACCEPT_ELSEWHERE) GmSlotAsk(frameId, GM_TRADE_CART_QUERY_TAKE, 0);
            m_slotFlags &= ~GM_SLOT_DRAGGING;
            break;
        case FRAME_MSG_DRAG_MOVE:
            if (drag.accept) {
                FrameSetCursorArt(frameId, UiArtPath(GM_SLOT_CURSOR_ACCEPT).text, {0, 0});
            } else {
                FrameSetCursorArt(frameId, UiArtPath(GM_SLOT_CURSOR_REFUSE).text, {0, 0});
                FrameSetCursorImage(frameId, UiArtPath(GM_SLOT_CURSOR_IMAGE).text);
            }
            break;
        case FRAME_MSG_DRAG_QUERY:
        case FRAME_MSG_DROP: {
            const GmDragSource* source = (const GmDragSource*)drag.data;
            // Query and drop share one path, so what is promised during the drag is judged by the
            // same rules at the drop.
            const int32_t accept = Drop(drag.value, source ? source->value : 0, hdr->msgId == FRAME_MSG_DROP);
            // A refusal writes nothing and leaves the word as it was.
            if (accept && drag.acceptWord) *drag.acceptWord = accept;
            break;
        }
        default: break;
        }
    }

    void Hover(uintptr_t entered) {
        // A read-only cart is not lit on entry, while leaving clears the highlight whatever the
        // mode.
        const bool target = entered && !GmSlotAsk(frameId, GM_TRADE_CART_QUERY_READ_ONLY, 0);
        SetImageFlags(target ? m_imageFlags | GM_CTL_ITEM_FLAG_DROP_TARGET : m_imageFlags & ~GM_CTL_ITEM_FLAG_DROP_TARGET);
    }

    int32_t Drop(uint32_t kind, uint32_t item, bool drop) {
        if (!Acceptable(kind, item)) return 0;
        if (drop) {
            // The cart appends the item after the last one, whichever slot it was dropped on, and
            // may open the quantity prompt first.
            if (item != GmSlotItem(frameId)) GmSlotAsk(frameId, GM_TRADE_CART_QUERY_TAKE, item);
            SetImageFlags(m_imageFlags & ~GM_CTL_ITEM_FLAG_DROP_TARGET);
        }
        return GM_SLOT_ACCEPT_CART;
    }

private:
    // Takes only an item or bag drag, into a cart that is not read-only, of an item lying in an
    // inventory bag without the no-trade flag and not yet offered. A bag that is itself in use as
    // a bag is refused.
    bool Acceptable(uint32_t kind, uint32_t item) const {
        if ((kind != MOUSE_OP_DRAG_ITEM && kind != MOUSE_OP_DRAG_BAG) || !item) return false;
        if (GmSlotAsk(frameId, GM_TRADE_CART_QUERY_READ_ONLY, 0)) return false;
        const GmTradeCalls& calls = GmTradeCallsGet();
        if (!calls.itemInInventoryBag(item) || (calls.itemFlags(item) & GM_ITEM_FLAG_NO_TRADE)) return false;
        if (kind == MOUSE_OP_DRAG_BAG && calls.itemIsBagInUse(item)) return false;
        return GmSlotAsk(frameId, GM_TRADE_CART_QUERY_CAN_DROP, item) != 0;
    }

    void SetImageFlags(uint32_t flags) {
        // The extra flag lets the first call through even when the flags equal the initial 0.
        if (flags == m_imageFlags && m_imageFlagsSet) return;
        m_imageFlags = flags;
        m_imageFlagsSet = true;
        FrameSendMsg(frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, flags, nullptr);
    }

    MathVec2 m_press = {0, 0};
    uint32_t m_slotFlags = 0;
    // The flags last sent to the picture; drag and hover code changes single bits from this copy.
    uint32_t m_imageFlags = 0;
    bool m_imageFlagsSet = false;
};

} // namespace

int32_t GmTradeCartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmTradeCart>::Proc(hdr, msg, result);
}

int32_t GmTradeCartSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Drag messages are handled only once the frame's parameter is set, because Get needs the
    // slot's instance. They still go on to the common procedure afterwards.
    if (hdr->param && *hdr->param) {
        GmTradeCartSlot* slot = UiCtlInstance<GmTradeCartSlot>::Get(hdr);
        switch (hdr->msgId) {
        case FRAME_MSG_DRAG_END:
        case FRAME_MSG_DRAG_MOVE:
        case FRAME_MSG_DRAG_QUERY:
        case FRAME_MSG_DROP:
            if (msg) slot->Drag(hdr, *(const FrameMsgDrag*)msg);
            break;
        case FRAME_MSG_DRAG_HOVER: slot->Hover(msg); break;
        default: break;
        }
    }
    return UiCtlInstance<GmTradeCartSlot>::Proc(hdr, msg, result);
}

// Runs the same check as a mouse drop without a drag. It returns 3 if the item is acceptable and 0
// if not; with drop false nothing changes.
int32_t GmTradeCartSlotDrop(uint32_t slot, uint32_t kind, uint32_t item, bool drop) {
    const GmSlotDropRecord record = {kind, item, drop};
    return FrameSendMsg(slot, GM_SLOT_MSG_DROP, (uintptr_t)&record, nullptr);
}

void GmTradeCartGetSlot(uint32_t cart, uint32_t slot, uint32_t* item, uint32_t* count) {
    // Zeroed first, so a frame that does not answer reads as an empty slot. Both out pointers must
    // be valid.
    GmTradeCartItem held = {0, 0};
    FrameSendMsg(cart, GM_TRADE_CART_MSG_GET_SLOT, slot, &held);
    *item = held.item, *count = held.quantity;
}
