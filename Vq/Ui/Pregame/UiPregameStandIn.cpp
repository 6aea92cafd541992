// UiPregameStandIn.cpp: the least body of the pregame scene: its state for the game frame, the automatic
// log-in its log-in screen does, and what its character-select screen reports once the log-in ended: the
// account, then the character named at start, if the account has it.
#include "Vq/Ui/Pregame/UiPregame.h"

#include "Vq/Ui/UiGame.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Main/MainLogin.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstdint>

namespace {

// Logs in with the account given at start and reports the result to the pregame frame's parent as
// notifications. UiPregameProc receives the request, UiPregameAutoLoginStart starts listening for
// posted records and then calls the account client, and the record that ends the log-in comes back
// through UiPregameOnPosted to UiPregameOnLoginEnded. That sends the account (12) and then the
// character (13). The steps share the static frame id, state and character name, so one pregame is
// served at a time.
constexpr uint32_t UI_PREGAME_REC_LOGIN = 14; // the account client's posted record: the log-in ended
constexpr uint32_t UI_PREGAME_FRIEND_ENTERING = 4;

uint32_t s_pregameFrame;
uint32_t s_pregameState;
bool s_pregameWatching;
wchar s_pregameCharacter[CLIENT_LOGIN_CHARACTER_CHARS];

void UiPregameReportCharacter() {
    if (!s_pregameCharacter[0]) return;
    // Zeroed first, so that an empty name after the lookup can stand for "not found".
    GcCharacterEntry entry = {};
    GcGetCharacterByName(s_pregameCharacter, &entry);
    if (!entry.name[0]) {
        LogMsg(LOG_ERROR, "UiPregameReportCharacter: the account has no character of the name given at start");
        return;
    }
    // The record points at entry, and both are locals: whoever receives the notification must copy
    // what it wants to keep before returning.
    UiGameCharacter character = {{}, entry.name, MISSIONS, UI_PREGAME_FRIEND_ENTERING, nullptr, &entry};
    MemCopy(character.id, entry.id, sizeof(character.id));
    LogMsg(LOG_DEBUG, "UiPregameReportCharacter: entering the game");
    FrameNotify(s_pregameFrame, 13, (uintptr_t)&character, 0);
}

void UiPregameOnLoginEnded(uint32_t error) {
    LogMsg(LOG_DEBUG, "UiLoginEnded(%u)", error);
    if (!s_pregameFrame || error) return;
    // The state changes before the notification, so a receiver that asks for it with
    // UI_PREGAME_MSG_STATE already gets character select. A failed log-in has returned above and
    // leaves the state as it was.
    s_pregameState = UI_STATE_PREGAME_CHAR_SELECT;
    UiAccountData data = {};
    FrameNotify(s_pregameFrame, 12, (uintptr_t)&data, 0);
    // Checked again because handling the account notification may destroy the frame, and
    // FRAME_MSG_DESTROY clears the id.
    if (s_pregameFrame) UiPregameReportCharacter();
}

void UiPregameOnPosted(const EventHdr* hdr, const void* data) {
    EventPostHead head;
    if (!data || hdr->bytes < sizeof(head)) return;
    MemCopy(&head, data, sizeof(head));
    // Both sizes are tested: head.bytes is what the record says of itself, hdr->bytes is what was
    // delivered. The error word is read only if both cover its four bytes.
    if (head.type != UI_PREGAME_REC_LOGIN || head.bytes < sizeof(uint32_t) ||
        hdr->bytes < sizeof(head) + sizeof(uint32_t))
        return;
    uint32_t error;
    MemCopy(&error, (const uint8_t*)data + sizeof(head), sizeof(error));
    UiPregameOnLoginEnded(error);
}

void UiPregameAutoLoginStart(const UiPregameAutoLogin* login) {
    if (!login || !login->accountName || !login->password) return;
    StrCopy(s_pregameCharacter, login->character ? login->character : u"", CLIENT_LOGIN_CHARACTER_CHARS);
    // A second request replaces the character name but does not register again, which would risk
    // handling one log-in's end twice. Registering comes before GcLoginPortal so that its answer
    // cannot be missed.
    if (!s_pregameWatching) {
        EventRegisterHandler(EVENT_POSTED, UiPregameOnPosted, 0);
        s_pregameWatching = true;
    }
    LogMsg(LOG_DEBUG, "UiLogin(): the log-in given at start");
    GcLoginPortal(login->accountName, login->password, s_pregameCharacter[0] ? s_pregameCharacter : nullptr);
}

} // namespace

int32_t UiPregameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        s_pregameFrame = hdr->frameId;
        // Back from a game the player is logged in and sees the character-select screen.
        s_pregameState = *(const uintptr_t*)msg ? UI_STATE_PREGAME_LOGIN : UI_STATE_PREGAME_CHAR_SELECT;
        LogMsg(LOG_DEBUG, "UiPregameProc: the pregame (state %u)", s_pregameState);
        break;
    case FRAME_MSG_DESTROY:
        // The ids are compared because a newer pregame may have been created before the old one
        // goes; the old one's destruction must not clear the new id.
        if (s_pregameFrame == hdr->frameId) s_pregameFrame = 0;
        break;
    case UI_PREGAME_MSG_STATE:
        if (result) *(uint32_t*)result = s_pregameState;
        return 1;
    case UI_PREGAME_MSG_AUTO_LOGIN:
        UiPregameAutoLoginStart((const UiPregameAutoLogin*)msg);
        return 1;
    case UI_PREGAME_MSG_CLOSE:
        // Closing takes the prepare state back to character select; in other states the message is
        // answered without effect.
        if (s_pregameState == UI_STATE_PREGAME_CHAR_CREATE_PREPARE) s_pregameState = UI_STATE_PREGAME_CHAR_SELECT;
        return 1;
    case UI_PREGAME_MSG_HIDE:
    case UI_PREGAME_MSG_ACCOUNT_DATA:
    case UI_PREGAME_MSG_REACTIVATE:
    case UI_PREGAME_MSG_SHOW_SUB:
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void UiPregameSetStateForTest(uint32_t state) {
    s_pregameState = state;
}

void UiPregameLoginWatchEnd() {
    // Safe to call without a log-in or twice. Clearing the flag lets a later automatic log-in
    // register the handler again.
    if (!s_pregameWatching) return;
    EventUnregisterHandler(EVENT_POSTED, UiPregameOnPosted);
    s_pregameWatching = false;
}
