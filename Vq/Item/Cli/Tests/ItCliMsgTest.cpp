// ItCliMsgTest.cpp: the item messages from their wire bytes to what the item state, the stand-ins of the
// stores to come and the interface got, one golden row per server message; every client message from its
// sender to the record the server end decoded; the relays that change nothing; and the window operations
// that check the item state before they send.
#include "Vq/Item/Cli/Tests/ItCliTestContext.h"

#include "Vq/Item/Cli/ItCliFiles.h"

#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Vq/Item/Cli/ItCliInv.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCliInv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A message the server end decoded: its id and its record's words after the id, at the record's full size.
struct ItMsgSent {
    uint32_t id;
    std::vector<uint32_t> words;
};
std::vector<ItMsgSent> s_itMsgSent;

int ItMsgKeep(const void* msg, void*) {
    const uint32_t id = *(const uint32_t*)msg;
    for (const MsgSendDesc& desc : ITEM_CLI_MSGS) {
        if (desc.cmds[0] != id) continue;
        const unsigned words = MsgChannelCalcMaxBytes(desc.cmds, desc.count, 4096) / 4;
        s_itMsgSent.push_back(
            {id, std::vector<uint32_t>((const uint32_t*)msg + 1, (const uint32_t*)msg + words)});
    }
    return 1;
}

// The inventory every test starts with: the player's inventory 1 with a basic bag (id 20, bag slot 0, 4
// slots) holding items 1 and 2, the equipment bag (21) and a storage bag (22, bag slot 7, 4 slots); items 1
// to 10 with details: 3 and 10 bag items, 5 a weapon (type 2), 6 an off-hand item (type 12), the others
// plain.
constexpr uint32_t IT_MSG_INV = 1;
constexpr uint32_t IT_MSG_TYPE_PLAIN = 11, IT_MSG_TYPE_WEAPON = 2, IT_MSG_TYPE_OFFHAND = 12;

class ItCliMsgTest : public ItCliTestContext {
protected:
    void SetUp() override {
        ItCliTestContext::SetUp();
        if (HasFatalFailure()) return;
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgCapture::Start();
        ItemMsgRegister();
        for (unsigned i = 0; i < ITEM_CLI_MSG_COUNT; ++i)
            m_serverRows[i] = {ITEM_CLI_MSGS[i].cmds, ITEM_CLI_MSGS[i].count, ItMsgKeep};
        MsgChannelRegister(MSG_CHANNEL_GAME, MsgTestServerOwner(), ITEM_SRV_MSGS, ITEM_SRV_MSG_COUNT,
                           m_serverRows, ITEM_CLI_MSG_COUNT);
        m_pair = new CConnPair(&m_material, MSG_CHANNEL_GAME);
        ASSERT_TRUE(m_pair->Handshake());
        ItemMsgTestSetConn(m_pair->client);
        s_itMsgSent.clear();

        ItemCliOnInventoryCreate(IT_MSG_INV, 0);
        ItemCliOnBagAdd(IT_MSG_INV, ITEM_BAG_KIND_BASIC, 0, 20, 4, 0);
        ItemCliOnBagAdd(IT_MSG_INV, ITEM_BAG_KIND_EQUIP, 0, 21, ITEM_EQUIP_SLOTS, 0);
        ItemCliOnBagAdd(IT_MSG_INV, ITEM_BAG_KIND_STORAGE, 7, 22, 4, 0);
        for (uint32_t item = 1; item <= 10; ++item) MakeItem(item, Type(item));
        ItemCliOnPut(IT_MSG_INV, 1, 20, 0);
        ItemCliOnPut(IT_MSG_INV, 2, 20, 1);
        Forget();
    }
    void TearDown() override {
        ItemMsgTestSetConn(nullptr);
        delete m_pair;
        m_pair = nullptr;
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgChannelUnregister(MSG_CHANNEL_GAME, MsgTestServerOwner());
        MsgCapture::Stop();
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
        ItCliTestContext::TearDown();
    }

    static uint32_t Type(uint32_t item) {
        switch (item) {
        case 3:
        case 10:
            return ITEM_TYPE_BAG;
        case 5:
            return IT_MSG_TYPE_WEAPON;
        case 6:
            return IT_MSG_TYPE_OFFHAND;
        default:
            return IT_MSG_TYPE_PLAIN;
        }
    }
    static void Forget() {
        ClearMessages();
        g_itCliTestStandIns.clear();
        g_itCliTestErrors.clear();
    }

    // The server sends the wire bytes (hex); the client takes them and keeps the connection.
    void Receive(const char* hex) {
        const std::string wire = MsgTestHex(hex);
        MsgConn* server = PeerServerConn(m_pair->server);
        MsgConnWrite(server, (unsigned)wire.size(), wire.data());
        MsgConnFlush(server);
        ASSERT_EQ(m_pair->ToClient(), 1);
        ASSERT_EQ(MsgConnGetError(m_pair->client), 0u);
    }
    // What the client sent since the last call, as the server end decoded it.
    std::vector<ItMsgSent> Sent() {
        MsgConnFlushPending(m_pair->client);
        m_pair->ToServer();
        std::vector<ItMsgSent> sent;
        sent.swap(s_itMsgSent);
        return sent;
    }

    static ItCliInventory* Inventory(uint32_t id) { return ItCliInvFind(ItCliGetInvState(), id); }
    static std::vector<uint32_t> BagItems(int32_t bagSlot) {
        TArray<uint32_t> items;
        ItemCliBagGetItems(bagSlot, &items);
        return std::vector<uint32_t>(items.Ptr(), items.Ptr() + items.Count());
    }
    static bool Assigned(uint32_t item) {
        return ItCliItemFind(item)->internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED;
    }
    static std::u16string Text(const wchar* text) { return text ? std::u16string(text) : u"(null)"; }

    PeerKeyMaterial m_material;
    MsgRecvDesc m_serverRows[ITEM_CLI_MSG_COUNT];
    CConnPair* m_pair = nullptr;
};

// One server message: its wire bytes, the UI messages and stand-in calls it caused, and the state its
// receiver left; before prepares what it needs.
struct ItMsgRow {
    const char* wire;
    std::vector<ItCliTestMsg> shown;
    std::vector<std::string> standIns = {};
    std::function<void()> state = nullptr;
    std::function<void()> before = nullptr;
};

// Every server message, 309 to 365 in id order; earlier rows leave what later ones need.
TEST_F(ItCliMsgTest, EveryServerMessageReachesItsReceiverWithItsFieldsInOrder) {
    const ItMsgRow rows[] = {
        // 309: item 1 assigned to agent 40 for 2.5 s on the agent clock.
        {"35 01 01 00 00 00 28 00 00 00 20 40",
         {},
         {},
         [this] {
             EXPECT_TRUE(Assigned(1));
             const CItemTimer* timer = m_context->timers.Head();
             ASSERT_NE(timer, nullptr);
             EXPECT_EQ(timer->m_itemId, 1u);
             EXPECT_EQ(timer->m_ownerAgent, 40u);
             EXPECT_EQ(timer->EntryCount(), 1u);
             EXPECT_EQ(timer->GetTargetMs(), AgentTimerGetTime() + 2500);
         }},
        {"36 01 04 03 02 01", {{0x100000F3, {0x01020304}}}},
        {"37 01 05 00 00 00 06 00 00 00", {{0x100000F4, {5, 6}}}},
        {"38 01 03 00 00 00 02 01 00 61 00 01 00 62 00 01 00 63 00 01 00 64 00",
         {}},
        // 313: 70,000 keeps its low 16 bits.
        {"39 01 01 00 00 00 70 11 01 00",
         {{ITEM_UI_CHANGED, {1}}},
         {},
         [] { EXPECT_EQ(ItemCliGetQuantity(1), 70000u & 0xFFFF); }},
        {"3A 01 01 00 00 00 03 00 4B 00 69 00 6D 00",
         {{ITEM_UI_CHANGED, {1}}},
         {},
         [] { EXPECT_EQ(Text(ItCliItemFind(1)->customizer), u"Kim"); }},
        {"3B 01 01 00 00 00 55 00 00 00", {}, {}, [] {
             EXPECT_EQ(g_itCliTestDownloads, (std::vector<std::string>{"[85] 20"}));
         }},
        {"3C 01 03 07 00 00 00", {{0x100000EA, {0, 7}}}},
        {"3D 01 01 00 00 00 02 00 03", {}},
        {"3E 01 01 00 04 00 00 00 14 00 02",
         {{ITEM_UI_ITEM_PUT, {IT_MSG_INV, 4, 0, 2}}},
         {},
         [] { EXPECT_EQ(BagItems(0)[2], 4u); }},
        {"3F 01 01 00 01 01 17 00 03 03 00 00 00",
         {{ITEM_UI_BAG_ADDED, {IT_MSG_INV, 1, 3}}},
         {},
         [] {
             EXPECT_EQ(ItemCliBagGetId(1), 23u);
             EXPECT_EQ(ItemCliBagGetSlotCount(1), 3u);
             EXPECT_EQ(ItemCliBagGetItemId(1), 3u);
         }},
        {"40 01 01 00 64 00 00 00",
         {{ITEM_UI_GOLD, {IT_MSG_INV, 100}}},
         {},
         [] { EXPECT_EQ(ItemCliGetGold(), 100u); }},
        {"41 01 01 00 32 00 00 00",
         {{ITEM_UI_GOLD_STORAGE, {IT_MSG_INV, 50}}},
         {},
         [] { EXPECT_EQ(ItemCliGetGoldStorage(), 50u); }},
        {"42 01 02 00",
         {},
         {},
         [] { EXPECT_EQ(Inventory(2), nullptr); },
         [] { ItemCliOnInventoryCreate(2, 1); }},
        // 323: item 1 taken out first, so item 2 moves down to slot 0.
        {"43 01 01 00 14 00",
         {{ITEM_UI_BAG_COMPACTED, {IT_MSG_INV, 0}}},
         {},
         [] {
             EXPECT_EQ(BagItems(0), (std::vector<uint32_t>{2, 4, 0, 0}));
         },
         [] {
             ItemCliOnTakeOut(IT_MSG_INV, 1);
             ClearMessages();
         }},
        {"44 01 03 00 01",
         {},
         {},
         [] {
             ASSERT_NE(Inventory(3), nullptr);
             EXPECT_TRUE(Inventory(3)->other);
             EXPECT_EQ(ItemCliGetInventoryId(), IT_MSG_INV);
         }},
        {"45 01 03 00", {}, {}, [] { EXPECT_EQ(Inventory(3), nullptr); }},
        {"46 01 01 00 02 18 00 02 0A 00 00 00",
         {{ITEM_UI_BAG_ADDED, {IT_MSG_INV, 2, 10}}},
         {},
         [] {
             EXPECT_EQ(ItemCliBagGetId(2), 24u);
             EXPECT_EQ(ItemCliBagGetItemId(2), 10u);
         }},
        {"47 01 01 00 02 05 00 00 00 06 00 00 00",
         {{ITEM_UI_SET_MASK, {IT_MSG_INV, 5, 4}},
          {ITEM_UI_SET_MASK, {IT_MSG_INV, 6, 4}},
          {ITEM_UI_SET_CHANGED, {IT_MSG_INV, 2}}},
         {},
         [] {
             uint32_t pair[2];
             EXPECT_EQ(ItemCliGetEquipSet(2, pair), 5u);
             EXPECT_EQ(pair[1], 6u);
         }},
        {"48 01 01 00 02",
         {{ITEM_UI_SET_SELECTED, {IT_MSG_INV, 2}}},
         {},
         [] { EXPECT_EQ(ItemCliGetCurrentSet(), 2u); }},
        {"49 01 01 00 14 00 06",
         {{ITEM_UI_BAG_RESIZED, {IT_MSG_INV, 0, 6}}},
         {},
         [] { EXPECT_EQ(ItemCliBagGetSlotCount(0), 6u); }},
        {"4B 01 01 00 07 00 00 00 16 00 01",
         {{ITEM_UI_ITEM_PUT, {IT_MSG_INV, 7, 7, 1}}},
         {},
         [] { EXPECT_EQ(ItemCliGetBagSlot(7), 7u); }},
        {"4C 01 01 00 00 01",
         {{ITEM_UI_BAGS_SWAPPED, {IT_MSG_INV, 0, 1}}},
         {},
         [] {
             EXPECT_EQ(ItemCliBagGetId(0), 23u);
             EXPECT_EQ(ItemCliBagGetId(1), 20u);
         }},
        {"4D 01 01 00 04 00 00 00",
         {{ITEM_UI_ITEM_TAKEN, {IT_MSG_INV, 4, 1, 1}}},
         {},
         [] { EXPECT_FALSE(ItemCliIsInInventory(4)); }},
        {"4E 01 01 00 18 00",
         {{ITEM_UI_BAG_REMOVED, {IT_MSG_INV, 2}}},
         {},
         [] { EXPECT_EQ(ItemCliBagGetId(2), 0u); }},
        {"4F 01 01 00 1E 00 00 00", {{ITEM_UI_GOLD, {IT_MSG_INV, 70}}}},
        {"50 01 01 00 14 00 00 00", {{ITEM_UI_GOLD_STORAGE, {IT_MSG_INV, 30}}}},
        {"51 01 01 00 08 00 00 00",
         {},
         {},
         [] { EXPECT_EQ(Inventory(IT_MSG_INV)->heldItem, ItCliItemFind(8)); }},
        // 338: item 2 (basic bag, bag slot 1, slot 0) and item 7 (storage, slot 1) change places.
        {"52 01 01 00 02 00 00 00 07 00 00 00",
         {{ITEM_UI_ITEM_TAKEN, {IT_MSG_INV, 2, 1, 0}},
          {ITEM_UI_ITEM_TAKEN, {IT_MSG_INV, 7, 7, 1}},
          {ITEM_UI_ITEM_PUT, {IT_MSG_INV, 2, 7, 1}},
          {ITEM_UI_ITEM_PUT, {IT_MSG_INV, 7, 1, 0}}}},
        // 339: bag item 3 leaves bag slot 0 (its bag goes) for the storage bag's slot 2.
        {"53 01 01 00 03 00 00 00 16 00 02",
         {{ITEM_UI_BAG_REMOVED, {IT_MSG_INV, 0}}, {ITEM_UI_ITEM_PUT, {IT_MSG_INV, 3, 7, 2}}},
         {},
         [] { EXPECT_EQ(ItemCliBagGetId(0), 0u); }},
        {"54 01 10 00 00 00 02 03", {{0x10000103, {16, 2, 3}}}},
        {"55 01 01 00 00 00 FA 00 00 00",
         {{ITEM_UI_CHANGED, {1}}},
         {},
         [] { EXPECT_EQ(ItCliItemFind(1)->price, 250u); }},
        {"56 01 01 00 00 00", {{ITEM_UI_CHANGED, {1}}}, {}, [] { EXPECT_EQ(ItCliItemFind(1)->price, 0u); }},
        {"57 01 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00", {}},
        {"58 01 02 09", {{0x100000F5, {2}}}, {}, [] {
             uint32_t value;
             const ItemCliMarketEntry* entries;
             ASSERT_EQ(ItemCliMarketGetList(2, &value, &entries), 1u);
             EXPECT_EQ(value, 9u);
             EXPECT_EQ(entries[0].a, 1u);
             EXPECT_EQ(entries[0].b, 2u);
             EXPECT_EQ(entries[0].c, 3u);
         }},
        // 345: the assignment of 309 withdrawn, flag 0x2000 cleared; no agent, so no pick-up shown.
        {"59 01 01 00 00 00 28 00",
         {},
         {},
         [this] {
             EXPECT_FALSE(Assigned(1));
             EXPECT_EQ(m_context->timers.Head(), nullptr);
             EXPECT_EQ(ItemCliGetData(1)->flags & ITEM_FLAG_ASSIGNABLE, 0u);
         },
         [] { ItCliItemFind(1)->data.flags |= ITEM_FLAG_ASSIGNABLE; }},
        {"5A 01 01 00 00 00 04", {}, {}, [] { EXPECT_EQ(ItCliItemFind(1)->profession, 4u); }},
        {"5B 01 05 00 00 00 05 00 00 00", {{0x100000F7, {5}}}},
        // 348: two entries {1, 2, 2 values: 7, 8} and {3, 4, none}.
        {"5C 01 01 00 02 01 02 00 02 07 00 08 00 00 00 00 00 03 04 00 00 00 00 00 00 00 00 00 00",
         {{ITEM_UI_EQUIP_SPEC_READY, {IT_MSG_INV}}},
         {},
         [] {
             ItemCliEquipSpec block;
             ASSERT_EQ(ItemCliGetEquipSpec(IT_MSG_INV, &block), 1u);
             EXPECT_EQ(block.count, 2u);
             EXPECT_EQ(block.entries[0].first, 1u);
             EXPECT_EQ(block.entries[0].second, 2u);
             EXPECT_EQ(block.entries[0].valueCount, 2u);
             EXPECT_EQ(block.entries[0].values[0], 7u);
             EXPECT_EQ(block.entries[0].values[1], 8u);
             EXPECT_EQ(block.entries[1].first, 3u);
             EXPECT_EQ(block.entries[1].second, 4u);
             EXPECT_EQ(block.entries[1].valueCount, 0u);
         },
         [] { ASSERT_TRUE(ItCliInvRequestEquipSpec(IT_MSG_INV)); }},
        {"5D 01 00 00 00 00 09 00 00 00",
         {{ITEM_UI_REMOVED, {9}}},
         {},
         [] { EXPECT_EQ(ItCliItemFind(9), nullptr); }},
        // 350: a new record, dye and formula 5 with its byte, profession none, quantity 1.
        {"5E 01 0B 00 00 00 0B 10 00 00 0B 01 03 02 06 00 02 00 20 00 00 09 00 00 00",
         {},
         {},
         [] {
             const ItCliItem* item = ItCliItemFind(11);
             ASSERT_NE(item, nullptr);
             EXPECT_EQ(item->data.fileId, 0x100Bu);
             EXPECT_EQ(item->data.type, IT_MSG_TYPE_PLAIN);
             EXPECT_EQ(item->data.dyeByte, 1u);
             EXPECT_EQ(item->data.dyeColor, 0x0203u);
             EXPECT_EQ(item->data.flags, 0x2000u);
             EXPECT_EQ(item->data.value, 9u);
             EXPECT_EQ(item->formula, 5u);
             EXPECT_EQ(item->formulaByte, 2u);
             EXPECT_EQ(item->profession, CHAR_PROFESSIONS);
             EXPECT_EQ(item->quantity, 1u);
         }},
        // 351: the record made anew (its market entries go); no formula.
        {"5F 01 0B 00 00 00 1B 10 00 00 0B 00 00 00 00 00 00 00 00 00 00 04 00 00 00",
         {},
         {},
         [] {
             const ItCliItem* item = ItCliItemFind(11);
             EXPECT_EQ(item->data.fileId, 0x101Bu);
             EXPECT_EQ(item->formula, 1498u); // no formula
             EXPECT_EQ(item->formulaByte, 0u);
         }},
        {"60 01 0B 00 00 00 06 00 00 00 02 00 00 00 01 00 63 10 02 11 00 00 00 22 00 00 00",
         {},
         {},
         [] {
             const ItCliItem* item = ItCliItemFind(11);
             EXPECT_TRUE(item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL);
             EXPECT_EQ(item->kindKey, 6u);
             EXPECT_EQ(item->quantity, 2u);
             EXPECT_EQ(Text(item->nameCode), u"\x1063"); // a coded string: text id 0x1063 - 0x100
             ASSERT_EQ(item->codeCount, 3u);
             EXPECT_EQ(item->code[0], 0x11u);
             EXPECT_EQ(item->code[1], 0x22u);
             EXPECT_EQ(item->code[2], ITEM_CODE_TERMINATOR);
         }},
        {"61 01 0C 00 00 00 0C 10 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 00 00 00 03 00 00 00 "
         "01 00 61 10 01 33 00 00 00",
         {},
         {},
         [] {
             const ItCliItem* item = ItCliItemFind(12);
             ASSERT_NE(item, nullptr);
             EXPECT_EQ(item->data.type, IT_MSG_TYPE_WEAPON);
             EXPECT_EQ(item->kindKey, 5u);
             EXPECT_EQ(item->quantity, 3u);
             EXPECT_EQ(Text(item->nameCode), u"\x1061"); // a coded string: text id 0x1061 - 0x100
             EXPECT_EQ(item->codeCount, 2u);
         }},
        {"62 01 0C 00 00 00 1C 10 00 00 0C 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 00 00 00 01 00 00 00 "
         "01 00 65 10 00",
         {},
         {},
         [] {
             const ItCliItem* item = ItCliItemFind(12);
             EXPECT_EQ(item->data.type, IT_MSG_TYPE_OFFHAND);
             EXPECT_EQ(item->kindKey, 7u);
             EXPECT_EQ(Text(item->nameCode), u"\x1065"); // a coded string: text id 0x1065 - 0x100
             EXPECT_EQ(item->codeCount, 1u);
         }},
        // 355 and 362: the value slots past the list's count are zero.
        {"63 01 03 00 04 00 00 00 02 00 07 00 00 00 08 00 00 00", {{0x100000FD, {3, 4, 7, 8, 0}}}},
        {"64 01", {{0x100000FE, {}}}},
        {"65 01", {{0x100000FF, {}}}},
        {"66 01", {{0x10000100, {}}}},
        {"67 01 05", {{0x10000101, {5}}}},
        {"68 01 46 00 28 00", {}, {}}, // the dropper has no view: nothing waits for a reveal
        {"69 01 02 09 00 00 00", {{0x10000109, {2, 9}}}},
        {"6A 01 01 00 02 00 00 00 01 00 03 00 00 00", {{0x10000108, {1, 2, 3, 0, 0}}}},
        {"6B 01", {{0x1000010A, {}}}},
        {"6C 01", {{0x1000010B, {}}}},
        {"6D 01 04", {{0x1000010C, {4}}}},
    };
    static_assert(sizeof(rows) / sizeof(*rows) == ITEM_SRV_MSG_COUNT, "one row per server message");
    for (const ItMsgRow& row : rows) {
        SCOPED_TRACE(row.wire);
        if (row.before) row.before();
        Forget();
        Receive(row.wire);
        EXPECT_EQ(AllMessages(), row.shown);
        EXPECT_EQ(g_itCliTestStandIns, row.standIns);
        EXPECT_EQ(g_itCliTestErrors, std::vector<std::string>());
        if (row.state) row.state();
    }
}

// One client message: its sender's call and the record the server end decoded (the words after the id).
struct ItMsgSendRow {
    uint32_t id;
    std::function<bool()> send;
    std::vector<uint32_t> words;
};

TEST_F(ItCliMsgTest, EveryClientMessageCarriesItsSendersArgumentsInOrder) {
    const uint32_t dyes[] = {7, 8};
    const uint16_t unlocks[] = {0x101, 0x202, 0x303};
    const ItemMsg113Entry entries[] = {{1, 0x11111111}, {2, 0x22222222}};
    const ItMsgSendRow rows[] = {
        {101, [] { return ItemMsgSendBookRequest(0x01020304); }, {0x01020304}},
        {102, [] { return ItemMsgSendBookRequestWithItem(1, 2, 3); }, {1, 2, 3}},
        {103, [] { return ItemMsgSendBookRequestPage(1, 17, 0xFFFF, 0xFF); }, {1, 17, 0xFFFF, 0xFF}},
        {104, [] { return ItemMsgSendMsg104(0x1234); }, {0x1234}},
        {105, [] { return ItemMsgSendDestroy(9); }, {9}},
        {106, [&] { return ItemMsgSendDye(5, 2, dyes); }, {5, 2, 7, 8, 0, 0}},
        {107, [] { return ItemMsgSendEquipBag(3, 2); }, {3, 2}},
        {108, [] { return ItemMsgSendUseOn(1, 2); }, {1, 2}},
        {109, [] { return ItemMsgSendUseTome(1, 77); }, {1, 77}},
        {110, [] { return ItemMsgSendMsg110(1, 2); }, {1, 2}},
        {111, [] { return ItemMsgSendMsg111(3, 4); }, {3, 4}},
        {112, [] { return ItemMsgSendAction(6); }, {6}},
        // The decoded record keeps room for one repetition more than the six the field holds.
        {113,
         [&] { return ItemMsgSendMsg113(9, 2, entries); },
         {9, 2, 1, 0x11111111, 2, 0x22222222, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {114, [] { return ItemMsgSendMove(4, 20, 3); }, {4, 20, 3}},
        {115, [] { return ItemMsgSendAuxBag(25); }, {25}},
        {116, [] { return ItemMsgSendBagValue(2, 1); }, {2, 1}},
        {117, [] { return ItemMsgSendMoveQuantity(4, 70000, 20, 3); }, {4, 70000, 20, 3}},
        {119, [] { return ItemMsgSendMoveOnto(2, 4, 5); }, {2, 4, 5}},
        {120, [] { return ItemMsgSendRequest120(); }, {}},
        {121, [] { return ItemMsgSendRequest121(); }, {}},
        {122, [] { return ItemMsgSendRequest122(); }, {}},
        {123, [] { return ItemMsgSendRequest123(8); }, {8}},
        {124, [] { return ItemMsgSendMoveGold(1000, 250000); }, {1000, 250000}},
        {125, [] { return ItemMsgSendUnequipBag(3, 20, 2); }, {3, 20, 2}},
        {126, [] { return ItemMsgSendRequest126(6); }, {6}},
        {127, [] { return ItemMsgSendUpgrade(1, 12); }, {1, 12}},
        {128, [] { return ItemMsgSendTargetItem(1, 12); }, {1, 12}},
        {129, [] { return ItemMsgSendRequest129(); }, {}},
        {130, [] { return ItemMsgSendRequest130(); }, {}},
        {131, [] { return ItemMsgSendMsg131(4); }, {4}},
        {132, [] { return ItemMsgSendEquipColor(8, 13); }, {8, 13}},
        {133, [] { return ItemMsgSendEquipSpec(1); }, {1}},
        // The uint16 unlocks take 2 bytes each: four of them two words.
        {134,
         [&] { return ItemMsgSendPvpItem(1, 339, 3, unlocks, 5, 9, 6); },
         {1, 339, 3, 0x02020101, 0x00000303, 5, 9, 6}},
        {135, [] { return ItemMsgSendMsg135(1, 2, 3); }, {1, 2, 3}},
    };
    static_assert(sizeof(rows) / sizeof(*rows) == ITEM_CLI_MSG_COUNT, "one row per client message");
    for (const ItMsgSendRow& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(row.send());
        const std::vector<ItMsgSent> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, row.id);
        EXPECT_EQ(sent[0].words, row.words);
    }
    EXPECT_EQ(g_itCliTestErrors, std::vector<std::string>());
}

// Lists and repeats longer than their field, and a missing game connection: an Error line, nothing sent.
TEST_F(ItCliMsgTest, SendersRefuseWhatTheirFieldsCannotHold) {
    const uint32_t dyes[] = {1, 2, 3, 4, 5};
    const ItemMsg113Entry entries[7] = {};
    EXPECT_FALSE(ItemMsgSendDye(1, 5, dyes));
    EXPECT_FALSE(ItemMsgSendMsg113(0, 7, entries));
    EXPECT_EQ(g_itCliTestErrors,
              (std::vector<std::string>{
                  "ItemMsgSendDye: a list of 5 values where at most 4 fit; nothing sent",
                  "ItemMsgSendMsg113: a repeat of 7 repetitions where at most 6 fit; nothing sent",
              }));
    Forget();
    ItemMsgTestSetConn(nullptr);
    EXPECT_FALSE(ItemMsgSendRequest120());
    EXPECT_FALSE(ItemMsgSendRequest121());
    EXPECT_EQ(ItCliTestErrorCount("no game connection"), 1u);
    ItemMsgTestSetConn(m_pair->client);
    EXPECT_TRUE(Sent().empty());
}

// The relays that change nothing: 316 of another kind, 317, 347 with a = 0 or a != b; and 332 with equal
// slots.
TEST_F(ItCliMsgTest, RelaysOfOtherKindsAndIgnoredMessagesChangeNothing) {
    const char* const wires[] = {
        "3C 01 02 07 00 00 00",          // 316 kind 2
        "3C 01 00 07 00 00 00",          // 316 kind 0
        "3D 01 01 00 00 00 02 00 03",    // 317
        "5B 01 00 00 00 00 00 00 00 00", // 347 a = b = 0
        "5B 01 05 00 00 00 06 00 00 00", // 347 a != b
        "4C 01 01 00 02 02",             // 332 slots 2 and 2
    };
    const ItCliTestDigest before = Digest();
    for (const char* wire : wires) {
        SCOPED_TRACE(wire);
        Receive(wire);
        EXPECT_TRUE(AllMessages().empty());
        EXPECT_TRUE(g_itCliTestStandIns.empty());
        EXPECT_TRUE(g_itCliTestErrors.empty());
        EXPECT_TRUE(Digest() == before);
    }
}

// 349 with a equal to the item: UI 0x100000FB and nothing else, the item stays; with a other than the item:
// the item goes, then 0x100000F8 {a}.
TEST_F(ItCliMsgTest, RemovalWithTheItemsOwnIdOnlyTellsTheInterface) {
    const ItCliTestDigest before = Digest();
    Receive("5D 01 02 00 00 00 02 00 00 00");
    EXPECT_EQ(AllMessages(), (std::vector<ItCliTestMsg>{{ITEM_UI_REMOVE_SAME, {2}}}));
    EXPECT_TRUE(Digest() == before);
    ClearMessages();
    Receive("5D 01 07 00 00 00 02 00 00 00");
    EXPECT_EQ(AllMessages(), (std::vector<ItCliTestMsg>{{ITEM_UI_ITEM_TAKEN, {IT_MSG_INV, 2, 0, 1}},
                                                        {ITEM_UI_REMOVED, {2}},
                                                        {ITEM_UI_REMOVE_OTHER, {7}}}));
    EXPECT_EQ(ItCliItemFind(2), nullptr);
}

// A general message for an item in an inventory bag keeps its bag and slot; its data is replaced.
TEST_F(ItCliMsgTest, GeneralMessageKeepsAnInventoryItemInItsBagAndSlot) {
    Receive("5E 01 02 00 00 00 22 10 00 00 0B 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(ItemCliGetData(2)->fileId, 0x1022u);
    EXPECT_TRUE(ItemCliIsInInventory(2));
    EXPECT_EQ(BagItems(0), (std::vector<uint32_t>{1, 2, 0, 0}));
    EXPECT_EQ(ItemCliGetSlot(2), 1u);
    EXPECT_EQ(Messages(ITEM_UI_CHANGED), (std::vector<ItCliTestMsg>{{ITEM_UI_CHANGED, {2}}}));
}

// ---- The window operations

// A move to bag slot -1 goes to the first basic bag with room, at its first free slot; to where the item
// lies, to a bag slot without a bag, or of an unknown item, nothing goes (the last with an Error line).
TEST_F(ItCliMsgTest, MoveItemPicksItsPlaceOrSendsNothing) {
    EXPECT_TRUE(ItemCliMoveItem(3, -1, 0));
    EXPECT_TRUE(ItemCliMoveItemQuantity(3, 1, 7, 3));
    EXPECT_FALSE(ItemCliMoveItem(1, 0, 0));            // already there
    EXPECT_FALSE(ItemCliMoveItem(3, 4, 0));            // no bag in bag slot 4
    EXPECT_FALSE(ItemCliMoveItemQuantity(3, 2, 0, 3)); // it holds one
    EXPECT_TRUE(g_itCliTestErrors.empty());
    EXPECT_FALSE(ItemCliMoveItem(99, 0, 3));
    EXPECT_EQ(ItCliTestErrorCount("item 99 is not known"), 1u);
    const std::vector<ItMsgSent> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, ITEM_CLI_MOVE);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{3, 20, 2}));
    EXPECT_EQ(sent[1].id, ITEM_CLI_MOVE_QUANTITY);
    EXPECT_EQ(sent[1].words, (std::vector<uint32_t>{3, 1, 22, 3}));
}

// Operations on server data the state does not hold log and send nothing; those that pass send their record.
TEST_F(ItCliMsgTest, OperationsCheckTheItemStateBeforeTheySend) {
    struct Case {
        const char* name;
        std::function<bool()> call;
        bool sent;
    };
    const uint32_t dyes[] = {7, 99};
    const uint32_t unlocks[] = {389};
    const Case cases[] = {
        {"book of an unknown item", [] { return ItemCliBookRequest(99); }, false},
        {"dye with an unknown dye", [&] { return ItemCliDyeItem(1, 2, dyes); }, false},
        {"bag item that is no bag", [] { return ItemCliEquipBag(1, 1); }, false},
        {"bag item", [] { return ItemCliEquipBag(3, 1); }, true},
        {"unequip of an item that opens no bag", [] { return ItemCliUnequipBag(3, 0, 1); }, false},
        {"target of an unknown inventory", [] { return ItemCliRequestTargetItem(5, 1); }, false},
        {"move onto an unknown item", [] { return ItemCliMoveItemOnto(IT_MSG_INV, 1, 99); }, false},
        {"PvP item of an unknown inventory", [&] { return ItemCliCreatePvpItem(5, 0, 1, unlocks, 0, 0, 0); },
         false},
        {"PvP item", [&] { return ItemCliCreatePvpItem(IT_MSG_INV, 339, 1, unlocks, 0, 9, 0); }, true},
        {"equipment block of an unknown inventory", [] { return ItemCliRequestEquipSpec(5); }, false},
        {"page with no bag", [] { return ItemCliBookRequestPage(1, 17, -1, 2); }, true},
        {"page in an empty bag slot", [] { return ItemCliBookRequestPage(1, 0, 3, 2); }, false},
        {"aux bag of another slot", [] { return ItemCliRequestAuxBag(5); }, false},
        {"bag value of an empty slot", [] { return ItemCliSetBagValue(3, 1); }, false},
        {"bag value", [] { return ItemCliSetBagValue(7, 1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        EXPECT_EQ(c.call(), c.sent);
        EXPECT_EQ(Sent().size(), c.sent ? 1u : 0u);
    }
}

// A PvP item without unlocks sends an empty unlock array.
TEST_F(ItCliMsgTest, PvpItemWithoutUnlocksSendsAnEmptyArray) {
    Forget();
    EXPECT_TRUE(ItemCliCreatePvpItem(IT_MSG_INV, 12, 0, nullptr, 1, 3, 2));
    const std::vector<ItMsgSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, ITEM_CLI_PVP_ITEM);
    // Count 0; the array's room for four uint16 unlocks (two words) stays empty.
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{IT_MSG_INV, 12, 0, 0, 0, 1, 3, 2}));
}

// The operations that need the player's inventory log and send nothing before the server made it.
TEST_F(ItCliMsgTest, OperationsWithoutThePlayersInventorySendNothing) {
    ItemCliOnInventoryDestroy(IT_MSG_INV);
    Forget();
    EXPECT_FALSE(ItemCliMoveItem(1, -1, 0));
    EXPECT_FALSE(ItemCliBookRequestPage(1, 0, -1, 0));
    EXPECT_FALSE(ItemCliUnequipBag(3, -1, 0));
    EXPECT_EQ(ItCliTestErrorCount("no player inventory"), 3u);
    EXPECT_TRUE(Sent().empty());
}

} // namespace
