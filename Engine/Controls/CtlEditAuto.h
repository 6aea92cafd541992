// CtlEditAuto.h: the auto-complete edit: an edit that offers completions from candidate texts the game gives
// it (known names, for example) in a drop-down list under itself, completes the typed text with the first
// match and selects the completed part; Up and Down walk the list, a click takes a candidate.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

// Style: the list opens with the key focus and stays open while the text is empty.
constexpr uint32_t CTL_EDIT_AUTO_STYLE_SHOW_ALL = 0x4000000;

enum : unsigned {
    CTL_EDIT_AUTO_MSG_SET_CANDIDATES = 97, // msg: const TArray<wchar>*, terminated coded strings back to back
    CTL_EDIT_AUTO_MSG_GET_LIST_DESC = 98,  // result: CtlEditAutoCompleteListDesc*, prefilled; sent to itself
};
// The list's child code.
constexpr uint32_t CHILD_CANDIDATE_LIST = 0;

// How the list is built and placed; a class on top may change any of it.
struct CtlEditAutoCompleteListDesc {
    FrameProc itemProc;
    FrameProc listProc;
    float leftOffset;
    float extraWidth;
    float gapAbove;
    float gapBelow;
    float maxHeight;
};

// The frame procedure (base CtlEditProc).
int32_t CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Replaces the candidate set: candidates that stay keep their items; empty strings are skipped and
// duplicates (A to Z folded) collapse into one.
void CtlEditAutoCompleteSetCandidates(uint32_t frameId, const TArray<wchar>& candidates);
