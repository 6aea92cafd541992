// InvEquipmentTest.cpp: the equipment pane and its visibility toggles over a scripted world: what showing a
// hero hides and its own background, the guild cape from status 20, the places' items, flags and
// silhouettes, a helm place that refuses other armour, drops that ask for equipping (and those that change
// nothing), the gold display hidden by either of its two hidden bits and wearing the frame border, and the
// toggles' states and requests.
#include "Vq/Ui/Game/Inventory/InvEquipment.h"

#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/Game/Inventory/InvVisibilityStatus.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Agent and inventory ids are arbitrary but distinct, so an answer taken from the wrong agent or
// inventory shows up as a wrong number.
constexpr uint32_t EQ_OWN = 7, EQ_HERO = 8;
constexpr uint32_t EQ_OWN_INVENTORY = 100, EQ_HERO_INVENTORY = 200, EQ_GUILD = 3;

// The scripted state behind the replaced calls. The tests change the upper fields before an
// action, and the calls append what the pane asks for to the vectors, which the tests then
// compare.
struct EquipWorld {
    // A missing key is an empty slot: the lookup then answers item 0, inactive.
    std::map<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> equipped; // {inventory, slot} -> {item, active}
    // Bit n of a mask stands for equipment slot n, so 0x10 fits slot 4. An item missing here
    // counts as not equippable.
    std::map<uint32_t, uint32_t> masks; // item -> equipment mask (equippable items)
    // displayFlags holds two bits for each visibility toggle, toggle 0 in the lowest two.
    uint32_t guildStatus = 0, displayFlags = 0, mapKind = 1;
    bool flag11 = false;
    std::vector<uint32_t> backgrounds;              // art ids asked for
    std::vector<std::pair<uint32_t, uint32_t>> visibility; // requests {set, mask}
    std::vector<InvEquipRequest> requests;
};
// The replacement calls are lambdas without captures, so they reach the running test's world
// through this pointer. It must be set before a frame that uses them is made and stay set until
// the last one is gone.
EquipWorld* s_equipWorld;

// Starts from the default calls and overrides those the tests script; a call not named here keeps
// its default.
InvEquipCalls EquipTestCalls() {
    InvEquipCalls calls = InvEquipDefaultCalls();
    calls.controlledAgent = [] { return EQ_OWN; };
    // An agent other than these two gets inventory 0, under which the world holds no items.
    calls.agentInventory = [](uint32_t agent) { return agent == EQ_OWN ? EQ_OWN_INVENTORY : agent == EQ_HERO ? EQ_HERO_INVENTORY : 0u; };
    calls.equipped = [](uint32_t inventory, uint32_t slot, uint32_t* active) {
        // Uses find rather than the map's index operator, so reading an empty slot does not add an
        // entry for it.
        const auto it = s_equipWorld->equipped.find({inventory, slot});
        *active = it == s_equipWorld->equipped.end() ? 0 : it->second.second;
        return it == s_equipWorld->equipped.end() ? 0u : it->second.first;
    };
    calls.isHero = [](uint32_t agent) { return agent == EQ_HERO; };
    calls.playerFlag11 = [] { return s_equipWorld->flag11; };
    calls.mapKind = [] { return s_equipWorld->mapKind; };
    calls.mobileHud = [] { return false; };
    calls.ownGuildIndex = [] { return EQ_GUILD; };
    // Only the own guild has the scripted status; another index reads 0.
    calls.guildStatus = [](uint32_t guild) { return guild == EQ_GUILD ? s_equipWorld->guildStatus : 0u; };
    calls.displayFlags = [] { return s_equipWorld->displayFlags; };
    // Records the request and leaves displayFlags alone. A test has to broadcast the server's
    // answer itself before a toggle can follow it.
    calls.requestVisibility = [](uint32_t set, uint32_t mask) { s_equipWorld->visibility.push_back({set, mask}); };
    calls.backgroundTexture = [](uint32_t art) {
        // Logging each art id lets a test count how often the background was asked for, without
        // loading art.
        s_equipWorld->backgrounds.push_back(art);
        return (HGrTexture) nullptr;
    };
    return calls;
}

// The calls of the single places, separate from those of the pane. They share the same world, so
// the equipment masks decide what a place accepts.
InvCalls SlotTestCalls() {
    InvCalls calls = InvDefaultCalls();
    // Every id but 0 is a valid item, even one the world does not list. Item 99 can thus be
    // refused for its missing equipment mask rather than for being unknown.
    calls.itemValid = [](uint32_t item) { return item != 0; };
    calls.itemInfo = [](uint32_t item, InvItemInfo* out) {
        *out = {1, 0, 0};
        return item != 0;
    };
    calls.itemQuantity = [](uint32_t) { return 1u; };
    calls.itemEquippable = [](uint32_t item) { return s_equipWorld->masks.count(item) != 0; };
    // The count check keeps the index operator from inserting a 0 mask. Without it, asking for the
    // mask of item 99 would add the item, and itemEquippable would answer true for it from then
    // on.
    calls.itemEquipMask = [](uint32_t item) { return s_equipWorld->masks.count(item) ? s_equipWorld->masks[item] : 0u; };
    // Slot 9 lies outside the places 0 to 8 that these tests look at.
    calls.itemEquipSlot = [](uint32_t) { return 9u; };
    calls.itemOwnBag = [](uint32_t, uint32_t* bagSlot, uint32_t* count) {
        *bagSlot = 21;
        *count = 0;
    };
    // All items are said to be in the character's own inventory, the hero's item 51 included.
    calls.itemInventory = [](uint32_t) { return EQ_OWN_INVENTORY; };
    calls.controlledAgent = [] { return EQ_OWN; };
    calls.inventoryAgent = [](uint32_t) { return EQ_OWN; };
    calls.altSilhouettes = [] { return false; };
    calls.mobileHud = [] { return false; };
    calls.playSound = [](uint32_t) {};
    return calls;
}

// Takes the place of the doll's frame procedure and answers 0 to each message, so the pane can be
// built without a character model.
int32_t EquipQuietDoll(const FrameMsgHdr*, uintptr_t, void*) {
    return 0;
}

// Holds the world and the four call tables as members, because the setters receive their
// addresses: they have to stay alive until TearDown passes null. Tests set m_world first, then
// call Make, then Show, as the pane reads the world while it is built and when its agent changes.
class InvEquipmentTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_equipWorld = &m_world;
        m_calls = EquipTestCalls();
        InvEquipSetCallsForTest(&m_calls);
        m_slotCalls = SlotTestCalls();
        InvSetCallsForTest(&m_slotCalls);
        m_dollCalls = GmAgentDollDefaultCalls();
        m_dollCalls.dollProc = EquipQuietDoll;
        m_dollCalls.controlled = [] { return EQ_OWN; };
        m_dollCalls.controlledAppearance = [] { return 0u; };
        m_dollCalls.charRecord = [](uint32_t) { return 0u; };
        // The hero id is an output as well and has to be written, or the caller would read an
        // unset value.
        m_dollCalls.heroModel = [](uint32_t, uint32_t* hero) {
            *hero = 0;
            return (HComposite) nullptr;
        };
        m_dollCalls.petModel = [](uint32_t) { return (HComposite) nullptr; };
        m_dollCalls.viewModel = [](uint32_t) { return (HComposite) nullptr; };
        m_dollCalls.ownGuildCape = []() -> const GmDollDyeRecord* { return nullptr; };
        m_dollCalls.displayFlags = [] { return 0u; };
        m_dollCalls.inventory = [](uint32_t) { return 0u; };
        m_dollCalls.mapKind = [] { return 1u; };
        m_dollCalls.missionFlags = [] { return 0u; };
        m_dollCalls.agentName = [](uint32_t) { return (const wchar*)nullptr; };
        GmAgentDollSetCallsForTest(&m_dollCalls);
        m_gold = GmGoldDefaultCalls();
        m_gold.gold = [] { return 1234u; };
        m_gold.storageGold = [] { return 0u; };
        GmGoldSetCallsForTest(&m_gold);
        // A sword worn in the primary hand, an inactive shield, the hero's chest armour.
        m_world.equipped = {{{EQ_OWN_INVENTORY, 0}, {41, 1}}, {{EQ_OWN_INVENTORY, 1}, {42, 0}}, {{EQ_HERO_INVENTORY, 2}, {51, 1}}};
        // Item 60 fits slot 4 (1 << 4 = 0x10), 61 fits slot 2 (0x4), and 62 and 41 fit slot 0
        // (0x1).
        m_world.masks = {{60, 0x10}, {61, 0x4}, {62, 0x1}, {41, 0x1}};
        // The listener plays the game view: it subscribes to the pane's equip requests and copies
        // each one, so a test can read them after the message has returned.
        InContext([this] {
            m_listener = Create();
            FrameSubscribeMsg(m_listener, UI_MSG_EQUIP_REQUEST);
            On(m_listener, UI_MSG_EQUIP_REQUEST, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
                m_world.requests.push_back(*(const InvEquipRequest*)msg);
                return 0;
            });
        });
    }
    // The order matters: the frames go while the calls and the world are still in place, since
    // their destruction may still use them. Then the tables are taken back, the world pointer is
    // cleared, and the base closes last.
    void TearDown() override {
        InContext([this] {
            if (m_pane && FrameIsValid(m_pane)) FrameDestroy(m_pane);
            FrameDestroy(m_listener);
        });
        GmGoldSetCallsForTest(nullptr);
        GmAgentDollSetCallsForTest(nullptr);
        InvSetCallsForTest(nullptr);
        InvEquipSetCallsForTest(nullptr);
        s_equipWorld = nullptr;
        FrameTest::TearDown();
    }
    // Replaces an earlier pane, so a test can call it repeatedly and each new pane starts from the
    // world as it is then.
    void Make() {
        InContext([&] {
            if (m_pane) FrameDestroy(m_pane);
            m_pane = FrameCreate(0, 0x300, 7, InvEquipmentProc, 0, nullptr);
        });
    }
    void Show(uint32_t agent) {
        InContext([&] { FrameSendMsg(m_pane, INV_EQUIP_MSG_SET_AGENT, agent, nullptr); });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_pane, code); }
    // False for a missing child as well as for a hidden one.
    bool Visible(uint32_t code) { return Child(code) && FrameIsVisible(Child(code)); }
    // The state starts zeroed, so a place that does not answer reads as kind 0 and item 0.
    InvSlotState Place(uint32_t code) {
        InvSlotState state = {};
        InContext([&] { FrameSendMsg(Child(code), INV_SLOT_MSG_GET_STATE, 0, &state); });
        return state;
    }
    // Asks a place whether it would take the dragged item, without dropping it. The place answers
    // through the accept pointer in the drag record; 0 comes back if it writes nothing.
    int32_t Query(uint32_t code, uint32_t item) {
        int32_t accept = 0;
        InContext([&] {
            const GmDragSource source = {MOUSE_OP_DRAG_ITEM_KIND, item, 0};
            FrameMsgDrag drag = {0, 0, MOUSE_OP_DRAG_ITEM_KIND, &source, 0, &accept, 0, 0};
            FrameMsgSend(FrameArg(Child(code)), FRAME_MSG_DRAG_QUERY, (uintptr_t)&drag, nullptr);
        });
        return accept;
    }
    static constexpr uint32_t MOUSE_OP_DRAG_ITEM_KIND = 5;

    EquipWorld m_world;
    InvEquipCalls m_calls;
    InvCalls m_slotCalls;
    GmAgentDollCalls m_dollCalls;
    GmGoldCalls m_gold;
    uint32_t m_pane = 0, m_listener = 0;
};

// The parts that go away for a hero whatever the guild status. The first visibility toggle is left
// out because it also depends on that status, and the test checks it by itself.
constexpr uint32_t EQ_OWN_PARTS[] = {INV_EQUIP_CHILD_CONFIG,          INV_EQUIP_CHILD_CAPE,
                                  INV_EQUIP_CHILD_SLOT_FIRST + 7,  INV_EQUIP_CHILD_SLOT_FIRST + 8,
                                  INV_EQUIP_CHILD_VIS_FIRST + 1,   INV_EQUIP_CHILD_VIS_FIRST + 2,
                                  INV_EQUIP_CHILD_VIS_FIRST + 3,   INV_EQUIP_CHILD_GOLD};

} // namespace

TEST_F(InvEquipmentTest, AHeroHidesTheCharactersOwnPartsAndShowsItsBackground) {
    // Status 20 makes the cape toggle visible for the character, so its absence later can be put
    // down to the hero.
    m_world.guildStatus = 20;
    Make();
    Show(EQ_OWN);
    for (uint32_t code : EQ_OWN_PARTS) EXPECT_TRUE(Visible(code)) << code;
    EXPECT_TRUE(Visible(INV_EQUIP_CHILD_VIS_FIRST));
    Show(EQ_HERO);
    for (uint32_t code : EQ_OWN_PARTS) EXPECT_FALSE(Visible(code)) << code;
    EXPECT_FALSE(Visible(INV_EQUIP_CHILD_VIS_FIRST));
    EXPECT_TRUE(Visible(INV_EQUIP_CHILD_SLOT_FIRST + 4)) << "the helm place stays";
    EXPECT_EQ(m_world.backgrounds, (std::vector<uint32_t>{INV_EQUIP_ART_BACKGROUND, INV_EQUIP_ART_BACKGROUND_HERO}));
    Show(EQ_HERO); // the same agent again: nothing is redone
    EXPECT_EQ(m_world.backgrounds.size(), 2u);
    // The agent the pane shows is what it answers.
    uint32_t shown = EQ_OWN;
    // The answer is written through the pointer. Starting from the character's id means that
    // reading the hero's proves the pane wrote it.
    InContext([&] { FrameBroadcastMsg(UI_MSG_EQUIP_AGENT_QUERY, (uintptr_t)&shown, nullptr); });
    EXPECT_EQ(shown, EQ_HERO);
}

TEST_F(InvEquipmentTest, TheGuildCapeFromStatusTwenty) {
    struct Case {
        uint32_t status;
        bool visCape;
        uint32_t kind;
    };
    // 19 and 20 sit on either side of the threshold, while 0 and 40 check that the result holds
    // further away.
    static const Case cases[] = {{0, false, INV_EQUIP_KIND_CAPE}, {19, false, INV_EQUIP_KIND_CAPE},
                                 {20, true, INV_EQUIP_KIND_CAPE_GUILD}, {40, true, INV_EQUIP_KIND_CAPE_GUILD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        m_world.guildStatus = c.status;
        Make();
        Show(EQ_OWN);
        EXPECT_EQ(Visible(INV_EQUIP_CHILD_VIS_FIRST), c.visCape);
        EXPECT_EQ(Place(INV_EQUIP_CHILD_CAPE).kind, c.kind);
    }
    // A status broadcast of another guild changes nothing; the own guild's is followed.
    m_world.guildStatus = 0;
    // The world's status is already 0 here. Had the pane reacted to guild 4, the toggle would have
    // vanished, so its staying visible shows that the message was ignored.
    InContext([&] {
        const uint32_t other[2] = {EQ_GUILD + 1, 0};
        FrameBroadcastMsg(UI_MSG_GUILD_STATUS, (uintptr_t)other, nullptr);
    });
    EXPECT_TRUE(Visible(INV_EQUIP_CHILD_VIS_FIRST));
    InContext([&] {
        const uint32_t own[2] = {EQ_GUILD, 0};
        FrameBroadcastMsg(UI_MSG_GUILD_STATUS, (uintptr_t)own, nullptr);
    });
    EXPECT_FALSE(Visible(INV_EQUIP_CHILD_VIS_FIRST));
    EXPECT_EQ(Place(INV_EQUIP_CHILD_CAPE).kind, INV_EQUIP_KIND_CAPE);
}

TEST_F(InvEquipmentTest, ThePlacesShowTheAgentsEquipment) {
    Make();
    Show(EQ_OWN);
    struct Case {
        uint32_t slot, item, kind, flags;
    };
    // Item 42 is inactive in the world and so gains the inactive flag. The empty places differ in
    // kind (1, 0, 14, 9), each showing the silhouette of its slot.
    static const Case own[] = {
        {0, 41, INV_SLOT_KIND_OCCUPIED, INV_SLOT_FLAG_TIP_ALT},
        {1, 42, INV_SLOT_KIND_OCCUPIED, INV_SLOT_FLAG_TIP_ALT | INV_SLOT_FLAG_INACTIVE},
        {2, 0, 1, 0}, {4, 0, 0, 0}, {7, 0, 14, 0}, {8, 0, 9, 0},
    };
    for (const Case& c : own) {
        SCOPED_TRACE(c.slot);
        const InvSlotState state = Place(INV_EQUIP_CHILD_SLOT_FIRST + c.slot);
        EXPECT_EQ(state.item, c.item);
        EXPECT_EQ(state.kind, c.kind);
        EXPECT_EQ(state.flags, c.flags);
        // Slot 4 must give 0x10. As this is never 0, it also tells an empty place from one that
        // did not answer.
        EXPECT_EQ(state.equipMask, 1u << c.slot);
    }
    // A hero's armour places are locked; its hands are not.
    Show(EQ_HERO);
    // The flags are compared whole: the lock is the only one set, although the place holds item
    // 51.
    EXPECT_EQ(Place(INV_EQUIP_CHILD_SLOT_FIRST + 2).flags, (uint32_t)INV_SLOT_FLAG_NO_EQUIP);
    EXPECT_EQ(Place(INV_EQUIP_CHILD_SLOT_FIRST + 2).item, 51u);
    EXPECT_EQ(Place(INV_EQUIP_CHILD_SLOT_FIRST + 0).flags, (uint32_t)INV_SLOT_FLAG_TIP_ALT);
    EXPECT_EQ(Place(INV_EQUIP_CHILD_SLOT_FIRST + 0).item, 0u);
    // An item equipped on the shown agent is followed through the broadcast.
    m_world.equipped[{EQ_HERO_INVENTORY, 4}] = {60, 1};
    // The world is changed before the broadcast, so a place that looks the item up again and one
    // that trusts the record both end at item 60.
    InContext([&] {
        const ItemUiEquipped equipped = {EQ_HERO_INVENTORY, 60, 4, 1};
        FrameBroadcastMsg(UI_MSG_ITEM_EQUIPPED, (uintptr_t)&equipped, nullptr);
    });
    EXPECT_EQ(Place(INV_EQUIP_CHILD_SLOT_FIRST + 4).item, 60u);
    // Erased before the message for the same reason: a fresh lookup has to find the slot empty.
    m_world.equipped.erase({EQ_HERO_INVENTORY, 4});
    InContext([&] {
        const ItemUiUnequipped unequipped = {EQ_HERO_INVENTORY, 60, 4};
        FrameBroadcastMsg(UI_MSG_ITEM_UNEQUIPPED, (uintptr_t)&unequipped, nullptr);
    });
    EXPECT_EQ(Place(INV_EQUIP_CHILD_SLOT_FIRST + 4).item, 0u);
}

TEST_F(InvEquipmentTest, DropsOnThePlaces) {
    Make();
    Show(EQ_OWN);
    // The helm place takes only items whose equipment mask has the helm's bit.
    struct Case {
        uint32_t slot, item;
        int32_t accept;
    };
    // Item 60 has the bit of slot 4 and passes; 61 and 62 have other bits, and 99 has no mask.
    // Items 61 and 62 then pass at slots 2 and 0, which shows that the mask was the reason for
    // refusal.
    static const Case cases[] = {
        {4, 60, INV_ACCEPT_EQUIP}, {4, 61, INV_ACCEPT_NONE}, {4, 62, INV_ACCEPT_NONE}, {4, 99, INV_ACCEPT_NONE},
        {2, 61, INV_ACCEPT_EQUIP}, {0, 62, INV_ACCEPT_EQUIP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.item);
        EXPECT_EQ(Query(INV_EQUIP_CHILD_SLOT_FIRST + c.slot, c.item), c.accept);
    }
    // An equippable item dropped asks the game view to equip it on the shown agent; the item the place
    // holds already asks nothing.
    InContext([&] {
        // Sent as if by the places themselves, without a drag. Item 41 is already worn in slot 0,
        // so just the first of the two may lead to a request.
        FrameNotify(Child(INV_EQUIP_CHILD_SLOT_FIRST + 4), INV_SLOT_NOTIFY_EQUIP_DROP, 60, 0);
        FrameNotify(Child(INV_EQUIP_CHILD_SLOT_FIRST + 0), INV_SLOT_NOTIFY_EQUIP_DROP, 41, 0);
    });
    ASSERT_EQ(m_world.requests.size(), 1u);
    EXPECT_EQ(m_world.requests[0].item, 60u);
    EXPECT_EQ(m_world.requests[0].agent, EQ_OWN);
    // A hero's armour place takes nothing.
    Show(EQ_HERO);
    // The same item and slot were accepted for the character above, so the refusal comes from the
    // hero's lock and not from the mask.
    EXPECT_EQ(Query(INV_EQUIP_CHILD_SLOT_FIRST + 4, 60), INV_ACCEPT_NONE);
}

TEST_F(InvEquipmentTest, TheGoldIsShownOnlyWhileBothHiddenBitsAreClear) {
    Make();
    const uint32_t gold = Child(INV_EQUIP_CHILD_GOLD);
    ASSERT_NE(gold, 0u);
    // Adds a logging procedure on top of the gold display's own, so the log tells whether a show
    // message reached it.
    InContext([&] { FrameAddClass(gold, FrameTestProc(1), 0); });
    struct Step {
        const char* name;
        bool alt; // the pane's bit (through the agent shown) instead of FrameShow's
        unsigned show;
        bool visible;
        bool shownMsg; // FRAME_MSG_SHOW was sent
    };
    // The message follows a flip of either hidden bit, not a change in what is seen. In the third
    // and fourth steps the gold stays hidden, yet one bit is set and the other cleared, and each
    // sends it. The last step flips neither and sends none.
    static const Step steps[] = {
        {"the character shown", true, 1, true, true},
        {"hidden by the other bit", false, 0, false, true},
        {"a hero: the pane's bit too", true, 0, false, true},
        {"the other bit cleared: the pane's still hides", false, 1, false, true},
        {"the character again", true, 1, true, true},
        {"the character once more: nothing flips", true, 1, true, false},
    };
    uint32_t agent = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Cleared for each step, so a message left from the step before cannot count.
        LogClear();
        if (s.alt) {
            const uint32_t next = s.show ? EQ_OWN : EQ_HERO;
            if (next == agent) Show(next);
            else Show(agent = next);
        } else {
            InContext([&] { FrameShow(gold, s.show); });
        }
        EXPECT_EQ(FrameIsVisible(gold) != 0, s.visible);
        EXPECT_EQ(Log().find("SHOW") != std::string::npos, s.shownMsg);
    }
}

// The border is there from the pane's creation: the insets are read before an agent is shown.
TEST_F(InvEquipmentTest, TheGoldWearsTheFrameBorder) {
    Make();
    const uint32_t gold = Child(INV_EQUIP_CHILD_GOLD);
    ASSERT_NE(gold, 0u);
    MathRect insets = {};
    InContext([&] { FrameGetInsets(&insets, gold); });
    // The gold display has no insets of its own: these are the border's, keeping the amount inside it.
    for (float inset : {insets.x0, insets.y0, insets.x1, insets.y1}) EXPECT_EQ(inset, UI_FRAME_BORDER_WIDTH);
}

TEST_F(InvEquipmentTest, TheVisibilityTogglesFollowAndRequestTheDisplayFlags) {
    struct StateCase {
        unsigned toggle;
        uint32_t flags, state;
    };
    // Toggle n reads bits 2n and 2n + 1 and ignores the rest. For toggle 1, 0x8 gives (0x8 >> 2) &
    // 3 = 2, state 4, while 0x3 lies outside its bits and gives 0, state 3. The same pair value
    // can mean another state elsewhere: 2 is state 5 for toggle 0, and 0 is state 6.
    static const StateCase states[] = {
        {0, 0x3, 0}, {0, 0x2, 5}, {0, 0x0, 6}, {0, 0x1, 2}, {0, 0xFC, 6},
        {1, 0xC, 0}, {1, 0x4, 2}, {1, 0x8, 4}, {1, 0x3, 3},
        {2, 0x30, 1}, {2, 0x20, 4}, {3, 0xC0, 1}, {3, 0x40, 2}, {3, 0, 3},
    };
    for (const StateCase& c : states) {
        SCOPED_TRACE(testing::Message() << c.toggle << " " << c.flags);
        EXPECT_EQ(InvVisibilityState(c.toggle, c.flags), c.state);
    }
    // Icons: e = 1 for state 2, 3 for 3 and 6, 2 for 4 and 5, 0 otherwise; kind 4 the second picture.
    EXPECT_EQ(InvVisibilityIconImage(2, 5), 2);
    // The picture is 2e, plus 1 for kind 4: state 6 has e = 3, so 2 * 3 + 1 = 7.
    EXPECT_EQ(InvVisibilityIconImage(6, 4), 7);
    EXPECT_EQ(InvVisibilityIconImage(5, 5), 4);
    EXPECT_EQ(InvVisibilityIconImage(0, 4), 1);
    // 7 is past the last state, 6, and gets no picture.
    EXPECT_EQ(InvVisibilityIconImage(7, 5), -1);

    m_world.displayFlags = 0x3;
    m_world.guildStatus = 20;
    Make();
    Show(EQ_OWN);
    const uint32_t cape = Child(INV_EQUIP_CHILD_VIS_FIRST);
    auto stateOf = [&](uint32_t toggle) {
        // 99 is no state, so a toggle that does not answer is noticed.
        uint32_t state = 99;
        InContext([&] { FrameSendMsg(toggle, INV_VISIBILITY_MSG_GET_STATE, 0, &state); });
        return state;
    };
    auto pick = [&](uint32_t toggle, uint32_t state) {
        // Plays the toggle's drop menu, its child 0, reporting the picked state.
        InContext([&] { FrameNotify(FrameGetChild(toggle, 0), UI_CTL_DROP_MENU_NOTIFY_PICKED, state, 0); });
    };
    EXPECT_EQ(stateOf(cape), 0u);
    pick(cape, 0); // the state already shown
    EXPECT_TRUE(m_world.visibility.empty());
    pick(cape, 5);
    // State 5 is pair value 2 for toggle 0, so the request sets 0x2 under the mask 0x3 and leaves
    // the other toggles' bits out.
    EXPECT_EQ(m_world.visibility, (std::vector<std::pair<uint32_t, uint32_t>>{{0x2, 0x3}}));
    pick(cape, 4); // no state of the cape toggle
    EXPECT_EQ(m_world.visibility.size(), 1u);
    // The server's answer: the toggles whose bits changed follow it.
    InContext([&] {
        // The mask comes first here, then the new bits, the reverse of the recorded request. The
        // world's displayFlags still hold 0x3, which would give state 0, so reaching state 5 shows
        // that the toggle took the bits from the message.
        const CharUiValuePair change = {0x3, 0x2};
        FrameBroadcastMsg(CHAR_UI_VISIBILITY, (uintptr_t)&change, nullptr);
    });
    EXPECT_EQ(stateOf(cape), 5u);
    EXPECT_EQ(stateOf(Child(INV_EQUIP_CHILD_VIS_FIRST + 1)), 3u);
    InContext([&] {
        // Only toggle 1 has its bits in this mask: 0x8 >> 2 = 2, state 4. Had the cape toggle used
        // the value too, its pair would read 0 and its state would be 6.
        const CharUiValuePair change = {0xC, 0x8};
        FrameBroadcastMsg(CHAR_UI_VISIBILITY, (uintptr_t)&change, nullptr);
    });
    EXPECT_EQ(stateOf(cape), 5u) << "not its bits";
    EXPECT_EQ(stateOf(Child(INV_EQUIP_CHILD_VIS_FIRST + 1)), 4u);
}
