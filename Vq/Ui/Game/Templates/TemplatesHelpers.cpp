// TemplatesHelpers.cpp: the can-apply rules of skill and equipment templates, their refusal texts, applying
// them, reading a build from a character, and the range checks of templates from outside.
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/GmItemHelpers.h"

#include <cstring>

// Decides whether a build or equipment template may go to an agent, words the refusal, and sends
// the template. The can-apply functions collect reasons as flags, TemplatesCanApplyErrorText turns
// those into one text, and the apply functions ask the rules again before sending. The other
// direction reads a character's build or a PvP equipment record into a template. Questions about
// the world and the requests to change it go through the table s_templatesCalls, while constant
// data and texts are looked up directly. The range checks guard counts and ids before they are
// used.
static_assert(sizeof(AccountTemplateDataEquip) == sizeof(ItemCliEquipSpec), "the record is a template's layout");
// 140 and 200 bytes. A field added to either template stops the build here, before the copy in
// TemplatesEquipmentFromRecord could go wrong. Equal sizes do not prove equal field order, so that
// stays a matter of care.
static_assert(sizeof(AccountTemplateDataSkill) == 35 * 4 && sizeof(AccountTemplateDataEquip) == 50 * 4);

namespace {

constexpr uint32_t TEMPLATES_MAP_OUTPOST = 0;
constexpr uint32_t TEMPLATES_PVP_SLOT_NONE = 255;
constexpr unsigned TEMPLATES_ITEM_SLOT_COSTUME1 = 7, TEMPLATES_ITEM_SLOT_COSTUME2 = 8;

// The slot's second value, copy, is dropped. Both start at 0, so a call that writes nothing reads
// as an empty slot.
uint32_t TemplatesRealBarSkill(uint32_t agent, uint32_t slot) {
    uint32_t skill = 0, copy = 0;
    CharCliSkillBarGetSkill(agent, slot, &skill, &copy);
    return skill;
}

// SKILLS serves as "no related skill", being one past the last valid id. Skill 0, unknown ids and
// skills without SKILLFLAG_USE_RELATED all give it, and TemplatesSkillsNormalize then keeps the
// skill it had.
uint32_t TemplatesRealSkillRelated(uint32_t skill) {
    if (!skill || skill >= SKILLS) return SKILLS;
    const ConstSkillData* data = ConstSkillGetData(skill);
    if (!data || !(data->flags & SKILLFLAG_USE_RELATED)) return SKILLS;
    return data->relatedSkill;
}

// The index is tested before the table is asked. An unknown item counts as bound to no profession,
// which TemplatesEquipmentCanApply passes over.
uint32_t TemplatesRealPvpItemProfession(uint32_t index) {
    const ConstItemPvpItem* item = index < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGetItem(index) : nullptr;
    return item ? item->profession : TEMPLATES_PROFESSION_NONE;
}

uint32_t TemplatesRealPvpUnlockProfession(uint32_t index) {
    const ConstItemPvpUnlock* unlock = index < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(index) : nullptr;
    return unlock ? unlock->profession : TEMPLATES_PROFESSION_NONE;
}

// An item without data has no flags, so it does not count as a PvP item and
// TemplatesEquipmentApply leaves its slot alone.
uint32_t TemplatesRealItemFlags(uint32_t item) {
    const ItemCliData* data = ItemCliGetData(item);
    return data ? data->flags : 0;
}

void TemplatesRealSendPvpItem(uint32_t inventory, uint32_t index, unsigned upgradeCount, const uint32_t* upgrades,
                              uint32_t dye, uint32_t slot) {
    // The dye is cut to 8 bits here: 3 stays 3, 256 would become 0.
    ItemCliCreatePvpItem(inventory, index, upgradeCount, upgrades, (uint8_t)dye, slot, TEMPLATES_PVP_SLOT_NONE);
}

TemplatesCalls s_templatesCalls = TemplatesDefaultCalls();

// Why: the character module answers CHAR_PROFESSION_NONE (11) for an agent whose professions it does not
// know, where a template writes none as 0 and its encoder refuses 11.
uint32_t TemplatesAgentProfession(uint32_t profession) {
    return profession < CHAR_PROFESSIONS ? profession : 0;
}

// Bit of the profession's chapter, for comparing with the chapter masks: chapter 2 gives 1 << 2 =
// 4. Callers pass a profession that has been range checked.
uint32_t TemplatesChapterBit(uint32_t profession) {
    return 1u << ConstCharGetProfessionChapter(profession);
}

} // namespace

TemplatesCalls TemplatesDefaultCalls() {
    TemplatesCalls calls = {};
    calls.isObserver = MissionCliIsObserver;
    calls.mapKind = MissionCliGetMap;
    calls.chapterMaskPvm = MissionCliGetChapterMaskPvm;
    calls.chapterMaskPvp = MissionCliGetChapterMaskPvp;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.isPvpCharacter = CharCliPlayerTestFlag11;
    calls.primaryProfession = CharCliAgentGetPrimaryProfession;
    calls.secondaryProfession = CharCliAgentGetSecondaryProfession;
    calls.secondaryBits = CharCliAgentGetSecondaryBits;
    calls.agentName = CharCliAgentGetName;
    calls.attribEnum = CharCliAttribEnum;
    calls.barSkill = TemplatesRealBarSkill;
    calls.skillRelated = TemplatesRealSkillRelated;
    calls.pvpItemProfession = TemplatesRealPvpItemProfession;
    calls.pvpUnlockProfession = TemplatesRealPvpUnlockProfession;
    calls.agentInventory = GmItemGetAgentInventory;
    // Leaves out the lookup's third argument, which these rules do not need.
    calls.equipped = [](uint32_t inventory, uint32_t slot) { return ItemCliGetEquipped(inventory, slot, nullptr); };
    calls.itemFlags = TemplatesRealItemFlags;
    calls.pvpItemIndex = ItemCliGetPvpItemIndex;
    calls.partyBusy = [] { return (uint32_t)PartyCliIsBusy(); };
    calls.usesSecondary = AcctTemplateUsesSecondary;
    // The profession fits the 8-bit parameter because TemplatesSkillsApply has range checked the
    // template first.
    calls.sendSecondary = [](uint32_t agent, uint32_t profession) {
        CharCliTemplateApply(agent, (uint8_t)profession);
    };
    calls.sendAttributes = [](uint32_t agent, unsigned count, const uint32_t* ids, const uint32_t* ranks) {
        // Why: the module asserts on an agent it keeps no attributes for; the server has not sent them yet.
        if (!CharCliAttribGetRecord(agent, 0)) {
            LogMsg(LOG_ERROR, "TemplatesSkillsApply: agent %u has no attributes yet; attributes not sent", agent);
            return;
        }
        CharCliAttribSetAll(agent, count, ids, ranks);
    };
    calls.sendSkillBar = [](uint32_t agent, unsigned count, const uint32_t* skills) {
        CharMsgSendSkillBarLoad(agent, count, skills);
    };
    calls.sendPvpItem = TemplatesRealSendPvpItem;
    return calls;
}

void TemplatesSetCallsForTest(const TemplatesCalls* calls) {
    s_templatesCalls = calls ? *calls : TemplatesDefaultCalls();
}

// Returns the live table and not a copy, so a caller holding the reference also sees a table set
// later.
const TemplatesCalls& TemplatesGetCalls() {
    return s_templatesCalls;
}

// ---- Range checks

uint32_t TemplatesSkillsInRange(const AccountTemplateDataSkill& data) {
    // CHAR_PROFESSIONS itself is refused, while 0 (no profession) passes. A caller that needs a
    // primary, such as the code window's GenerateCode, has to test for that itself.
    if (data.profPrimary >= CHAR_PROFESSIONS || data.profSecondary >= CHAR_PROFESSIONS) return 0;
    // Tested before the loop, since the count bounds the reads from attrib: with room for 12, a
    // count of 13 would read past the end.
    if (data.attribCount > ACCOUNT_TEMPLATE_ATTRIBS) return 0;
    for (unsigned n = 0; n < data.attribCount; ++n)
        if (data.attrib[n] >= CONST_ATTRIBS) return 0;
    for (uint32_t skill : data.skill)
        if (skill >= SKILLS) return 0;
    return 1;
}

// Counts are tested before the entries they cover. Item 0 passes: it means an entry that names no
// item of its own and just carries upgrades, which the can-apply and apply functions treat
// separately.
uint32_t TemplatesEquipmentInRange(const AccountTemplateDataEquip& data) {
    if (data.count > ACCOUNT_TEMPLATE_ITEMS) return 0;
    for (unsigned n = 0; n < data.count; ++n) {
        const AccountTemplateEquipItem& item = data.items[n];
        if (item.slot >= TEMPLATES_EQUIP_SLOTS || item.item >= ITEM_PVP_ITEM_COUNT) return 0;
        if (item.modifierCount > ACCOUNT_TEMPLATE_MODIFIERS) return 0;
        for (unsigned m = 0; m < item.modifierCount; ++m)
            if (item.modifiers[m] >= ITEM_PVP_UNLOCK_COUNT) return 0;
    }
    return 1;
}

// ---- Can apply

uint32_t TemplatesSkillsCanApply(uint32_t targetAgentId, const AccountTemplateDataSkill& data,
                                 uint32_t* errorFlags) {
    ASSERT(targetAgentId);
    const TemplatesCalls& calls = s_templatesCalls;
    uint32_t flags = 0;
    // Cleared first so that early returns leave a defined value. A result of 0 with flags 0 means
    // the template itself was out of range, a case without an error text.
    if (errorFlags) *errorFlags = 0;
    if (!TemplatesSkillsInRange(data)) {
        LogMsg(LOG_ERROR, "TemplatesSkillsCanApply: template out of range (professions %u/%u); refused",
               data.profPrimary, data.profSecondary);
        return 0;
    }
    // An observer is refused with the map flag alone; the character is not looked at.
    if (calls.isObserver()) {
        if (errorFlags) *errorFlags = TEMPLATES_ERROR_MAP;
        return 0;
    }
    // From here the flags add up without returning, so the caller learns of each reason at once.
    if (calls.mapKind() != TEMPLATES_MAP_OUTPOST) flags |= TEMPLATES_ERROR_MAP;
    // Both sides write an unknown or missing profession as 0, so the agent's 11 is turned into 0
    // before the comparison.
    if (TemplatesAgentProfession(calls.primaryProfession(targetAgentId)) != data.profPrimary)
        flags |= TEMPLATES_ERROR_PROFESSION;
    // The secondary matters just for a build that uses it, and is tested for the controlled
    // character alone; for a hero these flags stay clear.
    if (calls.usesSecondary(data) && targetAgentId == calls.controlledAgent()) {
        const uint32_t chapterBit = TemplatesChapterBit(data.profSecondary);
        const uint32_t pvm = calls.chapterMaskPvm(), pvp = calls.chapterMaskPvp();
        // The pair is looked at for the mask of the character's kind; then each mask lacking it sets its bit.
        const bool look = calls.isPvpCharacter() ? !(pvp & chapterBit) : !(pvm & chapterBit);
        if (look) {
            if (!(pvm & chapterBit)) flags |= TEMPLATES_ERROR_CHAPTER_PVM;
            if (!(pvp & chapterBit)) flags |= TEMPLATES_ERROR_CHAPTER_PVP;
        }
        // One bit per profession: secondary 4 is tested with 1 << 4 = 16.
        if (!(calls.secondaryBits(targetAgentId) & (1u << data.profSecondary))) flags |= TEMPLATES_ERROR_SECONDARY;
    }
    if (errorFlags) *errorFlags = flags;
    return flags == 0;
}

uint32_t TemplatesEquipmentCanApply(uint32_t targetAgentId, const AccountTemplateDataEquip& data,
                                    uint32_t* errorFlags, uint32_t* profession) {
    ASSERT(targetAgentId);
    const TemplatesCalls& calls = s_templatesCalls;
    uint32_t flags = 0;
    if (errorFlags) *errorFlags = 0;
    // Stays at none when no piece is bound to a profession, and also on the early returns.
    if (profession) *profession = TEMPLATES_PROFESSION_NONE;
    if (!TemplatesEquipmentInRange(data)) {
        LogMsg(LOG_ERROR, "TemplatesEquipmentCanApply: template out of range (%u entries); refused", data.count);
        return 0;
    }
    if (calls.isObserver()) {
        if (errorFlags) *errorFlags = TEMPLATES_ERROR_MAP;
        return 0;
    }
    // A controlled character that is not a PvP character is refused without a flag, so here too 0
    // comes back with flags 0.
    if (targetAgentId == calls.controlledAgent() && !calls.isPvpCharacter()) return 0;
    if (calls.mapKind() != TEMPLATES_MAP_OUTPOST) flags |= TEMPLATES_ERROR_MAP;
    const uint32_t primary = calls.primaryProfession(targetAgentId);
    // Notes one piece's profession. Pieces bound to none are passed over; of the others the last
    // one looked at stays in *profession, and one mismatch is enough to set the flag.
    auto bound = [&](uint32_t piece) {
        if (piece == TEMPLATES_PROFESSION_NONE) return;
        if (profession) *profession = piece;
        if (piece != primary) flags |= TEMPLATES_ERROR_PROFESSION;
    };
    for (unsigned n = 0; n < data.count; ++n) {
        const AccountTemplateEquipItem& item = data.items[n];
        // Slot n is tested as the mask 1 << n, so slot 3 is 8. Entries outside the mask's slots
        // are not held to a profession.
        if (!GmItemEquipMaskHasSlots2To8(1u << item.slot)) continue;
        if (item.item) {
            bound(calls.pvpItemProfession(item.item));
        } else {
            // Without an item of its own, the entry is judged by its upgrades, from last to first;
            // with two the order is 1, 0, and with none the loop does not run.
            for (unsigned m = item.modifierCount; m-- > 0;) bound(calls.pvpUnlockProfession(item.modifiers[m]));
        }
    }
    if (errorFlags) *errorFlags = flags;
    return flags == 0;
}

// ---- Apply

bool TemplatesSkillsApply(uint32_t targetAgentId, const AccountTemplateDataSkill& data) {
    // True means the requests were sent, not that the server has accepted them.
    const TemplatesCalls& calls = s_templatesCalls;
    uint32_t flags = 0;
    // Why: the window agreed at its last refresh; by the click the map may have changed or a party action
    // begun, and the server would refuse a build it cannot take.
    if (!TemplatesSkillsCanApply(targetAgentId, data, &flags) || calls.partyBusy()) {
        // A busy party has no flag of its own, so a refusal for that reason alone is logged with
        // flags 0x0.
        LogMsg(LOG_ERROR, "TemplatesSkillsApply: agent %u may not take the build now (flags 0x%x); nothing sent",
               targetAgentId, flags);
        return false;
    }
    // The secondary goes out first, because the attributes and skills sent after it may belong to
    // that profession. A build that does not use its secondary leaves the character's present one
    // alone.
    if (calls.usesSecondary(data)) calls.sendSecondary(targetAgentId, data.profSecondary);
    calls.sendAttributes(targetAgentId, data.attribCount, data.attrib, data.attribValue);
    calls.sendSkillBar(targetAgentId, ACCOUNT_TEMPLATE_SKILLS, data.skill);
    return true;
}

// Sends one request per entry that can be placed. True also comes back when every entry was
// skipped, so it does not prove that something changed.
bool TemplatesEquipmentApply(uint32_t targetAgentId, const AccountTemplateDataEquip& data) {
    const TemplatesCalls& calls = s_templatesCalls;
    uint32_t flags = 0;
    if (!TemplatesEquipmentCanApply(targetAgentId, data, &flags, nullptr)) {
        LogMsg(LOG_ERROR, "TemplatesEquipmentApply: agent %u may not take the equipment now (flags 0x%x); "
               "nothing sent", targetAgentId, flags);
        return false;
    }
    const uint32_t inventory = calls.agentInventory(targetAgentId);
    // Inventory 0 means none; without this test the requests below would name no inventory.
    if (!inventory) {
        LogMsg(LOG_ERROR, "TemplatesEquipmentApply: agent %u has no inventory; nothing sent", targetAgentId);
        return false;
    }
    const bool controlled = targetAgentId == calls.controlledAgent();
    for (unsigned n = 0; n < data.count; ++n) {
        const AccountTemplateEquipItem& entry = data.items[n];
        const uint32_t worn = calls.equipped(inventory, entry.slot);
        // A worn item without the PvP flag stays where it is and its entry is skipped. An empty
        // slot, worn 0, goes on.
        if (worn && !(calls.itemFlags(worn) & ITEM_FLAG_PVP)) continue;
        uint32_t index = entry.item;
        // The entry has upgrades but no item. For the controlled character they go onto the PvP
        // item now worn in that slot, by sending its index again; with an empty slot, or a worn
        // item without an index, there is nothing to put them on. For another agent index 0 is
        // sent as it is.
        if (!index && controlled) {
            index = worn ? calls.pvpItemIndex(worn) : 0;
            if (!index) continue;
        }
        calls.sendPvpItem(inventory, index, entry.modifierCount, entry.modifiers, entry.color, entry.slot);
    }
    return true;
}

// ---- Texts

const wchar* TemplatesCanApplyErrorText(uint32_t targetAgentId, uint32_t errorFlags, uint32_t primaryProfession,
                                        uint32_t secondaryProfession) {
    // Gives one text for the weightiest reason: a wrong primary profession first, then missing
    // chapters, then the secondary. With both the profession and secondary flags set, just the
    // profession text appears.
    const TemplatesCalls& calls = s_templatesCalls;
    // Tested first, since both values go into profession lookups further down.
    if (primaryProfession >= CHAR_PROFESSIONS || secondaryProfession >= CHAR_PROFESSIONS) {
        LogMsg(LOG_ERROR, "TemplatesCanApplyErrorText: professions %u/%u out of range; no text", primaryProfession,
               secondaryProfession);
        return nullptr;
    }
    auto professionName = [](uint32_t profession) { return TextGet(ConstCharGetProfessionName(profession)); };
    if (errorFlags & TEMPLATES_ERROR_PROFESSION) {
        const wchar* name = calls.agentName(targetAgentId);
        if (!name) {
            LogMsg(LOG_ERROR, "TemplatesCanApplyErrorText: agent %u has no name; no text", targetAgentId);
            return nullptr;
        }
        // An agent with an unknown profession gets the name of profession 0 instead of a lookup
        // with 11.
        const uint32_t targetPrimary = TemplatesAgentProfession(calls.primaryProfession(targetAgentId));
        return TextFormat(TEMPLATES_TEXT_PROFESSION, TEXT_PARAM_SEGMENT1, professionName(primaryProfession),
                          TEXT_PARAM_SEGMENT1 + 1, professionName(targetPrimary), TEXT_PARAM_SEGMENT1 + 2, name);
    }
    const uint32_t secondaryFlags =
        errorFlags & (TEMPLATES_ERROR_SECONDARY | TEMPLATES_ERROR_CHAPTER_PVM | TEMPLATES_ERROR_CHAPTER_PVP);
    // The map flag has no text here: flags with just TEMPLATES_ERROR_MAP, or none, end at this
    // return.
    if (!secondaryFlags) return nullptr;
    // TemplatesSkillsCanApply sets these flags for the controlled agent alone, so another target
    // means the flags and the agent do not belong together.
    if (calls.controlledAgent() != targetAgentId || secondaryProfession == 0) {
        LogMsg(LOG_ERROR, "TemplatesCanApplyErrorText: flags 0x%x for agent %u, secondary %u; no text", errorFlags,
               targetAgentId, secondaryProfession);
        return nullptr;
    }
    const uint32_t chapterFlags = errorFlags & (TEMPLATES_ERROR_CHAPTER_PVM | TEMPLATES_ERROR_CHAPTER_PVP);
    // One mask lacking the chapter picks its own text, both pick the joint one. This comes before
    // the secondary text, so a missing chapter is named first when both apply.
    if (chapterFlags) {
        const uint32_t textId = chapterFlags == (TEMPLATES_ERROR_CHAPTER_PVM | TEMPLATES_ERROR_CHAPTER_PVP)
                                    ? TEMPLATES_TEXT_CHAPTER_BOTH
                                : chapterFlags == TEMPLATES_ERROR_CHAPTER_PVM ? TEMPLATES_TEXT_CHAPTER_PVM
                                                                              : TEMPLATES_TEXT_CHAPTER_PVP;
        const uint32_t chapterText = ConstChapterGetText3(ConstCharGetProfessionChapter(secondaryProfession));
        return TextFormat(textId, TEXT_PARAM_SEGMENT1, professionName(secondaryProfession), TEXT_PARAM_SEGMENT1 + 1,
                          TextGet(chapterText));
    }
    return TextFormat(TEMPLATES_TEXT_SECONDARY, TEXT_PARAM_SEGMENT1, professionName(secondaryProfession));
}

// Accepts the local store alone; a new store or template type needs a text here first.
const wchar* TemplatesGetKindName(uint32_t store, uint32_t templateType) {
    ASSERT(store == ACCOUNT_TEMPLATE_STORE_LOCAL);
    ASSERT(templateType < ACCOUNT_TEMPLATE_TYPES);
    return TextGet(templateType == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_TEXT_KIND_SKILL : TEMPLATES_TEXT_KIND_EQUIP);
}

// ---- Reading a build

uint32_t TemplatesSkillsNormalize(uint32_t skill) {
    // Takes one step: the related skill is not looked up again for a further one. The last
    // replacement runs on the result, so a skill whose related one is TEMPLATES_SKILL_3068 also
    // ends as TEMPLATES_SKILL_411.
    const uint32_t related = s_templatesCalls.skillRelated(skill);
    if (related != SKILLS && related < SKILLS) skill = related;
    return skill == TEMPLATES_SKILL_3068 ? TEMPLATES_SKILL_411 : skill;
}

// Fills professions, attributes and skills in that order and settles the secondary at the end.
// What it yields is not range checked here; the code window does that before encoding.
void TemplatesSkillsReadFromAgent(uint32_t agentId, AccountTemplateDataSkill* data) {
    ASSERT(data);
    const TemplatesCalls& calls = s_templatesCalls;
    *data = {};
    data->profPrimary = TemplatesAgentProfession(calls.primaryProfession(agentId));
    data->profSecondary = TemplatesAgentProfession(calls.secondaryProfession(agentId));
    unsigned iterator = 0, dropped = 0;
    while (const ChCliAttribRecord* record = calls.attribEnum(agentId, &iterator)) {
        // Attributes without a rank take no room in the template.
        if (record->value < 1) continue;
        // Why: a template holds 12 attributes; a server that ranks more would overrun the block.
        if (data->attribCount >= ACCOUNT_TEMPLATE_ATTRIBS) {
            // Counts on to the end instead of stopping, so the log can tell how many were left
            // out: 14 ranked attributes keep 12 and drop 2.
            ++dropped;
            continue;
        }
        data->attrib[data->attribCount] = (uint32_t)record->attribId;
        data->attribValue[data->attribCount] = (uint32_t)record->value;
        ++data->attribCount;
    }
    if (dropped)
        LogMsg(LOG_ERROR, "TemplatesSkillsReadFromAgent: agent %u ranks %u attributes more than a template holds; "
               "kept the first %u", agentId, dropped, ACCOUNT_TEMPLATE_ATTRIBS);
    // Runs from the last slot down to 0; the test before the decrement keeps the unsigned counter
    // from wrapping.
    for (unsigned slot = ACCOUNT_TEMPLATE_SKILLS; slot-- > 0;)
        data->skill[slot] = TemplatesSkillsNormalize(calls.barSkill(agentId, slot));
    // Has to come last, because usesSecondary judges the attributes and skills filled in above. An
    // unused secondary is written as none, so the build does not demand it from whoever applies
    // it.
    if (data->profSecondary && !calls.usesSecondary(*data)) data->profSecondary = 0;
}

bool TemplatesEquipmentFromRecord(const ItemCliEquipSpec& record, AccountTemplateDataEquip* data) {
    ASSERT(data);
    AccountTemplateDataEquip copy;
    // The record is another type with the same layout, so its bytes are copied rather than the
    // pointer cast. Emptying data afterwards means a refusal leaves an empty template.
    memcpy(&copy, &record, sizeof copy);
    *data = {};
    // Before the loop, whose bound is the record's own count.
    if (!TemplatesEquipmentInRange(copy)) {
        LogMsg(LOG_ERROR, "TemplatesEquipmentFromRecord: the PvP equipment record is out of range (%u entries); "
               "not used", copy.count);
        return false;
    }
    for (unsigned n = 0; n < copy.count; ++n) {
        const AccountTemplateEquipItem& item = copy.items[n];
        // Costume slots are left out and the rest closes up: entries for slots 0, 7 and 2 become
        // two entries, for 0 and 2. The new count cannot exceed the checked one, so the writes
        // stay inside the array.
        if (item.slot == TEMPLATES_ITEM_SLOT_COSTUME1 || item.slot == TEMPLATES_ITEM_SLOT_COSTUME2) continue;
        data->items[data->count++] = item;
    }
    return true;
}
