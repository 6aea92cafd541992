// CrCalls.cpp: the creation context's table of outside calls, bound to the constant tables, the character and
// item modules, the preferences, the text service and the sound engine.
#include "Vq/Ui/Game/CharCreate/CrContext.h"

#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Const/ConstAppearance.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiIcon.h"

#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"

namespace {

// Profession 0 means "none", so valid numbers run from 1 to CHAR_PROFESSIONS - 1. The callbacks
// that test with this answer 0 for a number outside that range.
bool CrCallsProfessionOk(unsigned profession) {
    return profession >= 1 && profession < CHAR_PROFESSIONS;
}

// Chapter, profession and property are range-checked before the constant table is read; a bad one
// yields 0, which callers treat as an empty list. Only bit 0 of sex is passed on. Profession comes
// before sex here, the reverse of CrCallsColorListCount, and the compiler cannot catch a swap
// because both are unsigned.
unsigned CrCallsAppearanceCount(unsigned property, unsigned chapter, unsigned profession, unsigned sex) {
    if (chapter >= CONST_APPEARANCE_SETS || !CrCallsProfessionOk(profession) || property >= CHAR_APPEARANCES)
        return 0;
    return ConstCharGetAppearanceCount(property, chapter, profession, sex & 1);
}

// Has no range test of its own: CrValueOf rejects a bad chapter set or profession before it calls
// this through the table.
unsigned CrCallsHairStyleValue(unsigned index, unsigned chapter, unsigned profession, unsigned sex) {
    return ConstCharModelPartToChoice(index, chapter, profession, sex & 1);
}

unsigned CrCallsColorListCount(unsigned property, unsigned chapter, unsigned sex, unsigned profession) {
    if (chapter >= CONST_COLOR_RACES || profession >= CHAR_PROFESSIONS) return 0;
    // Stays 0 for a property that is neither of the two colours, so such a property reads as an
    // empty list.
    unsigned count = 0;
    if (property == CR_PROPERTY_HAIR_COLOR) ConstColorHairGet(chapter, sex, profession, &count);
    if (property == CR_PROPERTY_SKIN_COLOR) ConstColorSkinGet(chapter, sex, profession, &count);
    return count;
}

uint32_t CrCallsColorFlags(unsigned property, unsigned position) {
    if (property == CR_PROPERTY_HAIR_COLOR && position < CONST_COLOR_HAIR_COUNT)
        return ConstColorHairGetFlags(position);
    if (property == CR_PROPERTY_SKIN_COLOR && position < CONST_COLOR_SKIN_COUNT)
        return ConstColorSkinGetFlags(position);
    return 0;
}

unsigned CrCallsProfessionChapter(unsigned profession) {
    return CrCallsProfessionOk(profession) ? ConstCharGetProfessionChapter(profession) : 0;
}

void CrCallsSendPreview(uint32_t chapter, uint32_t profession) {
    CharCliCreateCommand((uint8_t)chapter, (uint8_t)profession);
}

void CrCallsSendEquipColor(uint32_t equipSlot, uint32_t colour) {
    if (equipSlot < ITEM_EQUIP_SLOTS && colour < ITEM_COLORS) ItemCliSetEquipColor(equipSlot, colour);
}

// Zero cannot serve as the "no slot" answer because equipment slot 0 is a real one that
// CR_SLOT_EQUIP maps to; CR_NO_EQUIP_SLOT covers both an unknown item and a slot out of range.
uint32_t CrCallsItemEquipSlot(uint32_t item) {
    // Why validated: the id comes from a server's item update and may name no item.
    if (!ItemCliValidate(item)) return CR_NO_EQUIP_SLOT;
    const uint32_t slot = ItemCliGetEquipSlot(item);
    return slot < ITEM_EQUIP_SLOTS ? slot : CR_NO_EQUIP_SLOT;
}

uint32_t CrCallsEquippedItem(uint32_t equipSlot) {
    // The inventory id is asked for only once an inventory exists. Before that, and for a slot out
    // of range, the answer is 0, which callers read as "nothing equipped".
    if (!ItemCliHasInventory() || equipSlot >= ITEM_EQUIP_SLOTS) return 0;
    return ItemCliGetEquipped(ItemCliGetInventoryId(), equipSlot, nullptr);
}

void CrCallsSetMusic(int32_t key, int32_t value) {
    SndSetMusicParams(key, value);
}

CrCalls s_crCalls = CrDefaultCalls();

} // namespace

CrCalls CrDefaultCalls() {
    CrCalls calls = {};
    calls.appearanceCount = CrCallsAppearanceCount;
    calls.hairStyleValue = CrCallsHairStyleValue;
    calls.hairColorValue = ConstCharHairColorToChoice;
    calls.skinColorValue = ConstCharSkinColorToChoice;
    calls.colorListCount = CrCallsColorListCount;
    calls.colorFlags = CrCallsColorFlags;
    calls.professionChapter = CrCallsProfessionChapter;
    calls.sendPreview = CrCallsSendPreview;
    calls.sendEquipColor = CrCallsSendEquipColor;
    calls.itemEquipSlot = CrCallsItemEquipSlot;
    calls.equippedItem = CrCallsEquippedItem;
    calls.forgetItemIcon = UiIconForgetItem;
    calls.setPrefFlag = PrSetFlag;
    calls.setFeminine = TextSetFeminine;
    calls.setMusic = CrCallsSetMusic;
    calls.featureEnabled = ClientFeatureIsEnabled;
    return calls;
}

// Copies the caller's table, so it need not outlive the call; null puts the default bindings back.
// References already obtained from CrCallsGet see the new functions, since the one shared table is
// overwritten in place.
void CrSetCallsForTest(const CrCalls* calls) {
    s_crCalls = calls ? *calls : CrDefaultCalls();
}

const CrCalls& CrCallsGet() {
    return s_crCalls;
}
