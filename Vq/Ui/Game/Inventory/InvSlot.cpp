// InvSlot.cpp: the item place: display flags, silhouettes, drags out, drag queries and drops, the apply mode
// and the hover timer.
#include "Vq/Ui/Game/Inventory/InvSlot.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// One list serves all item places: the first place to be created loads it and the last one
// destroyed closes it. It is null while no place lives, so OnContent checks it before drawing.
HFrameImageList s_invSlotImages;
unsigned s_invSlotsLive;

// Squared distance in pointer units, so OnMouseMove needs no square root. A press at (10, 10)
// moved to (12, 12) gives 4 + 4 = 8 and stays a click, while (13, 10) gives 9 and starts a drag.
constexpr float INV_SLOT_DRAG_DISTANCE_SQ = 9;
constexpr float INV_SLOT_DRAG_WIDTH = 39, INV_SLOT_DRAG_HEIGHT = 48;
constexpr uint32_t INV_SLOT_DRAG_DISPLAY = 0x2A;
// Bits of m_mouse. A release counts as a click only with the pressed bit set and the dragging bit
// clear.
constexpr uint32_t INV_SLOT_PRESSED = 0x1, INV_SLOT_DRAGGING = 0x2;
constexpr uint32_t INV_SLOT_TIMER_HOVER = 0;
constexpr float INV_SLOT_HOVER_SECONDS = 0.5f;
constexpr uint32_t INV_SLOT_BAG_EQUIPMENT_PACK = 4;
constexpr unsigned INV_SLOT_SILHOUETTES = 20;
constexpr uint32_t INV_SLOT_MOD_SPLIT = 0x4;
// The test seam's message: msg a FrameMsgDrag*, result the toolkit message it stands for.
constexpr unsigned INV_SLOT_MSG_DRAG_SEAM = 101;

// Item flags and types of the drop rules.
constexpr uint32_t INV_ITEM_FLAG_DYE_REFUSED = 0x200;
constexpr uint32_t INV_ITEM_FLAG_UPGRADE_SPECIAL = 0x4000000;
constexpr uint32_t INV_ITEM_FLAG_TAKES_SPECIAL = 0x8000000;
constexpr uint32_t INV_ITEM_FLAG_NO_SALVAGE = 0x10000000;
constexpr uint32_t INV_ITEM_FLAG_SALVAGE_ASK = 0x800000;
constexpr uint32_t INV_ITEM_FLAG_SALVAGE_KIT = 0x1100;
// The union of UPGRADE_SPECIAL, UPGRADE_A and UPGRADE_B (0x4000000 | 0x10000 | 0x100000).
// SalvageAccept tests it for any bit, so one of the three is enough.
constexpr uint32_t INV_ITEM_FLAGS_UNIDENTIFIED = 0x4110000;
constexpr uint32_t INV_ITEM_FLAGS_ASK_ID = 0x420000;
constexpr uint32_t INV_ITEM_FLAG_UPGRADE_A = 0x10000, INV_ITEM_FLAG_UPGRADE_B = 0x100000;
constexpr uint32_t INV_ITEM_TYPE_DYE = 10;
constexpr uint32_t INV_ITEM_FORMULA_NONE = 1498;
constexpr uint32_t INV_SALVAGE_PROPERTY = 46;
constexpr uint32_t INV_TOOL_KIND_SALVAGE_EXPERT = 6, INV_TOOL_KIND_IDENTIFY = 3;

struct InvUpgradeSound {
    uint32_t property603;
    uint32_t withA, withB;
};
// Rows are searched by property 603. Property 2 plays 144763 for a component with flag A and
// 144764 for one with only flag B; rows 35 and 36 give the same sound for both.
constexpr InvUpgradeSound INV_UPGRADE_SOUNDS[] = {
    {2, 144763, 144764},  {5, 144765, 144766},  {15, 144767, 144768}, {26, 144769, 144770},
    {27, 144771, 144772}, {32, 144771, 144772}, {35, 144770, 144770}, {36, 144770, 144770},
};

// ITEM_BAG_SLOTS stands for "no bag": the variable starts there and only itemOwnBag can move it.
// Item 0 skips the call and so answers false.
bool InvHasBagInUse(const InvCalls& calls, uint32_t item) {
    uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
    if (item) calls.itemOwnBag(item, &bagSlot, &count);
    return bagSlot != ITEM_BAG_SLOTS;
}

// Whether the item opens the equipment pack (bag slot 4).
bool InvIsEquipmentPack(const InvCalls& calls, uint32_t item) {
    uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
    if (item) calls.itemOwnBag(item, &bagSlot, &count);
    return bagSlot == INV_SLOT_BAG_EQUIPMENT_PACK;
}

// The item a drag carries: the source record's value for kinds 5 to 15.
uint32_t InvDragItem(uint32_t kind, const void* data) {
    // A drag without data yields item 0, which Query refuses.
    if (!data) return 0;
    // The kind alone decides which record data is read as, so whoever begins a drag must pass the
    // record that belongs to its kind.
    if (kind == MOUSE_OP_DRAG_BOOK_ITEM) return ((const InvBookDrag*)data)->item;
    return ((const GmDragSource*)data)->value;
}

// A dye may be applied to target: not a dye itself, not refused by its flags, in an inventory of the
// controlled character.
bool InvCanDye(const InvCalls& calls, uint32_t target) {
    InvItemInfo info;
    if (!calls.itemInfo(target, &info)) return false;
    if (info.type == INV_ITEM_TYPE_DYE || (info.flags & INV_ITEM_FLAG_DYE_REFUSED)) return false;
    const uint32_t inventory = calls.itemInventory(target);
    // The last test keeps a zero agent on both sides from counting as a match when no character is
    // controlled.
    return inventory && calls.inventoryAgent(inventory) == calls.controlledAgent() && calls.controlledAgent();
}

void InvClassArtAcquire() {
    // Only the step from 0 to 1 loads the art. The alternative silhouettes setting is therefore
    // read once, and a change shows only after every place has gone and a new one is created.
    if (s_invSlotsLive++) return;
    const uint32_t art = InvCallsGet().altSilhouettes() ? INV_ART_SILHOUETTES_ALT : INV_ART_SILHOUETTES;
    s_invSlotImages =
        FrameImageListCreate(19, 7, 0, {52, 64}, {260, 256}, UiArtPath(art).text, INV_SLOT_SILHOUETTES);
}

void InvClassArtRelease() {
    if (!s_invSlotsLive) ASSERT_TEXT("s_invSlotsLive");
    // Must be called once for each acquire: the list closes when the count returns to 0, while
    // other places may still draw from it before that.
    if (--s_invSlotsLive) return;
    HandleCloseIfValid(s_invSlotImages);
    s_invSlotImages = nullptr;
}

// One item place on top of the item image control. The display follows from m_flags, m_hover,
// m_locked, m_kind and m_item, so a change to one of them has to be followed by SendDisplayFlags.
// Drags run from OnMouseMove or Apply at the source to Query and Drop at the target, and DragEnd
// at the source clears the held state.
class InvSlot : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = GmCtlItemImageProc; }

    void OnCreate(uintptr_t) override {
        InvClassArtAcquire();
        // Remembers that this place took a share of the silhouettes, so that OnDestroy gives back
        // exactly one.
        m_created = true;
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_ICON_CHANGED);
        FrameSetMouseMask(frameId, FRAME_MOUSE_DRAG, 0);
        FrameSetGamepadFlags(frameId, 0, 56);
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_REMOVED);
        // Only the mobile HUD subscribes, so the selection mark that follows this broadcast is set
        // there alone unless the message is sent to the place directly.
        if (InvCallsGet().mobileHud()) FrameSubscribeMsg(frameId, UI_MSG_ITEM_TOOLTIP_SHOWN);
        SendDisplayFlags();
        m_pending = 0;
    }

    void OnDestroy() override {
        if (m_overlay) HandleClose(m_overlay);
        m_overlay = nullptr;
        if (m_created) InvClassArtRelease();
        m_created = false;
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // The silhouette belongs to the layer of bit 0; requests for other layers add nothing.
        if (!(content.layerMask & 1u)) return;
        if ((m_flags & (INV_SLOT_FLAG_HELD | INV_SLOT_FLAG_INACTIVE)) || m_locked) return;
        // An item normally hides the silhouette. The highlight and occupied kinds are drawn with
        // the item present.
        if (m_item && m_kind != INV_SLOT_KIND_HIGHLIGHT && m_kind != INV_SLOT_KIND_OCCUPIED) return;
        // m_kind doubles as the image index, so a kind of 20 or more, past the end of the list,
        // draws nothing.
        if (m_kind >= INV_SLOT_SILHOUETTES || !s_invSlotImages) return;
        FrameContentAddImage(frameId, content.client, s_invSlotImages, m_kind, 0, nullptr);
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        // The second press of a double click does not set the pressed bit, so its release is not
        // reported as another click.
        if (!(mouse.flags & FRAME_MOUSE_DOUBLE_CLICK)) {
            m_press = {mouse.x, mouse.y};
            m_mouse |= INV_SLOT_PRESSED;
        } else if (m_item) {
            const MathVec2 point = ParentPoint(mouse);
            FrameNotify(frameId, INV_SLOT_NOTIFY_DOUBLE, (uintptr_t)&point, 0);
        }
    }

    void OnMouseMove(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (!(m_mouse & INV_SLOT_PRESSED) || (m_mouse & INV_SLOT_DRAGGING)) return;
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        // A place with the no-equip flag also refuses to have its item dragged out.
        if (dx * dx + dy * dy < INV_SLOT_DRAG_DISTANCE_SQ || !m_item || (m_flags & INV_SLOT_FLAG_NO_EQUIP)) return;
        InvItemInfo info = {};
        InvCallsGet().itemInfo(m_item, &info);
        const GmCtlItemImageCreate create = {INV_SLOT_DRAG_DISPLAY, 0, m_item, GM_CTL_ITEM_TYPE_ITEM};
        FrameCreateDragFrame(0, GmCtlItemImageProc, (uintptr_t)&create, {INV_SLOT_DRAG_WIDTH, INV_SLOT_DRAG_HEIGHT},
                             {INV_SLOT_DRAG_WIDTH / 2, INV_SLOT_DRAG_HEIGHT / 2});
        const uint32_t kind = info.type == ITEM_TYPE_BAG ? MOUSE_OP_DRAG_BAG : MOUSE_OP_DRAG_ITEM;
        const GmDragSource source = {GM_DRAG_SOURCE_ITEM, m_item, 0};
        // The dragging bit is set before the drag begins, so further mouse moves cannot start a
        // second one, and the release that ends it is no click.
        m_mouse |= INV_SLOT_DRAGGING;
        SetFlags(m_flags | INV_SLOT_FLAG_HELD);
        FrameDragBegin(frameId, 0, 0, kind, &source, sizeof(source));
    }

    void OnMouseUp(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        const bool click = mouse.over && (m_mouse & INV_SLOT_PRESSED) && !(m_mouse & INV_SLOT_DRAGGING);
        // Every left release clears both bits, whatever it ended, so the click has to be worked
        // out on the line before.
        m_mouse = 0;
        if (!click) return;
        const MathVec2 point = ParentPoint(mouse);
        // Item and frame are copied because the click notification may make the parent rebuild and
        // destroy this place. After it, only the copies may be used until the frame proves valid.
        const uint32_t item = m_item;
        const uint32_t frame = frameId;
        FrameNotify(frame, INV_SLOT_NOTIFY_CLICK, (uintptr_t)&point, 0);
        if (item && FrameIsValid(frame)) {
            const uint32_t shown[2] = {frame, item};
            FrameBroadcastMsg(UI_MSG_ITEM_TOOLTIP_SHOWN, (uintptr_t)shown, nullptr);
        }
    }

    void OnTimer(uintptr_t record) override {
        const FrameMsgTimer& timer = *(const FrameMsgTimer*)record;
        if (timer.code != INV_SLOT_TIMER_HOVER) return;
        // The timer is stopped on its first tick, so one hover sends at most one notification.
        FrameKillTimer(frameId, INV_SLOT_TIMER_HOVER);
        const InvCalls& calls = InvCallsGet();
        // With a dragged item that cannot be equipped, resting on the equipment pack sends no
        // hover notification. m_pending holds that item even though PackRule has refused the drop.
        if (InvIsEquipmentPack(calls, m_item) && m_pending && !calls.itemEquippable(m_pending)) return;
        FrameNotify(frameId, INV_SLOT_NOTIFY_HOVER, m_item, 0);
    }

    // Returning true means the message was handled here, with *answer as its reply; false leaves
    // it to the rest of the handler chain.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case INV_SLOT_MSG_APPLY:
            if (msg) Apply(*(const InvSlotApply*)msg);
            return true;
        case INV_SLOT_MSG_SET_KIND:
            if (!s_invSlotImages) ASSERT_TEXT("s_backgroundImageList");
            m_kind = (uint32_t)msg;
            SendDisplayFlags();
            FrameContentInvalidate(frameId);
            return true;
        case INV_SLOT_MSG_SET_EQUIP_MASK: m_equipMask = (uint32_t)msg; return true;
        case INV_SLOT_MSG_SET_FLAGS:
            SetFlags((uint32_t)msg);
            return true;
        case INV_SLOT_MSG_SET_KEY:
            FrameSendMsg(frameId, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, msg, nullptr);
            return true;
        case INV_SLOT_MSG_SET_ITEM: SetItem((uint32_t)msg); return true;
        case INV_SLOT_MSG_SET_LOCKED:
            // Any nonzero value locks. The comparison avoids a redraw when the state stays the
            // same.
            if (m_locked != (msg != 0)) {
                m_locked = msg != 0;
                SendDisplayFlags();
            }
            return true;
        case INV_SLOT_MSG_GET_ITEM:
            if (result) *(uint32_t*)result = m_item;
            *answer = (int32_t)m_item;
            return true;
        // Here result is an input: it points to the number of the toolkit message to act out. For
        // a hover, the record's accept field says whether the pointer entered.
        case INV_SLOT_MSG_DRAG_SEAM:
            if (msg && result) {
                const unsigned frameMsg = *(const unsigned*)result;
                if (frameMsg == FRAME_MSG_DRAG_HOVER)
                    Hover((uintptr_t)((const FrameMsgDrag*)msg)->accept);
                else
                    *answer = Drag(frameMsg, *(const FrameMsgDrag*)msg);
            }
            return true;
        case INV_SLOT_MSG_GET_STATE:
            if (result)
                *(InvSlotState*)result = {m_item,  m_kind,   m_flags,           m_equipMask, DisplayFlags(),
                                          m_hover, m_locked, m_overlay != nullptr};
            return true;
        case UI_MSG_ITEM_ICON_CHANGED:
            if (msg && m_item && *(const uint32_t*)msg == m_item) FrameContentInvalidate(frameId);
            return true;
        case UI_MSG_ITEM_REMOVED:
            // The drag is cancelled only when the removed item is the one this place is holding;
            // otherwise the place keeps its state until it is given another item.
            if (msg && m_item && ((const ItemUiBagItem*)msg)->item == m_item && (m_flags & INV_SLOT_FLAG_HELD))
                CancelHeld();
            return true;
        case UI_MSG_ITEM_TOOLTIP_SHOWN:
            if (msg) {
                const uint32_t item = ((const uint32_t*)msg)[1];
                // One broadcast both marks the place with the shown item and unmarks the others.
                // Item 0 never marks, or every empty place would match it.
                const uint32_t flags = item && item == m_item ? m_flags | INV_SLOT_FLAG_SELECTED
                                                              : m_flags & ~INV_SLOT_FLAG_SELECTED;
                SetFlags(flags);
            }
            return true;
        default: return false;
        }
    }

    // The drag messages are the toolkit's (below FRAME_MSG_EX) that the handler base does not map.
    int32_t Drag(unsigned msgId, const FrameMsgDrag& drag) {
        switch (msgId) {
        case FRAME_MSG_DRAG_QUERY: {
            const int32_t accept = Query(drag.value, drag.data);
            if (drag.acceptWord) *drag.acceptWord = accept;
            // A bag in use counts as hover too, so the place lights up although Drop will not run
            // for that verdict.
            const bool hover = accept != INV_ACCEPT_NONE;
            if (hover != m_hover) {
                m_hover = hover;
                SendDisplayFlags();
            }
            return accept;
        }
        case FRAME_MSG_DROP: {
            // The verdict is worked out afresh, since the item here or the dragged one may have
            // changed after the last query.
            const int32_t accept = Query(drag.value, drag.data);
            if (drag.acceptWord) *drag.acceptWord = accept;
            const uint32_t frame = frameId;
            if (accept != INV_ACCEPT_NONE && accept != INV_ACCEPT_BAG_IN_USE) Drop(drag, accept);
            // Why: a drop's notification may have rebuilt the parent and this place with it.
            if (FrameIsValid(frame) && m_hover) {
                m_hover = false;
                SendDisplayFlags();
            }
            return accept;
        }
        case FRAME_MSG_DRAG_MOVE: DragMove(drag); return 0;
        case FRAME_MSG_DRAG_END: DragEnd(); return 0;
        default: return 0;
        }
    }

    void Hover(uintptr_t entered) {
        if (entered) {
            // Entering only starts the half-second timer. The highlight waits for the next query,
            // which knows whether the drag is accepted.
            FrameSetTimer(frameId, INV_SLOT_TIMER_HOVER, INV_SLOT_HOVER_SECONDS);
            return;
        }
        FrameKillTimer(frameId, INV_SLOT_TIMER_HOVER);
        if (m_hover) {
            m_hover = false;
            SendDisplayFlags();
        }
    }

private:
    MathVec2 ParentPoint(const FrameMsgMouse& mouse) const {
        MathVec2 point = {mouse.x, mouse.y};
        const uint32_t parent = FrameGetParent(frameId);
        // Notifications carry the point in the parent's coordinates, because the parent handles
        // them. Without a parent the place's own coordinates remain.
        if (parent) FrameMapPoint(&point, frameId, {mouse.x, mouse.y}, parent);
        return point;
    }

    uint32_t DisplayFlags() const { return InvSlotDisplayFlags(m_flags, m_hover, m_locked, m_kind, m_item); }

    void SendDisplayFlags() {
        FrameSendMsg(frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, DisplayFlags(), nullptr);
        // The silhouette depends on the same state as the flags, so it is redrawn along with them.
        FrameContentInvalidate(frameId);
    }

    void SetFlags(uint32_t flags) {
        if (flags == m_flags) return;
        m_flags = flags;
        SendDisplayFlags();
    }

    void RestoreCursor() {
        if (m_item)
            FrameSetCursorArt(frameId, UiArtPath(INV_ART_CURSOR_ITEM).text, {7, 14});
        else
            FrameClearCursor(frameId);
    }

    void SetItem(uint32_t item) {
        // Setting the same item again changes nothing, and in particular keeps the lock.
        if (item == m_item) return;
        // The item must be stored first, since both the display flags and the cursor below are
        // derived from it.
        m_item = item;
        const GmCtlItemImageItem record = {0, item, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMsg(frameId, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&record, nullptr);
        // The lock applied to the previous item and does not pass to the new one.
        m_locked = false;
        SendDisplayFlags();
        RestoreCursor();
    }

    void Apply(const InvSlotApply& apply) {
        if (m_overlay) ASSERT_TEXT("!m_dragOverlayTexture");
        // The place keeps its own duplicate of the texture, so the caller still owns the handle it
        // passed. ReleaseHeld or OnDestroy closes the duplicate.
        if (apply.overlay) m_overlay = HandleCast<HGrTexture>(HandleDuplicate(apply.overlay));
        SetFlags(m_flags | INV_SLOT_FLAG_HELD);
        // The item in this place is the tool, dye or component being applied; the target is
        // whatever place the drag is dropped on.
        const GmDragSource source = {GM_DRAG_SOURCE_ITEM, m_item, 0};
        FrameDragBegin(frameId, 0, 1, apply.kind, &source, sizeof(source));
    }

    // The held item is let go: the place shows it again, the overlay and drag frame go, the cursor returns.
    void ReleaseHeld() {
        SetFlags(m_flags & ~INV_SLOT_FLAG_HELD);
        if (m_overlay) HandleClose(m_overlay);
        m_overlay = nullptr;
        FrameDestroyDragFrame();
        RestoreCursor();
    }

    void CancelHeld() {
        ReleaseHeld();
        // Clearing the mouse bits keeps the button release that follows from counting as a click.
        m_mouse = 0;
        FrameDragCancel();
    }

    void DragEnd() {
        m_mouse &= ~INV_SLOT_DRAGGING;
        ReleaseHeld();
        // The notification comes last, once the place has settled its own state, because the
        // parent may rebuild in answer to it.
        FrameNotify(frameId, INV_SLOT_NOTIFY_DRAG_ENDED, 0, 0);
    }

    void DragMove(const FrameMsgDrag& drag) {
        const InvSlotCursor cursor = InvSlotDragCursor(drag.value, drag.accept);
        FrameSetCursorArt(frameId, UiArtPath(cursor.art).text, {0, 0});
        // The overlay appears only for the apply kinds, and only when Apply was handed a texture.
        if (cursor.overlay && m_overlay) FrameSetCursorTexture(frameId, m_overlay);
        if (cursor.refused) FrameSetCursorImage(frameId, UiArtPath(INV_ART_CURSOR_REFUSE_IMAGE).text);
    }

    bool CanEquipHere(const InvCalls& calls, uint32_t item) const {
        // One common bit is enough: an item mask of 0x6 fits a place with 0x4. A place whose mask
        // is 0 equips nothing.
        return calls.itemEquippable(item) && (calls.itemEquipMask(item) & m_equipMask) &&
               !(m_flags & INV_SLOT_FLAG_NO_EQUIP);
    }

    // The bag-slot-4 rule: the equipment pack's place takes only equippable items.
    int32_t PackRule(const InvCalls& calls, int32_t accept, uint32_t item) const {
        if (accept == INV_ACCEPT_MOVE && InvIsEquipmentPack(calls, m_item) && !calls.itemEquippable(item))
            return INV_ACCEPT_NONE;
        return accept;
    }

    int32_t Query(uint32_t kind, const void* data) {
        const InvCalls& calls = InvCallsGet();
        const uint32_t item = InvDragItem(kind, data);
        int32_t accept = INV_ACCEPT_NONE;
        // Cleared on each query, before any refusal, so that the hover timer never judges an item
        // from an earlier drag.
        m_pending = 0;
        // Why: the id comes with another frame's drag; an item the module no longer holds is refused.
        if (!item || !calls.itemValid(item)) return INV_ACCEPT_NONE;
        const bool bagInUse = InvHasBagInUse(calls, m_item);
        const bool other = m_item && m_item != item;
        switch (kind) {
        case MOUSE_OP_DRAG_BOOK_ITEM:
            if (!m_item) accept = INV_ACCEPT_MOVE;
            break;
        case MOUSE_OP_DRAG_ITEM:
            // Bag in use is a fallback verdict here and in the cases below: it stands only if no
            // later rule finds a better one.
            if (bagInUse) accept = INV_ACCEPT_BAG_IN_USE;
            // Equipping is tried before moving, so an item that fits the place is worn even where
            // moves are allowed. With the only-unworn flag, an occupied place refuses a worn item,
            // while an empty one still takes it.
            if (CanEquipHere(calls, item)) {
                accept = INV_ACCEPT_EQUIP;
            } else if ((m_flags & INV_SLOT_FLAG_MOVES) && item != m_item &&
                       (!m_item || !(m_flags & INV_SLOT_FLAG_ONLY_UNWORN) ||
                        calls.itemEquipSlot(item) == ITEM_EQUIP_SLOTS)) {
                accept = INV_ACCEPT_MOVE;
                m_pending = item;
            }
            // Runs after m_pending is set on purpose: the refusal changes the verdict, but OnTimer
            // still needs to know which item was held over the pack.
            accept = PackRule(calls, accept, item);
            break;
        case MOUSE_OP_DRAG_BAG:
            if (bagInUse) accept = INV_ACCEPT_BAG_IN_USE;
            // A bag is matched to the place by its own state: one not in use needs the bag-free
            // flag, one in use the bag-in-use flag. Over its own place it gets no move.
            if (item != m_item) {
                const bool draggedInUse = InvHasBagInUse(calls, item);
                if (((m_flags & INV_SLOT_FLAG_BAG_FREE) && !draggedInUse) ||
                    ((m_flags & INV_SLOT_FLAG_BAG_IN_USE) && draggedInUse)) {
                    accept = INV_ACCEPT_MOVE;
                    m_pending = item;
                }
            }
            accept = PackRule(calls, accept, item);
            break;
        case MOUSE_OP_APPLY_UPGRADE:
            if (bagInUse) accept = INV_ACCEPT_BAG_IN_USE;
            if (other && calls.upgradeFits(item, m_item)) {
                InvItemInfo component = {}, target = {};
                calls.itemInfo(item, &component);
                calls.itemInfo(m_item, &target);
                // Only a component with the special flag makes a demand on the target; any other
                // component that fits is accepted.
                if (!(component.flags & INV_ITEM_FLAG_UPGRADE_SPECIAL) || (target.flags & INV_ITEM_FLAG_TAKES_SPECIAL))
                    accept = INV_ACCEPT_UPGRADE;
            }
            break;
        case MOUSE_OP_APPLY_DYE:
            if (bagInUse) accept = INV_ACCEPT_BAG_IN_USE;
            if (m_item && InvCanDye(calls, m_item)) accept = INV_ACCEPT_DYE;
            break;
        case MOUSE_OP_APPLY_TOOL:
            if (bagInUse) accept = INV_ACCEPT_BAG_IN_USE;
            if (other) accept = INV_ACCEPT_TOOL;
            break;
        case MOUSE_OP_APPLY_SALVAGE:
            if (bagInUse) accept = INV_ACCEPT_BAG_IN_USE;
            if (other) accept = SalvageAccept(calls, item, accept);
            break;
        default: break;
        }
        return accept;
    }

    // The incoming verdict, none or bag in use, is returned unchanged whenever salvaging is ruled
    // out.
    int32_t SalvageAccept(const InvCalls& calls, uint32_t tool, int32_t accept) const {
        InvItemInfo info;
        if (!calls.itemInfo(m_item, &info) || (info.flags & INV_ITEM_FLAG_NO_SALVAGE)) return accept;
        switch (info.type) {
        case 3: case 9: case 18: case 29: case 31: return accept;
        default: break;
        }
        if (calls.itemProperty603(m_item) != INV_SALVAGE_PROPERTY) return accept;
        const uint32_t toolKind = calls.itemToolKind(tool);
        const bool salvageable = calls.itemFormula(m_item) != INV_ITEM_FORMULA_NONE &&
                                 toolKind != INV_TOOL_KIND_SALVAGE_EXPERT && !(info.flags & INV_ITEM_FLAG_SALVAGE_KIT);
        // This passes when salvageable is true, or when the ask flag is clear and one of the three
        // upgrade bits is set. Target flags 0x10000 with tool kind 6 pass by the second way and
        // give INV_ACCEPT_SALVAGE; flags 0 with that tool pass by neither and keep the incoming
        // verdict.
        if ((!(info.flags & INV_ITEM_FLAG_SALVAGE_ASK) || salvageable) &&
            ((info.flags & INV_ITEM_FLAGS_UNIDENTIFIED) || salvageable)) {
            // Kind 3 always ends here. Otherwise the target must be salvageable with none of the
            // listed bits: flags 0 give SALVAGE_OTHER, while 0x20000 gives INV_ACCEPT_SALVAGE.
            if (toolKind == INV_TOOL_KIND_IDENTIFY ||
                (salvageable && !(info.flags & INV_ITEM_FLAGS_UNIDENTIFIED) && !(info.flags & INV_ITEM_FLAGS_ASK_ID)))
                return INV_ACCEPT_SALVAGE_OTHER;
            return INV_ACCEPT_SALVAGE;
        }
        return accept;
    }

    // Called only after Query accepted the same drag, so item is known to be held by the module.
    // The notifications may destroy this place, which is why no case touches a member after
    // sending one.
    void Drop(const FrameMsgDrag& drag, int32_t accept) {
        const InvCalls& calls = InvCallsGet();
        const uint32_t item = InvDragItem(drag.value, drag.data);
        const bool other = m_item && m_item != item;
        switch (drag.value) {
        case MOUSE_OP_DRAG_BOOK_ITEM: {
            const InvBookDrag book = *(const InvBookDrag*)drag.data;
            FrameNotify(frameId, INV_SLOT_NOTIFY_BOOK_DROP, (uintptr_t)&book, 0);
            break;
        }
        case MOUSE_OP_DRAG_ITEM:
            if (accept == INV_ACCEPT_EQUIP) {
                FrameNotify(frameId, INV_SLOT_NOTIFY_EQUIP_DROP, item, 0);
            } else if (m_flags & INV_SLOT_FLAG_MOVES) {
                // The split bit is reduced to 0 or 1: modifiers 0x5 give 1, 0x3 give 0. The record
                // is a local, so the receiver has to copy what it wants to keep.
                const InvSlotMoveDrop move = {item, (drag.modifiers & INV_SLOT_MOD_SPLIT) ? 1u : 0u};
                FrameNotify(frameId, INV_SLOT_NOTIFY_MOVE_DROP, (uintptr_t)&move, 0);
            }
            break;
        case MOUSE_OP_DRAG_BAG: {
            const InvSlotMoveDrop move = {item, (drag.modifiers & INV_SLOT_MOD_SPLIT) ? 1u : 0u};
            FrameNotify(frameId, INV_SLOT_NOTIFY_MOVE_DROP, (uintptr_t)&move, 0);
            break;
        }
        case MOUSE_OP_APPLY_UPGRADE:
            if (other) ApplyUpgrade(calls, item, m_item);
            break;
        case MOUSE_OP_APPLY_DYE:
            if (other) {
                InvItemInfo target = {};
                calls.itemInfo(m_item, &target);
                // ITEM_EQUIP_SLOTS means that the type has no equip slot. Such a target is dyed at
                // once; a wearable one is passed on as a dye request instead.
                if (calls.typeEquipSlot(target.type) == ITEM_EQUIP_SLOTS) {
                    calls.dyeItem(m_item, item);
                    calls.playSound(INV_SOUND_DYE_AT_ONCE);
                } else {
                    const InvDyeRequest request = {item, m_item};
                    FrameBroadcastMsg(UI_MSG_DYE_REQUEST, (uintptr_t)&request, nullptr);
                }
            }
            break;
        case MOUSE_OP_APPLY_TOOL:
            if (other) {
                calls.useOn(item, m_item);
                calls.playSound(INV_SOUND_TOOL_USED);
            }
            break;
        case MOUSE_OP_APPLY_SALVAGE:
            if (other) {
                // The target is copied before the broadcast, since a listener may change m_item,
                // and the request must name the same item that was announced.
                const uint32_t target = m_item;
                const uint32_t pending[2] = {target, item};
                // Target and tool are announced before the request goes out, so listeners already
                // know the pair when an answer arrives.
                FrameBroadcastMsg(UI_MSG_SALVAGE_PENDING, (uintptr_t)pending, nullptr);
                calls.salvage(calls.itemInventory(target), item, target);
                calls.playSound(INV_SOUND_TOOL_USED);
            }
            break;
        default: break;
        }
    }

    // Static, so it cannot depend on the place, which the broadcast at its end may alter or
    // destroy.
    static void ApplyUpgrade(const InvCalls& calls, uint32_t component, uint32_t target) {
        InvItemInfo info = {};
        calls.itemInfo(component, &info);
        calls.playSound(InvSlotUpgradeSound(calls.itemProperty603(component), info.flags));
        const uint32_t request[4] = {0, InvSlotUpgradeKind(info.flags), target, component};
        FrameBroadcastMsg(UI_MSG_ITEM_UPGRADE_REQUEST, (uintptr_t)request, nullptr);
    }

    MathVec2 m_press = {0, 0};
    HGrTexture m_overlay = nullptr;
    uint32_t m_kind = INV_SLOT_KIND_NONE;
    uint32_t m_equipMask = 0;
    uint32_t m_item = 0;
    uint32_t m_flags = 0;
    uint32_t m_mouse = 0;
    bool m_hover = false;
    bool m_locked = false;
    bool m_created = false;
    // The item whose move the last query considered, 0 for other verdicts and kinds. It is read
    // when the hover timer fires.
    uint32_t m_pending = 0;
};

} // namespace

uint32_t InvSlotDisplayFlags(uint32_t slotFlags, bool hover, bool locked, uint32_t kind, uint32_t item) {
    uint32_t flags = 0;
    if (slotFlags & INV_SLOT_FLAG_MARK_A) flags |= GM_CTL_ITEM_FLAG_MARK_A;
    if (slotFlags & INV_SLOT_FLAG_MARK_B) flags |= GM_CTL_ITEM_FLAG_MARK_B;
    if (slotFlags & INV_SLOT_FLAG_COUNT) flags |= GM_CTL_ITEM_FLAG_COUNT;
    // A selected place and one hovered by an accepted drag look the same.
    if (hover || (slotFlags & INV_SLOT_FLAG_SELECTED)) flags |= GM_CTL_ITEM_FLAG_DROP_TARGET;
    if ((slotFlags & INV_SLOT_FLAG_HELD) || locked) flags |= GM_CTL_ITEM_FLAG_DRAGGED;
    if (slotFlags & INV_SLOT_FLAG_TIP_ALT) flags |= GM_CTL_ITEM_FLAG_TIP_ABOVE;
    // A held or locked place gets no background bits, so the choice below is made only for places
    // shown normally. Inactive goes before the kinds, and the last case needs an empty place with
    // a kind.
    if (flags & GM_CTL_ITEM_FLAG_DRAGGED) return flags;
    if (slotFlags & INV_SLOT_FLAG_INACTIVE)
        flags |= 0x6;
    else if (kind == INV_SLOT_KIND_HIGHLIGHT || kind == INV_SLOT_KIND_OCCUPIED)
        flags |= 0x3;
    else if (!item && kind != INV_SLOT_KIND_NONE)
        flags |= 0x1;
    return flags;
}

// Kept free of the place's state: the verdict and drag kind alone choose the art, whether the
// overlay shows and whether the refusal image is added.
InvSlotCursor InvSlotDragCursor(uint32_t kind, int32_t accept) {
    switch (kind) {
    case MOUSE_OP_DRAG_ITEM:
    case MOUSE_OP_DRAG_BAG:
        return accept ? InvSlotCursor{INV_ART_CURSOR_ACCEPT, false, false}
                      : InvSlotCursor{INV_ART_CURSOR_REFUSE, false, true};
    case MOUSE_OP_APPLY_UPGRADE:
    case MOUSE_OP_APPLY_DYE:
    case MOUSE_OP_APPLY_TOOL:
    case MOUSE_OP_APPLY_OTHER: return {INV_ART_CURSOR_APPLY, true, accept == INV_ACCEPT_NONE};
    case MOUSE_OP_APPLY_SALVAGE:
        // A bag in use gets the plain salvage cursor without the refusal image, although dropping
        // there does nothing.
        if (accept == INV_ACCEPT_BAG_IN_USE || accept == INV_ACCEPT_SALVAGE_OTHER)
            return {INV_ART_CURSOR_SALVAGE, false, false};
        if (accept == INV_ACCEPT_SALVAGE) return {INV_ART_CURSOR_SALVAGE_MORE, false, false};
        return {INV_ART_CURSOR_SALVAGE, false, true};
    default: ASSERT_TEXT("No valid case for switch variable 'msg.code'");
    }
    return {0, false, false};
}

uint32_t InvSlotUpgradeSound(uint32_t property603, uint32_t itemFlags) {
    const bool a = (itemFlags & INV_ITEM_FLAG_UPGRADE_A) != 0, b = (itemFlags & INV_ITEM_FLAG_UPGRADE_B) != 0;
    if (!a && !b) return INV_SOUND_UPGRADE_PLAIN;
    // Flag A wins when both are set. Property 15 with only flag B gives 144768; a property not in
    // the table falls back to the plain sound.
    for (const InvUpgradeSound& sound : INV_UPGRADE_SOUNDS)
        if (sound.property603 == property603) return a ? sound.withA : sound.withB;
    return INV_SOUND_UPGRADE_PLAIN;
}

uint32_t InvSlotUpgradeKind(uint32_t itemFlags) {
    // The order is the priority: flags 0x110000 carry both A and B and give 0.
    if (itemFlags & INV_ITEM_FLAG_UPGRADE_A) return 0;
    if (itemFlags & INV_ITEM_FLAG_UPGRADE_B) return 1;
    if (itemFlags & INV_ITEM_FLAG_UPGRADE_SPECIAL) return 2;
    return 3;
}

int32_t InvSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Before the instance exists there is nothing to dispatch to, so early messages such as
    // creation go straight to the common procedure.
    if (hdr->param && *hdr->param) {
        InvSlot* slot = UiCtlInstance<InvSlot>::Get(hdr);
        switch (hdr->msgId) {
        case FRAME_MSG_DRAG_END:
        case FRAME_MSG_DRAG_MOVE:
        case FRAME_MSG_DRAG_QUERY:
        case FRAME_MSG_DROP:
            // The verdict reaches the toolkit through the record's accept word; the return value
            // of Drag is dropped.
            if (msg) slot->Drag(hdr->msgId, *(const FrameMsgDrag*)msg);
            return 0;
        case FRAME_MSG_DRAG_HOVER: slot->Hover(msg); return 0;
        default: break;
        }
    }
    return UiCtlInstance<InvSlot>::Proc(hdr, msg, result);
}

int32_t InvSlotDragMsg(uint32_t slot, unsigned frameMsg, uint32_t kind, const void* data, int32_t accept,
                       uint32_t modifiers) {
    int32_t word = 0;
    FrameMsgDrag drag = {0, 0, kind, data, accept, &word, modifiers, 0};
    // Move and end carry no verdict, so they get no accept word to write to.
    if (frameMsg == FRAME_MSG_DRAG_MOVE || frameMsg == FRAME_MSG_DRAG_END) drag.acceptWord = nullptr;
    const int32_t answer = FrameSendMsg(slot, INV_SLOT_MSG_DRAG_SEAM, (uintptr_t)&drag, &frameMsg);
    // For a query or drop the accept word is returned, which shows that the verdict was really
    // written there and not merely returned.
    return frameMsg == FRAME_MSG_DRAG_QUERY || frameMsg == FRAME_MSG_DROP ? word : answer;
}

unsigned InvSlotLiveCount() {
    return s_invSlotsLive;
}
