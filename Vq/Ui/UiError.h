// UiError.h: the texts of the failures the servers report (by error code, refined by the transaction that
// failed and its error record), and the boxes that show them: message, error, question, restart and
// re-authentication boxes. Every call: the game thread.
#pragma once

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// Error sources: the account-server transaction whose failure is shown.
enum : uint32_t {
    UI_ERROR_SOURCE_ACCOUNT_CREATE = 13,
    UI_ERROR_SOURCE_LOGIN = 14,
    UI_ERROR_SOURCE_ACCOUNT_NAME = 16,
    UI_ERROR_SOURCE_PASSWORD_RESET = 18,
    UI_ERROR_SOURCE_CONNECT = 22,
    UI_ERROR_SOURCE_PLAY = 29,
    UI_ERROR_SOURCE_GAME_CONNECT = 30,
    UI_ERROR_SOURCE_CHAR_SELECT = 35,
    UI_ERROR_SOURCE_CHAR_RENAME = 37,
    UI_ERROR_SOURCE_STORE = 55,
    UI_ERROR_SOURCE_PLATFORM = 59,
    UI_ERROR_SOURCE_CHAR_PAID_RENAME = 203,
    UI_ERROR_SOURCE_SERVER = 209,
};

// Characters of the name an error record carries (a login or character name), the terminator included.
constexpr unsigned UI_ERROR_NAME_CHARS = 64;

// What the account-server client reports with a failure. Which fields a source fills: the name for sources
// 13, 14, 16, 18, 37 and 203; the address for 13, 14, 22, 29, 30, 35 and 209 (all zero: none); the territory,
// the detail values and (code 45) the ban's duration and type for 14; the flag for 29; the sub-code for 55
// and 59. The name need not be terminated within its array; characters below 10 are dropped.
struct UiErrorRecord {
    uint32_t code;
    uint32_t subCode;
    wchar name[UI_ERROR_NAME_CHARS];
    NetAddr address;
    uint32_t territory;
    int16_t detail0;
    uint16_t detail1;
    uint16_t detail2;
    int16_t detail3;
    uint32_t duration; // minutes
    uint32_t type;
    uint32_t flag;
};

// The coded texts below are scratch strings (Text.h): valid until the text service's next
// TextReleaseBuffers.

// The text of an error code; *addressShown (may be null) is cleared, as no code's text names the address.
const wchar* UiErrorGetText(uint32_t code, const NetAddr* address, bool* addressShown);
// The text of a failure of source with its record (not null), addresses added; *displayCode (asserted
// "errorCode") receives the number shown with it: the code, or code x 10000 + sub-code for the store's and
// platform's codes 175 and 179. Names from the record are shown as plain text, never as markup.
const wchar* UiErrorGetTextForSource(uint32_t source, const UiErrorRecord* record, uint32_t* displayCode);
// The text of a ban of duration minutes (0: of unknown length) of type.
const wchar* UiErrorBanText(uint32_t duration, uint32_t type);
// The text of a refused territory, with the address (null or all zero: none) when given: then
// *addressShown (not null) is set, else cleared.
const wchar* UiErrorTerritoryText(uint32_t territory, const NetAddr* address, bool* addressShown);
// coded with the addresses added: address (null or all zero: none) and, for code 7, the reconnect record's
// game server when it is set and differs from address.
const wchar* UiErrorAddAddresses(uint32_t code, const NetAddr* address, const wchar* coded);

// ---- Boxes ----
// Each box is a frame of its own holding the dialog as child 0; it tells its parent the answer with
// FrameNotify (7 accepted, 8 the other answer) and destroys itself. Their frame ids are returned.

// A box with coded text and one OK button (parent gets 7); links in the text open their pages and keep the
// box. cancel and noClose choose the dialog's look.
uint32_t UiCreateMessageBox(uint32_t parent, uint32_t childCode, const wchar* coded, bool cancel,
                            bool noClose);
// The text of source's failure (record not null) with its display code.
uint32_t UiCreateErrorBox(uint32_t parent, uint32_t childCode, uint32_t source, const UiErrorRecord* record);
uint32_t UiCreateErrorBoxForCode(uint32_t parent, uint32_t childCode, uint32_t code);
// By display code: 14 the re-authentication box, 104 the question box with coded as it stands, 58 the
// restart box, any other a message box; all but 14 show coded with the display code as "%03u".
uint32_t UiCreateCodedErrorBox(uint32_t parent, uint32_t childCode, const wchar* coded, uint32_t displayCode);
// Codes 25, 29 and 31 name (may be null: empty) in their texts; every box of style 128.
uint32_t UiCreateErrorBoxWithName(uint32_t parent, uint32_t childCode, uint32_t code, const wchar* name);
uint32_t UiCreateReauthBox(uint32_t parent, uint32_t childCode);

// The box procedures; the message box's create parameter is its coded text.
int32_t UiMessageBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiQuestionBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiRestartBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiReauthBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Box styles (the box frame's own style bits).
constexpr uint32_t UI_BOX_STYLE_CANCEL = 0x1000;
constexpr uint32_t UI_BOX_STYLE_NO_CLOSE = 0x2000;
