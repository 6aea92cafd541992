// UiChDialogFuzz.cpp: the character delete dialog and the forced and paid rename dialogs under arbitrary
// typed names, clicks, cancels and arbitrary replies of the account client (records 37 and 203 of any length,
// any result and any names, before and while a request waits). Nothing may assert; a rename reported to the
// select screen carries terminated names within their 20 characters and exactly the names of the request
// sent; a deletion is confirmed only with the dialog's own name.
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzPrefs.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Char/UiChDelete.h"
#include "Vq/Ui/Char/UiChRename.h"
#include "Vq/Ui/Char/UiChSelect.h"
#include "Vq/Ui/Controls/UiNameCreator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The input is kept at file scope because Check also runs inside ParentProc, a frame callback that
// is not handed the fuzzer's bytes.
const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("UiChDialogFuzz", #ok, __LINE__, s_input, s_inputSize))

// The count includes the terminating zero, so the longest whole name is 19 characters, which the
// third entry of FUZZ_OLD_NAMES reaches exactly.
constexpr unsigned NAME_CHARS = 20;
const wchar* const FUZZ_OLD_NAMES[] = {u"Ann Bee", u"A", u"Nineteen Characters"};

EventContext* s_context = nullptr;
uint32_t s_parent = 0;
std::u16string s_oldName;
std::u16string s_sent; // the new name of the request last sent, "" when none

// Reads no further than the 20 characters of a name field, so it can be called on a field that has
// no zero at all.
bool Terminated(const wchar* name) {
    for (unsigned i = 0; i < NAME_CHARS; ++i)
        if (!name[i]) return true;
    return false;
}

// Plays the select screen. A done notice with a zero wparam carries no names and is not checked;
// all messages still go on to the base procedure.
int32_t ParentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        if (note.notifyId == UI_CH_SELECT_DLG_NOTIFY_DONE && note.wparam) {
            // The child's code decides what wparam points to: a plain string from the delete
            // dialog, a UiChSelectRename from either rename dialog.
            if (note.childCode == UI_CH_SELECT_CHILD_DELETE_DLG) {
                Check(std::u16string((const wchar*)note.wparam) == s_oldName);
            } else {
                const UiChSelectRename& names = *(const UiChSelectRename*)note.wparam;
                // This must come before the string comparisons below, which read up to a zero and
                // would run past an unterminated field.
                Check(Terminated(names.oldName) && Terminated(names.newName));
                Check(std::u16string(names.oldName) == s_oldName);
                // An empty s_sent means no request went out for this input, so a rename reported
                // then fails as well.
                Check(!s_sent.empty() && std::u16string(names.newName) == s_sent);
            }
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Fills the first two slots of s_calls, so whichever of them a dialog calls, ParentProc compares
// against the latest name sent.
void Rename(const wchar*, const wchar* newName) {
    s_sent = newName;
}
void Cancel(uint32_t) {}
const UiChRenameCalls s_calls = {Rename, Rename, Cancel};

void StartHandler(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    s_parent = FrameCreate(0, 0, 1, ParentProc, 0, nullptr);
}

// Builds the event as a head followed directly by the payload and hands it to FrameOnPosted at
// once. An empty payload is allowed and skips the second copy, as the vector may then have no
// storage.
void PostRecord(uint32_t type, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> event(sizeof(EventPostHead) + bytes.size());
    const EventPostHead head = {type, 0, (uint32_t)bytes.size()};
    MemCopy(event.data(), &head, sizeof(head));
    if (!bytes.empty()) MemCopy(event.data() + sizeof(head), bytes.data(), (unsigned)bytes.size());
    uint32_t handled = 0;
    const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)event.size(), &handled, nullptr};
    FrameOnPosted(&hdr, event.data());
}

// Types up to 31 characters, more than a name field holds, so overlong names are tried too. A pick
// of 3 gives a blank, 4 gives 'e', and 200 or more takes an arbitrary unit.
void Type(uint32_t edit, FuzzReader& in) {
    if (!edit) return;
    wchar text[40];
    const unsigned chars = in.Byte() % 32;
    for (unsigned i = 0; i < chars; ++i) {
        // Mostly letters and blanks, so that names the rules take come up too.
        const uint8_t pick = in.Byte();
        text[i] = pick < 200 ? (wchar)(pick % 3 == 0 ? u' ' : u'a' + pick % 26) : (wchar)in.Unit();
    }
    text[chars] = 0;
    CtlEditSetText(edit, text);
    FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

// A reply: the request's names, or fuzzed ones, any result, any length.
void Reply(FuzzReader& in, uint32_t type) {
    // Four bytes of result, then two fields of 40 bytes: the new name at offset 4 and the old one
    // at 44.
    std::vector<uint8_t> bytes(4 + 80, 0);
    const uint32_t result = in.Byte() % 4 == 0 ? in.Word() : in.Byte() % 3;
    MemCopy(bytes.data(), &result, 4);
    const std::u16string names[2] = {s_sent, s_oldName};
    for (unsigned n = 0; n < 2; ++n) {
        const bool fuzzed = in.Byte() % 4 == 0;
        for (unsigned i = 0; i < NAME_CHARS; ++i) {
            // A fuzzed field may fill all 20 units without a zero; a copied name is padded with
            // zeros.
            const wchar ch = fuzzed ? (wchar)in.Unit() : i < names[n].size() ? names[n][i] : 0;
            MemCopy(bytes.data() + 4 + 40 * n + 2 * i, &ch, 2);
        }
    }
    // The cut length is 0 to 83, always short of the full 84 bytes. A byte of 100 leaves 16: the
    // result and six characters of the new name.
    if (in.Byte() % 5 == 0) bytes.resize(in.Byte() % bytes.size());
    PostRecord(type, bytes);
}

// Performs one action. A byte is consumed even when the dialog is gone, otherwise the caller's
// loop over the remaining input would never end.
void Act(FuzzReader& in, uint32_t dialog, uint32_t kind) {
    if (!FrameIsValid(dialog) || FrameIsDestroying(dialog)) return (void)in.Byte();
    const bool paid = kind == 2;
    switch (in.Byte() % 7) {
    case 0:
        if (kind == 0) return Type(FrameGetChild(dialog, UI_CH_DELETE_CHILD_EDIT), in);
        // A rename's edit sits one level deeper than the delete dialog's, inside the name creator
        // child.
        return Type(FrameGetChild(FrameGetChild(dialog, paid ? (uint32_t)UI_CH_PAID_RENAME_CHILD_NAME
                                                             : (uint32_t)UI_CH_RENAME_CHILD_NAME),
                                  UI_NAME_CREATOR_CHILD_EDIT),
                    in);
    case 1:
        if (paid) Type(FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_CONFIRM_EDIT), in);
        return;
    case 2: {
        // The dialog's two buttons: delete's 2 and 3, a rename's 0 and 1.
        const uint32_t code = (kind == 0 ? 2u : 0u) + (in.Byte() & 1);
        if (const uint32_t button = FrameGetChild(dialog, code))
            FrameSendMsg(button, CTL_BTN_MSG_CLICK, 0, nullptr);
        return;
    }
    case 3:
        if (const uint32_t question = paid ? FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_QUESTION) : 0)
            FrameNotify(question, DLG_MSG_RESULT_YES, 0, 0);
        return;
    case 4:
        if (const uint32_t wait = FrameGetChild(dialog, UI_CH_RENAME_CHILD_WAIT))
            FrameNotify(wait, DLG_MSG_RESULT_CANCEL, 0, 0);
        return;
    case 5:
        // The record type is chosen without regard to the dialog's kind or to whether a request
        // was sent, so mismatched and unasked replies occur.
        return Reply(in, in.Byte() & 1 ? UI_CH_PAID_RENAME_REC : UI_CH_RENAME_REC);
    default:
        FuzzFramePass(16);
        return;
    }
}

} // namespace

int UiChDialogFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("UiChDialogFuzz");
    (void)s_archive;
    static bool s_prefs = false;
    // Preferences are set up once per process, with the seams in place before PrInitialize runs;
    // later inputs reuse them.
    if (!s_prefs) {
        s_prefs = true;
        PrefSetSeams(FuzzPrefSeams("UiChDialogFuzz"));
        PrInitialize();
    }
    UiChRenameSetCallsForTest(&s_calls);
    s_input = data;
    s_inputSize = size;
    // The first two bytes choose the dialog and the old name: 5 and 4 give the paid rename of "A".
    // The rest drives Act.
    FuzzReader in = {data, size, 0};
    const uint32_t kind = in.Byte() % 3; // 0 delete, 1 forced rename, 2 paid rename
    s_oldName = FUZZ_OLD_NAMES[in.Byte() % 3];
    // Without this reset a name sent during an earlier input could satisfy ParentProc's check.
    s_sent.clear();
    s_context = nullptr;
    s_parent = 0;
    FuzzFrameStart(StartHandler);
    Check(s_context && s_parent);
    // Both tables are indexed by kind and must keep the same order.
    static const FrameProc s_procs[3] = {UiChDeleteProc, UiChRenameProc, UiChPaidRenameProc};
    static const uint32_t s_codes[3] = {UI_CH_SELECT_CHILD_DELETE_DLG, UI_CH_SELECT_CHILD_RENAME_DLG,
                                        UI_CH_SELECT_CHILD_PAID_RENAME_DLG};
    // The dialog receives a pointer into s_oldName, which stays unchanged until the next input.
    const uint32_t dialog =
        FrameCreate(s_parent, 0x30, s_codes[kind], s_procs[kind], (uintptr_t)s_oldName.c_str(), nullptr);
    Check(dialog);
    while (in.More()) Act(in, dialog, kind);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    // The recording calls are removed only after the frames are closed, so a dialog being torn
    // down still reaches them.
    UiChRenameSetCallsForTest(nullptr);
    return 0;
}
