// StoreSkillList.h: the dialog that lists every skill a skill product unlocks, grouped by profession under a
// header each, two skills a row with icon and name, each group sorted by name once its names are decoded.
// It also counts the skills for the product's description. Game thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr unsigned STORE_SKILL_CHAPTERS = 6;
constexpr unsigned STORE_SKILL_PROFESSIONS = 11;
constexpr unsigned STORE_SKILL_NAME_CHARS = 128; // terminator included
constexpr uint32_t STORE_SKILL_ELITE_COLOUR = 0xFFE6B932;
constexpr uint32_t STORE_SKILL_NAME_COLOUR = 0xFFF0F0F0;

// One listed skill.
struct StoreSkillEntry {
    uint32_t chapter;
    wchar name[STORE_SKILL_NAME_CHARS]; // empty until decoded
    uint32_t profession;
    uint32_t skill;
    bool decoded; // a decoded name may itself be empty
};

enum : uint32_t {
    STORE_SKILL_LIST_MSG_FILL = 85,     // wparam: store entry; result: StoreSkillCounts* (may be null)
    STORE_SKILL_LIST_MSG_GET_PAGE = 86, // result: uint32_t* the frame list of the rows
    STORE_SKILL_PAIR_MSG_SET = 85,      // wparam: const StoreSkillPair*
    STORE_SKILL_PAIR_MSG_GET = 86,      // result: StoreSkillPairView*
};
enum : uint32_t {
    STORE_SKILL_LIST_CHILD_VIEW = 0,
    STORE_SKILL_LIST_CHILD_TITLE = 1,
};

// The counts of a fill: core = skills taken from chapter 0 into core-inclusive groups, total = the sum of
// what the group builders return.
struct StoreSkillCounts {
    uint32_t core;
    uint32_t total;
};
// A pair row's two cells; a null right entry leaves that cell empty.
struct StoreSkillPair {
    const StoreSkillEntry* left;
    const StoreSkillEntry* right;
};
// What a pair row shows, for tests.
struct StoreSkillPairView {
    uint32_t skills[2]; // 0: an empty cell
    const wchar* names[2];
    uint32_t colours[2];
    uint32_t resident[2]; // 1 once the cell's icon file is resident
};

// The decoded-name code of a skill of a group (chapter and profession below 0xFF, skill below 0xFFFF).
constexpr uint32_t StoreSkillNameCode(uint32_t chapter, uint32_t profession, uint32_t skill) {
    return chapter << 24 | profession << 16 | skill;
}
// Sorts a group by name, code unit by code unit as unsigned 16-bit values; equal names by skill id.
void StoreSkillSortGroup(StoreSkillEntry* entries, unsigned count);

// The dialog (store details child 5); no create parameter.
int32_t StoreSkillListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A group's header row; create parameter = the profession.
int32_t StoreSkillHeaderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A row of two skills.
int32_t StoreSkillPairProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
