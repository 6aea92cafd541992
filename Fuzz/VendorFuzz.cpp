// VendorFuzz.cpp: the vendor pages' inputs from outside: quantity pickers of any step, maximum and initial
// value fed arbitrary typed texts, spinner steps, ends of editing and the owner's messages; the element cache
// fed items of any type, element and quantity that are added, removed and changed; and the vendor window fed
// announcements of any kind, price scale and item list, with its buy and sell pages clicked and answered by
// outcome, gold, item, price-list, quote, learned-skill and stat broadcasts of any content; and the tabard
// pickers fed guild capes of any words. Nothing may assert; a picker's value always lies where its clamp puts
// it (at most the maximum, at least the step unless the maximum is below it), every element's walk ends,
// listing only items that were made, and a tabard picker writes only words inside the cape's ranges.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPages.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiCtlSpinner.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/Vendor/VnBuy.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnGuildLocal.h"
#include "Vq/Ui/Game/Vendor/VnTabard.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/UiMsg/UiMsg.h"
#include "Vq/Ui/Game/Vendor/VnElementCache.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnQuantity.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The input now running, kept for the report of VENDOR_FUZZ_CHECK, since the checks sit in helpers
// that are not given the raw bytes.
const uint8_t* s_vendorFuzzInput = nullptr;
size_t s_vendorFuzzSize = 0;

// The condition is evaluated exactly once. VendorFuzzCheckCache relies on this, as one of its
// conditions also advances a counter.
#define VENDOR_FUZZ_CHECK(ok)                                                                                \
    ((ok) ? (void)0 : FuzzCheckFailed("VendorFuzz", #ok, __LINE__, s_vendorFuzzInput, s_vendorFuzzSize))

EventContext* s_vendorFuzzContext = nullptr;
// Besides the gold this feeds professions, stats, player flags and mission data. With 250 the
// primary profession is 10, the secondary 3, stat 13 is 1, the other stats are 10 and the mission
// type is 0.
uint32_t s_vendorFuzzGold = 0;
// The answer given to transact, requestQuote and learnSkill alike, so that the pages also meet
// requests that could not be sent.
bool s_vendorFuzzSends = true;

// An item can exist without being in the inventory, as goods on offer do, hence the separate flag.
// Slot, value, flags, components and profession are not stored but derived from the three numbers.
struct VendorFuzzItem {
    uint32_t type, quantity, element;
    bool inInventory;
};
// Keyed by item id; the actions make ids 0 to 15. Other ids, such as the bag items 20 and 21, are
// never found here.
std::map<uint32_t, VendorFuzzItem> s_vendorFuzzItems;

const VendorFuzzItem* VendorFuzzFind(uint32_t item) {
    auto it = s_vendorFuzzItems.find(item);
    return it == s_vendorFuzzItems.end() ? nullptr : &it->second;
}

// Builds the answers the vendor pages get in place of the game's. An item that was not made gets a
// fixed fallback, mostly zero, so an unknown id from an announcement has a defined answer
// everywhere.
VnCalls VendorFuzzCalls() {
    VnCalls calls = {};
    calls.itemValid = [](uint32_t item) { return VendorFuzzFind(item) != nullptr; };
    calls.itemType = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->type : 0u; };
    calls.itemQuantity = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->quantity : 0u; };
    calls.itemElement = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->element : 0u; };
    calls.itemInInventory = [](uint32_t item) { return VendorFuzzFind(item) && VendorFuzzFind(item)->inInventory; };
    calls.inventoryItems = [](TArray<uint32_t>* out) {
        out->Clear();
        for (const auto& [item, data] : s_vendorFuzzItems)
            if (data.inInventory) out->Add(item);
    };
    // The set mask is the low bit of the quantity and the slot is the element modulo 10. An item
    // of quantity 3 and element 23 has mask 1 and slot 3, and an unknown item reports slot 9.
    calls.itemEquipSetMask = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->quantity & 1 : 0u; };
    calls.itemEquipSlot = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->element % 10 : 9u; };
    calls.itemText = [](uint32_t, uint32_t, uint32_t, const wchar** name, const wchar** description) {
        *name = nullptr;
        *description = nullptr;
    };
    calls.inventoryId = [] { return 1u; };
    // Slot 2 always holds item 3, even while item 3 has not been made. The pages can therefore be
    // told of an equipped item that itemValid denies.
    calls.equipped = [](uint32_t slot) { return slot == 2 ? 3u : 0u; };
    calls.bagItemId = [](int32_t bag) { return bag >= 0 && bag < 2 ? 20u + (uint32_t)bag : 0u; };
    calls.bagItems = [](int32_t bag, TArray<uint32_t>* out) {
        out->Clear();
        // Bag 0 has eight places, for the items 4 to 11, and an absent item leaves a zero so that
        // the others keep their places. With only 4 and 6 made the list is 4, 0, 6, 0, 0, 0, 0, 0.
        // The other bags are empty.
        if (bag == 0)
            for (uint32_t item = 4; item < 12; ++item) out->Add(VendorFuzzFind(item) ? item : 0u);
    };
    calls.itemName = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
    calls.prefFlag = [](uint32_t) { return 1u; };
    calls.setPrefFlag = [](uint32_t, uint32_t) {};
    // The product wraps at 32 bits, so values span the whole range. Element 1 is worth 1000003,
    // and element 0xFFFFFFFF is worth 4293967293.
    calls.itemValue = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->element * 1000003u : 0u; };
    // Moves the type up to the flag bits from 15 on, so each type switches on a different set of
    // flags. Type 8 gives 0x40000.
    calls.itemFlags = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->type << 15 : 0u; };
    calls.itemCustomized = [](uint32_t item) { return VendorFuzzFind(item) && VendorFuzzFind(item)->type == 1; };
    calls.transact = [](uint32_t, uint32_t, unsigned, const uint32_t*, const uint8_t*, uint32_t, unsigned, const uint32_t*,
                        const uint8_t*) { return s_vendorFuzzSends; };
    calls.playSound = [](uint32_t) {};
    calls.gold = [] { return s_vendorFuzzGold; };
    calls.requestQuote = [](uint32_t, bool, uint32_t, unsigned giveCount, const uint32_t*, uint32_t, unsigned receiveCount,
                            const uint32_t*) {
        // Checked where the quote request leaves the page. A breach stops the process at once with
        // a trap and does not go through FuzzCheckFailed.
        if (giveCount > 16 || receiveCount > 16) __builtin_trap();
        return s_vendorFuzzSends;
    };
    calls.cancelQuote = [](uint32_t) {};
    // Components and profession both follow the element. Element 23 gives 7 and 11, and this 11 is
    // the same profession an unknown item reports.
    calls.itemComponents = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->element % 16 : 14u; };
    calls.itemProfession = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->element % 12 : 11u; };
    calls.itemProperty603 = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->quantity & 2 : 0u; };
    calls.primaryProfession = [] { return s_vendorFuzzGold % 12; };
    calls.secondaryProfession = [] { return s_vendorFuzzGold % 13; };
    calls.controlledAgent = [] { return 9u; };
    calls.stat = [](uint32_t stat) { return stat == 13 ? s_vendorFuzzGold % 3 : s_vendorFuzzGold % 40; };
    calls.playerFlags = [] { return s_vendorFuzzGold; };
    calls.missionFlags = [] { return s_vendorFuzzGold & 0x40000; };
    calls.missionType = [] { return s_vendorFuzzGold % 5; };
    calls.skillInfo = [](uint32_t skill, uint32_t* related, uint32_t* flags) {
        // Ids 1 to 3435 exist; a refused id leaves both outputs unwritten. Skill 15 gets related 5
        // and flags 0x10, and skill 7 gets related 3436, which this call refuses, and flags
        // 0x400000.
        if (!skill || skill >= 3436) return false;
        *related = skill % 3 ? 3436 : skill / 3;
        *flags = skill % 5 ? 0x400000 : 0x10;
        return true;
    };
    calls.skillUnlocked = [](uint32_t skill) { return (skill & 1) != 0; };
    calls.learnSkill = [](uint32_t) { return s_vendorFuzzSends; };
    return calls;
}

// A plain function because GmCtlItemImageQuietCalls takes the quantity lookup as its argument. It
// gives the same answer as itemQuantity in the main table.
uint32_t VendorFuzzQuantity(uint32_t item) {
    return VendorFuzzFind(item) ? VendorFuzzFind(item)->quantity : 0u;
}

// The skill list on the trainer's page: a player without heroes or stored preferences.
GmCtlSkListLocalCalls VendorFuzzSkillListCalls() {
    GmCtlSkListLocalCalls c = {};
    c.primaryProfession = [](uint32_t) { return s_vendorFuzzGold % 11; };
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

GmGoldCalls VendorFuzzGoldCalls() {
    // The defaults stay in force for all but the three calls replaced here. Gold reads the same
    // static as VnCalls, so the gold controls and the pages show one amount.
    GmGoldCalls c = GmGoldDefaultCalls();
    c.gold = [] { return s_vendorFuzzGold; };
    c.storageGold = [] { return 0u; };
    c.quantity = [](uint32_t item) { return VendorFuzzFind(item) ? VendorFuzzFind(item)->quantity : 0u; };
    return c;
}

// An announcement as the character module builds one for a list service: the head, a scale, the ids.
void VendorFuzzAnnounce(FuzzReader& in, uint32_t window) {
    uint32_t ids[8];
    // The count runs from 0 to 8, so it never passes the arrays of eight here and below. The ids
    // may repeat and may name items that were not made.
    const uint32_t count = in.Byte() % 9;
    for (uint32_t i = 0; i < count; ++i) ids[i] = in.Byte() % 16;
    const uint32_t kindByte = in.Byte();
    // Bytes below 200 give a kind from 0 to 17, for example 199 gives 1. The other 56 values take
    // a full word, so the window also meets kinds it does not know.
    const uint32_t kind = kindByte < 200 ? kindByte % 18 : in.Word();
    float scale = 1.0f;
    if (in.Byte() & 1) {
        const uint32_t bits = in.Word();
        // Copies the bits of a word into the float, so every pattern can come up, negative values,
        // infinities and NaN among them. The word 0x7FC00000, for one, is a NaN.
        std::memcpy(&scale, &bits, sizeof(scale));
    }
    const CharUiDialogueHead head = {kind, 5, in.Word(), in.Byte() & 1u};
    // Each kind comes in the record the character module makes for it.
    if (kind == CHAR_TRANSACTION_LEARN_SKILL) {
        CharUiDialogueFlagged skills[8];
        // Spreads the small ids over the skills: 3 with a byte of 20 gives 1520. The highest
        // result, 7755, lies well beyond 3435, the last id skillInfo accepts.
        for (uint32_t i = 0; i < count; ++i) skills[i] = {ids[i] * 500 + in.Byte(), in.Byte() & 1u};
        const CharUiDialogueChoices record = {head, count, skills};
        FrameSendMsg(window, VN_FRAME_MSG_ADD_SERVICE, (uintptr_t)&record, nullptr);
    } else if (kind == CHAR_TRANSACTION_TRADE_BUY || kind == CHAR_TRANSACTION_TRADE_SELL) {
        // Trade services carry bare words and no list. Half of the time the first is 257,
        // otherwise 0 to 15; the second is any word or 0 to 11. The ids and the scale read above
        // are not used for these kinds.
        const CharUiDialogueWords record = {head, {in.Byte() & 1 ? 257u : in.Byte() % 16, in.Byte() & 1 ? in.Word() : in.Byte() % 12u, 0}};
        FrameSendMsg(window, VN_FRAME_MSG_ADD_SERVICE, (uintptr_t)&record, nullptr);
    } else {
        // All remaining kinds, unknown ones included, get the record with a scale and an id list.
        // Like the other records it lives on the stack, so its addresses are valid only until
        // FrameSendMsg returns.
        const CharUiDialogueChoice record = {head, scale, count, ids, nullptr, 0};
        FrameSendMsg(window, VN_FRAME_MSG_ADD_SERVICE, (uintptr_t)&record, nullptr);
    }
}

// Clicks a child of one of the window's pages.
void VendorFuzzClickPage(FuzzReader& in, uint32_t window) {
    // The caller has tested that the window is valid. A page or child that is not there ends the
    // action, though its byte has been read.
    const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VN_FRAME_CHILD_PAGES), in.Byte() % 4);
    if (!page) return;
    const uint32_t child = FrameGetChild(page, in.Byte() % 24);
    if (child && FrameHasClass(child, UiCtlBtnProc) && FrameIsEnabled(child)) CtlBtnClick(child);
}

// Start callback of FuzzFrameStart: saves the active event context for the entry function, which
// takes the property context from it, and then starts the frame system on the fuzzer's device.
void VendorFuzzStart(const EventHdr*, const void*) {
    s_vendorFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
}

uint32_t VendorFuzzNumber(FuzzReader& in) {
    // Values at the edges where clamping and 32-bit sums go wrong first. Unlike a raw byte, each
    // pick is zero, small, or close to a limit.
    static const uint32_t s_numbers[] = {0, 1, 2, 3, 5, 10, 23, 250, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
    return in.Pick(s_numbers);
}

// A typed text: digits mostly, anything sometimes, up to beyond the edit's capacity.
std::vector<wchar> VendorFuzzText(FuzzReader& in) {
    std::vector<wchar> text;
    const unsigned count = in.Byte() % 24;
    for (unsigned i = 0; i < count && in.More(); ++i) {
        // Values below 200 become digits, 57 giving a 7; the next twenty become spaces, and the
        // rest any character unit. Most texts thus parse as numbers, and up to 23 digits reach far
        // past 32 bits.
        const uint8_t b = in.Byte();
        text.push_back(b < 200 ? (wchar)(u'0' + b % 10) : b < 220 ? u' ' : (wchar)in.Unit());
    }
    // The text is handed on as a bare pointer, so it needs its own terminator, which also makes an
    // empty text valid.
    text.push_back(0);
    return text;
}

// The fuzzer's own note of the step and maximum a picker was last given. The check compares the
// picker's value with these and not with what the picker reports, so a lost setting shows up.
struct VendorFuzzPicker {
    uint32_t frame, step, maximum;
};

void VendorFuzzCheckPicker(const VendorFuzzPicker& p) {
    if (!p.frame || !FrameIsValid(p.frame)) return;
    // A value already within its limits does not change when clamped again. With step 3 and
    // maximum 10 a value of 12 would be clamped to 10, and as 12 is neither the maximum nor the
    // step, the check fails.
    const uint32_t value = VnQuantityGetValue(p.frame);
    // A step of zero counts as one, or the limits tested here would differ from those used for a
    // picker given a zero step.
    const uint32_t step = p.step ? p.step : 1;
    // A step up past 32 bits with a maximum below the step gives the step itself.
    VENDOR_FUZZ_CHECK(value == VnQuantityClamp(value, step, p.maximum) || value == p.maximum || value == step);
}

// Every walk ends and lists only the fuzzer's own items (ids below 16).
void VendorFuzzCheckCache() {
    if (!VnElementCacheExists()) return;
    for (uint32_t element = 0; element < VN_ELEMENTS; ++element) {
        // Each element's walk starts from a zero cursor, which the call moves on. An id of 0 ends
        // the walk.
        uint32_t cursor = 0;
        unsigned count = 0;
        while (uint32_t item = VnElementCacheEnumItems(element, &cursor)) {
            VENDOR_FUZZ_CHECK(item < 16);
            // The limit turns a walk that never ends into a reported failure: the count is raised
            // first, so the 4097th item trips it.
            VENDOR_FUZZ_CHECK(++count <= 4096);
        }
    }
}

// Runs one action, then checks the chosen picker and the whole cache. While pickers exist, the
// first byte chooses one, whether or not the operation uses it, and the next byte gives the
// operation.
void VendorFuzzAct(FuzzReader& in, std::vector<VendorFuzzPicker>* pickers, uint32_t* window) {
    // Points into the vector, so it must not be used after a picker has been added, as that may
    // move the elements.
    VendorFuzzPicker* picker = pickers->empty() ? nullptr : &(*pickers)[in.Byte() % pickers->size()];
    const bool live = picker && picker->frame && FrameIsValid(picker->frame);
    const uint8_t op = in.Byte() % 18;
    switch (op) {
    case 0: {
        const VnQuantityCreate create = {VendorFuzzNumber(in), VendorFuzzNumber(in), VendorFuzzNumber(in)};
        // Without a record the picker is created from a null parameter, and the note below then
        // expects a step and a maximum of 1.
        const bool withRecord = in.Byte() & 1;
        if (const uint32_t made =
                FrameCreate(0, 0, 0, VnQuantityFrameProc, withRecord ? (uintptr_t)&create : 0, nullptr))
            pickers->push_back({made, withRecord ? create.step : 1, withRecord ? create.maximum : 1});
        // Returns instead of breaking because push_back may have moved the vector's storage, which
        // would leave picker dangling at the check after the switch.
        return;
    }
    case 1:
        if (live) {
            const std::vector<wchar> text = VendorFuzzText(in);
            const uint32_t edit = FrameGetChild(picker->frame, VN_QUANTITY_CHILD_EDIT);
            CtlEditSetText(edit, text.data());
            // Sends the change notice an edit gives when its text is typed, so the picker parses
            // the new text before its value is checked below.
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        }
        break;
    case 2:
        // The picker may be at any value here, even next to the 32-bit limit, where a step up
        // wraps; this is why the check also accepts the step itself.
        if (live)
            FrameNotify(FrameGetChild(picker->frame, VN_QUANTITY_CHILD_SPINNER),
                        in.Byte() & 1 ? UI_CTL_SPINNER_NOTIFY_UP : UI_CTL_SPINNER_NOTIFY_DOWN, 0, 0);
        break;
    case 3:
        if (live) FrameNotify(FrameGetChild(picker->frame, VN_QUANTITY_CHILD_EDIT), 9 + in.Byte() % 4, 0, 0);
        break;
    case 4:
        if (live) {
            const uint32_t value = VendorFuzzNumber(in);
            switch (in.Byte() % 3) {
            case 0:
                FrameSendMsg(picker->frame, VN_QUANTITY_MSG_SET_STEP, value, nullptr);
                picker->step = value;
                // The value is not re-clamped by a new step; the check holds again after the next change.
                FrameSendMsg(picker->frame, VN_QUANTITY_MSG_SET_VALUE, VnQuantityGetValue(picker->frame), nullptr);
                break;
            case 1:
                // No SET_VALUE follows, unlike after a new step. The check after the switch
                // therefore expects the picker to fit its value to the new maximum on its own.
                FrameSendMsg(picker->frame, VN_QUANTITY_MSG_SET_MAXIMUM, value, nullptr);
                picker->maximum = value;
                break;
            default:
                VnQuantitySetValue(picker->frame, value);
                break;
            }
        }
        break;
    case 5: { // an item appears or changes
        const uint32_t item = in.Byte() % 16;
        // Half of the items get the type the element cache is about. Seven in eight get an element
        // below VN_ELEMENTS, the others an edge value that may lie far outside. Three in four are
        // in the inventory.
        VendorFuzzItem data = {in.Byte() & 1 ? VN_ELEMENT_ITEM_TYPE : in.Byte(), VendorFuzzNumber(in),
                               in.Byte() % 8 ? in.Byte() % VN_ELEMENTS : VendorFuzzNumber(in), (in.Byte() & 3) != 0};
        // Changes only the fuzzer's stock and tells nobody. The cache and the window learn of it
        // through later actions, if at all, so they are also tested while their knowledge is out
        // of date.
        s_vendorFuzzItems[item] = data;
        break;
    }
    case 6:
        // The cache may still list the id afterwards; lookups then give the fallback answers of an
        // unknown item.
        s_vendorFuzzItems.erase(in.Byte() % 16);
        break;
    case 7:
        // Switches the cache between existing and not, so the window's pages run in both states. A
        // cache made now starts from whatever inventoryItems and the other calls report at this
        // moment.
        if (VnElementCacheExists()) VnElementCacheDestroy();
        else VnElementCacheCreate();
        break;
    case 8:
        // The cache calls are made only while a cache exists. The id may be one that was never
        // made, has been erased or was added before.
        if (VnElementCacheExists()) VnElementCacheAddItem(in.Byte() % 16);
        break;
    case 9:
        if (VnElementCacheExists()) VnElementCacheRemoveItem(in.Byte() % 16);
        break;
    case 10:
        if (VnElementCacheExists()) VnElementCacheUpdateItem(in.Byte() % 16);
        break;
    case 11: { // a trader's price list or firm quote
        uint32_t ids[20], prices[20];
        // Up to 20 entries, the size of both arrays, with ids that may repeat. They are read
        // before the choice below, so the input is used up alike when a single quote is sent
        // instead.
        const uint32_t count = in.Byte() % 21;
        for (uint32_t i = 0; i < count; ++i) {
            ids[i] = in.Byte() % 16;
            prices[i] = VendorFuzzNumber(in);
        }
        if (in.Byte() & 1) {
            const CharUiIntListPairs list = {uint32_t(in.Byte() % 18), count, ids, prices};
            FrameBroadcastMsg(VN_UI_PRICE_LIST, (uintptr_t)&list, nullptr);
        } else {
            const uint32_t quote[2] = {uint32_t(in.Byte() % 16), VendorFuzzNumber(in)};
            FrameBroadcastMsg(VN_UI_QUOTE, (uintptr_t)quote, nullptr);
        }
        break;
    }
    case 12:
        // The window is made by the first announcement and made again if it has gone. Its id is
        // held by the entry function, so it lasts across actions.
        if (!*window || !FrameIsValid(*window)) *window = FrameCreate(0, 0, 74, VnFrameProc, 0, nullptr);
        if (*window) VendorFuzzAnnounce(in, *window);
        break;
    case 13: {
        // The type runs from 0 to 17 and the item from 0 to 23, past the ids that can exist, and
        // neither has to match a request that was sent.
        const uint32_t record[2] = {uint32_t(in.Byte() % 18), uint32_t(in.Byte() % 24)};
        const uint8_t which = in.Byte() % 6;
        if (which < 4) {
            FrameBroadcastMsg(which & 1 ? VN_UI_TRANSACTION_FAILED : VN_UI_TRANSACTION_DONE, (uintptr_t)record, nullptr);
            break;
        }
        // The trainer's broadcasts: a skill learned (any id), the skill points or another stat changed.
        const uint32_t skill[3] = {in.Byte() & 1 ? in.Word() : uint32_t(in.Byte()) * 13, 0, 0xFFFFFFFF};
        const uint32_t stat[1] = {uint32_t(in.Byte() % 16)};
        FrameBroadcastMsg(which == 4 ? UI_MSG_CHAR_051 : UI_MSG_CHAR_066, which == 4 ? (uintptr_t)skill : (uintptr_t)stat,
                          nullptr);
        break;
    }
    case 14: {
        // Set before the broadcast, so a page that reads its gold again while handling it gets the
        // new amount. Sending fails for one byte value in four. The 1 in the record is the id that
        // inventoryId returns.
        s_vendorFuzzGold = VendorFuzzNumber(in);
        s_vendorFuzzSends = (in.Byte() & 3) != 0;
        const uint32_t record[2] = {1, s_vendorFuzzGold};
        FrameBroadcastMsg(UI_MSG_ITEM_0EC, (uintptr_t)record, nullptr);
        break;
    }
    case 15: {
        static const uint32_t s_itemMsgs[] = {UI_MSG_ITEM_0EE, UI_MSG_ITEM_0EF, UI_MSG_ITEM_0F1, UI_MSG_ITEM_0F2,
                                              UI_MSG_ITEM_106, UI_MSG_ITEM_0E3, UI_MSG_ITEM_0E6};
        // One record in eight names inventory 2, while inventoryId returns 1, so the pages also
        // hear of an inventory that is not the player's. The stock is not touched: a message may
        // report an item that does not exist or did not change.
        const uint32_t record[4] = {in.Byte() & 7 ? 1u : 2u, uint32_t(in.Byte() % 16), uint32_t(in.Byte() % 8),
                                    uint32_t(in.Byte() % 8)};
        FrameBroadcastMsg(s_itemMsgs[in.Byte() % 7], (uintptr_t)record, nullptr);
        break;
    }
    case 16:
        if (*window && FrameIsValid(*window)) VendorFuzzClickPage(in, *window);
        break;
    case 17: { // a guild cape of any words read by a tabard picker (at creation or later), randomized, written
        uint32_t cape[VN_GUILD_CAPE_WORDS];
        // Half of the words are arbitrary and half are single bytes, so both wild values and ones
        // near the valid ranges reach the pickers.
        for (uint32_t& word : cape) word = in.Byte() & 1 ? in.Word() : in.Byte();
        static const FrameProc s_tabardPickers[] = {VnGuildTabardColorProc, VnGuildTabardPatternProc,
                                                    VnGuildTabardEmblemProc};
        const bool atCreation = in.Byte() & 1;
        const uint32_t made =
            FrameCreate(0, 0, 0, s_tabardPickers[in.Byte() % 3], atCreation ? (uintptr_t)cape : 0, nullptr);
        if (!made) break;
        if (!atCreation) FrameSendMsg(made, VN_TABARD_PICKER_MSG_READ, (uintptr_t)cape, nullptr);
        if (in.Byte() & 1) FrameSendMsg(made, VN_TABARD_PICKER_MSG_RANDOMIZE, 0, nullptr);
        // Starts at zero so that words the picker does not write pass the range checks below, and
        // a failure can only come from a word it wrote.
        uint32_t written[VN_GUILD_CAPE_WORDS] = {0, 0, 0, 0, 0, 0, 0};
        FrameSendMsg(made, VN_TABARD_PICKER_MSG_WRITE, 0, written);
        // Whatever came, the words a picker writes stay inside the cape's ranges.
        for (unsigned word :
             {VN_TABARD_WORD_BACKGROUND, VN_TABARD_WORD_PATTERN_COLOR, VN_TABARD_WORD_EMBLEM_COLOR})
            VENDOR_FUZZ_CHECK(written[word] < VN_TABARD_COLORS * VN_TABARD_BRIGHTNESS);
        VENDOR_FUZZ_CHECK(written[VN_TABARD_WORD_PATTERN] < VN_TABARD_PATTERNS);
        VENDOR_FUZZ_CHECK(written[VN_TABARD_WORD_VARIANT] < VN_TABARD_VARIANTS);
        VENDOR_FUZZ_CHECK(written[VN_TABARD_WORD_EMBLEM] < VN_TABARD_EMBLEMS);
        // This picker lives for one action only and is not added to the list, which holds quantity
        // pickers.
        FrameDestroy(made);
        break;
    }
    default:
        if (live && (in.Byte() & 1)) {
            // Why: frame ids are reused; the fuzzer's note of a destroyed picker must not name a later frame.
            FrameDestroy(picker->frame);
            picker->frame = 0;
        }
        FuzzFramePass(in.Byte());
        PropContextSet(s_vendorFuzzContext->property);
        break;
    }
    // Uses the state from before the switch, so a picker that was not live then is not checked.
    if (live) VendorFuzzCheckPicker(*picker);
    VendorFuzzCheckCache();
}

} // namespace

// Runs one input: reset, install the call tables, start the frame system, act, and take all of it
// down in turn. The tables are locals passed by address, so every setter is given null again
// before they go out of scope.
int VendorFuzzOneInput(const uint8_t* data, size_t size) {
    // Longer inputs are dropped before anything is set up, so there is nothing to undo.
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("VendorFuzz");
    (void)s_archive;
    s_vendorFuzzInput = data;
    s_vendorFuzzSize = size;
    FuzzReader in = {data, size, 0};
    s_vendorFuzzContext = nullptr;
    // Items, gold and the send answer are reset so that nothing carries over from an earlier
    // input, and a failure repeats from its own bytes.
    s_vendorFuzzItems.clear();
    s_vendorFuzzGold = 0;
    s_vendorFuzzSends = true;
    const VnCalls calls = VendorFuzzCalls();
    const GmCtlItemImageCalls image = GmCtlItemImageQuietCalls(VendorFuzzQuantity);
    const GmGoldCalls gold = VendorFuzzGoldCalls();
    const GmCtlSkListLocalCalls skillList = VendorFuzzSkillListCalls();
    // All tables are installed before the frame system starts, so no frame is ever created without
    // them.
    GmCtlSkListSetCallsForTest(&skillList);
    GmSkHelpersCalls helpers = GmSkHelpersDefaultCalls();
    helpers.prefFlag = [](uint32_t) { return 0u; };
    helpers.prefValue = [](uint32_t) { return 0u; };
    GmSkHelpersSetCallsForTest(&helpers);
    VnSetCallsForTest(&calls);
    GmCtlItemImageSetCallsForTest(&image);
    GmGoldSetCallsForTest(&gold);
    FuzzFrameStart(VendorFuzzStart);
    VENDOR_FUZZ_CHECK(s_vendorFuzzContext != nullptr);
    PropContextSet(s_vendorFuzzContext->property);
    std::vector<VendorFuzzPicker> pickers;
    // Zero until an announcement makes the window, so inputs without one test the pickers and the
    // cache alone.
    uint32_t window = 0;
    // Stops when the input is used up or after 64 actions, which bounds both the run time and the
    // number of pickers.
    for (unsigned step = 0; in.More() && step < 64; ++step) VendorFuzzAct(in, &pickers, &window);
    if (window && FrameIsValid(window)) FrameDestroy(window);
    for (const VendorFuzzPicker& p : pickers)
        if (p.frame && FrameIsValid(p.frame)) FrameDestroy(p.frame);
    // Follows the window, whose pages may use the cache, and comes before the call tables are
    // removed.
    VnElementCacheDestroy();
    PropContextSet(nullptr);
    // Runs after all frames are destroyed but with the calls still installed, so work done in this
    // pass can still ask for items and gold.
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    GmSkHelpersSetCallsForTest(nullptr);
    GmCtlSkListSetCallsForTest(nullptr);
    GmGoldSetCallsForTest(nullptr);
    GmCtlItemImageSetCallsForTest(nullptr);
    VnSetCallsForTest(nullptr);
    return 0;
}
