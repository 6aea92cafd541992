// CtlImeCand.h: the input method's candidate window, a child of the edit that lists the current page of
// conversion candidates with their numbers, a page indicator, page buttons or a scroll bar; a click on a
// candidate chooses it through the input method.
#pragma once

#include "Engine/Frame/Frame.h"

enum : unsigned {
    CTL_IME_CAND_MSG_UPDATE = 85,   // msg: const FrameMsgImeCandidates*
    CTL_IME_CAND_MSG_GET_DESC = 86, // result: CtlImeCandDesc*, prefilled; a class on top may change it
};
// FrameMsgImeCandidates's head words.
enum : unsigned {
    CTL_IME_CAND_VERTICAL = 0,
    CTL_IME_CAND_COUNT = 1,
    CTL_IME_CAND_FIRST_NUMBER = 2,
    CTL_IME_CAND_SELECTION = 3, // int32; -1: none
    CTL_IME_CAND_PAGE_START = 4,
    CTL_IME_CAND_PAGE_SIZE = 5,
    CTL_IME_CAND_CUR_PAGE_SIZE = 6,
};
// Child codes: the page buttons, the slots [FIRST, TERM), the scroll bar and the page indicator.
enum : uint32_t {
    CTL_IME_CAND_CHILD_NEXT = 0,
    CTL_IME_CAND_CHILD_PREV = 1,
    CHILD_CANDIDATE_FIRST = 2,
    CHILD_CANDIDATE_TERM = 12,
    CTL_IME_CAND_CHILD_SCROLL = 13,
    CTL_IME_CAND_CHILD_INDICATOR = 14,
};
constexpr uint32_t CTL_IME_CAND_MAX_PAGE = CHILD_CANDIDATE_TERM - CHILD_CANDIDATE_FIRST;

struct CtlImeCandDesc {
    FrameProc nextProc;
    FrameProc prevProc;
    FrameProc slotProc;
    FrameProc scrollProc;
    FrameProc indicatorProc;
    float buttonGap;      // after the previous-page button
    float scrollGap;      // after the scroll bar
    float indicatorGap;   // after the indicator
    float rowNumberWidth; // the number column of a slot in a row
    float minColumnWidth; // of a vertical list
    float columnNumberWidth;
};

// The candidate window's frame procedure (no base); the create parameter is not read.
int32_t CtlImeCandProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
