// InvBags.cpp: the bags strip (five bag places: highlight, key labels, the drop rule, the bag broadcasts) and
// the trash with its question.
#include "Vq/Ui/Game/Inventory/InvBags.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Runs five bag places and a trash. The strip keeps its own copy of the bag item in each place,
// read from the item module at creation and then changed by the bag broadcasts, and pushes it to
// the child frames. Clicks and hovers go to the parent as bag slots; a drop becomes a module call
// or a move request, and the copy stays as it is until a broadcast comes back. The trash judges a
// drag, asks on a drop and destroys the item on OK.
constexpr uint32_t s_bagMap[INV_BAGS_PLACES] = {0, 1, 2, 3, 4};
constexpr const wchar* INV_BAGS_PLACE_NAMES[INV_BAGS_PLACES] = {u"Slot1", u"Slot2", u"Slot3", u"Slot4", u"Slot5"};
constexpr uint32_t INV_BAGS_PLACE_FLAGS = INV_SLOT_FLAG_BAG_FREE | INV_SLOT_FLAG_BAG_IN_USE | INV_SLOT_FLAG_MOVES;
constexpr uint32_t INV_BAGS_KEY_FIRST = 178;
constexpr unsigned INV_BAGS_KEYED_PLACES = 4;
constexpr unsigned INV_BAGS_OS_KEYS = 117;
constexpr uint32_t INV_TRASH_QUESTION_STYLE = 0x289010;
constexpr uint32_t INV_TRASH_BACKPACK_SLOT = 0;
constexpr uint32_t INV_ITEM_NAME_FLAGS = 255;

// The place of a bag slot, or INV_BAGS_PLACES when the strip shows no place for it.
unsigned InvBagsPlaceOf(uint32_t bagSlot) {
    for (unsigned p = 0; p < INV_BAGS_PLACES; ++p)
        if (s_bagMap[p] == bagSlot) return p;
    // This is one past the last index of m_bags, so callers test it before they index. Storage bag
    // slot 7 gives 5 this way.
    return INV_BAGS_PLACES;
}

class InvBags : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        for (uint32_t p = 0; p < INV_BAGS_PLACES; ++p)
            FrameCreate(frameId, 0, p, InvSlotProc, 0, INV_BAGS_PLACE_NAMES[p]);
        FrameCreate(frameId, 0, INV_BAGS_CHILD_TRASH, InvTrashProc, 0, u"Trash");
        FrameApplyForm(frameId, u"Inventory-Bags");
        const InvCalls& calls = InvCallsGet();
        // The places must exist by now, because Refresh looks up the child frame. The broadcasts
        // subscribed to below carry changes alone, so the starting bags are read here.
        for (uint32_t p = 0; p < INV_BAGS_PLACES; ++p) {
            m_bags[p] = calls.bagItemId((int32_t)s_bagMap[p]);
            Refresh(p);
            FrameSendMsg(Place(p), INV_SLOT_MSG_SET_KIND, INV_BAGS_SILHOUETTES[p], nullptr);
        }
        SetKeyLabels();
        FrameSubscribeMsg(frameId, UI_MSG_BAG_ADDED);
        FrameSubscribeMsg(frameId, UI_MSG_BAGS_SWAPPED);
        FrameSubscribeMsg(frameId, UI_MSG_BAG_REMOVED);
        FrameSubscribeMsg(frameId, FRAME_MSG_KEY_REMAP);
    }

    void OnKeyRemap() override { SetKeyLabels(); }

    void OnLayout(uintptr_t) override {
        if (InvCallsGet().mobileHud()) FrameApplyForm(frameId, u"Inventory-Bags");
    }

    // The gamepad cursor goes to the first place.
    void OnGamepadTarget(uintptr_t, void* result) override {
        if (result) ((FrameGamepadTarget*)result)->frameId = Place(0);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        const uint32_t p = notify.childCode;
        // The trash, child 5, stops here, as does any other code that has no entry in s_bagMap.
        if (p >= INV_BAGS_PLACES) return;
        switch (notify.notifyId) {
        case INV_SLOT_NOTIFY_CLICK: FrameNotify(frameId, INV_BAGS_NOTIFY_CLICKED, s_bagMap[p], 0); break;
        case INV_SLOT_NOTIFY_HOVER: FrameNotify(frameId, INV_BAGS_NOTIFY_HOVERED, s_bagMap[p], 0); break;
        case INV_SLOT_NOTIFY_MOVE_DROP:
            if (notify.wparam) DropRule(*(const InvSlotMoveDrop*)notify.wparam, p);
            break;
        default: break;
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case INV_BAGS_MSG_HIGHLIGHT:
            // Every place gets a kind each time, so the former highlight goes without being
            // remembered. With msg 2, place 2 is highlighted and places 0, 1, 3 and 4 return to
            // 10, 12, 11 and 12.
            for (uint32_t p = 0; p < INV_BAGS_PLACES; ++p)
                FrameSendMsg(Place(p), INV_SLOT_MSG_SET_KIND,
                             s_bagMap[p] == (uint32_t)msg ? INV_SLOT_KIND_HIGHLIGHT : INV_BAGS_SILHOUETTES[p], nullptr);
            return true;
        case UI_MSG_BAG_ADDED:
            if (msg) {
                const ItemUiBagAdded& added = *(const ItemUiBagAdded*)msg;
                const unsigned p = InvBagsPlaceOf(added.bagSlot);
                if (p < INV_BAGS_PLACES) {
                    m_bags[p] = added.bagItem;
                    Refresh(p);
                }
            }
            return true;
        case UI_MSG_BAGS_SWAPPED:
            if (msg) Swapped(*(const ItemUiBagsSwapped*)msg);
            return true;
        case UI_MSG_BAG_REMOVED:
            if (msg) {
                const unsigned p = InvBagsPlaceOf(((const ItemUiBagSlot*)msg)->bagSlot);
                if (p < INV_BAGS_PLACES) {
                    m_bags[p] = 0;
                    Refresh(p);
                }
            }
            return true;
        default: return false;
        }
    }

private:
    uint32_t Place(uint32_t p) const { return FrameGetChild(frameId, p); }

    void Refresh(uint32_t p) {
        const uint32_t place = Place(p);
        if (!place) return;
        FrameSendMsg(place, INV_SLOT_MSG_SET_ITEM, m_bags[p], nullptr);
        FrameSendMsg(place, INV_SLOT_MSG_SET_FLAGS, INV_BAGS_PLACE_FLAGS, nullptr);
    }

    // When both slots are on the strip the two entries are exchanged without a lookup. For slots 2
    // and 9 just place 2 is known, so its bag is fetched, which counts on the module having made
    // the swap before the broadcast.
    void Swapped(const ItemUiBagsSwapped& swapped) {
        const unsigned a = InvBagsPlaceOf(swapped.first), b = InvBagsPlaceOf(swapped.second);
        if (a < INV_BAGS_PLACES && b < INV_BAGS_PLACES) {
            const uint32_t item = m_bags[a];
            m_bags[a] = m_bags[b];
            m_bags[b] = item;
        } else {
            // Why: a swap with a bag slot the strip does not show leaves the shown one's bag to the module.
            const InvCalls& calls = InvCallsGet();
            if (a < INV_BAGS_PLACES) m_bags[a] = calls.bagItemId((int32_t)s_bagMap[a]);
            if (b < INV_BAGS_PLACES) m_bags[b] = calls.bagItemId((int32_t)s_bagMap[b]);
        }
        if (a < INV_BAGS_PLACES) Refresh(a);
        if (b < INV_BAGS_PLACES) Refresh(b);
    }

    void SetKeyLabels() {
        uint32_t labels[INV_BAGS_PLACES];
        InvBagsKeyLabels(labels);
        for (uint32_t p = 0; p < INV_BAGS_PLACES; ++p)
            if (const uint32_t place = Place(p)) FrameSendMsg(place, INV_SLOT_MSG_SET_KEY, labels[p], nullptr);
    }

    // Sorts the drop by what the item is now, and the order matters: a bag in a bag slot, a loose
    // bag for an empty place, a worn item, then the rest. The first three end in their own module
    // call; the rest goes out as a move request.
    void DropRule(const InvSlotMoveDrop& drop, uint32_t p) {
        const InvCalls& calls = InvCallsGet();
        const uint32_t x = drop.item;
        InvItemInfo info;
        // Why: the item came with a drag; the module may have dropped it since.
        if (!calls.itemInfo(x, &info)) {
            LogMsg(LOG_ERROR, "InvBagsDrop: item %u is not held; nothing moves", x);
            return;
        }
        const uint32_t bagSlot = s_bagMap[p];
        bool asItem = false;
        if (info.type == ITEM_TYPE_BAG) {
            uint32_t ownSlot = ITEM_BAG_SLOTS, count = 0;
            calls.itemOwnBag(x, &ownSlot, &count);
            if (ownSlot != ITEM_BAG_SLOTS) {
                // A bag with a nonzero count, or one headed for an empty place, changes its slot.
                // A bag in slot 2 with count 0, dropped on filled place 1, is instead to be put
                // inside the bag there, in a free slot.
                if (count || !m_bags[p])
                    calls.moveBagSlot(ownSlot, bagSlot);
                else
                    calls.moveBag(x, bagSlot, INV_SLOT_ANY);
                return;
            }
            if (!m_bags[p]) {
                calls.equipBag(x, (int32_t)bagSlot);
                return;
            }
            // Marks a loose bag aimed at a filled place, so that the worn-item test below is
            // skipped and the bag moves like a plain item.
            asItem = true;
        }
        const uint32_t equipSlot = calls.itemEquipSlot(x);
        if (!asItem && equipSlot != ITEM_EQUIP_SLOTS) {
            // The agent comes from the inventory that holds the item, not from the player, so the
            // item is taken off the agent it belongs to.
            calls.unequip(calls.inventoryAgent(calls.itemInventory(x)), equipSlot, bagSlot, INV_SLOT_ANY);
            return;
        }
        // A split drag of quantity 1 sends 0 and moves the whole item; of quantity 2 it sends 1.
        // The request lives on the stack, so a receiver must not keep its address.
        const InvMoveRequest request = {x, bagSlot, INV_SLOT_ANY, drop.split && calls.itemQuantity(x) >= 2 ? 1u : 0u};
        FrameBroadcastMsg(UI_MSG_ITEM_MOVE_REQUEST, (uintptr_t)&request, nullptr);
    }

    uint32_t m_bags[INV_BAGS_PLACES] = {};
};

class InvTrash : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, FRAME_MOUSE_DRAG, 0);
        FrameSetGamepadFlags(frameId, 0, 48);
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 1u)) return;
        FrameContentAddArt(frameId, content.client, UiArtPath(INV_TRASH_ART).text, {32, 32}, {0, 0}, {32, 32}, 7, 0,
                           0, nullptr);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Any other answer, Cancel included, leaves the item as it is.
        if (notify.notifyId != DLG_MSG_RESULT_OK) return;
        // Ask stored the item id on the box, so the trash itself keeps no record of a pending
        // question.
        const uint32_t item = FrameGetUserData(notify.childId);
        const InvCalls& calls = InvCallsGet();
        // Why: the item may have left the inventory while the question was open; nothing is destroyed then.
        if (!calls.itemValid(item)) {
            LogMsg(LOG_ERROR, "InvTrash: item %u left the inventory before the answer; nothing destroyed", item);
            return;
        }
        calls.destroyItem(item);
    }

    void Drag(unsigned msgId, const FrameMsgDrag& drag) {
        const GmDragSource* source = (const GmDragSource*)drag.data;
        const uint32_t item = source ? source->value : 0;
        // The test runs afresh on the drop too, so an item that became invalid since the last
        // query opens no question.
        const int32_t accept = InvTrashAccept(drag.value, item);
        if (drag.acceptWord) *drag.acceptWord = accept;
        if (msgId == FRAME_MSG_DROP && accept) Ask(item);
    }

private:
    void Ask(uint32_t item) {
        const wchar* name = InvCallsGet().itemName(item, INV_ITEM_NAME_FLAGS);
        TArray<wchar> coded;
        if (name && *name)
            TextFormatInto(&coded, INV_TRASH_TEXT_QUESTION, TEXT_PARAM_SEGMENT1, name);
        else
            TextFormatInto(&coded, INV_TRASH_TEXT_QUESTION, TEXT_PARAM_STR1, (const wchar*)u"");
        const uint32_t box =
            FrameCreate(frameId, INV_TRASH_QUESTION_STYLE, 0, UiCtlMsgBoxProc, (uintptr_t)coded.Ptr(), nullptr);
        if (!box) return;
        FrameAddClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_OK_TEXT, (uintptr_t)TextGet(TEXT_ID_OK), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_CANCEL_TEXT, (uintptr_t)TextGet(TEXT_ID_CANCEL), nullptr);
        FrameSetUserData(box, item);
    }
};

} // namespace

void InvBagsKeyLabels(uint32_t labels[INV_BAGS_PLACES]) {
    uint32_t table[INV_BAGS_OS_KEYS];
    FrameGetKeyRemapTable(INV_BAGS_OS_KEYS, table);
    // Zeroed first because the loop below writes nothing for a control key that no OS key maps to.
    for (unsigned p = 0; p < INV_BAGS_PLACES; ++p) labels[p] = 0;
    // The index is the OS key and the value the control key. If entries 20 and 66 both hold 179,
    // labels[1] becomes 20 and then 66. Place 4 would need 182, which the range test leaves out.
    for (uint32_t osKey = 0; osKey < INV_BAGS_OS_KEYS; ++osKey)
        if (table[osKey] >= INV_BAGS_KEY_FIRST && table[osKey] < INV_BAGS_KEY_FIRST + INV_BAGS_KEYED_PLACES)
            labels[table[osKey] - INV_BAGS_KEY_FIRST] = osKey;
}

int32_t InvTrashAccept(uint32_t kind, uint32_t item) {
    const InvCalls& calls = InvCallsGet();
    if (!item || !calls.itemValid(item)) return INV_ACCEPT_NONE;
    if (kind == MOUSE_OP_DRAG_ITEM) return INV_ACCEPT_TRASH;
    if (kind != MOUSE_OP_DRAG_BAG) return INV_ACCEPT_NONE;
    uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
    calls.itemOwnBag(item, &bagSlot, &count);
    // A bag in use is refused, and so is the item of bag slot 0 even if itemOwnBag names no slot
    // for it. A loose bag gets through.
    if (bagSlot != ITEM_BAG_SLOTS || calls.bagItemId((int32_t)INV_TRASH_BACKPACK_SLOT) == item) return INV_ACCEPT_NONE;
    return INV_ACCEPT_TRASH;
}

int32_t InvBagsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<InvBags>::Proc(hdr, msg, result);
}

int32_t InvTrashProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Drag messages are taken out before the common handler and need an instance, so hdr->param is
    // tested before it is read through. Without an instance or msg they go to the common Proc.
    if (hdr->param && *hdr->param && (hdr->msgId == FRAME_MSG_DRAG_QUERY || hdr->msgId == FRAME_MSG_DROP) && msg) {
        UiCtlInstance<InvTrash>::Get(hdr)->Drag(hdr->msgId, *(const FrameMsgDrag*)msg);
        return 0;
    }
    return UiCtlInstance<InvTrash>::Proc(hdr, msg, result);
}
