// InvSalvage.h: the salvage dialog (floating dialog "Salvage", frame procedure `Salvage`): what a salvage
// tool takes out of an item, one of up to three item candidates the server offered or the item's materials,
// with the chance of the choice; every close acts as Cancel (game message 120), a candidate is game message
// 123, the materials 122 (asked again first when candidates exist). Its entries (`SalvageEntryProc`) are the
// list's items. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The creation record the game view fills from the server's offer.
struct InvSalvageCreate {
    uint32_t item;          // the item the offer describes
    uint32_t candidates[3]; // 0: none
    uint32_t target;        // the item being salvaged
    uint32_t tool;          // the salvage tool
};
static_assert(sizeof(InvSalvageCreate) == 6 * sizeof(uint32_t), "the game view hands six words");

enum : uint32_t {
    INV_SALVAGE_CHILD_CONFIRM = 0,
    INV_SALVAGE_CHILD_CANCEL = 1,
    INV_SALVAGE_CHILD_SALVAGE = 2,
    INV_SALVAGE_CHILD_CHANCE = 3,
    INV_SALVAGE_CHILD_DESCRIPTION = 4,
    INV_SALVAGE_CHILD_ENTRIES = 5,
    INV_SALVAGE_CHILD_MATERIALS = 6,
};
// Entry codes 0-2 are the candidates; this one the materials.
constexpr uint32_t INV_SALVAGE_ENTRY_MATERIALS = 3;
constexpr uint32_t INV_SALVAGE_TEXT_TITLE = 38526, INV_SALVAGE_TEXT_CANDIDATES = 38527,
                   INV_SALVAGE_TEXT_CHANCE = 38528, INV_SALVAGE_TEXT_MATERIALS = 44176,
                   INV_SALVAGE_TEXT_CONFIRM = 44177, INV_SALVAGE_TEXT_STACK = 50580,
                   INV_SALVAGE_TEXT_NO_CANDIDATE = 51162, INV_SALVAGE_TEXT_MATERIALS_CHANCE = 52136;
// Tools of this kind (property 606) salvage at no chance and offer no materials.
constexpr uint32_t INV_SALVAGE_TOOL_KIND_PLAIN = 6;

// Message: result an InvSalvageState*.
constexpr unsigned INV_SALVAGE_MSG_GET_STATE = 85;
struct InvSalvageState {
    uint32_t selected; // 0-2 a candidate, 3 the materials
    bool multiple;     // the target was a stack at creation
    uint32_t tool;
};

// Entry messages (besides the list's select and unselect, 86 and 85): replace the item.
constexpr unsigned INV_SALVAGE_ENTRY_MSG_SET_ITEM = 88;

// Create parameter: const InvSalvageCreate*.
int32_t Salvage(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Create parameter: the item, 0 for a plain materials entry.
int32_t SalvageEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The chance in percent a candidate salvage with tool has: 50 less 3 for each rank of titles 45 and 46, 0
// for a tool of kind 6 and never below 0.
uint32_t InvSalvagePercentage(uint32_t tool);
