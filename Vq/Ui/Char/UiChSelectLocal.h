// UiChSelectLocal.h: what the character select screen's files share: the sort box and the info panel's
// backdrop class.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The sort box (child 22, "Sort"): a drop list of the three sort modes with the current "CharSortOrder"
// selected and its label; the list's choices (notification 7 and up) reach the screen as the box's own.
int32_t UiChSelectSortProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Child codes of the sort box.
constexpr uint32_t UI_CH_SELECT_SORT_CHILD_LIST = 0;
constexpr uint32_t UI_CH_SELECT_SORT_CHILD_LABEL = 1;

// The class the screen adds to its info panel: the panel's backdrop art (296984) under its content,
// extended 36 units below it.
int32_t UiChSelectBackdropProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
