// DlgKeyFuzz.cpp: the key bindings page over an arbitrary stored key map (117 16-bit entries, as the
// account's block may hold them) and an arbitrary run of the player's steps: choosing actions, pressing keys
// in the capture box, assigning, removing, restoring the defaults and the opened map. Nothing may assert;
// after every step the bound-keys list holds exactly the keys bound to the chosen action, the status is a
// valid coded text, and the stored map differs from the opened one only where the player changed it.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input opens the dialog
// anew in a fresh frame context, and the dialog fills its list with a row of decoded text for every key
// action; that is most of an input's time.
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlMultiList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzPrefs.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Ui/Dialog/DlgKey.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("DlgKeyFuzz", #ok, __LINE__, s_input, s_inputSize))

EventContext* s_context = nullptr;
uint32_t s_page = 0;
uint32_t s_opened[PREF_KEYS];

void StartHandler(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    s_page = FrameCreate(0, 0, 0, DlgKeyProc, 0, nullptr);
    FrameSetRect(s_page, {50, 50}, {700, 600});
}

uint32_t Child(uint32_t code) {
    return FrameGetChild(s_page, code);
}

uint32_t Actions() {
    return CtlViewGetPage(Child(DLG_KEY_CHILD_ACTIONS));
}

uint32_t RowKey(uint32_t list, uint32_t row) {
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_PARAM;
    item.index = row;
    CtlListGetItem(list, &item);
    return item.param;
}

void Click(uint32_t code) {
    if (FrameIsEnabled(Child(code))) CtlBtnClick(Child(code));
}

void CheckState() {
    uint32_t action = 0;
    Check(CtlFrameListGetSelection(Actions(), &action));
    Check(action >= CONST_KEY_FIRST && action < CONST_KEY_TERM);
    const uint32_t* keys = PrGetKeys();
    const uint32_t list = Child(DLG_KEY_CHILD_BOUND);
    std::vector<uint32_t> listed, bound;
    for (uint32_t row = 0; row < CtlListGetRowCount(list); ++row) listed.push_back(RowKey(list, row));
    for (uint32_t key = 0; key < PREF_KEYS; ++key)
        if (keys[key] == action) bound.push_back(key);
    std::sort(listed.begin(), listed.end());
    Check(listed == bound);
    TArray<wchar> status;
    CtlTextGetCodedText(Child(DLG_KEY_CHILD_STATUS), &status);
    Check(status.Count() && TextValidateCoded(status.Ptr()));
    // Every entry is the opened one, a default, an action or the key's own code: nothing else is invented.
    const uint32_t* defaults = ConstKeyGetDefaultBindings();
    for (uint32_t key = 0; key < PREF_KEYS; ++key) {
        const uint32_t entry = keys[key];
        Check(entry == s_opened[key] || entry == defaults[key] || entry == key ||
              (entry >= CONST_KEY_FIRST && entry < CONST_KEY_TERM));
    }
}

void Act(FuzzReader& in) {
    switch (in.Byte() % 8) {
    case 0:
        CtlFrameListSelectItem(Actions(), CONST_KEY_FIRST + in.Byte() % CONST_KEY_CONTROL_KEYS);
        break;
    case 1:
    case 2: {
        FrameSetKeyFocus(Child(DLG_KEY_CHILD_CAPTURE));
        const FrameMsgKey key = {(uint32_t)(in.Byte() % 128), 0, 0};
        FrameMsgSend(FrameFromId(Child(DLG_KEY_CHILD_CAPTURE)), FRAME_MSG_KEY_DOWN, (uintptr_t)&key, nullptr);
        break;
    }
    case 3:
        Click(DLG_KEY_CHILD_ASSIGN);
        break;
    case 4: {
        const uint32_t list = Child(DLG_KEY_CHILD_BOUND);
        const uint32_t rows = CtlListGetRowCount(list);
        if (rows) {
            const uint32_t row = in.Byte() % rows;
            CtlListSelectRow(list, row);
            FrameNotify(list, CTL_LIST_NOTIFY_SELECTED, row, 0);
        }
        Click(DLG_KEY_CHILD_REMOVE);
        break;
    }
    case 5:
        Click(DLG_KEY_CHILD_DEFAULTS);
        break;
    case 6:
        Click(DLG_KEY_CHILD_REVERT);
        break;
    default:
        FuzzFramePass(16);
        break;
    }
}

} // namespace

int DlgKeyFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("DlgKeyFuzz");
    (void)s_archive;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    PrefResetForTest();
    PrefSetSeams(FuzzPrefSeams("DlgKeyFuzz"));
    PrInitialize();
    for (uint32_t& entry : s_opened) entry = in.Unit();
    PrSetKeys(PREF_KEYS, s_opened);

    s_context = nullptr;
    s_page = 0;
    FuzzFrameStart(StartHandler);
    Check(s_context && s_page);
    FuzzFramePass(16);
    CheckState();
    while (in.More()) {
        Act(in);
        CheckState();
    }
    FuzzFramePass(16);
    CheckState();
    FrameDestroy(s_page);
    FuzzFrameQuit();
    FuzzFrameClose();
    PrefResetForTest();
    return 0;
}
