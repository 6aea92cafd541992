// GmCtlSkListGroup.h: the frames inside the skill list: a group (GmCtlSkListGroupProc: a clickable header
// with the group's name and entry count over a list of entries) and an entry (GmCtlSkListEntryProc: one
// copy of a skill drawn as a large icon, a small icon or a one-line row, which starts drags of the skill
// and carries a skill tooltip). Copies of a skill in one group have their own item codes: (copy << 16) +
// skill. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

struct GmCtlSkListGroupCreate {
    uint32_t sortCode;
    const wchar* name; // coded text; null or empty: no header
    CtlFrameListSortHandler compare;
};

enum : unsigned {
    GM_CTL_SKILL_LIST_GROUP_MSG_CLEAR_SELECTION = 85,
    GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_FIRST = 86,
    GM_CTL_SKILL_LIST_GROUP_MSG_ADD = 87,           // msg: const SkillListEntryData*
    GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE = 88,        // msg: skill id; its last copy
    GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY = 89,      // result: uint32_t*
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_TEXT = 90,      // result: const wchar** (the decoded header text)
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION = 91, // result: SkillListSelection*
    GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT = 92,    // msg: skill id; result: uint32_t*
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES = 93,   // msg: TArray<SkillListEntryData>* appended in list order
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE = 94, // result: uint32_t*
    GM_CTL_SKILL_LIST_GROUP_MSG_SELECT = 95,        // msg: skill id; selects copy 0 when present
    GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT = 96,
    GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW_MODE = 97,
    GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED = 98,
};

// Group notifications to the list.
enum : unsigned {
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTED = 8,
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_CLEARED = 9,
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE = 10,
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_ALLOW = 11,
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_HEADER = 12,
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_RESORT = 13,
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_ENTRY = 14, // wparam: const SkillListSelection*
};

enum : unsigned {
    GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME = 87,  // result: const wchar** (empty until decoded)
    GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY = 88, // result: SkillListEntryData*
    GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT = 89,
    GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE = 90,
};

enum : uint32_t {
    GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER = 0,
    GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES = 1,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION = 0,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_IMAGE = 1,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME = 6,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_TAG = 7,
};

constexpr uint32_t GM_CTL_SKILL_LIST_NAME_COLOUR_BARRED = 0xFFB932E6, GM_CTL_SKILL_LIST_NAME_COLOUR_ELITE = 0xFFE6B932;
constexpr uint32_t GM_CTL_SKILL_LIST_DRAG_OP = 8; // MOUSE_OP_DRAG_SKILL

// A skill dragged out of a list: hotkey 8 marks "not from a bar".
struct GmCtlSkListDragData {
    uint32_t skillId, agentId, hotkey;
};

int32_t GmCtlSkListGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmCtlSkListEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The grid the icon modes place entries in: per row floor(width / entry width), at least 1, each row
// centred. Fills the left margin and the count per row.
void GmCtlSkListGrid(float width, float entryWidth, float* margin, unsigned* perRow);
