// TemplatesHelpers.h: the rules that decide whether a skill or equipment template may be put on a character
// (the player's own or a hero), the texts that explain a refusal, the two operations that put a template on a
// character, the reading of a character's current build into a skill template, and the range checks every
// template from outside passes before any of these sees it. No state. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Account/AcctTemplate.h"
#include "Vq/Char/Cli/ChCliAttrib.h"

#include <cstdint>

// Can-apply error flags.
enum : uint32_t {
    TEMPLATES_ERROR_MAP = 0x1,             // an observer, or not in an outpost
    TEMPLATES_ERROR_SECONDARY = 0x2,       // the secondary profession is not open to the character
    TEMPLATES_ERROR_CHAPTER_PVM = 0x4,     // its chapter is not open to ordinary characters
    TEMPLATES_ERROR_CHAPTER_PVP = 0x8,     // its chapter is not open to PvP characters
    TEMPLATES_ERROR_PROFESSION = 0x10,     // the template's profession is not the character's primary one
};
constexpr uint32_t TEMPLATES_PROFESSION_NONE = 11; // the equipment check's "no profession-bound piece"
constexpr uint32_t TEMPLATES_SKILL_3068 = 3068, TEMPLATES_SKILL_411 = 411;
constexpr uint32_t TEMPLATES_EQUIP_SLOTS = 9; // equipment slots 0-8

// Text ids.
enum : uint32_t {
    TEMPLATES_TEXT_PROFESSION = 47356,
    TEMPLATES_TEXT_CHAPTER_BOTH = 47353,
    TEMPLATES_TEXT_CHAPTER_PVM = 47354,
    TEMPLATES_TEXT_CHAPTER_PVP = 47355,
    TEMPLATES_TEXT_SECONDARY = 47352,
    TEMPLATES_TEXT_KIND_SKILL = 54246,
    TEMPLATES_TEXT_KIND_EQUIP = 54245,
};

// Range checks of a template from outside (a pasted code, a file, the server's PvP record): professions
// below 11, at most 12 attributes with ids below 51, skills below SKILLS; at most 7 pieces in slots 0-8,
// PvP item indexes below ITEM_PVP_ITEM_COUNT, at most 3 upgrades below ITEM_PVP_UNLOCK_COUNT. 1 when sound.
// Why: the tables behind the checks below assert on an index out of their range; a template that fails here
// counts as not decodable instead.
uint32_t TemplatesSkillsInRange(const AccountTemplateDataSkill& data);
uint32_t TemplatesEquipmentInRange(const AccountTemplateDataEquip& data);

// Nonzero when no flag is set; *errorFlags (may be null) gets the flags. target nonzero (asserted). Data
// that fails its range check answers 0 with no flag and logs an Error line.
uint32_t TemplatesSkillsCanApply(uint32_t targetAgentId, const AccountTemplateDataSkill& data,
                                 uint32_t* errorFlags);
// As above; nonzero also needs the target to be allowed PvP equipment. *profession (may be null) gets the
// last profession-bound piece's profession, TEMPLATES_PROFESSION_NONE when none.
uint32_t TemplatesEquipmentCanApply(uint32_t targetAgentId, const AccountTemplateDataEquip& data,
                                    uint32_t* errorFlags, uint32_t* profession);

// Put the template on the target: the secondary profession (65) when one is used, the attributes and the
// skill bar; the equipment pieces as PvP item requests. The checks are made again at the call: when they
// refuse by then (the map changed, a party action started) nothing is sent, an Error line is logged and the
// result is false. True when everything went out.
bool TemplatesSkillsApply(uint32_t targetAgentId, const AccountTemplateDataSkill& data);
bool TemplatesEquipmentApply(uint32_t targetAgentId, const AccountTemplateDataEquip& data);

// The refusal text (scratch coded text) for errorFlags, or null when the flags need no text (only 0x1, or
// none). Professions out of range, or a chapter/secondary flag for a target other than the controlled
// character or without a secondary profession, answer null and log.
const wchar* TemplatesCanApplyErrorText(uint32_t targetAgentId, uint32_t errorFlags, uint32_t primaryProfession,
                                        uint32_t secondaryProfession);
// The kind's name (text 54246 skills / 54245 equipment); store must be 0 and type below 2 (asserted).
const wchar* TemplatesGetKindName(uint32_t store, uint32_t templateType);

// The agent's current build: professions, the attributes of rank 1 and more (a thirteenth is dropped with an
// Error line), the bar's skills normalised as TemplatesSkillsNormalize, the secondary cleared when unused.
void TemplatesSkillsReadFromAgent(uint32_t agentId, AccountTemplateDataSkill* data);
// A bar skill as templates hold it: one that uses its related skill becomes that skill; 3068 becomes 411.
uint32_t TemplatesSkillsNormalize(uint32_t skill);

// The item module's PvP equipment record as an equipment template: entries of slots 7 and 8 dropped and the
// gaps closed. False (data zeroed, Error line) when the record fails its range check.
struct ItemCliEquipSpec;
bool TemplatesEquipmentFromRecord(const ItemCliEquipSpec& record, AccountTemplateDataEquip* data);

// What the helpers ask of the modules around them, one table tests replace.
struct TemplatesCalls {
    uint32_t (*isObserver)();                           // MissionCliIsObserver
    uint32_t (*mapKind)();                              // MissionCliGetMap
    uint32_t (*chapterMaskPvm)();                       // MissionCliGetChapterMaskPvm
    uint32_t (*chapterMaskPvp)();                       // MissionCliGetChapterMaskPvp
    uint32_t (*controlledAgent)();                      // CharCliAgentGetControlled
    uint32_t (*isPvpCharacter)();                       // CharCliPlayerTestFlag11
    uint32_t (*primaryProfession)(uint32_t agent);      // CharCliAgentGetPrimaryProfession
    uint32_t (*secondaryProfession)(uint32_t agent);    // CharCliAgentGetSecondaryProfession
    uint32_t (*secondaryBits)(uint32_t agent);          // CharCliAgentGetSecondaryBits
    const wchar* (*agentName)(uint32_t agent);          // CharCliAgentGetName (coded)
    const ChCliAttribRecord* (*attribEnum)(uint32_t agent, unsigned* iterator); // CharCliAttribEnum
    uint32_t (*barSkill)(uint32_t agent, uint32_t slot);                        // CharCliSkillBarGetSkill
    uint32_t (*skillRelated)(uint32_t skill); // the related skill when the skill uses it, else SKILLS
    uint32_t (*pvpItemProfession)(uint32_t index);   // ConstItemPvpGetItem's profession
    uint32_t (*pvpUnlockProfession)(uint32_t index); // ConstItemPvpGetUnlock's profession
    uint32_t (*agentInventory)(uint32_t agent);      // GmItemGetAgentInventory
    uint32_t (*equipped)(uint32_t inventory, uint32_t slot); // ItemCliGetEquipped
    uint32_t (*itemFlags)(uint32_t item);                    // ItemCliGetData's flags
    uint32_t (*pvpItemIndex)(uint32_t item);                 // ItemCliGetPvpItemIndex
    uint32_t (*partyBusy)();                                 // PartyCliIsBusy
    unsigned (*usesSecondary)(const AccountTemplateDataSkill& data); // AcctTemplateUsesSecondary
    void (*sendSecondary)(uint32_t agent, uint32_t profession); // game message 65
    void (*sendAttributes)(uint32_t agent, unsigned count, const uint32_t* ids, const uint32_t* ranks);
    void (*sendSkillBar)(uint32_t agent, unsigned count, const uint32_t* skills);
    void (*sendPvpItem)(uint32_t inventory, uint32_t index, unsigned upgradeCount, const uint32_t* upgrades,
                        uint32_t dye, uint32_t slot);
};
TemplatesCalls TemplatesDefaultCalls();
// Replaces the table; null restores the real calls.
void TemplatesSetCallsForTest(const TemplatesCalls* calls);
const TemplatesCalls& TemplatesGetCalls();
