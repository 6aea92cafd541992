// Credits.h: the credits: per chapter, categories of contributors (a title, a subtitle, one column of names
// and two columns of second names) from the credits table (Vq/Const/ConstCredits.h). The window either rolls
// one chapter upward across the game view and closes itself at the end, or (style CREDITS_STYLE_BROWSE) is
// browsed in a scroll view with a chapter drop list.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t CREDITS_STYLE_BROWSE = 0x1000;
constexpr unsigned CREDITS_MSG_SHOW_CHAPTER = 85; // msg: the chapter
constexpr float CREDITS_ROLL_UNITS_PER_SECOND = 16;

// The window's children: in browse mode the scroll view (its page the category list) and the drop list; in
// rolling mode the list alone.
enum : uint32_t {
    CREDITS_CHILD_VIEW = 0,
    CREDITS_CHILD_LIST = 0,
    CREDITS_CHILD_CHAPTERS = 1,
};

// A category's children: its title and subtitle, then the names text's entries from
// CREDITS_CHILD_NAMES_FIRST and the second names text's from CREDITS_CHILD_SECOND_FIRST (odd codes the left
// column, even codes the right one), each range ending before its TERM.
enum : uint32_t {
    CREDITS_CHILD_TITLE = 0,
    CREDITS_CHILD_SUBTITLE = 1,
    CREDITS_CHILD_NAMES_FIRST = 2,
    CREDITS_CHILD_NAMES_TERM = 0x1000002,
    CREDITS_CHILD_SECOND_FIRST = 0x1000003,
    CREDITS_CHILD_SECOND_TERM = 0x11000003,
};

// The window; its category list's items are CreditsCategoryProc frames, one per row of the chapter shown.
int32_t CreditsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A category; its create parameter is the const ConstCreditsRow* (asserted).
int32_t CreditsCategoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What a category does with a decoded names text (code CREDITS_CHILD_NAMES_FIRST) or second names text
// (CREDITS_CHILD_SECOND_FIRST): each ";"-separated piece to the next entry of that text's range (a text with
// more pieces than the range stops at its end with an Error line), entries left over from an earlier text
// destroyed. hasNames: the category has a names text; without one, second names led by an empty piece fill
// the single column. Any other code is refused with an Error line.
void CreditsCategoryFill(uint32_t category, bool hasNames, uint32_t code, const wchar* text);

// The game view's rolling credits of a chapter (its child 2, depth layer -5), unless they are rolling already.
void CreditsRoll(uint32_t view, uint32_t chapter);
