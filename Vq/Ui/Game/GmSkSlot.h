// GmSkSlot.h: a skill-bar slot, one square of the skill bar showing the skill on one hotkey of one agent (the
// player's character or a hero) through a skill image. It follows the character module's skill-bar
// broadcasts, uses its skill on a click in a fighting area and lets the player rearrange the bar by drag and
// drop in outposts; every change of the bar goes to the character module. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Styles (the skill bar passes its own bits of the same values on).
constexpr uint32_t SKILL_SLOT_STYLE_ALWAYS_TOOLTIP = 0x1000;       // keeps the tooltip under flag preference 52
constexpr uint32_t SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000;  // a click asks for the deck builder (0x10000194)
constexpr uint32_t SKILL_SLOT_STYLE_USABLE = 0x4000;               // clicks use skills; hotkey label, ready mark
constexpr uint32_t SKILL_SLOT_STYLE_NO_HOTKEY_LABEL = 0x8000;      // never a hotkey label (the mobile HUD's slots)

// Messages.
enum : unsigned {
    GM_SKILL_SLOT_MSG_SET_AGENT = 85, // msg: const uint32_t* agent id (0 none)
    GM_SKILL_SLOT_MSG_SET_MODE = 86,  // msg: const GmSkSlotMode* (edge < 4, type < 2; others logged, ignored)
};
struct GmSkSlotMode {
    uint32_t edge; // 0 lower, 1 left, 2 right, 3 upper edge of the screen
    uint32_t type; // 0 locked (fighting areas), 1 unlocked (outposts)
};

// Children, by child code.
enum : uint32_t {
    GM_SKILL_SLOT_CHILD_DARKENER = 0,
    GM_SKILL_SLOT_CHILD_IMAGE = 2, // the skill image (Controls::SkillImage::Proc)
};

// The drag of a skill (mouse operation code 8): 12 bytes.
constexpr uint32_t MOUSE_OP_DRAG_SKILL = 8;
constexpr uint32_t SKILL_DRAG_FROM_OUTSIDE = 8; // hotkey of a drag that comes from a skill list
struct GmSkillDragData {
    uint32_t skillId;
    uint32_t agentId;
    uint32_t hotKeyIndex; // 0..7, or SKILL_DRAG_FROM_OUTSIDE
};
static_assert(sizeof(GmSkillDragData) == 12, "the skill drag record is 12 bytes");

// The frame procedure. Create parameter: the hotkey index (0..7, asserted), passed as the value itself.
// Owners send GM_SKILL_SLOT_MSG_SET_AGENT and GM_SKILL_SLOT_MSG_SET_MODE after creation.
int32_t GmSkillSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Places skill (from outside the bar) on the slot frame's hotkey, as a drop from a skill list does: copies,
// conflicts and the character module's request. False when nothing was placed (no copy allowed, the same
// skill, no agent).
bool GmSkillSlotPlaceSkill(uint32_t slotFrameId, uint32_t skill);
