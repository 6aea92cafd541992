// VnLearnSkill.h: the skill trainer's page (`VnLearnSkillProc`, service 10): the trainer's skills in a skill
// list, the price of learning the selected one (a point of stat 13 and gold growing with stat 14 less stat
// 13) and the accept button, which sends the request and waits for the skill to arrive. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    VN_LEARN_CHILD_ACCEPT = 0,
    VN_LEARN_CHILD_CANCEL = 1,
    VN_LEARN_CHILD_MESSAGE = 2, // the failure box
    VN_LEARN_CHILD_LIST = 3,
    VN_LEARN_CHILD_COST = 4,
};
constexpr uint32_t VN_LEARN_STAT_POINTS = 13, VN_LEARN_STAT_LEVEL = 14;
constexpr uint32_t VN_LEARN_REQUEST_TAG = 0x0A000000; // or-ed to the skill id of game message 59
constexpr uint32_t VN_LEARN_SOUND = 144759;

// The page; its create parameter is the trainer's announcement (CharUiDialogueChoices*, kind 10), read during
// creation only.
int32_t VnLearnSkillProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The gold price of learning for the index stat 14 less stat 13 taken unsigned (21 and above, a negative
// difference included, cost entry 20); reduced: the second table (bit 2 of the player's flags).
uint32_t VnLearnSkillPrice(uint32_t stat14, uint32_t stat13, bool reduced);
