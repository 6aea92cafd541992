// UiChRename.h: the character rename dialogs: the forced rename (a character whose status asks for a new name
// before it may play) and the paid rename (spends one of the account's paid renames after the old name is
// typed again and a last confirmation). Both send the request through the account client, wait for its record
// and report {old name, new name} to the select screen. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The frame procedures (each its own class). Create parameter: const wchar* the current name (required).
// Notifications to the parent: 7 with const UiChSelectRename* after a rename the server accepted, 8 when the
// player cancelled; the dialog destroys itself after either.
int32_t UiChRenameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiChPaidRenameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Children of both.
enum : uint32_t {
    UI_CH_RENAME_CHILD_CANCEL = 0, // text 444
    UI_CH_RENAME_CHILD_RENAME = 1, // text 445: sends the rename (paid: asks for the last confirmation)
    UI_CH_RENAME_CHILD_WAIT = 2,   // DlgNetCancel while the request runs
    UI_CH_RENAME_CHILD_ERROR = 3,  // the error box of a failed request
};
// Children of the forced rename.
enum : uint32_t {
    UI_CH_RENAME_CHILD_NAME = 4, // UiNameCreator: the new name
    UI_CH_RENAME_CHILD_TEXT = 5, // text 446 with the old name
};
// Children of the paid rename.
enum : uint32_t {
    UI_CH_PAID_RENAME_CHILD_CONFIRM_EDIT = 4, // the old name typed again
    UI_CH_PAID_RENAME_CHILD_NAME = 5,         // UiNameCreator: the new name
    UI_CH_PAID_RENAME_CHILD_INTRO = 6,        // marked-up text 87530: the old name and the renames left
    UI_CH_PAID_RENAME_CHILD_TEXT_7 = 7,       // text 87531
    UI_CH_PAID_RENAME_CHILD_TEXT_8 = 8,       // text 87532
    UI_CH_PAID_RENAME_CHILD_LEFT_ICON = 9,    // image 1 with renames left, else image 3
    UI_CH_PAID_RENAME_CHILD_LEFT_TEXT = 10,   // text 87734 with renames left, else 87733
    UI_CH_PAID_RENAME_CHILD_MATCH_ICON = 11,  // image 1 when the typed name matches, else image 3
    UI_CH_PAID_RENAME_CHILD_MATCH_TEXT = 12,  // text 87736 when it matches, else 87735 (87532 at creation)
    UI_CH_PAID_RENAME_CHILD_QUESTION = 13,    // the last confirmation (yes 12)
};

// Account-server records the dialogs take: {result, new name 20, old name 20}.
enum : uint32_t {
    UI_CH_RENAME_REC = 37,
    UI_CH_PAID_RENAME_REC = 203,
};
// The account client's operation of both renames, for GcCancel.
constexpr uint32_t UI_CH_RENAME_OP = 19;
// The paid rename's art: four 32 x 32 images in 64 x 64 pages.
constexpr uint32_t UI_CH_PAID_RENAME_ART = 157942;
constexpr int32_t UI_CH_PAID_RENAME_IMAGE_YES = 1, UI_CH_PAID_RENAME_IMAGE_NO = 3;

// Paid renames left: bought (unlock 89) less used, 0 when more were used than bought.
uint32_t UiChPaidRenamesLeft();

// ---- For the tests ----
// The requests (null members: the account client's GcCharacterRename, GcCharacterPaidRename and GcCancel).
struct UiChRenameCalls {
    void (*rename)(const wchar* oldName, const wchar* newName);
    void (*paidRename)(const wchar* oldName, const wchar* newName);
    void (*cancel)(uint32_t operation);
};
void UiChRenameSetCallsForTest(const UiChRenameCalls* calls);
