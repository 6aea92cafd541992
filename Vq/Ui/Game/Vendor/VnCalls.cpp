// VnCalls.cpp: the vendor pages' real calls into the item module.
#include "Vq/Ui/Game/Vendor/VnLocal.h"

#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiServices.h"

namespace {

// Gathers the item, character, mission, preference and sound calls of the vendor pages in one
// table of function pointers, so that a test can replace them all at once. Pages reach the table
// through VnCallsGet, which prefers the test table held in this pointer. Many wrappers check the
// item, inventory or controlled character first and return a neutral value when it is absent, so
// callers need not repeat those checks.
const VnCalls* s_vnTestCalls;

constexpr int32_t VN_INVENTORY_BAG_SLOTS = 5;
constexpr uint32_t VN_INVENTORY_ITEMS_MAX = 89;

// Accepts bags 0 to 4, and only while an inventory exists. The bag wrappers rely on it before they
// pass the index on.
bool VnBagValid(int32_t bag) {
    return bag >= 0 && bag < VN_INVENTORY_BAG_SLOTS && ItemCliHasInventory();
}

// Id 0 means no item and is rejected before the item module is asked. Wrappers that read through
// ItemCliGetData depend on this check, as they dereference the result at once.
bool VnValid(uint32_t item) {
    return item && ItemCliValidate(item) != 0;
}
bool VnRealItemValid(uint32_t item) {
    return VnValid(item);
}
uint32_t VnRealItemType(uint32_t item) {
    return VnValid(item) ? ItemCliGetData(item)->type : 0;
}
uint32_t VnRealItemQuantity(uint32_t item) {
    return VnValid(item) ? ItemCliGetQuantity(item) : 0;
}
uint32_t VnRealItemElement(uint32_t item) {
    // Asks for details instead of using VnValid. The name, text and customized wrappers test the
    // same way.
    return item && ItemCliHasDetails(item) ? ItemCliGetProperty592(item) : 0;
}
bool VnRealItemInInventory(uint32_t item) {
    return VnValid(item) && ItemCliIsInInventory(item) != 0;
}
void VnRealInventoryItems(TArray<uint32_t>* items) {
    // Cleared before the inventory check, so the caller gets an empty list and not leftovers from
    // an earlier call.
    items->Clear();
    if (!ItemCliHasInventory()) return;
    uint32_t ids[VN_INVENTORY_ITEMS_MAX];
    uint32_t count = 0;
    ItemCliGetCarriedItems(ItemCliGetInventoryId(), VN_INVENTORY_ITEMS_MAX, ids, &count);
    // Bounded by the array size as well as the reported count, so a larger count cannot read past
    // ids. Zero entries are dropped.
    for (uint32_t i = 0; i < count && i < VN_INVENTORY_ITEMS_MAX; ++i)
        if (ids[i]) items->Add(ids[i]);
}
uint32_t VnRealInventoryId() {
    return ItemCliHasInventory() ? ItemCliGetInventoryId() : 0;
}
uint32_t VnRealEquipped(uint32_t slot) {
    // The slot is range-checked before the lookup. An out-of-range slot and a missing inventory
    // both give 0.
    return ItemCliHasInventory() && slot < ITEM_EQUIP_SLOTS ? ItemCliGetEquipped(ItemCliGetInventoryId(), slot, nullptr) : 0;
}
uint32_t VnRealBagItemId(int32_t bag) {
    return VnBagValid(bag) ? ItemCliBagGetItemId(bag) : 0;
}
void VnRealBagItems(int32_t bag, TArray<uint32_t>* items) {
    items->Clear();
    if (VnBagValid(bag)) ItemCliBagGetItems(bag, items);
}
const wchar* VnRealItemName(uint32_t item, uint32_t textFlags) {
    return item && ItemCliHasDetails(item) ? ItemCliGetName(item, textFlags, 0) : nullptr;
}
uint32_t VnRealPrefFlag(uint32_t pref) {
    return pref < PREF_FLAGS ? PrGetFlag(pref) : 0;
}
void VnRealSetPrefFlag(uint32_t pref, uint32_t value) {
    if (pref < PREF_FLAGS) PrSetFlag(pref, value);
}
uint32_t VnRealItemEquipSetMask(uint32_t item) {
    return VnValid(item) ? ItemCliGetEquipSetMask(item) : 0;
}
uint32_t VnRealItemEquipSlot(uint32_t item) {
    // ITEM_EQUIP_SLOTS, one past the last valid slot, stands for no slot, since 0 is a valid one.
    // Passed on to VnRealEquipped, it yields 0.
    return VnValid(item) ? ItemCliGetEquipSlot(item) : ITEM_EQUIP_SLOTS;
}
void VnRealItemText(uint32_t item, uint32_t textFlags, uint32_t count, const wchar** name, const wchar** description) {
    *name = *description = nullptr;
    // Both outputs are already null here, so an item without details leaves the caller with two
    // null pointers, not unset ones.
    if (item && ItemCliHasDetails(item)) ItemCliGetText(item, textFlags, count, 0, name, description);
}

uint32_t VnRealItemValue(uint32_t item) {
    return VnValid(item) ? ItemCliGetData(item)->value : 0;
}
uint32_t VnRealItemFlags(uint32_t item) {
    return VnValid(item) ? ItemCliGetData(item)->flags : 0;
}
bool VnRealItemCustomized(uint32_t item) {
    return item && ItemCliHasDetails(item) && ItemCliIsCustomized(item) != 0;
}
bool VnRealTransact(uint32_t kind, uint32_t goldGiven, unsigned giveCount, const uint32_t* given,
                    const uint8_t* givenQuantities, uint32_t goldReceived, unsigned receiveCount,
                    const uint32_t* received, const uint8_t* receivedQuantities) {
    // Why: the character module answers 0 also when there is no controlled character, which sends nothing.
    if (!CharCliAgentGetControlled()) return false;
    // The character module reports success as 0, which is turned into true here. False tells the
    // page that it should not wait for an answer.
    return CharCliTransact((uint8_t)kind, goldGiven, giveCount, given, givenQuantities, goldReceived, receiveCount,
                           received, receivedQuantities) == 0;
}
uint32_t VnRealGold() {
    return ItemCliHasInventory() ? ItemCliGetGold() : 0;
}
bool VnRealRequestQuote(uint32_t kind, bool priceCheck, uint32_t value, unsigned giveCount, const uint32_t* given,
                        uint32_t gold, unsigned receiveCount, const uint32_t* received) {
    // Why: the character module sends nothing without a controlled character and says nothing about it.
    if (!CharCliAgentGetControlled()) return false;
    CharCliTradeQuoteRequest((uint8_t)kind, priceCheck, value, giveCount, given, gold, receiveCount, received);
    // True means only that the request was handed over, since the call returns no result to check.
    return true;
}
void VnRealCancelQuote(uint32_t kind) {
    CharCliTradeQuoteCancel((uint8_t)kind);
}
uint32_t VnRealItemComponents(uint32_t item) {
    uint32_t value = 0;
    // The fallback is 14, not 0, so callers must not test for zero to detect a missing item. The
    // module also fills value, which is not passed on.
    return VnValid(item) && ItemCliHasDetails(item) ? ItemCliGetComponents(item, &value) : 14;
}
uint32_t VnRealItemProfession(uint32_t item) {
    // As with the components, the fallback is a nonzero number, here 11.
    return VnValid(item) && ItemCliHasDetails(item) ? ItemCliGetProfession(item) : 11;
}
uint32_t VnRealItemProperty603(uint32_t item) {
    return VnValid(item) && ItemCliHasDetails(item) ? ItemCliGetProperty603(item) : 0;
}
uint32_t VnRealPrimaryProfession() {
    const uint32_t agent = CharCliAgentGetControlled();
    return agent ? CharCliAgentGetPrimaryProfession(agent) : 0;
}
uint32_t VnRealSecondaryProfession() {
    const uint32_t agent = CharCliAgentGetControlled();
    return agent ? CharCliAgentGetSecondaryProfession(agent) : 0;
}
uint32_t VnRealStat(uint32_t stat) {
    return stat < CHAR_STATS ? CharCliGetStat(stat) : 0;
}
uint32_t VnRealPlayerFlags() {
    // Looks up the player by the mission's player id, whereas the profession wrappers use the
    // controlled agent.
    const uint32_t player = MissionCliGetPlayerId();
    return player ? CharCliPlayerGetFlags(player) : 0;
}
bool VnRealSkillInfo(uint32_t skill, uint32_t* related, uint32_t* flags) {
    // Skill 0 and ids from SKILLS upward are refused before the table lookup. On false, related
    // and flags stay unwritten, so the caller must check the result first.
    if (!skill || skill >= SKILLS) return false;
    const ConstSkillData* data = ConstSkillGetData(skill);
    *related = data->relatedSkill;
    *flags = data->flags;
    return true;
}
bool VnRealSkillUnlocked(uint32_t skill) {
    return CharCliSkillTestUnlock(skill) != 0;
}
bool VnRealLearnSkill(uint32_t value) {
    // Why: the character module sends nothing without a controlled character and says nothing about it.
    if (!CharCliAgentGetControlled()) return false;
    CharCliSendMsg59(value);
    return true;
}
void VnRealPlaySound(uint32_t fileId) {
    // The temporary path object lives until the end of this statement, so its text stays valid for
    // the whole call. Do not keep that pointer in a variable.
    UiPlaySound(UiArtPath(fileId).text, 0);
}

} // namespace

VnCalls VnDefaultCalls() {
    // Filled by position, so the order must match the fields of VnCalls. Several entries share a
    // signature, for example VnRealItemValue and VnRealItemFlags, and swapping them would compile
    // without complaint.
    return {VnRealItemValid,       VnRealItemType,        VnRealItemQuantity, VnRealItemElement, VnRealItemInInventory,
            VnRealInventoryItems,  VnRealItemEquipSetMask, VnRealItemEquipSlot, VnRealItemText,
            VnRealInventoryId,     VnRealEquipped,        VnRealBagItemId,    VnRealBagItems,    VnRealItemName,
            VnRealPrefFlag,        VnRealSetPrefFlag,     VnRealItemValue,    VnRealItemFlags,   VnRealItemCustomized,
            VnRealTransact,        VnRealPlaySound,       VnRealGold,         VnRealRequestQuote, VnRealCancelQuote,
            VnRealItemComponents,  VnRealItemProfession,  VnRealItemProperty603, VnRealPrimaryProfession,
            VnRealSecondaryProfession, CharCliAgentGetControlled, VnRealStat, VnRealPlayerFlags,
            MissionCliGetMissionFlags, MissionCliGetMissionType, VnRealSkillInfo, VnRealSkillUnlocked,
            VnRealLearnSkill};
}

void VnSetCallsForTest(const VnCalls* calls) {
    // Only the pointer is kept, so the table must outlive its use. Passing null brings the real
    // calls back.
    s_vnTestCalls = calls;
}

const VnCalls& VnCallsGet() {
    // Built once, on the first call, and kept for the rest of the run. The test pointer is read on
    // each call, so a change takes effect at the next VnCallsGet, but a reference fetched earlier
    // still points to the old table.
    static const VnCalls s_real = VnDefaultCalls();
    return s_vnTestCalls ? *s_vnTestCalls : s_real;
}
