// UnlockFuzz.cpp: the unlock, collector and crafter pages fed what the server and the inventory send: hero
// lists of any ids, counts and flags; item and skill stocks of any ids, types and target types; replacement
// records; skill unlocks, outcomes, stat and counter changes; and inventory messages of any item, stack size,
// element and bag, between clicks on the pages' buttons and their lists. Nothing may assert, and no request a
// page sends may carry more than 16 stacks.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/Vendor/VnCollect.h"
#include "Vq/Ui/Game/Vendor/VnCraft.h"
#include "Vq/Ui/Game/Vendor/VnElementCache.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockHero.h"
#include "Vq/Ui/Game/Vendor/VnUnlockItem.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/Game/Vendor/VnUnlockSkill.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <map>
#include <vector>

namespace {

// The bytes and length of the input now running, kept here so that UNLOCK_FUZZ_CHECK can hand them
// to FuzzCheckFailed from the call-table lambdas too, which have no access to the entry function's
// arguments.
const uint8_t* s_unlockFuzzInput = nullptr;
size_t s_unlockFuzzSize = 0;

// An expression rather than a statement, so it fits anywhere a call does. The condition is
// evaluated once, and its own text is passed on with the line and the current input.
#define UNLOCK_FUZZ_CHECK(ok)                                                                                \
    ((ok) ? (void)0 : FuzzCheckFailed("UnlockFuzz", #ok, __LINE__, s_unlockFuzzInput, s_unlockFuzzSize))

EventContext* s_unlockFuzzContext = nullptr;
// One word drives several answers at once. With 6 (binary 110), gold is 6, transact returns true
// because bit 0 is clear, learnSkill returns false because bit 1 is set, and creditCount(0) is 2.
uint32_t s_unlockFuzzWord = 0; // gold, stats and credits all follow it

// What the fuzzer knows of one item. The call tables answer from these fields, and some serve
// twice: cost is both the unlock cost and a source of the craft formula, and flags feeds itemFlags
// and the formula.
struct UnlockFuzzItem {
    uint32_t type, quantity, element, profession, target, cost, flags;
};
// Keyed by item id; the actions make ids 0 to 23. A page may ask for an id that is not here, and
// then gets the fallback value of the call it used.
std::map<uint32_t, UnlockFuzzItem> s_unlockFuzzItems;

// The pointer leads into the map, so it is good only until that item is erased. Adding other items
// does not move it.
const UnlockFuzzItem* UnlockFuzzFind(uint32_t item) {
    auto it = s_unlockFuzzItems.find(item);
    return it == s_unlockFuzzItems.end() ? nullptr : &it->second;
}
// Reads one field of an item, or returns none when the item does not exist. The caller picks the
// fallback, since zero is not the wanted answer everywhere: itemProfession passes 11.
template <typename F> uint32_t UnlockFuzzOf(uint32_t item, F field, uint32_t none) {
    const UnlockFuzzItem* found = UnlockFuzzFind(item);
    return found ? field(*found) : none;
}

// The lambdas capture nothing and read the statics at each call. An action that changes the stock
// or the word therefore changes the answers at once, without the table being installed again.
VnCalls UnlockFuzzCalls() {
    VnCalls calls = {};
    calls.itemValid = [](uint32_t item) { return UnlockFuzzFind(item) != nullptr; };
    calls.itemType = [](uint32_t item) { return UnlockFuzzOf(item, [](const UnlockFuzzItem& i) { return i.type; }, 0); };
    calls.itemQuantity = [](uint32_t item) { return UnlockFuzzOf(item, [](const UnlockFuzzItem& i) { return i.quantity; }, 0); };
    calls.itemElement = [](uint32_t item) { return UnlockFuzzOf(item, [](const UnlockFuzzItem& i) { return i.element; }, 0); };
    calls.itemInInventory = [](uint32_t item) { return UnlockFuzzFind(item) != nullptr; };
    calls.inventoryItems = [](TArray<uint32_t>* out) {
        out->Clear();
        // The map is ordered, so the ids come out ascending whatever order the items were made in.
        for (const auto& entry : s_unlockFuzzItems)
            if (out->Count() < 89) out->Add(entry.first);
    };
    calls.itemEquipSetMask = [](uint32_t) { return 0u; };
    calls.itemEquipSlot = [](uint32_t) { return 9u; };
    calls.itemText = [](uint32_t, uint32_t, uint32_t, const wchar** name, const wchar** description) {
        *name = nullptr;
        *description = nullptr;
    };
    calls.inventoryId = [] { return 1u; };
    calls.equipped = [](uint32_t) { return 0u; };
    calls.bagItemId = [](int32_t) { return 0u; };
    calls.bagItems = [](int32_t, TArray<uint32_t>* out) { out->Clear(); };
    calls.itemName = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
    calls.prefFlag = [](uint32_t) { return 0u; };
    calls.setPrefFlag = [](uint32_t, uint32_t) {};
    calls.itemValue = [](uint32_t) { return 0u; };
    calls.itemFlags = [](uint32_t item) { return UnlockFuzzOf(item, [](const UnlockFuzzItem& i) { return i.flags; }, 0); };
    calls.itemCustomized = [](uint32_t) { return false; };
    calls.transact = [](uint32_t, uint32_t, unsigned giveCount, const uint32_t*, const uint8_t*, uint32_t, unsigned receiveCount,
                        const uint32_t*, const uint8_t*) {
        // The limit on stacks is tested here, where a request leaves a page, so it holds for
        // whatever path of buttons and messages led to it. The result then follows bit 0 of the
        // word, which lets the pages meet both an accepted and a refused request.
        UNLOCK_FUZZ_CHECK(giveCount <= 16 && receiveCount <= 16);
        return (s_unlockFuzzWord & 1) == 0;
    };
    calls.playSound = [](uint32_t) {};
    calls.gold = [] { return s_unlockFuzzWord; };
    calls.requestQuote = [](uint32_t, bool, uint32_t, unsigned, const uint32_t*, uint32_t, unsigned, const uint32_t*) { return false; };
    calls.cancelQuote = [](uint32_t) {};
    calls.itemComponents = [](uint32_t) { return 14u; };
    calls.itemProfession = [](uint32_t item) { return UnlockFuzzOf(item, [](const UnlockFuzzItem& i) { return i.profession; }, 11); };
    calls.itemProperty603 = [](uint32_t item) { return UnlockFuzzOf(item, [](const UnlockFuzzItem& i) { return i.target; }, 0); };
    calls.primaryProfession = [] { return s_unlockFuzzWord % 13; };
    calls.secondaryProfession = [] { return 0u; };
    calls.controlledAgent = [] { return 9u; };
    // The remainder keeps the shift below 8. Stat 11 shifts by 3 and stat 13 by 5, so a word of 96
    // gives 12 and 3.
    calls.stat = [](uint32_t stat) { return s_unlockFuzzWord >> (stat % 8); };
    calls.playerFlags = [] { return 0u; };
    calls.missionFlags = [] { return 0u; };
    calls.missionType = [] { return 0u; };
    calls.skillInfo = [](uint32_t skill, uint32_t* related, uint32_t* flags) {
        // Ids 1 to 3435 exist; for the others the outputs stay unwritten. Skill 15 gets related 5
        // and flags 4, being a multiple of both 3 and 5 with bit 2 set. Skill 7 gets related 3436,
        // an id this call itself refuses, and flags 0x400004.
        if (!skill || skill >= 3436) return false;
        *related = skill % 3 ? 3436 : skill / 3;
        *flags = (skill % 5 ? 0x400000 : 0) | (skill & 4);
        return true;
    };
    // Depends on the id alone: odd skills are unlocked and even ones are not. A
    // UI_MSG_SKILL_UNLOCK_SET broadcast does not change this answer.
    calls.skillUnlocked = [](uint32_t skill) { return (skill & 1) != 0; };
    calls.learnSkill = [](uint32_t) { return (s_unlockFuzzWord & 2) == 0; };
    return calls;
}

VnUnlockCalls UnlockFuzzUnlockCalls() {
    VnUnlockCalls calls = {};
    // Each kind has its own two bits, three apart, so counts run from 0 to 3. A word of 26 gives 2
    // for kind 0 and 3 for kind 1. The shift has to stay below 32, which holds for kinds up to 10.
    calls.creditCount = [](unsigned kind) { return (s_unlockFuzzWord >> (kind * 3)) & 3; };
    calls.creditName = [](unsigned kind) { return kind == 1 ? 100298u : 2074u + kind; };
    calls.heroData = [](uint32_t hero, VnUnlockHeroData* data) {
        // Hero 0 and ids from VN_UNLOCK_HEROES up are refused and leave the record untouched. Hero
        // 7 yields 1007, 2007 and 3000, while an even hero such as 8 gets 6000 as its last value.
        if (!hero || hero >= VN_UNLOCK_HEROES) return false;
        *data = {1000 + hero, 2000 + hero, hero % 2 ? 3000u : 6000u};
        return true;
    };
    calls.heroComposite = [](uint32_t, uint32_t) { return (HComposite) nullptr; };
    calls.closeComposite = [](HComposite) {};
    calls.itemUnlockCost = [](uint32_t item) { return UnlockFuzzOf(item, [](const UnlockFuzzItem& i) { return i.cost; }, 0); };
    calls.itemTypeText = [](uint32_t type, uint32_t) { return type % 3 ? 100298u : 500 + type; };
    calls.itemDefinition = [](uint32_t item, bool) { return UnlockFuzzOf(item, [](const UnlockFuzzItem& i) { return i.type % 4; }, 0); };
    calls.itemFormula = [](uint32_t item, VnCraftFormula* formula, uint32_t* multiplier) {
        const UnlockFuzzItem* found = UnlockFuzzFind(item);
        // Items without a formula are part of the test: unknown ones, and those whose cost is a
        // multiple of 7, zero included. Both outputs are then left as they were.
        if (!found || found->cost % 7 == 0) return false;
        *formula = {found->cost % 300, found->flags % 5, found->quantity % 6,
                    {{found->element, found->cost % 4}, {(found->element + 1) % 45, 2}, {38, 1}, {40, found->quantity % 3}}};
        // The initializer above fills four materials, while a value such as quantity 5 would count
        // five, so the count is cut to what was filled. Zero stays possible, both here and for the
        // multiplier below.
        if (formula->count > 4) formula->count = 4;
        *multiplier = found->profession % 4;
        return true;
    };
    calls.elementName = [](uint32_t) { return 100298u; };
    calls.itemCustomizable = [](uint32_t) { return false; };
    calls.character = [](unsigned, uint32_t*, wchar*) { return false; };
    calls.displayName = []() -> const wchar* { return nullptr; };
    calls.playingName = []() -> const wchar* { return nullptr; };
    calls.setAccountName = [](const wchar*) { return false; };
    calls.chatLine = [](const wchar*) {};
    return calls;
}

// A player without heroes, attributes or stored preferences. Only the primary profession varies:
// it follows the word modulo 11, so it changes with action 5.
GmCtlSkListLocalCalls UnlockFuzzSkillListCalls() {
    GmCtlSkListLocalCalls c = {};
    c.primaryProfession = [](uint32_t) { return s_unlockFuzzWord % 11; };
    c.secondaryProfession = [](uint32_t) { return 0u; };
    c.controlledAgent = [] { return 9u; };
    c.heroIndexOf = [](uint32_t) { return GM_CTL_SKILL_LIST_NO_HERO; };
    c.attributePresent = [](uint32_t, uint32_t) { return false; };
    c.heroAgentNext = [](unsigned*) { return 0u; };
    c.localPlayerId = [] { return 1u; };
    c.prefValue = [](uint32_t) { return 0u; };
    c.prefFlag = [](uint32_t) { return 0u; };
    c.prefSetValue = [](uint32_t, uint32_t) {};
    c.missionIsSealedDeck = [] { return false; };
    return c;
}

// Starts from the default calls and replaces three, unlike the tables above, which start zeroed.
// Gold comes from the same word that VnCalls reports, so the gold controls and the pages agree on
// the amount.
GmGoldCalls UnlockFuzzGoldCalls() {
    GmGoldCalls c = GmGoldDefaultCalls();
    c.gold = [] { return s_unlockFuzzWord; };
    c.storageGold = [] { return 0u; };
    c.quantity = [](uint32_t item) { return UnlockFuzzOf(item, [](const UnlockFuzzItem& i) { return i.quantity; }, 0); };
    return c;
}

uint32_t UnlockFuzzQuantity(uint32_t item) {
    return UnlockFuzzOf(item, [](const UnlockFuzzItem& i) { return i.quantity; }, 0);
}

// Runs as the start callback of FuzzFrameStart. It notes the active event context, whose property
// context the entry function and action 11 set again later, and it brings up the frame system on
// the fuzzer's device.
void UnlockFuzzStartContext(const EventHdr*, const void*) {
    s_unlockFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
}

// An odd first byte picks one of the edge values in the table; an even one takes the next byte as
// it is. The bytes 2, 77 thus give 77. The table adds values that no single byte can reach.
uint32_t UnlockFuzzNumber(FuzzReader& in) {
    static const uint32_t s_numbers[] = {0, 1, 2, 3, 5, 10, 37, 38, 40, 41, 250, 3436, 0x7FFFFFFF, 0xFFFFFFFF};
    return in.Byte() & 1 ? in.Pick(s_numbers) : in.Byte();
}

// Clicks a button of a page, or selects an entry of one of its lists.
void UnlockFuzzClick(FuzzReader& in, uint32_t page) {
    const uint32_t child = FrameGetChild(page, in.Byte() % 21);
    if (!child) return;
    if (FrameHasClass(child, UiCtlBtnProc) || FrameHasClass(child, CtlBtnProc)) {
        // A disabled button is left alone, as a player's click on it would do nothing.
        if (FrameIsEnabled(child)) CtlBtnClick(child);
        return;
    }
    if (FrameHasClass(child, UiCtlViewSkinProc)) {
        const uint32_t list = CtlViewGetPage(child);
        // The code is read before the list is looked at, so the same bytes are used up whether or
        // not an entry gets selected.
        const uint32_t code = UnlockFuzzNumber(in);
        // Selecting an entry that is not listed, or hidden, is the caller's mistake; the player cannot do it.
        if (list && FrameHasClass(list, CtlFrameListSelProc) && CtlFrameListGetItemFrameId(list, code) &&
            CtlFrameListIsItemShown(list, code))
            CtlFrameListSelectItem(list, code);
    }
}

// Runs one action. Records are built on the stack and broadcast by address, so they are valid only
// until the broadcast returns. Clicks take two of the twelve operations.
void UnlockFuzzAct(FuzzReader& in, const std::vector<uint32_t>& pages) {
    switch (in.Byte() % 12) {
    case 0: { // a hero list
        CharUiEntry entries[8] = {};
        const uint32_t count = in.Byte() % 9;
        // A braced list is evaluated left to right, so the operands are read from the input in the
        // order written and one input always builds the same entries. The count is at most 8, the
        // size of the array.
        for (uint32_t i = 0; i < count; ++i)
            entries[i] = {UnlockFuzzNumber(in), 0, 20, UnlockFuzzNumber(in), 0, in.Word(), in.Word(), in.Byte() & 3u};
        // The character module's records hold as many entries as they count; without entries any count.
        const bool none = (in.Byte() & 15) == 0;
        const CharUiEntryList list = {0, none ? in.Word() : count, none ? nullptr : entries};
        FrameBroadcastMsg(UI_MSG_CHAR_0B7, (uintptr_t)&list, nullptr);
        break;
    }
    case 1: { // an item stock
        uint32_t ids[12];
        const uint32_t count = in.Byte() % 13;
        for (uint32_t i = 0; i < count; ++i) ids[i] = in.Byte() % 24;
        // True when the low four bits are zero, which is 16 of the 256 byte values. The stock then
        // has a null list beside an arbitrary count, so a receiver cannot go by the count alone.
        const bool none = (in.Byte() & 15) == 0;
        // Seven of eight byte values give type 15; the rest take the next byte as the type. Most
        // stocks thus share one type, and some arrive with another.
        const CharUiIntList stock = {in.Byte() & 7 ? 15u : in.Byte(), none ? in.Word() : count, none ? nullptr : ids};
        FrameBroadcastMsg(UI_MSG_CHAR_0B8, (uintptr_t)&stock, nullptr);
        break;
    }
    case 2: { // a skill stock
        uint32_t a[6], b[6];
        const uint32_t countA = in.Byte() % 7, countB = in.Byte() % 7;
        for (uint32_t i = 0; i < countA; ++i) a[i] = UnlockFuzzNumber(in);
        for (uint32_t i = 0; i < countB; ++i) b[i] = UnlockFuzzNumber(in);
        const bool none = (in.Byte() & 15) == 0;
        // Only the first list can be null with a count that does not match. The second always
        // comes with its true length, which may be zero.
        const CharUiListsValue stock = {in.Byte() & 7 ? 16u : in.Byte(), none ? in.Word() : countA, none ? nullptr : a, countB, b};
        FrameBroadcastMsg(UI_MSG_CHAR_0BA, (uintptr_t)&stock, nullptr);
        break;
    }
    case 3: { // a replacement or a skill unlocked
        const uint32_t words[3] = {in.Byte() & 3 ? 15u : in.Byte(), uint32_t(in.Byte() % 24), uint32_t(in.Byte() % 24)};
        FrameBroadcastMsg(in.Byte() & 1 ? UI_MSG_CHAR_0BC : UI_MSG_SKILL_UNLOCK_SET, (uintptr_t)words, nullptr);
        break;
    }
    case 4: { // an outcome
        // The outcome is not tied to a request: it may name any type from 0 to 17 and any item,
        // and may come when no page has sent anything.
        const uint32_t words[2] = {uint32_t(in.Byte() % 18), uint32_t(in.Byte() % 24)};
        FrameBroadcastMsg(in.Byte() & 1 ? VN_UI_TRANSACTION_DONE : VN_UI_TRANSACTION_FAILED, (uintptr_t)words, nullptr);
        break;
    }
    case 5: { // points, gold, credits
        // The word is set before the three broadcasts, so a page that asks for its gold, stats or
        // credits again while handling one of them already gets the new values.
        s_unlockFuzzWord = in.Word();
        const uint32_t stat[1] = {in.Byte() & 1 ? 11u : 13u}, counter[3] = {uint32_t(in.Byte() % 46), 3, 1};
        const uint32_t gold[2] = {1, s_unlockFuzzWord};
        FrameBroadcastMsg(UI_MSG_CHAR_066, (uintptr_t)stat, nullptr);
        FrameBroadcastMsg(UI_MSG_ACCOUNT_COUNTER, (uintptr_t)counter, nullptr);
        FrameBroadcastMsg(UI_MSG_ITEM_0EC, (uintptr_t)gold, nullptr);
        break;
    }
    case 6: { // an item appears or changes
        const uint32_t item = in.Byte() % 24;
        // Written before the message goes out, so the pages find the new data when they look the
        // item up. An existing id is overwritten, which makes this a change. The element is
        // brought below 48: 250 becomes 10.
        s_unlockFuzzItems[item] = {in.Byte() & 1 ? 11u : in.Byte() % 12, UnlockFuzzNumber(in), UnlockFuzzNumber(in) % 48,
                                   uint32_t(in.Byte() % 13), uint32_t(in.Byte() % 44), UnlockFuzzNumber(in), in.Word()};
        const uint32_t record[4] = {1, item, uint32_t(in.Byte() % 8), 0};
        FrameBroadcastMsg(in.Byte() & 1 ? UI_MSG_ITEM_0EE : UI_MSG_ITEM_106, (uintptr_t)record, nullptr);
        break;
    }
    case 7: { // an item goes
        const uint32_t item = in.Byte() % 24;
        const uint32_t record[4] = {1, item, uint32_t(in.Byte() % 8), 0};
        // The message goes out while the item can still be looked up, and the item is erased
        // afterwards only half of the time. The pages thus also hear that an item went which still
        // exists, or one that never did.
        FrameBroadcastMsg(UI_MSG_ITEM_0F1, (uintptr_t)record, nullptr);
        if (in.Byte() & 1) s_unlockFuzzItems.erase(item);
        break;
    }
    case 8:
    case 9:
        // The list of pages is empty when the first byte chose none, and the remainder would then
        // divide by zero.
        if (!pages.empty()) UnlockFuzzClick(in, pages[in.Byte() % pages.size()]);
        break;
    case 10:
        // Sizes run from 0 to 1020 in steps of 4, so the pages are also laid out with no room at
        // all.
        if (!pages.empty()) FrameSetRect(pages[in.Byte() % pages.size()], {0, 0}, {(float)(in.Byte() * 4), (float)(in.Byte() * 4)});
        break;
    default:
        FuzzFramePass(in.Byte());
        // Sets this input's property context again, so the next action runs with it whatever the
        // frame pass left current.
        PropContextSet(s_unlockFuzzContext->property);
        break;
    }
}

} // namespace

// Runs one input from start to end: reset the statics, install the call tables, start the frame
// system, make the pages, run the actions, then take it all down. The tables are locals passed by
// address, so the setters are given null before the function returns.
int UnlockFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // Opened on the first input that gets this far and kept for the life of the process, not once
    // per input.
    static const HArchive s_archive = FuzzArchiveOpen("UnlockFuzz");
    (void)s_archive;
    s_unlockFuzzInput = data;
    s_unlockFuzzSize = size;
    FuzzReader in = {data, size, 0};
    // The statics are reset so that a run depends only on its own bytes and a failure can be
    // repeated from its input alone.
    s_unlockFuzzContext = nullptr;
    s_unlockFuzzItems.clear();
    s_unlockFuzzWord = 0;
    const VnCalls calls = UnlockFuzzCalls();
    const VnUnlockCalls unlockCalls = UnlockFuzzUnlockCalls();
    const GmCtlItemImageCalls image = GmCtlItemImageQuietCalls(UnlockFuzzQuantity);
    const GmGoldCalls gold = UnlockFuzzGoldCalls();
    const GmCtlSkListLocalCalls skillList = UnlockFuzzSkillListCalls();
    GmCtlSkListSetCallsForTest(&skillList);
    GmSkHelpersCalls helpers = GmSkHelpersDefaultCalls();
    helpers.prefFlag = [](uint32_t) { return 0u; };
    helpers.prefValue = [](uint32_t) { return 0u; };
    GmSkHelpersSetCallsForTest(&helpers);
    VnSetCallsForTest(&calls);
    VnUnlockSetCallsForTest(&unlockCalls);
    GmCtlItemImageSetCallsForTest(&image);
    GmGoldSetCallsForTest(&gold);
    FuzzFrameStart(UnlockFuzzStartContext);
    UNLOCK_FUZZ_CHECK(s_unlockFuzzContext != nullptr);
    PropContextSet(s_unlockFuzzContext->property);
    // The pages as the vendor window makes them, from the first byte's choice.
    std::vector<uint32_t> pages;
    // Bits 0 to 4 each choose a page, and the whole byte modulo 24 is also the last field of the
    // collect record. The value 31 makes all five pages and passes 7; the value 9 makes the hero
    // and collect pages and passes 9.
    const uint8_t which = in.Byte();
    const uint32_t rewards[3] = {1, 2, 3};
    // The records and the rewards stay in scope until after the pages are destroyed below, so the
    // addresses given to FrameCreate remain good for the pages' whole life.
    const CharUiDialogueChoice collect = {{CHAR_TRANSACTION_COLLECT, 5, 0, 1}, 1.0f, 3, rewards, nullptr, (uint32_t)(which % 24)};
    const CharUiDialogueChoice craft = {{CHAR_TRANSACTION_CRAFT, 5, 0, 1}, 1.0f, 3, rewards, nullptr, 0};
    const VnServiceRecord item = {CHAR_TRANSACTION_UNLOCK_ITEM, {}, 0, 0, nullptr};
    const VnServiceRecord skill = {CHAR_TRANSACTION_UNLOCK_SKILL, {}, 0, 0, nullptr};
    if (which & 1) pages.push_back(FrameCreate(0, 0, 0, VnUnlockHeroProc, 0, nullptr));
    if (which & 2) pages.push_back(FrameCreate(0, 0, 1, VnUnlockItemProc, (uintptr_t)&item, nullptr));
    if (which & 4) pages.push_back(FrameCreate(0, 0, 2, VnUnlockSkillProc, (uintptr_t)&skill, nullptr));
    if (which & 8) pages.push_back(FrameCreate(0, 0, 3, VnCollectProc, (uintptr_t)&collect, nullptr));
    if (which & 16) pages.push_back(FrameCreate(0, 0, 4, VnCraftProc, (uintptr_t)&craft, nullptr));
    for (uint32_t page : pages) FrameSetRect(page, {0, 0}, {600, 500});
    // At most 64 actions, fewer when the input runs out, which bounds the time one input can take.
    for (unsigned step = 0; in.More() && step < 64; ++step) UnlockFuzzAct(in, pages);
    for (uint32_t page : pages)
        if (FrameIsValid(page)) FrameDestroy(page);
    // Comes after the pages that use the cache are gone, and while the call tables still answer.
    VnElementCacheDestroy();
    PropContextSet(nullptr);
    // One more pass after the frames are destroyed, with the call tables still installed, so
    // anything it runs still gets this input's answers.
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    GmSkHelpersSetCallsForTest(nullptr);
    GmCtlSkListSetCallsForTest(nullptr);
    GmGoldSetCallsForTest(nullptr);
    GmCtlItemImageSetCallsForTest(nullptr);
    VnUnlockSetCallsForTest(nullptr);
    VnSetCallsForTest(nullptr);
    return 0;
}
