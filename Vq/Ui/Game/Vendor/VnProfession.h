// VnProfession.h: the profession button (`VnProfessionButtonProc`): a 32 x 32 check button showing a
// profession's icon, with the profession's name as its tooltip. The trader's buy page and the skill unlock
// page filter their lists with a row of them. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : unsigned {
    VN_PROFESSION_BTN_MSG_GET = 96, // result: uint32_t* the profession (required)
    VN_PROFESSION_BTN_MSG_SET = 97, // msg: the profession, 0..11 (11 none; above is the caller's mistake)
};
constexpr uint32_t VN_PROFESSION_NONE = 11; // a new button's profession

// Art: the background cells (by profession, + 1 while pressed), the check mark and the hover highlight.
constexpr uint32_t VN_PROFESSION_ART_BACKGROUND = 152638, VN_PROFESSION_ART_CHECK = 152641,
                   VN_PROFESSION_ART_HIGHLIGHT = 152639;

// Base class: the standard button (CtlBtnProc); no create parameter.
int32_t VnProfessionButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
uint32_t VnProfessionButtonGet(uint32_t frameId);
// The background cell of a profession (0..11), not pressed.
unsigned VnProfessionCell(uint32_t profession);
