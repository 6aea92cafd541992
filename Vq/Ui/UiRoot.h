// UiRoot.h: the root frame "Root", the top of the game's frame tree: it carries the game frame, the window
// buttons, the mock-device overlay and the rating notice, owns the interface-wide keys, the per-frame upkeep
// outside the game view, the playtime and rating timers, the chat relay and the confirmation before a web
// page opens. UiRootCreate (Ui.h) makes it. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Root children by child code.
enum : uint32_t {
    UI_ROOT_CHILD_OPTIONS = 0,
    UI_ROOT_CHILD_MENU = 1,
    UI_ROOT_CHILD_GAME = 2,
    UI_ROOT_CHILD_MOCK = 3,
    UI_ROOT_CHILD_BTN_EXIT = 4,
    UI_ROOT_CHILD_BTN_RESTORE = 5,
    UI_ROOT_CHILD_BTN_MIN = 6,
    UI_ROOT_CHILD_RATING = 7,
    UI_ROOT_CHILD_URL_CONFIRM = 9,
    UI_ROOT_CHILD_CHAR_SELECT_CONFIRM = 10,
};

// The root's frame procedure (no base); one root per process ("!s_count++").
int32_t UiRootFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Opens url (UTF-8, not empty, asserted) in the browser at once: minimises a full-screen window first, and
// broadcasts UI_MSG_URL_OPENED. Only http and https addresses open (others are refused with an Error line).
void UiRootOpenUrl(const char* url);
// Opens url at once when the player switched its kind of warning off, else asks first (child 9 of frame).
void UiRootConfirmUrl(uint32_t frame, const char* url);
// The window buttons' procedure (over the standard button): art 143762, image by style and hover.
int32_t UiRootBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The rating notice (child 7): art 106033 over its rectangle, no mouse input; it fades out after a few
// seconds and stays, hidden, for the next hour's notice.
int32_t UiRootRatingProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The game menu (the root's child 1); create parameter: the UI state it opened in.
int32_t UiRootMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The class the root adds on top of itself for the game menu and the options keys.
int32_t UiRootMenuClassProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
