// InvAuxiliary.cpp: the auxiliary bag window: a place per entry of bag slot 6, the items counted down as they
// leave, "AcceptAll" while any remain.
#include "Vq/Ui/Game/Inventory/InvAuxiliary.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Copies the items of the auxiliary bag once, at creation, and from then on only takes items out
// of that copy. Each removal broadcast blanks the matching place and lowers the count, and the
// step to zero destroys the window. The button only asks the item module to accept the bag; the
// click itself changes neither the places nor the count.
constexpr uint32_t INV_AUX_BUTTON_STYLE = 0x40000;
constexpr uint32_t INV_AUX_SLOT_FLAGS = INV_SLOT_FLAG_COUNT;
constexpr unsigned INV_AUX_PER_ROW = 4;
// The steps are the slot size plus a gap of 2 in both directions: 39 + 2 and 48 + 2.
constexpr float INV_AUX_SLOT_W = 39, INV_AUX_SLOT_H = 48, INV_AUX_STEP_X = 41, INV_AUX_STEP_Y = 50;
constexpr unsigned INV_AUX_GROWTH = 64;

class InvAuxiliary : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const InvCalls& calls = InvCallsGet();
        TArray<uint32_t> items;
        calls.bagItems((int32_t)ITEM_BAG_SLOT_AUX, &items);
        m_items.SetChunk(INV_AUX_GROWTH);
        // An entry of 0 still gets its place, so that index i means the same entry in m_items and
        // in the children; only real items are counted.
        for (unsigned i = 0; i < items.Count(); ++i) {
            m_items.Add(items[i]);
            if (items[i]) ++m_remaining;
            if (const uint32_t slot = FrameCreate(frameId, 0, INV_AUX_CHILD_SLOT_FIRST + i, InvSlotProc, 0, nullptr)) {
                FrameSendMsg(slot, INV_SLOT_MSG_SET_ITEM, items[i], nullptr);
                FrameSendMsg(slot, INV_SLOT_MSG_SET_FLAGS, INV_AUX_SLOT_FLAGS, nullptr);
            }
        }
        const CtlBtnCreateParam caption = {TextGet(INV_AUX_TEXT_ACCEPT_ALL)};
        if (const uint32_t accept = FrameCreate(frameId, INV_AUX_BUTTON_STYLE, INV_AUX_CHILD_ACCEPT_ALL, UiCtlBtnProc,
                                                (uintptr_t)&caption, u"AcceptAll"))
            FrameSetClassFlags(accept, UiCtlBtnProc, UI_CTL_BTN_SECOND_LOOK, 0);
        FrameApplyForm(frameId, u"Inventory-Aux");
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_REMOVED);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (!layout) return;
        // The rows run down from the top edge while y grows upward. In a window 200 high, entry 5
        // is column 1 of row 1 and lands at x 41, y 200 - 48 - 50 = 102.
        for (unsigned i = 0; i < m_items.Count(); ++i)
            if (const uint32_t slot = FrameGetChild(frameId, INV_AUX_CHILD_SLOT_FIRST + i))
                FrameSetRect(slot,
                             {INV_AUX_STEP_X * (float)(i % INV_AUX_PER_ROW),
                              layout->height - INV_AUX_SLOT_H - INV_AUX_STEP_Y * (float)(i / INV_AUX_PER_ROW)},
                             {INV_AUX_SLOT_W, INV_AUX_SLOT_H});
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!notify || notify->childCode != INV_AUX_CHILD_ACCEPT_ALL || notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // With nothing left to accept, a click sends no request.
        if (m_remaining) InvCallsGet().acceptAuxBag();
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_MSG_ITEM_REMOVED:
            if (msg) Removed(*(const ItemUiBagItem*)msg);
            return true;
        case INV_AUX_MSG_GET_REMAINING:
            if (result) *(uint32_t*)result = m_remaining;
            return true;
        default: return false;
        }
    }

private:
    // Finds the place by item id and not by the slot index in the record. Removals from other bags
    // and records without an item are ignored.
    void Removed(const ItemUiBagItem& removed) {
        if (removed.bagSlot != ITEM_BAG_SLOT_AUX || !removed.item) return;
        bool found = false;
        for (unsigned i = 0; i < m_items.Count(); ++i) {
            if (m_items[i] != removed.item) continue;
            m_items[i] = 0;
            found = true;
            if (const uint32_t slot = FrameGetChild(frameId, INV_AUX_CHILD_SLOT_FIRST + i)) {
                FrameSendMsg(slot, INV_SLOT_MSG_SET_ITEM, 0, nullptr);
                FrameSendMsg(slot, INV_SLOT_MSG_SET_FLAGS, INV_AUX_SLOT_FLAGS, nullptr);
            }
        }
        // Why: an item the window never showed is not counted, so a stray broadcast cannot close it early.
        if (!found || !m_remaining) return;
        // Destroying the window comes last, after the place is blanked, and no member is touched
        // after it.
        if (--m_remaining == 0) FrameDestroy(frameId);
    }

    // Item ids by entry of the bag, 0 for an empty one. Entries are zeroed and not erased, since
    // entry i belongs to child INV_AUX_CHILD_SLOT_FIRST + i.
    TArray<uint32_t> m_items;
    // Counts the items at creation and only falls afterwards.
    uint32_t m_remaining = 0;
};

} // namespace

int32_t InvAuxiliaryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<InvAuxiliary>::Proc(hdr, msg, result);
}
