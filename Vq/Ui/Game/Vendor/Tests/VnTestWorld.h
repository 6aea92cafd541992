// VnTestWorld.h: the vendor tests' scripted item world (items with their type, quantity, element and place)
// behind the vendor calls table, and the Error lines the vendor code logged.
#pragma once

#include "Base/Rtl/Log.h"
#include <gtest/gtest.h>
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"

#include <map>
#include <string>
#include <vector>

// One scripted item. The defaults marked "none" equal what the calls answer for an unknown item:
// slot 9, profession 11, components 14. The inInventory flag answers itemInInventory, while
// inventoryItems reads the world's inventory list, so a test that needs both to agree must set
// both.
struct VnTestItem {
    uint32_t type = 0;
    uint32_t quantity = 1;
    uint32_t element = 0;
    bool inInventory = true;
    uint32_t equipSetMask = 0;
    uint32_t equipSlot = 9; // none
    std::u16string name;
    std::u16string description; // empty: none
    uint32_t value = 0;
    uint32_t flags = 0;
    bool customized = false;
    uint32_t profession = 11; // none
    uint32_t components = 14; // none
    uint32_t property603 = 0;
};

// One quote or price-check request as the page made it.
struct VnTestQuote {
    uint32_t kind;
    bool priceCheck;
    std::vector<uint32_t> given;
    std::vector<uint32_t> received;
    bool operator==(const VnTestQuote&) const = default;
};

// One vendor request as the page made it.
struct VnTestTransact {
    // Quantities stay empty when the page passed no quantity array, so comparing two requests also
    // tells "none given" from "given as 1".
    uint32_t kind, goldGiven;
    std::vector<uint32_t> given;
    std::vector<uint32_t> givenQuantities;
    uint32_t goldReceived;
    std::vector<uint32_t> received;
    std::vector<uint32_t> receivedQuantities;
    bool operator==(const VnTestTransact&) const = default;
};

// One call for an item's texts, as the element asked.
struct VnTestTextCall {
    uint32_t item, flags, count;
    bool operator==(const VnTestTextCall&) const = default;
};

// Everything one test scripts and everything the vendor code did in response. The item maps, gold
// and preferences are inputs read at call time; textCalls, transacts, quotes, cancels, sounds and
// errors grow in call order for the test to compare.
struct VnTestWorld {
    std::map<uint32_t, VnTestItem> items;
    std::vector<uint32_t> inventory; // bag and slot order
    std::vector<std::u16string> errors;
    std::vector<VnTestTextCall> textCalls;
    uint32_t inventoryId = 1;
    std::map<uint32_t, uint32_t> equipped;              // equipment slot -> item
    std::map<int32_t, uint32_t> bagItem;                // bag slot -> the bag's own item
    std::map<int32_t, std::vector<uint32_t>> bagSlots;  // bag slot -> items by slot (0 empty)
    std::map<uint32_t, uint32_t> prefs;                 // flag preferences
    // Keeps the coded names made by itemName, one list per item, so that a string handed out
    // outlives the call and asking for another item's name does not overwrite it.
    std::map<uint32_t, TArray<wchar>> codedNames;
    bool blocked = false; // the character module refuses requests
    std::vector<VnTestTransact> transacts;
    std::vector<uint32_t> sounds;
    uint32_t goldCarried = 0;
    std::vector<VnTestQuote> quotes;
    std::vector<uint32_t> cancels; // the kinds of cancelled quotes
    uint32_t primaryProfession = 0;

    static VnTestWorld*& Current() {
        static VnTestWorld* s_world;
        return s_world;
    }
    // Returns null for an unknown item, which the calls below turn into their fallback. The
    // pointer leads into the map and stays valid until that item is erased. A world must be
    // current.
    static const VnTestItem* Find(uint32_t item) {
        auto it = Current()->items.find(item);
        return it == Current()->items.end() ? nullptr : &it->second;
    }
    // Builds the table from lambdas that capture nothing and look up Current() on each call. The
    // same table therefore follows later changes to the world, and a test can add items or set
    // blocked after installing it.
    static VnCalls Calls() {
        VnCalls calls = {};
        calls.itemValid = [](uint32_t item) { return Find(item) != nullptr; };
        calls.itemType = [](uint32_t item) { return Find(item) ? Find(item)->type : 0u; };
        calls.itemQuantity = [](uint32_t item) { return Find(item) ? Find(item)->quantity : 0u; };
        calls.itemElement = [](uint32_t item) { return Find(item) ? Find(item)->element : 0u; };
        calls.itemInInventory = [](uint32_t item) { return Find(item) && Find(item)->inInventory; };
        calls.inventoryItems = [](TArray<uint32_t>* out) {
            out->Clear();
            for (uint32_t item : Current()->inventory) out->Add(item);
        };
        calls.itemEquipSetMask = [](uint32_t item) { return Find(item) ? Find(item)->equipSetMask : 0u; };
        calls.itemEquipSlot = [](uint32_t item) { return Find(item) ? Find(item)->equipSlot : 9u; };
        // The request is logged before the lookup, so questions about unknown items are recorded
        // too. Both outputs are set to null first; an empty description stays null, while an empty
        // name is still a valid empty string. The pointers lead into the item's own strings.
        calls.itemText = [](uint32_t item, uint32_t flags, uint32_t count, const wchar** name, const wchar** description) {
            Current()->textCalls.push_back({item, flags, count});
            *name = *description = nullptr;
            if (const VnTestItem* found = Find(item)) {
                *name = found->name.c_str();
                if (!found->description.empty()) *description = found->description.c_str();
            }
        };
        calls.inventoryId = [] { return Current()->inventoryId; };
        calls.equipped = [](uint32_t slot) {
            auto it = Current()->equipped.find(slot);
            return it == Current()->equipped.end() ? 0u : it->second;
        };
        calls.bagItemId = [](int32_t bag) {
            auto it = Current()->bagItem.find(bag);
            return it == Current()->bagItem.end() ? 0u : it->second;
        };
        calls.bagItems = [](int32_t bag, TArray<uint32_t>* out) {
            out->Clear();
            // A bag that was never scripted gets an empty entry from operator[] and so yields an
            // empty list. Zeros are passed on, since the position in the list is the slot number.
            for (uint32_t item : Current()->bagSlots[bag]) out->Add(item);
        };
        calls.itemName = [](uint32_t item, uint32_t) -> const wchar* {
            if (!Find(item)) return nullptr;
            // A coded string, as the item module gives: the name as the literal of text 8.
            TArray<wchar>& coded = Current()->codedNames[item];
            const TextArg args[] = {TextArg(TEXT_PARAM_STR1), TextArg(Find(item)->name.c_str()), TextArg(0u)};
            return TextFormatIntoList(&coded, 8, args);
        };
        calls.prefFlag = [](uint32_t pref) { return Current()->prefs[pref]; };
        calls.setPrefFlag = [](uint32_t pref, uint32_t value) { Current()->prefs[pref] = value; };
        calls.itemValue = [](uint32_t item) { return Find(item) ? Find(item)->value : 0u; };
        calls.itemFlags = [](uint32_t item) { return Find(item) ? Find(item)->flags : 0u; };
        calls.itemCustomized = [](uint32_t item) { return Find(item) && Find(item)->customized; };
        // A blocked world refuses before anything is recorded. Otherwise the arrays are copied,
        // with the byte quantities widened to 32 bits, because the caller's arrays may be gone
        // when the test looks.
        calls.transact = [](uint32_t kind, uint32_t goldGiven, unsigned giveCount, const uint32_t* given,
                            const uint8_t* quantities, uint32_t goldReceived, unsigned receiveCount,
                            const uint32_t* received, const uint8_t* receivedQuantities) {
            if (Current()->blocked) return false;
            VnTestTransact t = {kind, goldGiven, {}, {}, goldReceived, {}};
            for (unsigned i = 0; i < giveCount; ++i) {
                t.given.push_back(given[i]);
                if (quantities) t.givenQuantities.push_back(quantities[i]);
            }
            for (unsigned i = 0; i < receiveCount; ++i) {
                t.received.push_back(received[i]);
                if (receivedQuantities) t.receivedQuantities.push_back(receivedQuantities[i]);
            }
            Current()->transacts.push_back(t);
            return true;
        };
        calls.playSound = [](uint32_t fileId) { Current()->sounds.push_back(fileId); };
        calls.gold = [] { return Current()->goldCarried; };
        // Refuses like transact while blocked. The EXPECT lines hold for every page under test:
        // value and gold are 0 and at most 16 items go each way. A breach fails the test but the
        // quote is still recorded, so later checks can show what was asked.
        calls.requestQuote = [](uint32_t kind, bool priceCheck, uint32_t value, unsigned giveCount, const uint32_t* given,
                                uint32_t gold, unsigned receiveCount, const uint32_t* received) {
            if (Current()->blocked) return false;
            VnTestQuote q = {kind, priceCheck, std::vector<uint32_t>(given, given + giveCount),
                             std::vector<uint32_t>(received, received + receiveCount)};
            EXPECT_EQ(value, 0u);
            EXPECT_EQ(gold, 0u);
            EXPECT_LE(giveCount, 16u);
            EXPECT_LE(receiveCount, 16u);
            Current()->quotes.push_back(q);
            return true;
        };
        calls.cancelQuote = [](uint32_t kind) { Current()->cancels.push_back(kind); };
        calls.itemComponents = [](uint32_t item) { return Find(item) ? Find(item)->components : 14u; };
        calls.itemProfession = [](uint32_t item) { return Find(item) ? Find(item)->profession : 11u; };
        calls.itemProperty603 = [](uint32_t item) { return Find(item) ? Find(item)->property603 : 0u; };
        calls.primaryProfession = [] { return Current()->primaryProfession; };
        // The trainer's questions: no character state, skills outside any table, nothing sent.
        calls.secondaryProfession = [] { return 0u; };
        calls.controlledAgent = [] { return 0u; };
        calls.stat = [](uint32_t) { return 0u; };
        calls.playerFlags = [] { return 0u; };
        calls.missionFlags = [] { return 0u; };
        calls.missionType = [] { return 0u; };
        calls.skillInfo = [](uint32_t, uint32_t*, uint32_t*) { return false; };
        calls.skillUnlocked = [](uint32_t) { return false; };
        calls.learnSkill = [](uint32_t) { return false; };
        return calls;
    }
    // Keeps only error lines whose text begins with "Vn"; rfind with start 0 can match at the
    // front alone. The check on Current() lets lines logged without a world pass by.
    static unsigned Log(unsigned severity, const wchar* text) {
        if (severity == LOG_ERROR && Current() && std::u16string(text).rfind(u"Vn", 0) == 0)
            Current()->errors.push_back(text);
        return 0;
    }
};

// Installs a world for one test and removes it again.
class VnTestWorldScope {
public:
    // The world is set before the table and the log handler go in, so neither can run without one.
    // The destructor undoes this in reverse. It resets to null, not to an earlier world, so scopes
    // must not be nested.
    explicit VnTestWorldScope(VnTestWorld* world) : m_calls(VnTestWorld::Calls()) {
        VnTestWorld::Current() = world;
        VnSetCallsForTest(&m_calls);
        LogAddHandler(VnTestWorld::Log);
    }
    ~VnTestWorldScope() {
        LogRemoveHandler(VnTestWorld::Log);
        VnSetCallsForTest(nullptr);
        VnTestWorld::Current() = nullptr;
    }

private:
    // Installed by address, so it must live as long as the scope does.
    VnCalls m_calls;
};
