// VnUnlockLocal.h: what the unlock pages ask of the account and constant tables beyond the vendor calls
// (VnLocal.h), as one table that tests replace. The game thread.
#pragma once

#include "Vq/Composite/CpsApi.h"

#include <cstdint>

constexpr unsigned VN_UNLOCK_KINDS = 5;          // the account's unlock credit kinds
constexpr uint32_t VN_UNLOCK_STAT_POINTS = 11;   // the character's reward points
constexpr uint32_t VN_UNLOCK_HEROES = 38;        // hero ids below this have a table row

// A hero's row of the hero table: its name and description texts and its price in reward points.
struct VnUnlockHeroData {
    uint32_t nameText, descriptionText, cost;
};

// A crafting formula as the crafter shows it: gold and skill points per unit and up to four elements.
struct VnCraftFormula {
    uint32_t gold, points, count; // count: the elements used, at most 4
    struct {
        uint32_t element, count;
    } elements[4];
};

struct VnUnlockCalls {
    uint32_t (*creditCount)(unsigned kind); // the kind's credits still free (kind < VN_UNLOCK_KINDS)
    uint32_t (*creditName)(unsigned kind);  // the kind's name text (kind < VN_UNLOCK_KINDS)
    // The hero's row; false for an id outside the table (the row is left alone then).
    bool (*heroData)(uint32_t hero, VnUnlockHeroData* data);
    // A creature composite of the hero record's two words at the origin (null when it cannot be built; the
    // caller closes it), and its closing.
    HComposite (*heroComposite)(uint32_t wordB, uint32_t wordA);
    void (*closeComposite)(HComposite composite);
    uint32_t (*itemUnlockCost)(uint32_t item); // item property 614; 0 (nothing to unlock) without details
    // The caption text of an item type by flags (0x10000, 0x100000); VN_TEXT_NONE for none.
    uint32_t (*itemTypeText)(uint32_t type, uint32_t flags);
    // An item's definition key: the loot reading when loot is set, else the item reading; 0 without one.
    uint32_t (*itemDefinition)(uint32_t item, bool loot);
    // The item's crafting formula and its multiplier; false for an item without one (or unknown).
    bool (*itemFormula)(uint32_t item, VnCraftFormula* formula, uint32_t* multiplier);
    uint32_t (*elementName)(uint32_t element); // the element's name text; VN_TEXT_NONE for none
    // A single item, not stacked, without a customizer and unmarked: one that can be customized.
    bool (*itemCustomizable)(uint32_t item);
    // ---- Account display name
    // Character-list entry index: false past the end; else its first word and its name (20 characters,
    // terminated).
    bool (*character)(unsigned index, uint32_t* status, wchar* name);
    const wchar* (*displayName)();  // the account's display name; null or empty for none
    const wchar* (*playingName)();  // the mission's local player's name; null without one
    // Game message 78 with the name: true when it went out; false without a controlled character.
    bool (*setAccountName)(const wchar* name);
    void (*chatLine)(const wchar* coded); // a line of the chat's notice type
};
VnUnlockCalls VnUnlockDefaultCalls();
// Replaces the table; null restores the real calls.
void VnUnlockSetCallsForTest(const VnUnlockCalls* calls);
const VnUnlockCalls& VnUnlockCallsGet();
