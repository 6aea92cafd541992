// InvEquipSet.cpp: the equipment-set options window: its check boxes set and clear the flag preferences of
// the weapon sets shown on the weapon bar.
#include "Vq/Ui/Game/Inventory/InvEquipSet.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Builds a window of one text and four check boxes and ties each box to a flag preference.
// Creation reads the flags into the boxes; from then on a box's checked or unchecked notification
// writes its flag. The object stores nothing, so a box's child code alone tells which preference
// it stands for.
constexpr unsigned INV_EQUIP_SETS = 4;
constexpr uint32_t INV_EQUIP_SET_PREF_BASE = 12; // flag preference 12 + n: set n (1-4) shown
constexpr uint32_t INV_EQUIP_SET_CHECK_STYLE = 0x10000;
constexpr const wchar* INV_EQUIP_SET_CHECK_NAMES[INV_EQUIP_SETS] = {u"CheckF1", u"CheckF2", u"CheckF3", u"CheckF4"};

class InvEquipSet : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetTitle(frameId, TextGet(INV_EQUIP_SET_TITLE));
        if (const uint32_t text = FrameCreate(frameId, 0, INV_EQUIP_SET_CHILD_TEXT, CtlTextProc, 0, u"Text"))
            CtlTextSetText(text, TextGet(INV_EQUIP_SET_TEXT));
        for (uint32_t n = 1; n <= INV_EQUIP_SETS; ++n) {
            // Set n takes child code INV_EQUIP_SET_CHILD_CHECK_FIRST + n - 1, so sets 1-4 get
            // codes 1-4; OnNotify turns the code back into a preference with the same arithmetic.
            const uint32_t check = FrameCreate(frameId, INV_EQUIP_SET_CHECK_STYLE, INV_EQUIP_SET_CHILD_CHECK_FIRST + n - 1,
                                               UiCtlBtnProc, 0, INV_EQUIP_SET_CHECK_NAMES[n - 1]);
            if (check) CtlBtnSetText(check, TextFormat(INV_EQUIP_SET_CHECK_TEXT, TEXT_PARAM_NUM1, n));
        }
        FrameApplyForm(frameId, u"Inventory-EquipSet");
        // Finds the boxes again by child code, so one that could not be created is skipped.
        for (uint32_t n = 1; n <= INV_EQUIP_SETS; ++n)
            if (const uint32_t check = FrameGetChild(frameId, INV_EQUIP_SET_CHILD_CHECK_FIRST + n - 1))
                FrameSendMsg(check, CTL_BTN_MSG_SET_CHECKED, PrGetFlag(INV_EQUIP_SET_PREF_BASE + n) ? 1 : 0, nullptr);
        FrameAddClass(frameId, CtlDefProc, 0);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        // Keeps out the text (code 0) and codes from 5 up, which would otherwise address
        // preferences outside 13-16.
        if (!notify || notify->childCode < INV_EQUIP_SET_CHILD_CHECK_FIRST ||
            notify->childCode >= INV_EQUIP_SET_CHILD_CHECK_FIRST + INV_EQUIP_SETS)
            return;
        // Code 1 gives 12 + 1 + 1 - 1 = 13, the flag of set 1; code 4 gives 16.
        const uint32_t pref = INV_EQUIP_SET_PREF_BASE + 1 + notify->childCode - INV_EQUIP_SET_CHILD_CHECK_FIRST;
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
            PrSetFlag(pref, 1);
        else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrSetFlag(pref, 0);
    }
};

} // namespace

int32_t InvEquipSetProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<InvEquipSet>::Proc(hdr, msg, result);
}
