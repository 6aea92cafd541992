// ItCliFlowTest.cpp: the player's inventory from the game server to the requests it sends back, over loopback
// on the fixture map: the client logs in and connects to the game peer, the peer plays the demo character's
// inventory phase by phase (the inventory and its bags, thirty items, moves, weapon sets, an item dropped on
// the ground, assigned and picked up); after each phase the item UI messages a subscribed frame recorded and
// the accessors' answers equal the peer's model. Then the moves and the gold transfer the windows ask for
// reach the peer as the records the client's descriptions give.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Net/Peers/PeerAgentScript.h"
#include "Net/Peers/PeerItemAnswers.h"
#include "Net/Peers/PeerItemScript.h"
#include "Tools/Pack/PackZones.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Item/Cli/ItCliLocal.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace {

constexpr uint32_t IT_FLOW_MAP_ID = 0x6100;
constexpr uint32_t IT_FLOW_FRAME_MS = 16;
constexpr uint32_t IT_FLOW_PHASE_FRAMES = 10;  // frames each phase plays on after its last UI message
constexpr uint32_t IT_FLOW_START_MS = 0x40000; // the peer's script clock at the start
const uint8_t s_itFlowCharacterId[16] = {0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2,
                                         0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2};

// The words of each followed UI message's record.
const std::map<uint32_t, unsigned> s_itFlowUiWords = {
    {ITEM_UI_BAG_ADDED, 3},        {ITEM_UI_BAG_COMPACTED, 2},
    {ITEM_UI_BAGS_SWAPPED, 3},     {ITEM_UI_BAG_REMOVED, 2},
    {ITEM_UI_BAG_RESIZED, 3},      {ITEM_UI_SET_SELECTED, 2},
    {ITEM_UI_SET_CHANGED, 2},      {ITEM_UI_GOLD, 2},
    {ITEM_UI_GOLD_STORAGE, 2},     {ITEM_UI_ITEM_PUT, 4},
    {ITEM_UI_ITEM_EQUIPPED, 4},    {ITEM_UI_SET_MASK, 3},
    {ITEM_UI_ITEM_TAKEN, 4},       {ITEM_UI_ITEM_UNEQUIPPED, 3},
    {ITEM_UI_EQUIP_SPEC_READY, 1},
};

// The peer's model names the inventories' UI messages; they are the client's.
static_assert(sizeof(PEER_ITEM_UI_WATCHED) / sizeof(*PEER_ITEM_UI_WATCHED) == 15, "followed messages");

std::vector<PeerItemUi> s_itFlowUi;

int32_t ItFlowUiListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    const auto words = s_itFlowUiWords.find(hdr->msgId);
    const unsigned count = words == s_itFlowUiWords.end() ? 0 : words->second;
    s_itFlowUi.push_back(
        {hdr->msgId, std::vector<uint32_t>((const uint32_t*)msg, (const uint32_t*)msg + count)});
    return 0;
}

// A record of 32-bit words as the peer keeps it.
std::string ItFlowRecord(std::initializer_list<uint32_t> words) {
    std::string record;
    for (uint32_t word : words) record.append((const char*)&word, 4);
    return record;
}

class ItCliFlowTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        if (HasFatalFailure()) return;
        DdiRecordInstall();
        DdiIdResetContexts();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr); // the current device, for the agent view
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        if (m_context) {
            OnGameThread([this] {
                if (m_frames) FrameSystemShutdown();
                AvShutdown();
                AgentClearAll(1);
                MapUnload();
                ModelShutdown();
            });
        } else {
            MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr); // the rows of a client that never started
        }
        GcTest::TearDown();
        if (m_device) HandleClose(m_device);
        DdiRecordUninstall();
    }

    // Logged in and connected to the game peer with the agent and item tables on the game channel (as the
    // client's start registers them), the fixture map loaded, the agent world set to it, the agent view
    // started, the server's clock set and a frame subscribed to the UI messages the model follows.
    void Enter() {
        AgMsgRegister();
        ItemMsgRegister();
        StartPeers();
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_archive, IT_FLOW_MAP_ID, &error)) << error;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(IT_FLOW_MAP_ID, path);
        OnGameThread([&] {
            MapLoad(path, 0, nullptr, nullptr);
            MathRect rect;
            MapGetRect(&rect);
            AgentSetWorldRect(rect);
            AvStartup();
            FrameSystemInit(m_device);
            m_frames = true;
            const uint32_t frame = FrameCreate(0, 0, 0, ItFlowUiListener, 0, nullptr);
            for (uint32_t id : PEER_ITEM_UI_WATCHED) FrameSubscribeMsg(frame, id);
        });
        g_gcRecords.clear();
        const uint8_t requestId[16] = {0x51};
        OnGameThread([&] {
            GcRequestGameServer(0x22, 1, 2, (uint32_t)-3, u"Second Hero", s_itFlowCharacterId, requestId, 9);
        });
        const std::string address = WaitRecord(29).data.substr(56, 24);
        OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
        ASSERT_EQ(WaitRecord(30).Word(0), 0u);
        ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
        ASSERT_NO_FATAL_FAILURE(Play({{0, {AG_SRV_TIME_SET, PEER_AGENT_SCRIPT_CLOCK}, {}}}, 0));
    }

    // One frame of the game: the agent engine's step, the peer's steps due, and the client's pass.
    void Frame() {
        OnGameThread([&] { AgentUpdate(IT_FLOW_FRAME_MS); });
        m_ms += IT_FLOW_FRAME_MS;
        PeerGameScriptRun(m_game, IT_FLOW_START_MS + m_ms);
        Pump(1, IT_FLOW_FRAME_MS);
    }
    // Plays script to its end, then frames until the client broadcast uiCount followed UI messages, and a
    // few more for any the model does not list.
    void Play(const std::vector<PeerGameStep>& script, size_t uiCount) {
        s_itFlowUi.clear();
        ASSERT_TRUE(PeerGameScriptStart(m_game, script, IT_FLOW_START_MS + m_ms));
        Frame();
        PumpUntil([&] { return s_itFlowUi.size() >= uiCount; }, 0);
        for (unsigned i = 0; i < IT_FLOW_PHASE_FRAMES; ++i) Frame();
    }

    void ExpectModel(const PeerItemModel& model) {
        EXPECT_EQ(s_itFlowUi, model.ui);
        OnGameThread([&] {
            ASSERT_TRUE(ItemCliHasInventory());
            EXPECT_EQ(ItemCliGetInventoryId(), PEER_ITEM_INVENTORY);
            EXPECT_EQ(ItemCliGetGold(), model.gold);
            EXPECT_EQ(ItemCliGetBagKind4Count(), model.storageBags);
            for (int32_t bagSlot = 0; bagSlot < (int32_t)ITEM_BAG_SLOTS; ++bagSlot) {
                SCOPED_TRACE(bagSlot);
                const PeerItemBag* bag = nullptr;
                for (const PeerItemBag& each : model.bags)
                    if ((int32_t)each.bagSlot == bagSlot) bag = &each;
                EXPECT_EQ(ItemCliBagGetId(bagSlot), bag ? bag->bagId : 0);
                if (!bag) continue;
                TArray<uint32_t> items;
                ItemCliBagGetItems(bagSlot, &items);
                EXPECT_EQ(std::vector<uint32_t>(items.Ptr(), items.Ptr() + items.Count()), bag->items);
            }
            for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
                EXPECT_EQ(ItemCliGetEquipped(PEER_ITEM_INVENTORY, slot, nullptr), model.equipped[slot])
                    << slot;
            for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
                uint32_t pair[2];
                ItemCliGetEquipSet(set, pair);
                EXPECT_EQ(pair[0], model.sets[set][0]) << "set " << set;
                EXPECT_EQ(pair[1], model.sets[set][1]) << "set " << set;
            }
            EXPECT_EQ(ItemCliGetCurrentSet(), model.currentSet);
            for (const auto& [item, mask] : model.masks)
                EXPECT_EQ(ItemCliGetEquipSetMask(item), mask) << item;
            for (const auto& [item, agent] : model.itemAgents) {
                EXPECT_EQ(ItCliItemFind(item)->agentId, agent) << item;
                if (agent) EXPECT_EQ(ItemCliGetAgentItem(agent), item) << agent;
            }
            for (uint32_t i = 0; i < PEER_ITEM_COUNT; ++i) {
                const uint32_t item = PEER_ITEM_FIRST + i;
                const bool assigned = std::count(model.assigned.begin(), model.assigned.end(), item);
                EXPECT_EQ((bool)(ItCliItemFind(item)->internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED), assigned)
                    << item;
            }
        });
    }

    // Whether the items' agents and assignments are as the model says, once the agent engine delivered what
    // came (a flush, as the client's frame makes).
    bool AgentsHold(const PeerItemModel& model) {
        bool holds = true;
        OnGameThread([&] {
            AgentUpdate(0);
            for (const auto& [item, agent] : model.itemAgents)
                holds = holds && ItCliItemFind(item)->agentId == agent;
            for (uint32_t item : model.assigned)
                holds = holds && (ItCliItemFind(item)->internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED);
        });
        return holds;
    }

    // Waits until the peer decoded message id; its last record.
    std::string Heard(uint32_t id) {
        const bool heard = PumpUntil([&] { return !PeerGameLast(m_game, id).empty(); }, 0);
        EXPECT_TRUE(heard) << "message " << id;
        return PeerGameLast(m_game, id);
    }

    HGrDevice m_device = nullptr;
    uint32_t m_ms = 0;
    bool m_frames = false;
};

TEST_F(ItCliFlowTest, TheDemoCharactersInventoryLeavesTheClientKnowingWhatThePeersModelSays) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    for (unsigned phase = 0; phase < PEER_ITEM_PHASES; ++phase) {
        SCOPED_TRACE(phase);
        const PeerItemModel model = PeerItemScriptModel(phase);
        ASSERT_NO_FATAL_FAILURE(Play(PeerItemScript(phase), model.ui.size()));
        // Why: the phase's last messages (the ground's agents, an assignment) broadcast nothing the model
        // follows; under load they reach the client after the followed messages.
        PumpUntil([&] { return AgentsHold(model); }, 0);
        ExpectModel(model);
    }

    // The windows move an item within the basic bag, part of a stack into storage, and gold.
    const uint32_t moved = PEER_ITEM_FIRST + 3, stacked = PEER_ITEM_FIRST + 4;
    OnGameThread([&] {
        EXPECT_TRUE(ItemCliMoveItem(moved, 0, 23));
        EXPECT_TRUE(ItemCliMoveItemQuantity(stacked, 1, 7, 7));
        EXPECT_TRUE(ItemCliMoveGold(100, 400));
    });
    Frame();
    EXPECT_EQ(Heard(ITEM_CLI_MOVE), ItFlowRecord({ITEM_CLI_MOVE, moved, PEER_ITEM_BAG_BASIC, 23}));
    EXPECT_EQ(Heard(ITEM_CLI_MOVE_QUANTITY),
              ItFlowRecord({ITEM_CLI_MOVE_QUANTITY, stacked, 1, PEER_ITEM_BAG_STORAGE, 7}));
    EXPECT_EQ(Heard(ITEM_CLI_MOVE_GOLD), ItFlowRecord({ITEM_CLI_MOVE_GOLD, 100, 400}));
}

TEST_F(ItCliFlowTest, ThePeerGrantsTheWindowsMovesAndUsesOfTheInventory) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const PeerItemModel model = PeerItemScriptModel(PEER_ITEM_PHASE_SETUP);
    ASSERT_NO_FATAL_FAILURE(Play(PeerItemScript(PEER_ITEM_PHASE_SETUP), model.ui.size()));
    PeerItemAnswersInstall(m_game, PeerItemScript(PEER_ITEM_PHASE_SETUP));
    // An item of the basic bag to its first empty slot, another destroyed, a third used up.
    const PeerItemBag* basic = nullptr;
    for (const PeerItemBag& bag : model.bags)
        if (bag.bagId == PEER_ITEM_BAG_BASIC) basic = &bag;
    ASSERT_NE(basic, nullptr);
    std::vector<uint32_t> held;
    uint32_t empty = UINT32_MAX;
    for (uint32_t slot = 0; slot < basic->items.size(); ++slot) {
        if (basic->items[slot]) held.push_back(basic->items[slot]);
        else if (empty == UINT32_MAX) empty = slot;
    }
    ASSERT_GE(held.size(), 3u);
    ASSERT_NE(empty, UINT32_MAX);
    OnGameThread([&] {
        EXPECT_TRUE(ItemCliMoveItem(held[0], (int32_t)basic->bagSlot, (uint8_t)empty));
        EXPECT_TRUE(ItemCliDestroyItem(held[1]));
        EXPECT_TRUE(ItemCliRequestItem126(held[2]));
    });
    const auto granted = [&] {
        bool done = false;
        OnGameThread([&] {
            TArray<uint32_t> items;
            ItemCliBagGetItems((int32_t)basic->bagSlot, &items);
            done = empty < items.Count() && items[empty] == held[0] && !ItemCliValidate(held[1]) &&
                   !ItemCliValidate(held[2]);
        });
        return done;
    };
    for (unsigned i = 0; i < IT_FLOW_PHASE_FRAMES && !granted(); ++i) Frame();
    EXPECT_TRUE(PumpUntil(granted, 0));
    // A record too short for its request is answered with nothing.
    const std::shared_ptr<PeerItemWorld> world = PeerItemWorldCreate(PeerItemScript(PEER_ITEM_PHASE_SETUP));
    EXPECT_TRUE(PeerItemWorldAnswer(world.get(), ItFlowRecord({ITEM_CLI_MOVE, held[0]})).empty());
    EXPECT_TRUE(PeerItemWorldAnswer(world.get(), std::string("\x72", 1)).empty());
}

// The kit's requests one after the other, each waited for until the client holds what the peer's answer
// says: a stack split into the spare bag, the helm dyed, a bag item opening a bag and leaving it again, a
// consumable and a tool used, the basic bags swapped.
TEST_F(ItCliFlowTest, ThePeerAnswersTheKitsSplitsDyesBagsAndUses) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    std::vector<PeerGameStep> played;
    for (unsigned phase : {(unsigned)PEER_ITEM_PHASE_SETUP, (unsigned)PEER_ITEM_PHASE_KIT}) {
        const std::vector<PeerGameStep> steps = PeerItemScript(phase);
        ASSERT_NO_FATAL_FAILURE(Play(steps, phase == PEER_ITEM_PHASE_SETUP
                                                ? PeerItemScriptModel(PEER_ITEM_PHASE_SETUP).ui.size()
                                                : 2 + PEER_ITEM_KIT_COUNT));
        played.insert(played.end(), steps.begin(), steps.end());
    }
    PeerItemAnswersInstall(m_game, played);
    constexpr int32_t KIT_SLOT = 1, SPARE_SLOT = 2, NEW_SLOT = 3;
    const uint32_t stack = PEER_ITEM_SPARE_BAG_ITEM + 1; // the peer's next free item id
    const uint32_t dyes[2] = {PEER_ITEM_DYE_PLAIN, PEER_ITEM_DYE_PREMIXED};
    const auto itemAt = [](int32_t bagSlot, uint32_t slot) {
        TArray<uint32_t> items;
        ItemCliBagGetItems(bagSlot, &items);
        return slot < items.Count() ? items[slot] : 0;
    };
    struct FlowCase {
        const char* what;
        std::function<bool()> ask;  // on the game thread
        std::function<bool()> done; // on the game thread
    };
    const FlowCase cases[] = {
        {"split three of ten", [&] { return ItemCliMoveItemQuantity(PEER_ITEM_STACK, 3, SPARE_SLOT, 0); },
         [&] {
             return itemAt(SPARE_SLOT, 0) == stack && ItemCliGetQuantity(stack) == 3 &&
                    ItemCliGetQuantity(PEER_ITEM_STACK) == 7;
         }},
        {"helm dyed", [&] { return ItemCliDyeItem(PEER_ITEM_HELM, 2, dyes); },
         [&] {
             const ItemCliData* data = ItemCliGetData(PEER_ITEM_HELM);
             return data->dyeColor == 0x234 && (data->flags & PEER_ITEM_FLAG_DYED) &&
                    ItemCliGetQuantity(PEER_ITEM_DYE_PLAIN) == 4 && !ItemCliValidate(PEER_ITEM_DYE_PREMIXED) &&
                    itemAt(KIT_SLOT, PEER_ITEM_HELM - PEER_ITEM_KIT_FIRST) == PEER_ITEM_HELM;
         }},
        {"bag item opens a bag", [&] { return ItemCliEquipBag(PEER_ITEM_BAG_ITEM, NEW_SLOT); },
         [&] {
             return ItemCliBagGetItemId(NEW_SLOT) == PEER_ITEM_BAG_ITEM &&
                    ItemCliBagGetSlotCount(NEW_SLOT) == PEER_ITEM_NEW_BAG_SLOTS;
         }},
        {"bag item leaves its slot", [&] { return ItemCliUnequipBag(PEER_ITEM_BAG_ITEM, SPARE_SLOT, 5); },
         [&] { return ItemCliBagGetId(NEW_SLOT) == 0 && itemAt(SPARE_SLOT, 5) == PEER_ITEM_BAG_ITEM; }},
        {"consumable used", [&] { return ItemCliRequestItem126(PEER_ITEM_CONSUMABLE); },
         [&] { return ItemCliGetQuantity(PEER_ITEM_CONSUMABLE) == 2; }},
        {"tool used on the sword", [&] { return ItemCliUseItemOn(PEER_ITEM_TOOL_FIRST, PEER_ITEM_SWORD); },
         [&] { return !ItemCliValidate(PEER_ITEM_TOOL_FIRST); }},
        {"kit and spare bags swapped", [&] { return ItemCliSetBagValue(KIT_SLOT, SPARE_SLOT); },
         [&] {
             return ItemCliBagGetId(KIT_SLOT) == PEER_ITEM_BAG_SPARE &&
                    ItemCliBagGetId(SPARE_SLOT) == PEER_ITEM_BAG_KIT;
         }},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.what);
        bool sent = false;
        OnGameThread([&] { sent = c.ask(); });
        ASSERT_TRUE(sent);
        const auto done = [&] {
            bool holds = false;
            OnGameThread([&] { holds = c.done(); });
            return holds;
        };
        for (unsigned i = 0; i < IT_FLOW_PHASE_FRAMES && !done(); ++i) Frame();
        ASSERT_TRUE(PumpUntil(done, 0));
    }
}

} // namespace
