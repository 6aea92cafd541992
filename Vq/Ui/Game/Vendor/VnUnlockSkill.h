// VnUnlockSkill.h: the skill unlock page (`VnUnlockSkillProc`, service 16): a profession filter asks the
// server for that profession's skills (game message 59), the skill list shows them, and the selected one is
// unlocked for the account with reward points or an unlock credit. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    VN_UNLOCK_SKILL_CHILD_SUMMARY = 0,
    VN_UNLOCK_SKILL_CHILD_UNLOCK = 1,
    VN_UNLOCK_SKILL_CHILD_CLOSE = 2,
    VN_UNLOCK_SKILL_CHILD_MESSAGE = 3,
    VN_UNLOCK_SKILL_CHILD_LIST = 4,
    VN_UNLOCK_SKILL_CHILD_POINTS = 5,
    VN_UNLOCK_SKILL_CHILD_PRICE = 6,
    VN_UNLOCK_SKILL_CHILD_INTRO = 7,
    VN_UNLOCK_SKILL_CHILD_PROFESSION = 8, // 8..17, professions 1..8, 10, 9
};
constexpr unsigned VN_UNLOCK_SKILL_PROFESSIONS = 10;
constexpr uint32_t VN_UNLOCK_SKILL_STOCK_TAG = 0x10000000; // | profession << 16: the stock of a profession
constexpr uint32_t VN_UNLOCK_SKILL_REQUEST_TAG = 0x10000000; // + the skill id: unlock it
constexpr uint32_t VN_UNLOCK_SKILL_FLAGS_UNLOCKED = 5, VN_UNLOCK_SKILL_FLAG_UNLOCKED = 1;
constexpr uint32_t VN_UNLOCK_SKILL_SOUND = 144759;

// The page; its create parameter is the vendor frame's service record (kind 16).
int32_t VnUnlockSkillProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The price in reward points of unlocking a skill of those skill-table flags (3000 with bit 2, else 1000).
uint32_t VnUnlockSkillPrice(uint32_t skillFlags);
