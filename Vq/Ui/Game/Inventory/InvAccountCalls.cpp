// InvAccountCalls.cpp: the real calls of the storage windows' table and the test seam.
#include "Vq/Ui/Game/Inventory/InvAccountLocal.h"

#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"

namespace {

constexpr uint32_t INV_ACCOUNT_COUNTER_PAGES = 100;

const InvAccountCalls* s_invAccountTestCalls = nullptr;

uint32_t InvAccountRealBought() {
    return AccountCliGetCounterTotal(INV_ACCOUNT_COUNTER_PAGES);
}

// Why asked first: the server can open the storage before the item module holds the player's inventory; the
// window then opens without bags, as for a storage without any.
uint32_t InvAccountRealStorageBags() {
    return ItemCliHasInventory() ? ItemCliGetBagKind4Count() : 0;
}

bool InvAccountRealElement(uint32_t element, uint32_t* flags, uint32_t* place) {
    if (element >= ITEM_ELEMENTS) return false;
    const ConstItemElement* entry = ConstItemGetElement(element);
    *flags = entry->flags;
    *place = entry->index;
    return true;
}

bool InvAccountRealPrefFlag(uint32_t pref) {
    return PrGetFlag(pref) != 0;
}

} // namespace

InvAccountCalls InvAccountDefaultCalls() {
    InvAccountCalls calls = {};
    // Why: the account's chapters are the ones open to its ordinary characters (base and added).
    calls.chapterMask = MissionCliGetChapterMaskPvm;
    calls.boughtPages = InvAccountRealBought;
    calls.storageBagCount = InvAccountRealStorageBags;
    calls.moveGold = ItemCliMoveGold;
    calls.element = InvAccountRealElement;
    calls.itemElement = ItemCliGetProperty592;
    calls.prefFlag = InvAccountRealPrefFlag;
    return calls;
}

void InvAccountSetCallsForTest(const InvAccountCalls* calls) {
    s_invAccountTestCalls = calls;
}

const InvAccountCalls& InvAccountCallsGet() {
    static const InvAccountCalls s_real = InvAccountDefaultCalls();
    return s_invAccountTestCalls ? *s_invAccountTestCalls : s_real;
}
