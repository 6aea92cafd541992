// PtSearchParty.h: the party search window's first page as frames: the list (`PtSearchPartyList`) of the
// five category sections (`PtSearchPartyCategory`: a heading with the counts and the entries) holding one
// entry (`PtSearchParty`) per listing with its leader line, size, district and description, kept in step
// with the party module's listing messages through CPtSearchList. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// List messages: 85 the selected search id into a uint32_t result; 86 {size} the own size changed (every
// entry's size text); 87 filter again (the all-languages switch).
enum : unsigned {
    PT_SEARCH_PARTY_MSG_GET_SELECTION = 85,
    PT_SEARCH_PARTY_MSG_OWN_SIZE = 86,
    PT_SEARCH_PARTY_MSG_REFILTER = 87,
};
// Category children: 0 heading, 1 entries; entry children: 1 leader line, 3 size, 4 district, 5 description,
// 6 the highlight (lit while hovered, marked while selected).
enum : uint32_t { PT_SEARCH_CATEGORY_CHILD_HEADING = 0, PT_SEARCH_CATEGORY_CHILD_ENTRIES = 1 };
enum : uint32_t {
    PT_SEARCH_PARTY_CHILD_LEADER = 1,
    PT_SEARCH_PARTY_CHILD_SIZE = 3,
    PT_SEARCH_PARTY_CHILD_DISTRICT = 4,
    PT_SEARCH_PARTY_CHILD_DESCRIPTION = 5,
    PT_SEARCH_PARTY_CHILD_HIGHLIGHT = 6,
};
constexpr uint32_t PT_SEARCH_PARTY_CHILD_VIEW = 1;

// The list (create parameter not read). Notifies its parent 8 {search id} when the selection changes.
int32_t PtSearchPartyListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtSearchPartyCategoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtSearchPartyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The section of a category (0-4) in a list; 0 when none.
uint32_t PtSearchPartyGetCategory(uint32_t listFrameId, uint32_t category);
// The entry of a search id in a section; 0 when none.
uint32_t PtSearchPartyGetEntry(uint32_t categoryFrameId, uint32_t searchId);
