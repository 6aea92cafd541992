// VnUnlockCalls.cpp: the unlock pages' real calls into the account feature and hero tables.
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"

#include "Base/Rtl/Handle.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/UiServices.h"

namespace {

// Gathers the account, hero, item, crafting and character lookups of the unlock pages in one table
// of function pointers, so that a test can swap the whole set. The pages fetch the table through
// VnUnlockCallsGet, which prefers the test table while one is set. The adapters check ids before
// they query a module and report a missing item, hero or character as 0, false or null.
const VnUnlockCalls* s_vnUnlockTestCalls;

static_assert(VN_UNLOCK_KINDS == UI_UNLOCK_TYPES);
// VnUnlockRealHeroData bounds ids by CONST_HEROES, so code that counts with VN_UNLOCK_HEROES has
// to mean the same range.
static_assert(VN_UNLOCK_HEROES == CONST_HEROES);

uint32_t VnUnlockRealCreditCount(unsigned kind) {
    return UiAccountFeatureCountUnlocks(kind);
}
uint32_t VnUnlockRealCreditName(unsigned kind) {
    return UiAccountFeatureGetNameTextId(kind);
}
bool VnUnlockRealHeroData(uint32_t hero, VnUnlockHeroData* data) {
    // On false the output stays untouched, so a caller needs its own default or must test the
    // answer.
    if (hero >= CONST_HEROES) return false;
    const ConstHeroData* row = ConstHeroGetClientData(hero);
    *data = {row->nameText, row->text3, row->value};
    return true;
}

HComposite VnUnlockRealHeroComposite(uint32_t wordB, uint32_t wordA) {
    const MathVec3 origin = {0, 0, 0};
    return CpsCreateCreature(wordB, wordA, &origin, nullptr, nullptr);
}
void VnUnlockRealCloseComposite(HComposite composite) {
    HandleClose((HHandle)composite);
}

uint32_t VnUnlockRealItemUnlockCost(uint32_t item) {
    // The checks run left to right: the id must be nonzero, valid and have details before the
    // property is read. A cost of 0 therefore also stands for an item that cannot be priced.
    return item && ItemCliValidate(item) && ItemCliHasDetails(item) ? ItemCliGetProperty614(item) : 0;
}

uint32_t VnUnlockRealItemDefinition(uint32_t item, bool loot) {
    // Starts at 0 so that a lookup that writes no key still answers 0.
    uint32_t key = 0;
    if (!item || !ItemCliValidate(item)) return 0;
    if (loot) ItemCliGetKindKeyAlt(item, &key);
    else ItemCliGetKindKey(item, &key);
    return key;
}

bool VnUnlockRealItemFormula(uint32_t item, VnCraftFormula* formula, uint32_t* multiplier) {
    if (!item || !ItemCliValidate(item)) return false;
    const uint32_t index = ItemCliGetFormula(item);
    if (index >= ITEM_FORMULAS) return false;
    // The copy holds four ingredients at most: a row with 6 yields a count of 4, and one with 2
    // leaves the last two elements zero.
    const ConstItemFormula* row = ConstItemGetFormula(index);
    *formula = {row->goldCost, row->secondCost, row->ingredientCount < 4 ? row->ingredientCount : 4, {}};
    for (uint32_t i = 0; i < formula->count; ++i)
        formula->elements[i] = {row->ingredients[i].element, row->ingredients[i].amount};
    *multiplier = ItemCliGetFormulaByte(item);
    return true;
}
// Why: the item module names no elements yet; the crafter shows text 3 in their place.
uint32_t VnUnlockRealElementName(uint32_t) {
    return 100298;
}

bool VnUnlockRealItemCustomizable(uint32_t item) {
    return item && ItemCliValidate(item) && ItemCliIsSingleUnmarked(item) != 0;
}

bool VnUnlockRealCharacter(unsigned index, uint32_t* status, wchar* name) {
    GcCharacterEntry entry = {};
    if (!GcGetCharacterByIndex(index, &entry)) return false;
    *status = entry.status;
    // The caller's buffer must hold 20 characters. The last one is overwritten with the
    // terminator, so at most 19 characters of a name survive.
    for (unsigned i = 0; i < 20; ++i) name[i] = entry.name[i];
    name[19] = 0;
    return true;
}
const wchar* VnUnlockRealDisplayName() {
    // Null when there is no own account record, so callers must be ready for it.
    const CharCliAcctNameData* self = CharCliGetSelf();
    return self ? self->name : nullptr;
}
const wchar* VnUnlockRealPlayingName() {
    const uint32_t player = MissionCliGetPlayerId();
    return player ? CharCliPlayerGetName(player) : nullptr;
}
bool VnUnlockRealSetAccountName(const wchar* name) {
    // Why: the character module sends nothing without a controlled character and says nothing about it.
    if (!CharCliAgentGetControlled()) return false;
    // True means that the request was passed on, not that the name was accepted.
    CharCliSetAccountName(0, name);
    return true;
}
void VnUnlockRealChatLine(const wchar* coded) {
    CommCliDisplayCodedText(10, coded);
}

} // namespace

VnUnlockCalls VnUnlockDefaultCalls() {
    // The initialisers are positional: their order must match the fields of VnUnlockCalls, and two
    // neighbours of the same signature could be swapped without a compile error.
    return {VnUnlockRealCreditCount, VnUnlockRealCreditName, VnUnlockRealHeroData, VnUnlockRealHeroComposite,
            VnUnlockRealCloseComposite, VnUnlockRealItemUnlockCost, GmItemTypeFlagText,
            VnUnlockRealItemDefinition, VnUnlockRealItemFormula, VnUnlockRealElementName,
            VnUnlockRealItemCustomizable, VnUnlockRealCharacter, VnUnlockRealDisplayName, VnUnlockRealPlayingName,
            VnUnlockRealSetAccountName, VnUnlockRealChatLine};
}

// Keeps the pointer, not a copy: the table must outlive its use, and null brings the real calls
// back.
void VnUnlockSetCallsForTest(const VnUnlockCalls* calls) {
    s_vnUnlockTestCalls = calls;
}

const VnUnlockCalls& VnUnlockCallsGet() {
    // Built once, on the first call; the test pointer is looked at on every call, so a switch
    // takes effect at once.
    static const VnUnlockCalls s_real = VnUnlockDefaultCalls();
    return s_vnUnlockTestCalls ? *s_vnUnlockTestCalls : s_real;
}
