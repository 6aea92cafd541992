// UiChSelect.cpp: the character select screen: its children, the list of slots it hands to its parent and
// selector, the selection, the buttons' states and the flows Play, Create, Delete, Rename and Logout.
#include "Vq/Ui/Char/UiChSelect.h"

#include "Vq/Friend/Friend.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Char/UiChDelete.h"
#include "Vq/Ui/Char/UiChInfo.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChRename.h"
#include "Vq/Ui/Char/UiChSelectList.h"
#include "Vq/Ui/Char/UiChSelectLocal.h"
#include "Vq/Ui/Char/UiChSelector.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/DlgNetCancel.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiError.h"
#include "Vq/Ui/UiServices.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace {

constexpr const wchar* UI_CH_SELECT_FORM = u"UiCharSelect";
// Larger than a character name. Comparisons with account entries are therefore bounded by the name
// size, not by this one.
constexpr unsigned UI_CH_SELECT_SELECTED_CHARS = 64;
constexpr float UI_CH_SELECT_FADE_SECONDS = 0.25f;
constexpr uint32_t UI_CH_SELECT_CLICK_SOUND = 175328;
constexpr uint32_t UI_CH_SELECT_GAMEPAD_FLAGS = 8;
constexpr uint32_t UI_CH_SELECT_DLG_STYLE = 0x30;
constexpr uint32_t UI_CH_SELECT_SORT_STYLE = 0x300;
constexpr uint32_t UI_CH_SELECT_SLOT_COUNT_STYLE = 0x4000;
constexpr unsigned UI_CH_SELECT_SLOT_COUNT_TEXT = 41843;
// Colour word 8: its alpha is 0, so the count keeps its text style's colour.
constexpr uint32_t UI_CH_SELECT_SLOT_COUNT_COLOUR = 8;
constexpr unsigned UI_CH_SELECT_BANNER_LAYER = 0;
// The error box's answer after its re-authentication succeeded (error 14): the request is to be sent again.
constexpr uint32_t UI_CH_SELECT_ERROR_NOTIFY_RETRY = 8;

// One row of the button table. Play and Create appear twice with the same text, once for a screen
// with a selected character and once for a screen without; UpdateButtons shows one of each pair.
struct UiChSelectButton {
    uint32_t childCode;
    const wchar* name;
    uint32_t style;
    unsigned textId;
};
// In the order they are created.
constexpr UiChSelectButton UI_CH_SELECT_BUTTONS[] = {
    {UI_CH_SELECT_CHILD_PLAY, u"Play", 0xC40000, 451},
    {UI_CH_SELECT_CHILD_CREATE, u"CharCreate", 0x440000, 447},
    {UI_CH_SELECT_CHILD_PLAY_NO_CHAR, u"PlayNoChar", 0x440000, 451},
    {UI_CH_SELECT_CHILD_CREATE_NO_CHAR, u"CharCreateNoChar", 0xC40000, 447},
    {UI_CH_SELECT_CHILD_DELETE, u"CharDelete", 0x440002, 448},
    {UI_CH_SELECT_CHILD_LOGOUT, u"Logout", 0x442000, 450},
    {UI_CH_SELECT_CHILD_EDIT_ACCOUNT, u"EditAcct", 0x440000, 449},
    {UI_CH_SELECT_CHILD_RENAME, u"CharRename", 0x440002, 87533},
};

// The friend status to enter the game with: {text id, status}, the first selected at creation.
struct UiChSelectStatus {
    unsigned textId;
    uint32_t status;
};
// The status is stored as the list item's data, so the row's position does not matter: choosing
// the second row yields 3, not 1. PlayAccepted reads the data back.
constexpr UiChSelectStatus UI_CH_SELECT_STATUSES[] = {{71971, 1}, {71968, 3}, {71969, 2}, {71970, 0}};

// The slot count of an account with extra slots bought: 2 + extra, bounded to what the saved order holds.
unsigned UiChSelectSlotCount() {
    const uint32_t extra = GcGetFeatureCount(UI_CH_SELECT_UNLOCK_SLOTS);
    // Compared before adding, so that a huge count cannot wrap around in 2 + extra. Three extra
    // slots give 5.
    if (extra > UI_CH_SELECT_MAX_SLOTS - 2) {
        LogMsg(LOG_ERROR, "UiChSelectSlotCount: %u extra slots; %u slots shown", extra,
               UI_CH_SELECT_MAX_SLOTS);
        return UI_CH_SELECT_MAX_SLOTS;
    }
    return 2 + extra;
}

bool UiChSelectPaidRenamesLeft() {
    return GcGetFeatureCount(UI_CH_SELECT_UNLOCK_PAID_RENAMES) != GcGetPaidRenamesUsed();
}

// A posted record's first word (its result), false when it has none.
bool UiChSelectResult(const FrameMsgPosted& posted, uint32_t* result) {
    // A record shorter than its result word is refused, and result is then left untouched.
    if (!posted.data || posted.bytes < sizeof(uint32_t)) return false;
    MemCopy(result, posted.data, sizeof(*result));
    return true;
}

} // namespace

// The account client's characters are the source of the list. Rebuild passes the slots to the
// parent and the selector in the same order, and Select keeps the info panel, the buttons and the
// selector in step with m_selected. Play and Delete disable the screen, show a wait and set a
// pending flag; the matching record undoes all three. The parent may destroy the screen from
// within a notification, so the flows ask Alive before going on.
class UiCharSelect : public UiCtlHandler {
public:
    // Messages that need an answer come through here; a false return leaves the message unhandled
    // by it.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);
    void OnCreate(uintptr_t record) override;
    void OnContent(uintptr_t record) override;
    void OnEnable(uintptr_t record) override;
    void OnFrameNet(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnShow(uintptr_t record) override;

private:
    bool Alive() const { return FrameIsValid(frameId) && !FrameIsDestroying(frameId); }
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    int32_t AskSelectorSlot() const;

    void Rebuild(int32_t mode);
    void Refresh();
    void SetSlotCountText();
    void UpdateRenameButton();
    void UpdateButtons();
    // Stores name (null or empty: none), shows or hides the info panel and updates the buttons; with notify
    // tells the parent (16); then passes the name to the selector.
    void Select(const wchar* name, bool notify);
    void ShowInfo(const wchar* name);
    void HideInfo();
    void ClickButton(uint32_t childCode);
    void OpenDialog(uint32_t childCode);

    void OnClicked(uint32_t childCode, const FrameNotifyRecord& note);
    void Create();
    void Play();
    void PlayAccepted();
    void OnPlayRecord(const FrameMsgPosted& posted);
    void Delete(const wchar* name);
    void OnDeleteRecord(const FrameMsgPosted& posted);
    void KeepSlotsAfterDelete(const wchar* deleted);
    void Renamed(const UiChSelectRename& rename);
    void ShowRequestError(uint32_t source, const UiErrorRecord& error, const wchar* name);
    void Retry();
    void Chosen(const UiChSelectorChoice& choice);

    // Characters in the list, without the empty slots. Rebuild sets it, and an accepted deletion
    // lowers it.
    uint32_t m_charCount = 0;
    // The selected character's name, empty when none is selected.
    wchar m_selected[UI_CH_SELECT_SELECTED_CHARS] = {};
    // The last slot known, at least 0. Create falls back on it when the selector names no slot.
    int32_t m_selectedSlot = 0;
    // Slots already handed to the parent and the selector, so that Refresh can add just the
    // missing ones.
    uint32_t m_slotCount = 0;
    // The order of the last rebuild, reused when an update or a deletion rebuilds the list.
    int32_t m_sortMode = 0;
    // Why: records 33 and 35 are broadcast to every screen; only the replies to this screen's own requests
    // end its waits.
    bool m_deletePending = false;
    bool m_playPending = false;
    // The request whose failure the error box shows, sent again when the box's re-authentication succeeds.
    uint32_t m_failedRequest = 0; // 0 none, else UI_CH_SELECT_REC_DELETE or UI_CH_SELECT_REC_SELECT
    // A copy, because the name of a failed deletion lies on the stack of the function that
    // received the reply.
    wchar m_failedName[UI_CH_SELECT_NAME_CHARS] = {};
};

// ---- Creation and the list ----

void UiCharSelect::OnCreate(uintptr_t) {
    // Builds all children, fills the list, then applies the form and subscribes to messages. The
    // list can be filled only once the selector exists. The info panel is not made here; ShowInfo
    // creates it with the first selection.
    FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    for (const UiChSelectButton& button : UI_CH_SELECT_BUTTONS) {
        const uint32_t child =
            FrameCreate(frameId, button.style, button.childCode, UiCtlBtnProc, 0, button.name);
        CtlBtnSetText(child, TextGet(button.textId));
    }
    // Hiding takes both steps: opacity 0 removes the button from view, and disabling it stops the
    // clicks.
    if (!UiChSelectPaidRenamesLeft()) {
        const uint32_t rename = Child(UI_CH_SELECT_CHILD_RENAME);
        FrameEnable(rename, 0);
        FrameSetOpacity(rename, 0);
    }
    const uint32_t status =
        FrameCreate(frameId, 0, UI_CH_SELECT_CHILD_STATUS, UiCtlDropListSkinProc, 0, u"StatusOverride");
    for (const UiChSelectStatus& item : UI_CH_SELECT_STATUSES)
        CtlDropListAddItem(status, TextGet(item.textId), item.status);
    // The first row, status 1, is chosen so that PlayAccepted finds a status even if the player
    // does not touch the list.
    CtlDropListSetSelection(status, 0);

    const uint32_t selector =
        FrameCreate(frameId, 0, UI_CH_SELECT_CHILD_SELECTOR, UiChSelectorProc, 0, u"Selector");
    FrameSetDepthLayer(selector, -1);
    const uint32_t sort = FrameCreate(frameId, UI_CH_SELECT_SORT_STYLE, UI_CH_SELECT_CHILD_SORT,
                                      UiChSelectSortProc, 0, u"Sort");
    FrameSetDepthLayer(sort, 2);
    const uint32_t count = FrameCreate(frameId, UI_CH_SELECT_SLOT_COUNT_STYLE, UI_CH_SELECT_CHILD_SLOT_COUNT,
                                       CtlTextProc, 0, u"SlotCount");
    CtlTextSetColor(count, UI_CH_SELECT_SLOT_COUNT_COLOUR);

    // With no name to keep, Rebuild turns to the account's current character.
    m_selected[0] = 0;
    Rebuild(PrGetEnum(PREF_ENUM_CHAR_SORT_ORDER));
    if (!Alive()) return;
    FrameFadeOpacity(frameId, 0, 1, UI_CH_SELECT_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    LogMsg(LOG_DEBUG, "UiCharSelect: %u characters in %u slots", m_charCount, m_slotCount);
    // An account without characters goes straight to character creation.
    if (!m_charCount) ClickButton(UI_CH_SELECT_CHILD_CREATE);
    // The click above can make the parent leave this screen, so the rest runs only if it is still
    // there.
    if (!Alive()) return;
    // Applied after the children exist, since it is to cover all of them.
    FrameApplyForm(frameId, UI_CH_SELECT_FORM);
    FrameSubscribeMsg(frameId, UI_MSG_CHAPTER_MASKS);
    FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
    FrameSetGamepadFlags(frameId, UI_CH_SELECT_GAMEPAD_FLAGS, 0);
    FrameGamepadEnable(frameId);
}

// Reads the account's characters afresh, orders them, pads them with empty slots and sends the
// whole sequence to the parent and the selector. Then the selection is restored or chosen anew.
// The selected name survives a rebuild as long as the account still lists it.
void UiCharSelect::Rebuild(int32_t mode) {
    m_sortMode = mode;
    // Held on the heap, so both ways out below have to free it.
    UiChSelectList* list = (UiChSelectList*)MEM_ALLOC(sizeof(UiChSelectList));
    UiChSelectListClear(list);
    GcCharacterEntry entry;
    // The client signals the end of the characters by returning false.
    for (unsigned index = 0; GcGetCharacterByIndex(index, &entry); ++index) UiChSelectListAppend(list, entry);
    m_charCount = list->charCount;
    m_slotCount = UiChSelectSlotCount();
    SetSlotCountText();
    // Sorting by name gives the other two orders the same starting point each time. Padding
    // follows: 3 characters in 5 slots become 5 items, the last two empty.
    UiChSelectListSortByName(list);
    UiChSelectListPad(list, m_slotCount);
    if (mode == UI_CH_SELECT_SORT_SUMMARY) {
        UiChSelectListSortBySummary(list);
    } else if (mode != UI_CH_SELECT_SORT_NAME) {
        wchar rewrite[UI_CH_SELECT_ORDER_CHARS];
        // A true return means the saved order has to be replaced by the rewritten one, which is
        // stored at once so that the next rebuild starts from it.
        if (UiChSelectListApplyOrder(list, PrGetString(PREF_STRING_SLOT_ORDER), rewrite))
            PrSetString(PREF_STRING_SLOT_ORDER, rewrite);
    }

    // Parent and selector both drop their old slots before the first new one arrives; otherwise
    // the new items would follow the old.
    FrameNotify(frameId, CHAR_SELECT_NOTIFY_LIST_RESET, 0, 0);
    if (Alive()) FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_CLEAR, 0, nullptr);
    for (unsigned i = 0; i < list->count && Alive(); ++i) {
        const UiChSelectItem& item = list->items[i];
        // The screen holds one reference on the model while it hands it out; the scene and the selector
        // keep references of their own.
        UiChModel* model = nullptr;
        // An empty slot gets neither an entry nor a model, and receivers recognise it by the null
        // pointers.
        if (item.entry.name[0]) {
            model = new UiChModel();
            model->IncRef();
        }
        // The record is on the stack and its entry points into the list freed below, so both are
        // valid just for the duration of the two calls.
        const UiChSelectSlotAdded slot = {model ? &item.entry : nullptr, model};
        FrameNotify(frameId, CHAR_SELECT_NOTIFY_SLOT_ADDED, (uintptr_t)&slot, 0);
        if (Alive())
            FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_ADD, (uintptr_t)&slot,
                         nullptr);
        if (model) model->DecRef();
    }
    if (!Alive()) {
        MemFree(list);
        return;
    }
    // Why: a name no longer in the list (renamed or deleted elsewhere) would leave Play on a character the
    // account does not have; the account's current character is taken only when it is listed too.
    if (m_selected[0] && UiChSelectListFind(list, m_selected) < 0) m_selected[0] = 0;
    if (m_selected[0]) {
        wchar name[UI_CH_SELECT_SELECTED_CHARS];
        // Select copies its argument into m_selected, so passing that buffer itself would copy it
        // onto itself.
        StrCopy(name, m_selected, UI_CH_SELECT_SELECTED_CHARS);
        Select(name, true);
    } else {
        GcCharacterEntry current;
        // A null name asks for the account's current character.
        GcGetCharacterByName(nullptr, &current);
        current.name[UI_CH_SELECT_NAME_CHARS - 1] = 0;
        // A current character with a nonzero status is not selected automatically; the screen then
        // starts without a selection.
        const bool listed = !current.status && UiChSelectListFind(list, current.name) >= 0;
        Select(listed ? current.name : nullptr, true);
    }
    MemFree(list);
    if (!Alive()) return;
    // Asked after the selection was passed on, because the selector's slot may have changed with
    // it. A negative answer becomes slot 0.
    const int32_t slot = AskSelectorSlot();
    m_selectedSlot = slot < 0 ? 0 : slot;
}

void UiCharSelect::SetSlotCountText() {
    // The slot count is the first number of the text and the character count the second: with 3
    // characters in 5 slots they are 5 and 3.
    CtlTextSetText(Child(UI_CH_SELECT_CHILD_SLOT_COUNT),
                   TextFormat(UI_CH_SELECT_SLOT_COUNT_TEXT, TEXT_PARAM_NUM1, m_slotCount, TEXT_PARAM_NUM1 + 1,
                              m_charCount));
}

void UiCharSelect::UpdateRenameButton() {
    const uint32_t rename = Child(UI_CH_SELECT_CHILD_RENAME);
    const bool left = UiChSelectPaidRenamesLeft();
    // Looks at the renames left alone. Refresh calls UpdateButtons afterwards, which also asks for
    // a selected character and an enabled screen.
    FrameEnable(rename, left);
    FrameSetOpacity(rename, left ? 1.0f : 0.0f);
}

// Brings the slots, the count text and the buttons up to date without rebuilding, so the selection
// and the models stay. Going from 4 slots to 6 appends two empty ones at the end.
void UiCharSelect::Refresh() {
    FrameApplyForm(frameId, UI_CH_SELECT_FORM);
    const unsigned slots = UiChSelectSlotCount();
    // Slots only grow here; a rebuild takes the count as it is.
    for (unsigned added = m_slotCount; added < slots && Alive(); ++added) {
        const UiChSelectSlotAdded empty = {nullptr, nullptr};
        FrameNotify(frameId, CHAR_SELECT_NOTIFY_SLOT_ADDED, (uintptr_t)&empty, 0);
        if (Alive())
            FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_ADD, (uintptr_t)&empty,
                         nullptr);
    }
    if (!Alive()) return;
    UpdateRenameButton();
    // Stored after the loop, which needs the old count as its start, and before the text and the
    // Create buttons, which use the new one.
    if (slots > m_slotCount) m_slotCount = slots;
    SetSlotCountText();
    UpdateButtons();
}

int32_t UiCharSelect::AskSelectorSlot() const {
    // Stays -1 when the selector does not fill it in; callers treat a negative slot as unknown.
    int32_t slot = -1;
    FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_GET_SLOT, 0, &slot);
    return slot;
}

// ---- Selection and buttons ----

void UiCharSelect::Select(const wchar* name, bool notify) {
    // The name is stored first because the panel, the buttons and both receivers below work from
    // the stored copy, not from the caller's text.
    StrCopy(m_selected, name ? name : u"", UI_CH_SELECT_SELECTED_CHARS);
    if (m_selected[0])
        ShowInfo(m_selected);
    else
        HideInfo();
    UpdateButtons();
    // No selection is passed on as a null pointer, not as an empty string.
    const wchar* selected = m_selected[0] ? m_selected : nullptr;
    if (notify) FrameNotify(frameId, CHAR_SELECT_NOTIFY_SELECTED, (uintptr_t)selected, 0);
    if (Alive())
        FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_SELECT, (uintptr_t)selected,
                     nullptr);
}

// The panel is made once and then reused: HideInfo fades it out without destroying it, so later
// calls take the first branch and just give it the new name.
void UiCharSelect::ShowInfo(const wchar* name) {
    if (const uint32_t info = Child(UI_CH_SELECT_CHILD_INFO)) {
        FrameSendMsg(info, UI_CH_INFO_MSG_SHOW, (uintptr_t)name, nullptr);
        FrameFadeOpacity(info, 0, 1, UI_CH_SELECT_FADE_SECONDS, 0);
        return;
    }
    const uint32_t info =
        FrameCreate(frameId, 0, UI_CH_SELECT_CHILD_INFO, UiChInfoProc, (uintptr_t)name, u"Info");
    if (!info) return;
    // The form was applied before this child existed, or may have been, so it is applied again to
    // cover the new panel.
    FrameApplyForm(frameId, UI_CH_SELECT_FORM);
    FrameAddClass(info, UiChSelectBackdropProc, 0);
    FrameSetDepthLayer(info, 1);
    FrameFadeOpacity(info, 0, 1, UI_CH_SELECT_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
}

void UiCharSelect::HideInfo() {
    // Without a panel there is nothing to hide, which is the case until a character is first
    // selected.
    if (const uint32_t info = Child(UI_CH_SELECT_CHILD_INFO))
        FrameFadeOpacity(info, 1, 0, UI_CH_SELECT_FADE_SECONDS, 0);
}

// Sets visibility and enabled state from the screen's own state, the selection and the counts.
// Whoever changes one of these has to call it, because the buttons do not follow by themselves.
void UiCharSelect::UpdateButtons() {
    const bool enabled = FrameIsEnabled(frameId);
    const bool selected = m_selected[0] != 0;
    FrameShow(Child(UI_CH_SELECT_CHILD_PLAY), selected);
    FrameShow(Child(UI_CH_SELECT_CHILD_CREATE), selected);
    FrameShow(Child(UI_CH_SELECT_CHILD_PLAY_NO_CHAR), !selected);
    FrameShow(Child(UI_CH_SELECT_CHILD_CREATE_NO_CHAR), !selected);
    // With 3 characters in 3 slots there is no room and both Create buttons are disabled; a fourth
    // slot enables them.
    const bool room = m_charCount < m_slotCount;
    FrameEnable(Child(UI_CH_SELECT_CHILD_CREATE), enabled && room);
    FrameEnable(Child(UI_CH_SELECT_CHILD_CREATE_NO_CHAR), enabled && room);
    const bool character = enabled && m_charCount > 0 && selected;
    FrameEnable(Child(UI_CH_SELECT_CHILD_DELETE), character);
    // Why: without paid renames left the button is hidden (opacity 0); enabled it would still take clicks.
    FrameEnable(Child(UI_CH_SELECT_CHILD_RENAME), character && UiChSelectPaidRenamesLeft());
    FrameEnable(Child(UI_CH_SELECT_CHILD_EDIT_ACCOUNT), enabled);
    FrameEnable(Child(UI_CH_SELECT_CHILD_LOGOUT), enabled);
    FrameEnable(Child(UI_CH_SELECT_CHILD_PLAY), enabled && selected);
    // This button is shown when nothing is selected but enabled when something is, so it is
    // visible only in its disabled state.
    FrameEnable(Child(UI_CH_SELECT_CHILD_PLAY_NO_CHAR), enabled && selected);
    FrameEnable(Child(UI_CH_SELECT_CHILD_STATUS), enabled && selected);
}

void UiCharSelect::ClickButton(uint32_t childCode) {
    // The message goes to the button itself, so the click comes back through OnNotify and takes
    // the same path as the player's.
    if (const uint32_t button = Child(childCode)) FrameSendMsg(button, CTL_BTN_MSG_CLICK, 0, nullptr);
}

void UiCharSelect::OpenDialog(uint32_t childCode) {
    // The dialogs act on the name they are given, so they are not opened without one.
    if (!m_selected[0]) {
        LogMsg(LOG_ERROR, "UiCharSelect::OpenDialog: no character selected; dialog %u not opened", childCode);
        return;
    }
    // Any code other than the delete and the paid rename dialog opens the forced rename.
    const FrameProc proc = childCode == UI_CH_SELECT_CHILD_DELETE_DLG       ? UiChDeleteProc
                           : childCode == UI_CH_SELECT_CHILD_PAID_RENAME_DLG ? UiChPaidRenameProc
                                                                             : UiChRenameProc;
    const uint32_t dialog =
        FrameCreate(frameId, UI_CH_SELECT_DLG_STYLE, childCode, proc, (uintptr_t)m_selected, nullptr);
    if (dialog) FrameAddClass(dialog, UiCtlDlgProc, 0);
}

// ---- Messages ----

bool UiCharSelect::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    switch (hdr->msgId) {
    case CHAR_SELECT_MSG_GET_SLOT:
        // The slot goes through the result pointer, which may be null; the message counts as
        // answered either way.
        if (result) *(int32_t*)result = m_selectedSlot;
        break;
    case CHAR_SELECT_MSG_PLAY_CHARACTER:
        // The selection is not reported to the parent here, since it was requested by message. If
        // the screen survives it, playing starts as if the player had pressed Play.
        Select((const wchar*)msg, false);
        if (Alive()) Play();
        break;
    case CHAR_SELECT_MSG_SELECT_CHARACTER:
        Select((const wchar*)msg, false);
        break;
    // Why 88: the pregame scene asks its select screen to refresh with it.
    case CHAR_SELECT_MSG_REFRESH:
    case UI_MSG_CHAPTER_MASKS:
        Refresh();
        break;
    default:
        return false;
    }
    *answer = 1;
    return true;
}

void UiCharSelect::OnContent(uintptr_t record) {
    const FrameMsgContent& content = *(const FrameMsgContent*)record;
    if (content.layerMask & 1) UiArtAddBanner(frameId, content.width, UI_CH_SELECT_BANNER_LAYER);
}

void UiCharSelect::OnEnable(uintptr_t) {
    // The button states depend on the frame's enabled state, so every disabling for a dialog or a
    // wait and every enabling afterwards passes through here.
    UpdateButtons();
}

void UiCharSelect::OnShow(uintptr_t record) {
    // The selector's visibility is switched along with the screen's; the record is the show flag
    // itself.
    FrameShow(Child(UI_CH_SELECT_CHILD_SELECTOR), (unsigned)record);
}

void UiCharSelect::OnFrameNet(uintptr_t record) {
    const FrameMsgPosted& posted = *(const FrameMsgPosted*)record;
    switch (posted.type) {
    case UI_CH_SELECT_REC_ACCOUNT_UPDATE:
    case UI_CH_SELECT_REC_UNLOCKS_CHANGED:
        // More slots or paid renames may have been bought, which Refresh picks up without
        // disturbing the selection.
        Refresh();
        break;
    case UI_CH_SELECT_REC_DELETE:
        OnDeleteRecord(posted);
        break;
    case UI_CH_SELECT_REC_SELECT:
        OnPlayRecord(posted);
        break;
    case UI_CH_SELECT_REC_CHARACTER_UPDATE:
        // The characters themselves changed, so a refresh of the counts is not enough.
        Rebuild(m_sortMode);
        break;
    default:
        break;
    }
}

void UiCharSelect::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    const bool dialog = note.childCode == UI_CH_SELECT_CHILD_DELETE_DLG ||
                        note.childCode == UI_CH_SELECT_CHILD_PAID_RENAME_DLG ||
                        note.childCode == UI_CH_SELECT_CHILD_RENAME_DLG;
    // A dialog of the screen keeps it disabled while it exists.
    if (dialog && note.notifyId == FRAME_NOTIFY_CREATED) return FrameEnable(frameId, 0);
    // Why the pending check: the delete dialog ends right after it started the deletion, whose wait keeps
    // the screen disabled until the server's reply.
    if (dialog && note.notifyId == FRAME_NOTIFY_DESTROYING)
        return FrameEnable(frameId, !m_deletePending && !m_playPending);
    // The creation and end of a dialog are handled above this line because it drops the toolkit's
    // own frame notifications.
    if (note.notifyId < FRAME_NOTIFY_EX) return;
    if (note.childCode == UI_CH_SELECT_CHILD_SELECTOR && note.notifyId == UI_CH_SELECTOR_NOTIFY_CHOSEN) {
        if (note.wparam) Chosen(*(const UiChSelectorChoice*)note.wparam);
        return;
    }
    // Cancelling asks the client to stop the operation. The wait box and the pending flag stay
    // until the delete record arrives, so the screen is not enabled too early.
    if (note.childCode == UI_CH_SELECT_CHILD_DELETE_WAIT && note.notifyId == UI_CH_SELECT_DLG_NOTIFY_CANCEL)
        return GcCancel(UI_CH_SELECT_OP_DELETE);
    if (note.childCode == UI_CH_SELECT_CHILD_PLAY_WAIT && note.notifyId == UI_CH_SELECT_DLG_NOTIFY_CANCEL)
        return GcCancel(UI_CH_SELECT_OP_SELECT);
    if (note.childCode == UI_CH_SELECT_CHILD_ERROR && note.notifyId == UI_CH_SELECT_ERROR_NOTIFY_RETRY)
        return Retry();
    // The order choice and a dialog's completion arrive with the same id as a button click, which
    // is why OnClicked also handles their child codes.
    if (note.notifyId != CTL_BTN_NOTIFY_CLICKED || !note.childCode) return;
    // Played before the click is handled, because the handling may end the screen.
    UiPlaySound(UiArtPath(UI_CH_SELECT_CLICK_SOUND).text, 0);
    if (Alive()) OnClicked(note.childCode, note);
}

void UiCharSelect::OnClicked(uint32_t childCode, const FrameNotifyRecord& note) {
    switch (childCode) {
    case UI_CH_SELECT_CHILD_PLAY:
    case UI_CH_SELECT_CHILD_PLAY_NO_CHAR:
        return Play();
    case UI_CH_SELECT_CHILD_CREATE:
    case UI_CH_SELECT_CHILD_CREATE_NO_CHAR:
        return Create();
    case UI_CH_SELECT_CHILD_DELETE:
        return OpenDialog(UI_CH_SELECT_CHILD_DELETE_DLG);
    case UI_CH_SELECT_CHILD_RENAME:
        return OpenDialog(UI_CH_SELECT_CHILD_PAID_RENAME_DLG);
    case UI_CH_SELECT_CHILD_EDIT_ACCOUNT:
        FrameNotify(frameId, CHAR_SELECT_NOTIFY_EDIT_ACCOUNT, 0, 0);
        return;
    case UI_CH_SELECT_CHILD_LOGOUT:
        FrameNotify(frameId, CHAR_SELECT_NOTIFY_LOGOUT, 0, 0);
        return;
    case UI_CH_SELECT_CHILD_SORT: {
        const int32_t mode = (int32_t)note.wparam;
        PrSetEnum(PREF_ENUM_CHAR_SORT_ORDER, mode);
        // The order is read back from the preferences, so the list uses the value they hold rather
        // than the one requested.
        return Rebuild(PrGetEnum(PREF_ENUM_CHAR_SORT_ORDER));
    }
    case UI_CH_SELECT_CHILD_DELETE_DLG:
        // A dialog passes the name of the character to delete; without one there is nothing to ask
        // the server for.
        if (note.wparam) Delete((const wchar*)note.wparam);
        return;
    case UI_CH_SELECT_CHILD_PAID_RENAME_DLG:
    case UI_CH_SELECT_CHILD_RENAME_DLG:
        if (note.wparam) Renamed(*(const UiChSelectRename*)note.wparam);
        return;
    default:
        return;
    }
}

// ---- Flows ----

void UiCharSelect::Create() {
    int32_t slot = AskSelectorSlot();
    // The selector is asked first, and the last known slot serves when it has none.
    if (slot < 0) slot = m_selectedSlot;
    FrameNotify(frameId, CHAR_SELECT_NOTIFY_CREATE, (uintptr_t)slot, 0);
    // With the selection dropped, a later rebuild picks the account's current character instead of
    // the one selected before.
    m_selected[0] = 0;
}

void UiCharSelect::Chosen(const UiChSelectorChoice& choice) {
    wchar name[UI_CH_SELECT_NAME_CHARS] = {};
    // Copied first, because the text belongs to the selector and Select sends the selector a
    // message while the name is still needed.
    if (choice.name) StrCopy(name, choice.name, UI_CH_SELECT_NAME_CHARS);
    Select(name, true);
    if (!Alive()) return;
    m_selectedSlot = choice.slot < 0 ? 0 : choice.slot;
    // An activated choice also presses the button: Play on a character, Create on an empty slot.
    if (choice.activated) ClickButton(name[0] ? UI_CH_SELECT_CHILD_PLAY : UI_CH_SELECT_CHILD_CREATE);
}

// Decides between four outcomes for the selected character: the forced rename dialog, an error
// box, immediate play for the account's current character, or a selection request whose reply
// OnPlayRecord takes.
void UiCharSelect::Play() {
    if (!m_selected[0]) {
        LogMsg(LOG_ERROR, "UiCharSelect::Play: no character selected; nothing played");
        return;
    }
    GcCharacterEntry entry;
    GcGetCharacterByName(m_selected, &entry);
    // The entry's own name shows whether the lookup found this character, so it is compared before
    // any other field is used.
    if (StrCmp(entry.name, m_selected, UI_CH_SELECT_NAME_CHARS)) {
        LogMsg(LOG_ERROR,
               "UiCharSelect::Play: the account lists no character of the selected name; nothing played");
        return;
    }
    // Tested before the general case because this value can be resolved by the player here, while
    // any other nonzero value is shown as an error.
    if (entry.value == UI_CH_SELECT_STATUS_RENAME) return OpenDialog(UI_CH_SELECT_CHILD_RENAME_DLG);
    if (entry.value) {
        UiCreateErrorBoxForCode(frameId, UI_CH_SELECT_CHILD_ERROR, entry.value);
        return;
    }
    GcCharacterEntry current;
    GcGetCharacterByName(nullptr, &current);
    // The account's current character needs no request to the server.
    if (current.name[0] && !StrCmp(current.name, m_selected, UI_CH_SELECT_NAME_CHARS)) return PlayAccepted();
    FrameEnable(frameId, 0);
    FrameCreate(frameId, 0, UI_CH_SELECT_CHILD_PLAY_WAIT, DlgNetCancelProc, 0, nullptr);
    const uintptr_t prepare[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_GAME_PRESENCE, (uintptr_t)prepare, nullptr);
    // Set before the request, so that a reply arriving during the call is not ignored.
    m_playPending = true;
    GcCharacterSelect(m_selected);
}

void UiCharSelect::OnPlayRecord(const FrameMsgPosted& posted) {
    // The record may answer a request of another screen.
    if (!m_playPending) return;
    m_playPending = false;
    FrameDestroy(Child(UI_CH_SELECT_CHILD_PLAY_WAIT));
    // The wait ends before the result is looked at, so that even an unreadable reply gives the
    // screen back to the player.
    FrameEnable(frameId, 1);
    uint32_t result = 0;
    if (!UiChSelectResult(posted, &result)) {
        LogMsg(LOG_ERROR, "UiCharSelect::OnPlayRecord: a reply of %u bytes; dropped", posted.bytes);
        return;
    }
    // Result 1 ends the attempt without an error box; the selection stays.
    if (result == 1) return;
    if (result) {
        UiErrorRecord error = {};
        error.code = result;
        // Record 35: {result, name 20 characters, id 16 bytes, address 24 bytes, value}.
        if (posted.bytes >= 4 + 40 + 16 + sizeof(NetAddr))
            MemCopy(&error.address, (const uint8_t*)posted.data + 4 + 40 + 16, sizeof(NetAddr));
        ShowRequestError(UI_CH_SELECT_REC_SELECT, error, m_selected);
        return;
    }
    // The selection can have been emptied during the wait, and then there is nobody to play.
    if (m_selected[0]) PlayAccepted();
}

// Collects what the parent needs to enter the game and sends it as one record. It is reached
// directly for the current character and after an accepted selection request otherwise.
void UiCharSelect::PlayAccepted() {
    GcCharacterEntry entry;
    GcGetCharacterByName(m_selected, &entry);
    // Checked again because the account's list may have changed while the request was under way.
    if (StrCmp(entry.name, m_selected, UI_CH_SELECT_NAME_CHARS)) {
        LogMsg(LOG_ERROR, "UiCharSelect::PlayAccepted: the account lists no character of the selected name; "
                          "nothing played");
        return;
    }
    const uint32_t list = Child(UI_CH_SELECT_CHILD_STATUS);
    const int32_t chosen = CtlDropListGetSelection(list);
    // No chosen row is turned into the first invalid status, so one check covers both a missing
    // and an out-of-range choice.
    const uint32_t status = chosen < 0 ? FRIEND_STATUSES : CtlDropListGetItemData(list, (uint32_t)chosen);
    if (status >= FRIEND_STATUSES) {
        LogMsg(LOG_ERROR, "UiCharSelect::PlayAccepted: status override %u; nothing played", status);
        return;
    }
    UiChSelectPlay play = {};
    MemCopy(play.id, entry.id, sizeof(play.id));
    StrCopy(play.name, entry.name, UI_CH_SELECT_NAME_CHARS);
    // Why: the byte count comes from the server; the record never claims more than its 64 bytes.
    play.summaryBytes = entry.summaryBytes <= sizeof(play.summary) ? entry.summaryBytes : 0;
    if (entry.summaryBytes > sizeof(play.summary))
        LogMsg(LOG_ERROR, "UiCharSelect::PlayAccepted: a summary of %u bytes; sent empty",
               entry.summaryBytes);
    // Uses the bounded count, not the entry's own, so an oversized summary copies nothing.
    MemCopy(play.summary, entry.summary, play.summaryBytes);
    play.friendStatus = status;
    FrameNotify(frameId, CHAR_SELECT_NOTIFY_PLAY, (uintptr_t)&play, 0);
}

void UiCharSelect::Delete(const wchar* name) {
    FrameEnable(frameId, 0);
    FrameCreate(frameId, 0, UI_CH_SELECT_CHILD_DELETE_WAIT, DlgNetCancelProc, 0, nullptr);
    // Also keeps the screen disabled when the delete dialog closes right after this call.
    m_deletePending = true;
    GcCharacterDelete(name);
}

// Ends the wait, then handles a failure or removes the character. On success the parent and the
// selector drop it first, the saved order is adjusted next, and the rebuild comes last, because it
// reads that order.
void UiCharSelect::OnDeleteRecord(const FrameMsgPosted& posted) {
    if (!m_deletePending) return;
    m_deletePending = false;
    FrameDestroy(Child(UI_CH_SELECT_CHILD_DELETE_WAIT));
    FrameEnable(frameId, 1);
    uint32_t result = 0;
    if (!UiChSelectResult(posted, &result)) {
        LogMsg(LOG_ERROR, "UiCharSelect::OnDeleteRecord: a reply of %u bytes; dropped", posted.bytes);
        return;
    }
    if (result == 1) return;
    wchar name[UI_CH_SELECT_NAME_CHARS] = {};
    // The name follows the result word and needs 4 + 40 = 44 bytes for 20 characters. In a shorter
    // record it stays empty, which the success path refuses.
    if (posted.bytes >= 4 + sizeof(name)) MemCopy(name, (const uint8_t*)posted.data + 4, sizeof(name));
    name[UI_CH_SELECT_NAME_CHARS - 1] = 0;
    if (result) {
        UiErrorRecord error = {};
        error.code = result;
        StrCopy(error.name, name, UI_CH_SELECT_NAME_CHARS);
        ShowRequestError(UI_CH_SELECT_REC_DELETE, error, name);
        return;
    }
    // A zero count is refused too, since the decrement below would wrap the unsigned value.
    if (!m_charCount || !name[0]) {
        LogMsg(LOG_ERROR, "UiCharSelect::OnDeleteRecord: a deletion reply for %s; dropped",
               m_charCount ? "no name" : "a list without characters");
        return;
    }
    FrameNotify(frameId, CHAR_SELECT_NOTIFY_DELETED, (uintptr_t)name, 0);
    if (!Alive()) return;
    FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_REMOVE, (uintptr_t)name, nullptr);
    if (!Alive()) return;
    // Cleared before the rebuild, which would otherwise look for the deleted name.
    m_selected[0] = 0;
    UpdateButtons();
    HideInfo();
    KeepSlotsAfterDelete(name);
    // After the last deletion the parent is asked to start character creation in slot 0. The list
    // is still rebuilt if the screen survives that.
    if (--m_charCount == 0) {
        m_selected[0] = 0;
        HideInfo();
        UpdateButtons();
        FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_SELECT, 0, nullptr);
        FrameNotify(frameId, CHAR_SELECT_NOTIFY_CREATE, 0, 0);
        if (!Alive()) return;
    }
    Rebuild(m_sortMode);
}

// The saved order rewritten so that the characters left keep their slots: the list as it stood with the
// deleted character, ordered by the saved order, then the deleted character's item taken out.
void UiCharSelect::KeepSlotsAfterDelete(const wchar* deleted) {
    UiChSelectList* list = (UiChSelectList*)MEM_ALLOC(sizeof(UiChSelectList));
    UiChSelectListClear(list);
    GcCharacterEntry entry = {};
    // The deleted character may already be missing from the account, so it is added by hand with
    // its name alone, which is what the ordering and the search below are given.
    StrCopy(entry.name, deleted, UI_CH_SELECT_NAME_CHARS);
    UiChSelectListAppend(list, entry);
    for (unsigned index = 0; GcGetCharacterByIndex(index, &entry); ++index)
        if (StrCmp(entry.name, deleted, UI_CH_SELECT_NAME_CHARS)) UiChSelectListAppend(list, entry);
    UiChSelectListSortByName(list);
    UiChSelectListPad(list, m_slotCount);
    wchar order[UI_CH_SELECT_ORDER_CHARS];
    // The return value is not needed, because the order is written again after the removal.
    UiChSelectListApplyOrder(list, PrGetString(PREF_STRING_SLOT_ORDER), order);
    // The cast relies on the name being found; it was put into the list first, so there is an item
    // for it.
    UiChSelectListRemove(list, (unsigned)UiChSelectListFind(list, deleted));
    UiChSelectListSortByName(list);
    UiChSelectListWriteOrder(list, order);
    PrSetString(PREF_STRING_SLOT_ORDER, order);
    MemFree(list);
}

void UiCharSelect::Renamed(const UiChSelectRename& rename) {
    // The record lies on the dialog's stack and is constant, so a copy is made and both names are
    // terminated in it.
    UiChSelectRename names = rename;
    names.oldName[UI_CH_SELECT_NAME_CHARS - 1] = 0;
    names.newName[UI_CH_SELECT_NAME_CHARS - 1] = 0;
    HideInfo();
    // The selection takes the new name before the parent is told, so anything the parent asks in
    // return meets the new state.
    StrCopy(m_selected, names.newName, UI_CH_SELECT_SELECTED_CHARS);
    ShowInfo(m_selected);
    UpdateButtons();
    // The selector learns the new name from message 90 below, after the parent.
    FrameNotify(frameId, CHAR_SELECT_NOTIFY_NAME_CHANGED, (uintptr_t)&names, 0);
    if (Alive())
        FrameSendMsg(Child(UI_CH_SELECT_CHILD_SELECTOR), UI_CH_SELECTOR_MSG_RENAME, (uintptr_t)&names,
                     nullptr);
}

void UiCharSelect::ShowRequestError(uint32_t source, const UiErrorRecord& error, const wchar* name) {
    // Remembers which request failed and for whom, so that Retry can repeat it after the box is
    // gone.
    m_failedRequest = source;
    StrCopy(m_failedName, name, UI_CH_SELECT_NAME_CHARS);
    UiCreateErrorBox(frameId, UI_CH_SELECT_CHILD_ERROR, source, &error);
}

void UiCharSelect::Retry() {
    const uint32_t request = m_failedRequest;
    // Cleared first, so that one failure is retried once; a new failure stores its own request.
    m_failedRequest = 0;
    if (request == UI_CH_SELECT_REC_DELETE && m_failedName[0]) return Delete(m_failedName);
    if (request == UI_CH_SELECT_REC_SELECT && m_failedName[0]) {
        // The selection may have moved on since the failure, so the failed character is selected
        // again. The local copy keeps the name independent of m_failedName, which a new error
        // would overwrite.
        wchar name[UI_CH_SELECT_NAME_CHARS];
        StrCopy(name, m_failedName, UI_CH_SELECT_NAME_CHARS);
        Select(name, false);
        if (Alive()) Play();
    }
}

int32_t UiCharSelectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<UiCharSelect>::Proc(hdr, msg, result);
}
