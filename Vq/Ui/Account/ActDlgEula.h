// ActDlgEula.h: the licence-agreement dialog of the login road: the territory's licence text in the player's
// language, one list item per laid-out line, accept and decline; and the per-account record of the licence
// version last accepted. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

#include <cstdint>

// The dialog (the login frame's child 10). Create parameter: the territory (below ACT_EULA_TERRITORIES;
// more asserts). Notifications to the parent: ACT_DLG_EULA_NOTIFY_ACCEPT with the accepted version as
// wparam, ACT_DLG_EULA_NOTIFY_DECLINE; after either both buttons stay disabled.
int32_t ActDlgEulaProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A line item of the dialog's list. Create parameter: const FrameTextLine* (required); the line's
// characters are copied.
int32_t ActDlgEulaLineProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// A line item answers ACT_DLG_EULA_LINE_MSG_GET_TEXT (msg: const wchar** receiving its text, valid while the
// item lives).
constexpr unsigned ACT_DLG_EULA_LINE_MSG_GET_TEXT = FRAME_MSG_EX;

constexpr unsigned ACT_DLG_EULA_NOTIFY_ACCEPT = 7;
constexpr unsigned ACT_DLG_EULA_NOTIFY_DECLINE = 8;
constexpr uint32_t ACT_EULA_TERRITORIES = 7;

enum : uint32_t {
    ACT_DLG_EULA_CHILD_TITLE = 0,
    ACT_DLG_EULA_CHILD_TEXT = 1, // scrolling view whose page is a frame list of line items (codes from 0)
    ACT_DLG_EULA_CHILD_ACCEPT = 2,
    ACT_DLG_EULA_CHILD_DECLINE = 3,
};

// Breaks chars characters of text (leading U+FEFF marks skipped) into lines width wide in frame's text style;
// lines is emptied first and its records point into text.
void ActDlgEulaBreakLines(uint32_t frame, const wchar* text, unsigned chars, float width,
                          TArray<FrameTextLine>* lines);

// The licence version the account (its login name) last accepted on this computer, 0 when none; and
// storing it (false, logged, when the store refuses). Kept in the current user's registry store under a
// digest of the name, so the store does not list the accounts' addresses.
uint32_t ActEulaGetAccepted(const wchar* loginName);
bool ActEulaSetAccepted(const wchar* loginName, uint32_t version);
// The registry key of the accepted versions, and an account's value name in it: "A" and the first 16 bytes of
// the SHA-256 of its lower-cased name, in hexadecimal.
constexpr const wchar* ACT_EULA_REG_KEY = u"Software\\Corvane\\Licences";
constexpr unsigned ACT_EULA_VALUE_CHARS = 34;
void ActEulaValueName(const wchar* loginName, wchar name[ACT_EULA_VALUE_CHARS]);
