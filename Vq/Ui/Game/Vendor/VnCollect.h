// VnCollect.h: the collector's page (`VnCollectProc`, service 2): the rewards a collector gives for a number
// of trophies of one kind (or for nothing), how many trophies the player still lacks (followed live through
// the inventory's messages) and the Collect button, which gives the smallest trophy stacks first. The game
// thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    VN_COLLECT_CHILD_NEEDED = 0,
    VN_COLLECT_CHILD_MISSING = 1,
    VN_COLLECT_CHILD_DESC = 2,
    VN_COLLECT_CHILD_TROPHY = 3,
    VN_COLLECT_CHILD_LIST = 4,
    VN_COLLECT_CHILD_DETAIL = 5,
    VN_COLLECT_CHILD_COLLECT = 6,
    VN_COLLECT_CHILD_EXIT = 7,
    VN_COLLECT_CHILD_MESSAGE = 8,
};
constexpr uint32_t VN_COLLECT_SOUND = 144759;
constexpr uint32_t VN_COLLECT_TEXT_TOO_MANY = 976; // more stacks than one request carries
constexpr unsigned VN_TRANSACT_ITEMS_MAX = 16;     // stacks one vendor request carries

// The page; its create parameter is the collector's announcement (CharUiDialogueChoice*, kind 2: the rewards,
// the description and, as its first id, the trophy), read during creation only.
int32_t VnCollectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The stacks to give for needed trophies: the smallest stacks first (ties by item id), each giving what is
// still needed of it. stacks are item ids with their quantities; out receives {item, amount} pairs.
struct VnCollectGive {
    uint32_t item, amount;
};
void VnCollectPlan(const uint32_t* items, const uint32_t* quantities, unsigned count, uint32_t needed,
                   TArray<VnCollectGive>* out);
