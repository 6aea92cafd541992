// GmCtlSkListSort.h: the skill list's eight sort methods (grouping strategies) and the tables behind its
// option menu buttons. A strategy says which group a skill belongs to, where that group stands among the
// others (ascending sort code, ties by decoded name), what the group is called (a coded text) and how the
// entries of a group are ordered (ascending decoded name). The game thread.
//
// Skill rows are data-file input: a row whose fields contradict the grouping (attribute and title both set,
// an attribute above 51, a title above 48, a chapter of 6 or more) is logged at Error once per skill and
// grouped by the first rule that applies (attribute, then title, then neither).
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Vq/Const/ConstSkill.h"

#include <cstdint>

enum : uint32_t {
    SKILL_LIST_SORT_ATTRIBUTE = 0,
    SKILL_LIST_SORT_CHAPTER = 1,
    SKILL_LIST_SORT_COST = 2,
    SKILL_LIST_SORT_ELITE = 3,
    SKILL_LIST_SORT_PROFESSION = 4,
    SKILL_LIST_SORT_RECHARGE = 5,
    SKILL_LIST_SORT_TYPE = 6,
    SKILL_LIST_SORT_ACTIVATION = 7,
};

// The group of one skill under a sort method. name is a scratch coded text (valid until the next
// TextReleaseBuffers).
struct GmCtlSkListGroup {
    uint32_t groupCode;
    uint32_t sortCode;
    const wchar* name;
};

// The professions of the list's agent that the profession method asks (0 and 0 without an agent).
struct GmCtlSkListAgentProfessions {
    uint32_t agent; // 0: none
    uint32_t primary;
    uint32_t secondary;
};

// The group of row under sortMethod (< 8); withName false skips the name (null).
GmCtlSkListGroup GmCtlSkListGroupOf(uint32_t sortMethod, const ConstSkillData& row,
                                    const GmCtlSkListAgentProfessions& agent, bool withName);
// The attribute grouping's code of a row: the attribute, 52 + title, or 51 for neither.
uint32_t GmCtlSkListAttributeGroupCode(const ConstSkillData& row);

// A grouping strategy: the group of skillId for the list's agent; each out may be null.
using GmCtlSkListGroupingStrategy = void (*)(uint32_t skillId, uint32_t agentId, uint32_t* groupCode,
                                             uint32_t* sortCode, const wchar** name,
                                             CtlFrameListSortHandler* compare);
GmCtlSkListGroupingStrategy GmCtlSkListGetStrategy(uint32_t sortMethod); // sortMethod < 8
// The entry compare procedure of every method: a after b when a's decoded name is greater.
uint32_t GmCtlSkListCompareEntries(uint32_t entryA, uint32_t entryB);

// ---- Option menu buttons

enum : uint32_t {
    GM_CTL_SKILL_LIST_MENU_RARITY = 1,
    GM_CTL_SKILL_LIST_MENU_TWO_STATE = 2,
    GM_CTL_SKILL_LIST_MENU_SORT = 3,
    GM_CTL_SKILL_LIST_MENU_VIEW = 4,
    GM_CTL_SKILL_LIST_MENU_SEALED = 5,
};

// Messages that set a button's mode and value.
enum : unsigned {
    GM_CTL_SKILL_LIST_MENU_MSG_RARITY = 85,
    GM_CTL_SKILL_LIST_MENU_MSG_TWO_STATE = 86,
    GM_CTL_SKILL_LIST_MENU_MSG_SORT = 87,
    GM_CTL_SKILL_LIST_MENU_MSG_VIEW = 88,
    GM_CTL_SKILL_LIST_MENU_MSG_SEALED = 89,
};

struct SkillListMenuEntry {
    uint32_t skillMenuIconIndex; // 0..16
    uint32_t labelText;
    uint32_t tooltipText;
};

constexpr uint32_t GM_CTL_SKILL_LIST_MENU_ICONS = 17;

// The entry of value in mode (1..5); false for a value the mode does not have.
bool GmCtlSkListMenuEntryOf(uint32_t mode, uint32_t value, SkillListMenuEntry* entry);
// The values of mode in popup order; returns their count (0 for a mode outside 1..5).
unsigned GmCtlSkListMenuPopupOrder(uint32_t mode, const uint32_t** values);
uint32_t GmCtlSkListMenuNotifyId(uint32_t mode); // 7..10; 0 for a mode outside 1..5
// The image of the icon image list drawn for icon code (0..16) in draw kind 4 or 5; disabled icons exist
// only for codes 0..4 (other codes answer the enabled image). A code past 16 answers 0.
uint32_t GmCtlSkListMenuIconImage(uint32_t iconCode, uint32_t kind, bool enabled);
uint32_t GmCtlSkListMenuIconBase(uint32_t iconCode); // a code past 16 answers 0

// The art of the option menu buttons' three shared image lists: three backgrounds of 24 x 24 (disabled,
// raised, pressed) on 64 x 64, 36 icons of 24 x 24 on 256 x 128 (row by row from the top left), and one
// highlight of 32 x 32.
enum : uint32_t {
    GM_CTL_SKILL_LIST_MENU_ART_BACKGROUND = 293022,
    GM_CTL_SKILL_LIST_MENU_ART_ICONS = 277156,
    GM_CTL_SKILL_LIST_MENU_ART_HIGHLIGHT = 152636,
};

// The class of the option menu buttons and of their entries' icons: a toggle icon (create parameter: the icon
// code, 0..16) drawn from the three image lists, which exist while the class is registered. Preferred size
// 23 x 23.
int32_t GmCtlSkListMenuItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The option menu button: a drop menu whose messages 85..89 set the mode and value and whose pick notifies
// the parent with the mode's notify id and the value.
int32_t GmCtlSkListMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
