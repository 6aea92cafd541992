// PtSearchMembers.h: the party search window's hero and henchman pages: the account's heroes (by primary
// profession 1 to 10, heroes of profession 0 left out) and the outpost's henchmen, one entry each with its
// professions and name and an in-party line while that hero or henchman is in the own party. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// List messages: the selected id (hero id or agent id; 0 none) into a uint32_t result.
constexpr unsigned PT_SEARCH_MEMBERS_MSG_GET_SELECTION = 85;
// Entry messages: 88 {in party}; children 0 name line, 1 in-party line, 2 highlight.
constexpr unsigned PT_SEARCH_MEMBER_MSG_IN_PARTY = 88;
enum : uint32_t { PT_SEARCH_MEMBER_CHILD_NAME = 0, PT_SEARCH_MEMBER_CHILD_IN_PARTY = 1, PT_SEARCH_MEMBER_CHILD_HIGHLIGHT = 2 };
constexpr uint32_t PT_SEARCH_MEMBERS_CHILD_VIEW = 0;

// The lists (create parameter not read): the entry's item code and create parameter is its id. They notify
// their parent 8 {id} on a selection (0 when deselected) and 7 on an activation.
int32_t PtSearchHeroListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtSearchHenchmanListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The entries (create parameter: the hero id or the agent id).
int32_t PtSearchHeroProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtSearchHenchmanProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The frame list holding a list's entries; 0 when none.
uint32_t PtSearchMembersGetList(uint32_t listFrameId);
