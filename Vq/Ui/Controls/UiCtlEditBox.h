// UiCtlEditBox.h: the game edit box class layered on the edit controls (field, caret, selection and
// input-method indicator, and the classes of the input method's candidate and reading windows), those two
// windows' game skins, and the hide-UI button that hides the whole interface after a countdown without input.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Art of the field: without the key focus (or while the edit is read-only), and with it.
constexpr uint32_t UI_CTL_EDIT_ART_IDLE = 134716;
constexpr uint32_t UI_CTL_EDIT_ART_FOCUS = 134717;
// The input-method indicator's 24 images of 17 x 17 in a 128 x 128 art.
constexpr uint32_t UI_CTL_EDIT_ART_IME = 8959;
constexpr uint32_t UI_CTL_EDIT_CARET_COLOUR = 0xfff0f0f0;
constexpr uint32_t UI_CTL_EDIT_SELECTION_COLOUR = 0x60a096dc;

// The indicator image for an input-method language and conversion state word: -1 for none. Languages 0 and
// 5 show none; a state word of 0x10000 or more shows a mode of the two Chinese input methods only (any other
// language with such a state shows none).
int UiCtlEditImeImage(uint32_t imeLanguage, uint32_t conversionState);

// Added with FrameAddClass on an edit control (UiCtlGameEditProc and UiCtlAutoEditProc do it).
int32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The input method's candidate window (over CtlImeCandProc) and reading window (over CtlImeReadingProc), in
// the game's panel look; and the candidate window's parts.
int32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlImeNextBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlImePrevBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlImeCandTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlImeNumberProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Hide-UI button ----
// A check button (over the game button) captioned with text 50513. Armed (checked, or message 86 {1}), it
// waits one second without input, then counts ten seconds down in its caption and hides the interface and
// the cursor; any input restarts the wait and shows them again. Only one exists: a new one destroys the old.

constexpr uint32_t UI_CTL_HIDE_UI_TEXT = 50513;
constexpr unsigned UI_CTL_HIDE_UI_MSG_ARM = 86;     // msg: 1 arms, 0 disarms, like a click
constexpr uint32_t TIMER_COUNTDOWN_DELAY = 1;
constexpr float UI_CTL_HIDE_UI_DELAY_SECONDS = 1.0f;
constexpr float UI_CTL_HIDE_UI_COUNTDOWN_SECONDS = 10.0f;

int32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The live hide-UI button's frame, 0 when none.
uint32_t UiCtlHideUiGetFrame();
