// PvpItemCalls.cpp: the real calls of the PvP item creation window, its pages and rows.
#include "Vq/Ui/Game/PvpItem/PvpItemCalls.h"
#include "Vq/Ui/Game/PvpItem/PvpItemList.h"

#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiServices.h"

namespace {

constexpr uint32_t PVP_ITEM_TEXT_FLAGS_EQUIPPED = 256;
constexpr uint32_t PVP_ITEM_NO_TYPE = 0xFFFFFFFF;

PvpItemCalls s_pvpItemCalls = PvpItemDefaultCalls();

void PvpRealUnlockText(uint32_t unlock, const wchar** title, const wchar** body) {
    AccountCliGetUnlockText(unlock, 0, title, body);
}

void PvpRealPvpItemText(uint32_t pvpItem, const wchar** title, const wchar** body) {
    ItemCliGetPvpItemText(pvpItem, 0, title, body);
}

void PvpRealItemText(uint32_t item, const wchar** title, const wchar** body) {
    *title = *body = nullptr;
    // Why: the item texts assert an item held with its details; one that left in between shows none.
    if (!ItemCliGetData(item)) return;
    ItemCliGetText(item, PVP_ITEM_TEXT_FLAGS_EQUIPPED, 0, 0, title, body);
}

void PvpRealSendCreate(uint32_t inventory, uint32_t pvpItem, unsigned upgradeCount, const uint32_t* upgrades,
                       uint32_t dye, uint32_t slot, uint32_t trailing) {
    ItemCliCreatePvpItem(inventory, pvpItem, upgradeCount, upgrades, (uint8_t)dye, slot, (uint8_t)trailing);
}

uint32_t PvpRealHeroProfession(uint32_t agent) {
    const CharCliHeroActive* active = CharCliHeroGetByAgent(agent);
    const CharCliHeroRecord* hero = active ? CharCliHeroGetById(active->hero) : nullptr;
    // The hero messages' second byte is the hero's profession.
    return hero ? hero->values[0] : CHAR_PROFESSION_NONE;
}

uint32_t PvpRealItemType(uint32_t item) {
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data ? data->type : PVP_ITEM_NO_TYPE;
}

} // namespace

PvpItemCalls PvpItemDefaultCalls() {
    PvpItemCalls c{};
    c.unlockText = PvpRealUnlockText;
    c.pvpItemText = PvpRealPvpItemText;
    c.itemText = PvpRealItemText;
    // Why: the chapter comes from the table's data; one past the chapters has no text rather than stopping.
    c.chapterText3 = [](uint32_t chapter) { return chapter < CHAPTERS ? ConstChapterGetText3(chapter) : 0u; };
    c.upgradeSlotText = GmItemTypeFlagText;
    c.playSound = [](uint32_t fileId) { UiPlaySound(UiArtPath(fileId).text, 0); };
    // Why: the window may be opened before the character module runs (the shell's screens); it stays empty.
    c.pvpCharacter = [] { return CharCliGetContext() ? CharCliPlayerTestFlag11() : 0u; };
    c.unlocksReady = [] { return AccountCliUnlocksAreLoaded() ? 1u : 0u; };
    c.requestPvpEquipment = [](uint32_t inventory) { ItemCliRequestEquipSpec(inventory); };
    c.pvpEquipmentReady = ItemCliIsEquipSpecReady;
    c.pvpEquipment = ItemCliGetEquipSpec;
    c.sendCreate = PvpRealSendCreate;
    c.heroProfession = PvpRealHeroProfession;
    c.primaryProfession = CharCliAgentGetPrimaryProfession;
    c.itemType = PvpRealItemType;
    c.typeEquipSlot = [](uint32_t type) { return (uint32_t)ItemCliTypeGetEquipSlot(type); };
    return c;
}

void PvpItemSetCallsForTest(const PvpItemCalls* calls) {
    s_pvpItemCalls = calls ? *calls : PvpItemDefaultCalls();
}

const PvpItemCalls& PvpItemGetCalls() {
    return s_pvpItemCalls;
}
