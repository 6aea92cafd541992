// ActLoginFuzz.cpp: the login screen (frame, dialog and control) under arbitrary account and password text,
// territory choices, remember boxes, the dialog's messages and arbitrary records of the account client
// (server territory, login result and kind, portal requests, saved credentials and their store results),
// whether a login waits or not. Nothing may assert, and the credentials the control hands over always hold a
// terminated name within its 64 characters and a terminated password after it.
#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/Install/InLocal.h"
#include "Base/Os/Win32/OsCredLocal.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFolder.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzPrefs.h"
#include "Platform/Cred/PlatCredMemory.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Account/ActLoginLocal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// The input being run, kept at file scope so that a failing Check in any helper can pass it on.
const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("ActLoginFuzz", #ok, __LINE__, s_input, s_inputSize))

const char* const FUZZ_IN_TEXTS[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "OK", "Cancel", "", "", "", "", "", "", ""};
const uint32_t FUZZ_RECORDS[] = {ACT_REC_SERVER_HELLO, ACT_REC_LOGIN,     ACT_REC_LOGIN_KIND,
                                 ACT_REC_MOTD,         ACT_REC_PORTAL_OTP, ACT_REC_CRED_READ,
                                 ACT_REC_CRED_WRITE,   ACT_REC_CRED_DELETE};

EventContext* s_context = nullptr;
uint32_t s_login = 0;
CPlatCredMemoryStore s_store;

// Runs within FuzzFrameStart; the entry point checks afterwards that both the context and the
// login frame were set here.
void StartHandler(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    s_login = FrameCreate(0, 128, 0, ActFrLoginProc, 0, u"ActFrLogin");
}

// Looked up afresh on each call, since an action may have changed the frames. Callers treat 0 as
// no dialog.
uint32_t Dialog() {
    return FrameGetChild(s_login, DLG_LOGIN + ACT_FR_LOGIN_DLG_CODE);
}

uint32_t Control() {
    return ActCtlLoginGetPage(FrameGetChild(Dialog(), 1));
}

// Lays out a posted event as a head followed by the record's bytes and hands it straight to
// FrameOnPosted. The head counts only the record's bytes, while the event header counts head and
// record together.
void PostRecord(uint32_t type, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> event(sizeof(EventPostHead) + bytes.size());
    const EventPostHead head = {type, 0, (uint32_t)bytes.size()};
    MemCopy(event.data(), &head, sizeof(head));
    // An empty vector may have a null data pointer, so nothing is copied from it.
    if (!bytes.empty()) MemCopy(event.data() + sizeof(head), bytes.data(), (unsigned)bytes.size());
    uint32_t handled = 0;
    const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)event.size(), &handled, nullptr};
    FrameOnPosted(&hdr, event.data());
}

// Asks the dialog for its credentials as a login would and checks both halves of the buffer: the
// name in the first ACT_CTL_LOGIN_NAME_CHARS characters, the password in the rest. Each half must
// hold a zero of its own.
void CheckCredentials() {
    const uint32_t dialog = Dialog();
    if (!dialog) return;
    wchar buffer[ACT_CTL_LOGIN_CREDENTIAL_CHARS];
    // A nonzero fill, so that a zero found later must have been written by the dialog and is not
    // left over from the stack.
    for (wchar& ch : buffer) ch = 0x5A5A;
    FrameSendMsg(dialog, DLG_LOGIN_MSG_GET_CREDENTIALS, (uintptr_t)buffer, nullptr);
    bool nameEnds = false, passwordEnds = false;
    for (unsigned i = 0; i < ACT_CTL_LOGIN_NAME_CHARS; ++i) nameEnds |= buffer[i] == 0;
    for (unsigned i = ACT_CTL_LOGIN_NAME_CHARS; i < ACT_CTL_LOGIN_CREDENTIAL_CHARS; ++i)
        passwordEnds |= buffer[i] == 0;
    Check(nameEnds);
    Check(passwordEnds);
}

// Without an edit it returns before reading any input, so the next action starts at the byte that
// would have been the length. The value of most must stay below 128 to leave room for the
// terminator; the callers pass 100 and 120.
void SetText(uint32_t edit, FuzzReader& in, unsigned most) {
    if (!edit) return;
    wchar text[128];
    // The length runs from 0 to most inclusive: with most 100, a byte of 205 gives 205 % 101 = 3
    // characters. A zero unit among them ends the text sooner.
    const unsigned chars = in.Byte() % (most + 1);
    for (unsigned i = 0; i < chars; ++i) text[i] = (wchar)in.Unit();
    text[chars] = 0;
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, nullptr);
    // The change notice is sent by hand after the text is set, so that the edit's owner hears of
    // it as it would of typing.
    FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

// Takes one byte to choose an action, then whatever bytes that action needs. Each action tolerates
// a missing dialog or control, since earlier ones may have removed them.
void Act(FuzzReader& in) {
    const uint32_t control = Control();
    switch (in.Byte() % 8) {
    case 0:
        SetText(control ? FrameGetChild(control, 1) : 0, in, 100);
        break;
    case 1:
        SetText(control ? FrameGetChild(control, 4) : 0, in, 120);
        break;
    case 2:
        if (Dialog()) FrameSendMsg(FrameGetChild(Dialog(), 1), ACT_CTL_LOGIN_MSG_SET_TERRITORY, in.Byte() % 3, nullptr);
        break;
    case 3: {
        const uint32_t type = FUZZ_RECORDS[in.Byte() % (sizeof(FUZZ_RECORDS) / sizeof(FUZZ_RECORDS[0]))];
        // As if a login waited: the dialog follows the account client's records.
        if (in.Byte() & 1 && Dialog()) FrameSubscribeMsg(Dialog(), FRAME_MSG_POSTED);
        // An odd byte picks a length from 352 to 359; an even one takes the next byte doubled,
        // modulo 400, so 210 gives 420 % 400 = 20. Short, empty and long records are thus all
        // tried with each type.
        std::vector<uint8_t> bytes(in.Byte() % 2 ? 352 + in.Byte() % 8 : in.Byte() * 2u % 400u);
        for (uint8_t& byte : bytes) byte = in.Byte();
        PostRecord(type, bytes);
        break;
    }
    case 4:
        if (control) {
            // Children 2 and 5 are the boxes; 1 and 4 are the edits filled above.
            const uint32_t box = FrameGetChild(control, in.Byte() & 1 ? 2 : 5);
            if (box) CtlBtnClick(box);
        }
        break;
    case 5:
        // Sends either the clear message or the one numbered directly after it.
        if (Dialog()) FrameSendMsg(Dialog(), DLG_LOGIN_MSG_CLEAR + in.Byte() % 2, 0, nullptr);
        break;
    case 6:
        if (Dialog()) FrameSendMsg(Dialog(), DLG_LOGIN_MSG_REFRESH, 0, nullptr);
        break;
    default:
        FuzzFramePass(16);
        break;
    }
}

// Process-wide state is set up on the first input only. The registry folders, credential store and
// preference seams are all in place before PrInitialize runs, so preferences start from the test's
// own storage.
void SetUpOnce() {
    static bool s_ready = false;
    if (s_ready) return;
    s_ready = true;
    const std::string folder = FuzzFolder("ActLoginFuzz");
    // The names are appended directly to the folder, so it has to end in a separator; the first
    // letter then selects the registry root.
    for (const char* hive : {"machine/", "user/"}) {
        std::filesystem::create_directories(folder + hive);
        PlatRegSetStoreFolder(hive[0] == 'm' ? PLAT_REG_LOCAL_MACHINE : PLAT_REG_CURRENT_USER,
                              (folder + hive).c_str());
    }
    InResetForTests();
    InInit(FUZZ_IN_TEXTS, Guid{});
    OsCredSetStore(&s_store);
    PrefSetSeams(FuzzPrefSeams("ActLoginFuzz"));
    PrInitialize();
}

} // namespace

int ActLoginFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("ActLoginFuzz");
    (void)s_archive;
    SetUpOnce();
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    // The preferences the control starts from.
    PrSetFlag(ACT_PREF_SAVE_PASSWORD, in.Byte() & 1);
    PrSetFlag(ACT_PREF_EMAIL_ADDRESS, in.Byte() & 1);
    PrSetFlag(ACT_PREF_HIDE_ACCOUNT_NAME, in.Byte() & 1);
    // Cleared so that the checks below prove this run's handler set them, since ids from the
    // previous input would otherwise pass.
    s_context = nullptr;
    s_login = 0;
    FuzzFrameStart(StartHandler);
    Check(s_context);
    Check(s_login);
    FuzzFramePass(16);
    while (in.More()) {
        Act(in);
        // An action may close the login frame, and then there is no dialog to ask; the remaining
        // input is still played.
        if (FrameIsValid(s_login)) CheckCredentials();
    }
    // One last pass lets work left by the final action run before the frames are torn down, which
    // happens for every input.
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    return 0;
}
