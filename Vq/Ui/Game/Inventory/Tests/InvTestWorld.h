// InvTestWorld.h: what the inventory windows' tests share: a scripted item world behind the windows' calls
// (items with their types, flags and places, five basic bags, the trade offer, preference 9), every request
// and sound recorded as a line, and a fixture over the frame toolkit with a listener for the windows'
// broadcasts.
#pragma once

#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmPosseRoster.h"
#include "Vq/Ui/Game/Inventory/InvEquipment.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"

#include <map>
#include <string>
#include <vector>

struct InvTestItem {
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t quantity = 1;
    uint32_t equipMask = 0; // 0: not equippable
    uint32_t equipSlot = ITEM_EQUIP_SLOTS;
    uint32_t ownBag = ITEM_BAG_SLOTS; // a bag item in use: its bag slot
    uint32_t ownCount = 0;
    uint32_t setMask = 0;
    uint32_t inventory = 1;
    uint32_t property603 = 0;
    uint32_t toolKind = 10;
    uint32_t formula = 1498;
    uint32_t dye = 0;
    bool fits = false; // an upgrade fits any target
};

struct InvTestWorld {
    std::map<uint32_t, InvTestItem> items;
    std::vector<uint32_t> bags[ITEM_BAG_SLOTS]; // each bag's slots
    uint32_t bagItem[ITEM_BAG_SLOTS] = {};
    std::vector<uint32_t> offered;
    std::vector<std::string> calls;
    uint32_t pref9 = 0;
    bool mobile = false;
    uint32_t controlled = 500;
    uint32_t overlays = 0; // overlay textures handed out

    // A bag of count slots in bagSlot opened by bag item bagItemId.
    void AddBag(uint32_t bagSlot, uint32_t bagItemId, unsigned count) {
        bags[bagSlot].assign(count, 0);
        bagItem[bagSlot] = bagItemId;
        InvTestItem& bag = items[bagItemId];
        bag.type = ITEM_TYPE_BAG;
        bag.ownBag = bagSlot;
    }
    void Put(uint32_t bagSlot, unsigned slot, uint32_t item, const InvTestItem& data) {
        items[item] = data;
        bags[bagSlot][slot] = item;
        for (uint32_t b = 0; b < ITEM_BAG_SLOTS; ++b)
            if (bagItem[b] && items.count(bagItem[b])) items[bagItem[b]].ownCount = 0;
        for (uint32_t b = 0; b < ITEM_BAG_SLOTS; ++b)
            for (uint32_t held : bags[b])
                if (held && bagItem[b]) ++items[bagItem[b]].ownCount;
    }
    std::string Calls() {
        std::string joined;
        for (const std::string& call : calls) joined += (joined.empty() ? "" : ", ") + call;
        calls.clear();
        return joined;
    }
};

// The world behind InvCallsGet while a test runs.
InvTestWorld*& InvTestWorldCurrent();
InvCalls InvTestCalls();

// The fixture: the world's calls in place, a parent frame of 1000 x 800 and a listener frame subscribed
// to the windows' request broadcasts, each logged into the world's calls.
class InvTest : public FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A child of the parent of proc and createParam, placed at 10, 10 with size.
    uint32_t Make(FrameProc proc, uintptr_t createParam, MathVec2 size, uint32_t style = 0, uint32_t code = 1);
    // The notifications the parent received since the last look: "<code>:<notify> <word>".
    std::string Notes();

    InvTestWorld m_world;
    InvCalls m_calls;
    GmCtlItemImageCalls m_image;
    // The window's equipment pane and roster: the controlled character alone, nothing worn.
    InvEquipCalls m_equip;
    GmAgentDollCalls m_doll;
    GmGoldCalls m_gold;
    GmPosseRosterCalls m_roster;
    uint32_t m_parent = 0;
    uint32_t m_listener = 0;
    std::vector<std::string> m_notes;
    uint32_t m_companion = 0; // the parent's answer to the window's companion query
};
