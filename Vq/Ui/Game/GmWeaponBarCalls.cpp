// GmWeaponBarCalls.cpp: the weapon bar's table of outside calls, bound to the item, character and preference
// modules.
#include "Vq/Ui/Game/GmWeaponBarLocal.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmViewKeys.h"

namespace {

// Why the slots are asked first: the bar stands in the game view, which can exist before the item and
// character modules' states (the shell's screens, their tests); it then shows empty sets and sends nothing.
bool GmWbInventory() {
    return PropGetSlot(PROP_SLOT_ITEM) && ItemCliHasInventory();
}
bool GmWbCharacters() {
    return PropGetSlot(PROP_SLOT_CHAR) != nullptr;
}
bool GmWbDetailed(uint32_t item) {
    return item && PropGetSlot(PROP_SLOT_ITEM) && ItemCliValidate(item) && ItemCliHasDetails(item);
}

uint32_t GmWbActiveSet() {
    return GmWbInventory() ? ItemCliGetCurrentSet() : 0;
}
void GmWbWeaponSet(uint32_t set, uint32_t pair[2]) {
    pair[0] = pair[1] = 0;
    if (GmWbInventory() && set < ITEM_PLAYER_EQUIP_SETS) ItemCliGetEquipSet(set, pair);
}
bool GmWbEquippable(uint32_t item) {
    return GmWbDetailed(item) && ItemCliIsEquippable(item);
}
uint32_t GmWbEquipMask(uint32_t item) {
    return GmWbDetailed(item) ? ItemCliGetEquipSlotMask(item) : 0;
}
// Through the game view's table, which its tests script.
bool GmWbPrefFlag(uint32_t pref) {
    return GmCallsGet().prefFlag(pref) != 0;
}
void GmWbSwitchSet(uint32_t set) {
    if (GmWbCharacters()) CharCliWeaponSetSelect((uint8_t)set);
}
void GmWbCallSet(uint32_t agent, uint32_t primary, uint32_t secondary) {
    if (GmWbCharacters()) CharCliWeaponBarCommand(agent, primary, secondary);
}
uint32_t GmWbControlled() {
    return GmWbCharacters() ? CharCliAgentGetControlled() : 0;
}
uint32_t GmWbBundle(uint32_t agent) {
    return agent && GmWbCharacters() ? CharCliAgentGetBundle(agent) : 0;
}
void GmWbDropBundle() {
    if (GmWbCharacters()) CharCliDropBundle();
}
bool GmWbKey148() {
    return GmIsKeyAction148Held();
}
bool GmWbGamepad() {
    return FrameIsGamepadActive() != 0;
}
HGrTexture GmWbItemTexture(uint32_t item) {
    return item && PropGetSlot(PROP_SLOT_ITEM) && ItemCliValidate(item) ? UiIconGetItem(item) : nullptr;
}

GmWeaponBarCalls s_weaponBarCalls = GmWeaponBarDefaultCalls();

} // namespace

GmWeaponBarCalls GmWeaponBarDefaultCalls() {
    GmWeaponBarCalls calls = {};
    calls.activeSet = GmWbActiveSet;
    calls.weaponSet = GmWbWeaponSet;
    calls.itemEquippable = GmWbEquippable;
    calls.itemEquipMask = GmWbEquipMask;
    calls.prefFlag = GmWbPrefFlag;
    calls.switchSet = GmWbSwitchSet;
    calls.callSet = GmWbCallSet;
    calls.controlledAgent = GmWbControlled;
    calls.agentBundle = GmWbBundle;
    calls.dropBundle = GmWbDropBundle;
    calls.keyAction148Held = GmWbKey148;
    calls.gamepad = GmWbGamepad;
    calls.itemTexture = GmWbItemTexture;
    return calls;
}

void GmWeaponBarSetCallsForTest(const GmWeaponBarCalls* calls) {
    s_weaponBarCalls = calls ? *calls : GmWeaponBarDefaultCalls();
}

const GmWeaponBarCalls& GmWeaponBarCallsGet() {
    return s_weaponBarCalls;
}
