// PvpItemCreateTest.cpp: the PvP item creation window, its pages and the list frames over a small table image
// and a scripted character, item and account world: the empty window without flag 11, the create request as
// the equip option, the equipped item and the upgrade lists shape it, the confirmation and notice, the dye
// shared between pages, the pickers per page and agent, the button between requests, the profession an item
// is made for, the create button's rule, the selection record, and the list frames' rows, order, looks and
// clicks.
#include "Vq/Ui/Game/PvpItem/PvpItemCreate.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Controls/GmCtlColorPick.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmPosseRoster.h"
#include "Vq/Ui/Game/PvpItem/PvpItemCalls.h"
#include "Vq/Ui/Game/PvpItem/PvpItemListFrame.h"
#include "Vq/Ui/Game/PvpItem/Tests/PvpItemTestTables.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The two agents of the scripted world. PvpInv turns them into inventories 101 and 102, which are
// the numbers seen in the expected "ask" and "134" lines.
constexpr uint32_t P_OWN = 1, P_HERO = 2;
constexpr uint32_t P_AXE = 500, P_HELM = 501; // items equipped in slots 0 and 4

// Table rows: items 1 (type 5, page 0), 2 (type 16, page 3), 3 (type 12, page 2), 4 (type 5, chapter 2
// closed); unlocks 1 (group 37, first upgrade), 2 (type 5, second upgrade), 3 (group 37, first upgrade,
// locked), 4 (group 0, third upgrade), 5 (type 12, first upgrade).
bool PvpCreateTestLoad() {
    // The two captureless callbacks answer one table row per index. An index past the local rows
    // gets a blank row whose first field is false, so the tables may be longer than these
    // fixtures.
    return PvpItemTestLoad(
        [](uint32_t i) {
            // The row's position is the item index the tests use. Row 0 is blank because code 0
            // means the equipped item. The fourth field is the chapter: chapterMaskPvp answers
            // 0x3, bits 0 and 1, so row 4 with chapter 2 is closed.
            const PvpItemTestItemRow rows[] = {{false, 2, 11, 0, 0},
                                               {true, 5, 11, 0, 1},
                                               {true, 16, 11, 0, 1},
                                               {true, 12, 11, 0, 1},
                                               {true, 5, 11, 2, 1}};
            return i < 5 ? rows[i] : PvpItemTestItemRow{false, 2, 11, 0, 0};
        },
        [](uint32_t i) {
            // The mask column decides which of a page's three upgrade lists an unlock belongs to.
            // Group 37 fits item 1 of type 5: unlocks 1 and 3 both turn up in its first upgrade
            // list, while unlock 2 matches through type 5 itself.
            const PvpItemTestUnlockRow rows[] = {{false, 0, 0, 0, 0, 11},
                                                 {true, 37, 0, PVP_ITEM_MASK_UPGRADE1, 0, 11},
                                                 {true, 5, 0, PVP_ITEM_MASK_UPGRADE2, 0, 11},
                                                 {true, 37, 0, PVP_ITEM_MASK_UPGRADE1, 0, 11},
                                                 {true, 0, 0, PVP_ITEM_MASK_UPGRADE3, 0, 11},
                                                 {true, 12, 0, PVP_ITEM_MASK_UPGRADE1, 0, 11}};
            return i < 6 ? rows[i] : PvpItemTestUnlockRow{false, 0, 0, 0, 0, 11};
        });
}

// The changeable state behind the replaced calls. The calls read it when they are made, so a test
// can alter it after the window is open, but the window reacts only once something makes it look
// again, such as a message or a new request.
struct PvpCreateWorld {
    uint32_t flag11 = 1;
    uint32_t unlocksReady = 1;
    // Read with operator[], so an inventory missing from the map counts as not ready.
    std::map<uint32_t, uint32_t> equipmentReady; // inventory -> ready
    std::map<uint32_t, ItemCliEquipSpec> records;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> equipped; // {inventory, slot} -> item
    std::map<uint32_t, uint32_t> itemFlags, itemTypes;
    uint32_t profession = 1, heroProfession = 6;
    // One bit per unlock id; a clear bit is a locked unlock, which is still listed but disabled.
    TBitArray unlockBits;
    std::vector<CharCliHeroActive> heroes;
    // Sounds, equipment requests and create requests in the order they were made, until Calls()
    // drains them.
    std::vector<std::string> calls;
};
// The lambdas installed in SetUp capture nothing, so they reach the running test's world through
// this pointer. It is valid from SetUp until the end of TearDown.
PvpCreateWorld* s_w = nullptr;

// Inventory and agent ids are kept apart on purpose of the checks: a request carrying 1 instead of
// 101 would fail its comparison.
uint32_t PvpInv(uint32_t agent) {
    return agent + 100;
}

// Joins the lines and empties the vector, so every comparison covers just what happened since the
// last one. Two lines "a" and "b" give "a, b"; no lines give an empty string.
std::string PvpJoin(std::vector<std::string>* lines) {
    std::string joined;
    for (const std::string& line : *lines) joined += (joined.empty() ? "" : ", ") + line;
    lines->clear();
    return joined;
}

// Stands in for the doll's frame procedure and answers 0 to every message, so no model is needed.
int32_t PvpQuietDoll(const FrameMsgHdr*, uintptr_t, void*) {
    return 0;
}

// The fixture installs the replaced calls and a parent frame in SetUp; a test then adjusts m_w,
// calls Open and drives the window by messages and notifications. State read while the window
// opens, such as the flag, the weapon and the profession, has to be set before Open.
class PvpItemCreateTest : public FrameTest {
protected:
    // The tables are loaded once for the whole suite and shared by its tests, so a test changes
    // m_w and leaves the tables alone. The placeholder tables are put back at the end for other
    // suites.
    static void SetUpTestSuite() { ASSERT_TRUE(PvpCreateTestLoad()); }
    static void TearDownTestSuite() { PvpItemTestLoadPlaceholder(); }

    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        // Set before the call tables are installed, because their lambdas dereference s_w without
        // a check.
        s_w = &m_w;
        for (unsigned bit : {1u, 2u, 4u, 5u}) m_w.unlockBits.SetBit(bit); // unlock 3 stays locked
        m_w.heroes = {{P_HERO, 1, PvpInv(P_HERO), 0, 0, 0, 0}};
        // Both records start as held, so the create button is on after Open unless a test says
        // otherwise.
        m_w.equipmentReady = {{PvpInv(P_OWN), 1}, {PvpInv(P_HERO), 1}};

        PvpItemListCalls list{};
        list.controlledAgent = [] { return P_OWN; };
        list.chapterMaskPvp = [] { return 0x3u; };
        list.unlockBits = []() -> const TBitArray* { return &s_w->unlockBits; };
        list.agentInventory = PvpInv;
        // An empty slot answers item 0. The lookup uses find, so asking about a slot does not add
        // an entry to the map.
        list.equipped = [](uint32_t inventory, uint32_t slot) {
            auto it = s_w->equipped.find({inventory, slot});
            return it == s_w->equipped.end() ? 0u : it->second;
        };
        // Item 0 means no item and has no flags. An item without an entry also reads as 0, so it
        // is not replaceable and not kept.
        list.itemFlags = [](uint32_t item) { return item ? s_w->itemFlags[item] : 0u; };
        list.requirement = [](uint32_t, uint32_t*, uint32_t*) { return 0u; };
        list.attributeRank = [](uint32_t, uint32_t) { return 0u; };
        PvpItemListSetCallsForTest(&list);

        // Starts from the default calls and replaces those that would need game state; calls not
        // named below keep their defaults.
        PvpItemCalls c = PvpItemDefaultCalls();
        c.unlockText = [](uint32_t, const wchar** t, const wchar** b) { *t = *b = nullptr; };
        c.pvpItemText = [](uint32_t, const wchar** t, const wchar** b) { *t = *b = nullptr; };
        c.itemText = [](uint32_t, const wchar** t, const wchar** b) { *t = *b = nullptr; };
        c.chapterText3 = [](uint32_t) { return 0u; };
        c.upgradeSlotText = [](uint32_t, uint32_t) { return 100298u; };
        c.playSound = [](uint32_t id) { s_w->calls.push_back("sound " + std::to_string(id)); };
        c.pvpCharacter = [] { return s_w->flag11; };
        c.unlocksReady = [] { return s_w->unlocksReady; };
        c.requestPvpEquipment = [](uint32_t inv) { s_w->calls.push_back("ask " + std::to_string(inv)); };
        c.pvpEquipmentReady = [](uint32_t inv) { return s_w->equipmentReady[inv]; };
        // Without a record the output is still written, as a zeroed one, and the return value 0
        // tells the caller that nothing is held.
        c.pvpEquipment = [](uint32_t inv, ItemCliEquipSpec* out) {
            auto it = s_w->records.find(inv);
            *out = it == s_w->records.end() ? ItemCliEquipSpec{} : it->second;
            return it == s_w->records.end() ? 0u : 1u;
        };
        // Writes the request as one line to compare. "134 101 item 1 ups 1 2 dye 9 slot 0 0" is
        // inventory 101, item 1, upgrades 1 and 2, dye code 9, slot 0 and trailing value 0; 134 is
        // a fixed prefix. With n at 0 nothing follows "ups".
        c.sendCreate = [](uint32_t inv, uint32_t item, unsigned n, const uint32_t* ups, uint32_t dye,
                          uint32_t slot, uint32_t trailing) {
            std::string line = "134 " + std::to_string(inv) + " item " + std::to_string(item) + " ups";
            for (unsigned i = 0; i < n; ++i) line += " " + std::to_string(ups[i]);
            line += " dye " + std::to_string(dye) + " slot " + std::to_string(slot) + " " +
                    std::to_string(trailing);
            s_w->calls.push_back(line);
        };
        // 11 is the answer for no profession, given for any agent other than the hero.
        c.heroProfession = [](uint32_t agent) { return agent == P_HERO ? s_w->heroProfession : 11u; };
        c.primaryProfession = [](uint32_t) { return s_w->profession; };
        // An item without an entry has the type 0xFFFFFFFF, which matches none of the table's
        // types.
        c.itemType = [](uint32_t item) {
            auto it = s_w->itemTypes.find(item);
            return it == s_w->itemTypes.end() ? 0xFFFFFFFFu : it->second;
        };
        PvpItemSetCallsForTest(&c);

        m_image = GmCtlItemImageQuietCalls();
        GmCtlItemImageSetCallsForTest(&m_image);
        GmPosseRosterCalls roster{};
        roster.controlledAgent = [] { return P_OWN; };
        // The index is the caller's cursor and moves on with each hero returned. With one hero the
        // first call gives heroes[0] and leaves the index at 1, and the second gives null, which
        // ends the walk.
        roster.heroEnum = [](unsigned* index) -> const CharCliHeroActive* {
            return *index < s_w->heroes.size() ? &s_w->heroes[(*index)++] : nullptr;
        };
        GmPosseRosterSetCallsForTest(&roster);
        m_doll = GmAgentDollDefaultCalls();
        m_doll.dollProc = PvpQuietDoll;
        m_doll.controlled = [] { return P_OWN; };
        m_doll.controlledAppearance = [] { return 0u; };
        m_doll.charRecord = [](uint32_t) { return 0u; };
        m_doll.heroModel = [](uint32_t, uint32_t* hero) {
            *hero = 0;
            // The cast sets the lambda's return type; a bare nullptr would make it std::nullptr_t.
            return (HComposite) nullptr;
        };
        m_doll.petModel = [](uint32_t) { return (HComposite) nullptr; };
        m_doll.viewModel = [](uint32_t) { return (HComposite) nullptr; };
        m_doll.ownGuildCape = []() -> const GmDollDyeRecord* { return nullptr; };
        m_doll.displayFlags = [] { return 0u; };
        m_doll.inventory = [](uint32_t) { return 0u; };
        m_doll.mapKind = [] { return 1u; };
        m_doll.missionFlags = [] { return 0u; };
        m_doll.agentName = [](uint32_t) { return (const wchar*)nullptr; };
        GmAgentDollSetCallsForTest(&m_doll);
        // The parent of every frame the tests create, so destroying it in TearDown also removes a
        // window a test left open.
        InContext([this] {
            m_parent = Create();
            FrameSetRect(m_parent, {0, 0}, {1000, 800});
        });
    }
    void TearDown() override {
        // The frames go first, while the replaced calls and s_w still work, because a frame being
        // destroyed may still call them. Clearing s_w earlier would leave the lambdas with a null
        // pointer.
        InContext([this] { FrameDestroy(m_parent); });
        PvpItemListSetCallsForTest(nullptr);
        PvpItemSetCallsForTest(nullptr);
        GmCtlItemImageSetCallsForTest(nullptr);
        GmPosseRosterSetCallsForTest(nullptr);
        GmAgentDollSetCallsForTest(nullptr);
        s_w = nullptr;
        FrameTest::TearDown();
    }

    // Creates the window and runs one pass. A test that opens a second window destroys the first
    // itself, since m_window is overwritten and both use child code 39.
    void Open() {
        InContext([this] {
            m_window = FrameCreate(m_parent, 0, 39, PvpItemCreate, 0, nullptr);
            FrameSetRect(m_window, {10, 10}, {760, 600});
        });
        RunPass(16);
    }
    // Gives 0 when the window has no child of that code, which the tests use to see that a dialog
    // or a control was not created.
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_window, code); });
        return child;
    }
    uint32_t Page(uint32_t page) {
        uint32_t frame = 0;
        InContext([&] {
            frame = CtlPageGetPageFrame(FrameGetChild(m_window, PVP_ITEM_CREATE_CHILD_PAGES), (int32_t)page);
        });
        return frame;
    }
    uint32_t PageChild(uint32_t page, uint32_t code) {
        const uint32_t frame = Page(page);
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    void ShowPage(uint32_t page) {
        InContext(
            [&] { CtlPageSelectPage(FrameGetChild(m_window, PVP_ITEM_CREATE_CHILD_PAGES), (int32_t)page); });
    }
    int32_t CurrentPage() {
        int32_t page = -1;
        InContext(
            [&] { page = CtlPageGetCurrentPage(FrameGetChild(m_window, PVP_ITEM_CREATE_CHILD_PAGES)); });
        return page;
    }
    void Select(uint32_t list, int32_t code) {
        InContext([&] { FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECT, (uintptr_t)code, nullptr); });
    }
    // A row pressed by the player: its click reaches the list through the view.
    void Press(uint32_t list, uint32_t code) {
        InContext([&] {
            const uint32_t row = PvpItemListRowFrame(list, code);
            // A failed ASSERT leaves this lambda only; the test goes on with the failure recorded
            // and the notification not sent.
            ASSERT_NE(row, 0u);
            FrameNotify(row, PVP_ITEM_ENTRY_NOTIFY_CLICKED, code, 0);
        });
    }
    void ClickCreate() {
        InContext([&] { CtlBtnClick(FrameGetChild(m_window, PVP_ITEM_CREATE_CHILD_CREATE)); });
    }
    bool Enabled(uint32_t frame) {
        unsigned on = 0;
        InContext([&] { on = FrameIsEnabled(frame); });
        return on != 0;
    }
    // Frame 0 counts as not shown, so a missing child and a hidden one give the same answer.
    bool Shown(uint32_t frame) {
        unsigned on = 0;
        InContext([&] { on = frame && FrameIsShown(frame); });
        return on != 0;
    }
    void Broadcast(uint32_t msgId, uintptr_t msg) {
        InContext([&] { FrameSendMsg(m_window, msgId, msg, nullptr); });
    }
    // The codes of the rows in view order, hidden rows left out. Locked unlocks are included, so
    // an upgrade list can give {0, 1, 3} although row 3 cannot be chosen.
    std::vector<uint32_t> ShownRows(uint32_t list) {
        std::vector<uint32_t> codes;
        InContext([&] {
            const uint32_t rows = CtlViewGetPage(FrameGetChild(list, PVP_ITEM_LIST_CHILD_VIEW));
            uint32_t code = 0, frame = 0;
            CtlFrameListGetRelatedShownItem(rows, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code);
            while (frame) {
                codes.push_back(code);
                // The code goes in by value as the row to step from and comes back through the
                // pointer as the row reached, so the walk advances; it ends when no frame is
                // returned.
                CtlFrameListGetRelatedShownItem(rows, CTL_FRAMELIST_REL_NEXT, code, &frame, &code);
            }
        });
        return codes;
    }
    std::string Calls() { return PvpJoin(&m_w.calls); }
    // The equipment record of an inventory with one entry {slot, item, upgrades...}.
    void Record(uint32_t agent, uint32_t slot, uint32_t item, std::vector<uint32_t> upgrades,
                uint32_t dye = 0) {
        // Replaces any earlier record of the agent's inventory. Record(P_OWN, 1, 3, {5}) stores
        // one entry under inventory 101: slot 1, item 3, an upgrade count of 1 and the values {5,
        // 0, 0, 0}.
        ItemCliEquipSpec record = {};
        record.count = 1;
        record.entries[0] = {slot, item, (uint32_t)upgrades.size(), {}};
        for (size_t i = 0; i < upgrades.size(); ++i) record.entries[0].values[i] = upgrades[i];
        // The dye shares the value array with the upgrades and sits in the fourth place, so a
        // caller may pass at most three upgrades; a fourth would be overwritten here.
        record.entries[0].values[3] = dye;
        m_w.records[PvpInv(agent)] = record;
    }

    // gtest builds a new fixture object for each test, so changes to the world do not carry over.
    PvpCreateWorld m_w;
    GmCtlItemImageCalls m_image;
    GmAgentDollCalls m_doll;
    uint32_t m_parent = 0, m_window = 0;
};

} // namespace

TEST_F(PvpItemCreateTest, WithoutFlag11TheWindowStaysEmpty) {
    // Set before Open because the window decides whether to build its children when it is created.
    // The empty call log below shows that no equipment is asked for either.
    m_w.flag11 = 0;
    Open();
    for (uint32_t code = 0; code < 8; ++code) EXPECT_EQ(Child(code), 0u) << code;
    EXPECT_EQ(Calls(), "");
}

TEST_F(PvpItemCreateTest, OpensOnTheWeaponPageOfTheEquippedWeaponWithTheRecordShown) {
    m_w.equipped[{PvpInv(P_OWN), 0}] = P_AXE;
    m_w.itemTypes[P_AXE] = 12; // a page-2 type
    m_w.itemFlags[P_AXE] = PVP_ITEM_FLAG_REPLACEABLE;
    // Slot 1 is the slot page 2 creates into, so this is the entry page 2 shows: item 3 with
    // upgrade 5, both of type 12.
    Record(P_OWN, 1, 3, {5});
    Open();
    // Opening asks once for the controlled character's equipment and for nothing else.
    EXPECT_EQ(Calls(), "ask " + std::to_string(PvpInv(P_OWN)));
    EXPECT_EQ(CurrentPage(), 2);
    EXPECT_TRUE(Enabled(Child(PVP_ITEM_CREATE_CHILD_CREATE)));
    // The record's item and upgrade are selected; the lists that fit nothing are hidden.
    const uint32_t items = PageChild(2, PVP_ITEM_PAGE_CHILD_ITEMS);
    // Item 3 is the one table item of type 12, the type page 2 stands for.
    EXPECT_EQ(ShownRows(items), (std::vector<uint32_t>{3}));
    PvpItemPageSelection s = {};
    InContext([&] { FrameSendMsg(Page(2), PVP_ITEM_PAGE_MSG_GET_SELECTION, 0, &s); });
    EXPECT_EQ(s.pvpItem, 3u);
    EXPECT_EQ(s.upgrades[0], 5u);
    EXPECT_EQ(s.upgrades[1], 0u);
    EXPECT_FALSE(Shown(PageChild(2, PVP_ITEM_PAGE_CHILD_UPGRADE2)));
    EXPECT_FALSE(Shown(PageChild(2, PVP_ITEM_PAGE_CHILD_UPGRADE3)));
    // Without a weapon the window opens on page 3.
    m_w.equipped.clear();
    // The starting page is chosen when the window opens, so emptying the slot needs a new window
    // to show its effect.
    InContext([&] { FrameDestroy(m_window); });
    Open();
    EXPECT_EQ(CurrentPage(), 3);
}

TEST_F(PvpItemCreateTest, CreateSendsThePagesChoiceThenStaysOffUntilTheNextRecord) {
    Open();
    ShowPage(0);
    const uint32_t items = PageChild(0, PVP_ITEM_PAGE_CHILD_ITEMS);
    // The item is chosen first because its type decides what the upgrade lists hold; pressing
    // upgrades before it would act on other rows.
    Press(items, 1);
    // The item's upgrade lists: first upgrades 1 (held) and 3 (locked, last), the second upgrade 2.
    EXPECT_EQ(ShownRows(PageChild(0, PVP_ITEM_PAGE_CHILD_UPGRADE1)), (std::vector<uint32_t>{0, 1, 3}));
    Press(PageChild(0, PVP_ITEM_PAGE_CHILD_UPGRADE1), 1);
    Press(PageChild(0, PVP_ITEM_PAGE_CHILD_UPGRADE2), 2);
    // Drops the request made on opening, so the comparison below sees the create request alone.
    Calls();
    EXPECT_TRUE(Shown(Child(PVP_ITEM_CREATE_CHILD_EQUIP)));
    EXPECT_FALSE(Shown(Child(PVP_ITEM_CREATE_CHILD_NOTE)));
    ClickCreate();
    // Two upgrades are sent because nothing was chosen in the third list. Dye 9 is the code of the
    // picker's value 0, the untouched choice, and slot 0 is the page's own slot since the equip
    // option is on.
    EXPECT_EQ(Calls(), "134 101 item 1 ups 1 2 dye 9 slot 0 0");
    EXPECT_FALSE(Enabled(Child(PVP_ITEM_CREATE_CHILD_CREATE)));
    // The button is off while the answer is awaited, so a second click must not send the request
    // twice.
    ClickCreate();
    EXPECT_EQ(Calls(), "");
    // The message names the inventory whose record has arrived; here it is the chosen agent's, so
    // the button comes back on.
    const ItemUiInventory ready = {PvpInv(P_OWN)};
    Broadcast(ITEM_UI_EQUIP_SPEC_READY, (uintptr_t)&ready);
    EXPECT_TRUE(Enabled(Child(PVP_ITEM_CREATE_CHILD_CREATE)));
}

TEST_F(PvpItemCreateTest, TheEquipOptionDecidesSlotAndTrailingValue) {
    m_w.equipped[{PvpInv(P_OWN), 0}] = P_AXE; // not flagged replaceable: asks first
    m_w.itemTypes[P_AXE] = 5;
    Open();
    ASSERT_EQ(CurrentPage(), 0);
    Press(PageChild(0, PVP_ITEM_PAGE_CHILD_ITEMS), 1);
    Calls();
    ClickCreate();
    // The click has put up the question and sent nothing; the request goes out on the yes result
    // below.
    EXPECT_EQ(Calls(), "");
    const uint32_t confirm = Child(PVP_ITEM_CREATE_CHILD_CONFIRM);
    ASSERT_NE(confirm, 0u);
    InContext([&] { FrameNotify(confirm, DLG_MSG_RESULT_YES, 0, 0); });
    EXPECT_EQ(Calls(), "134 101 item 1 ups dye 9 slot 0 0");
    // Unchecked: slot 9 and 255, nothing asked.
    Broadcast(ITEM_UI_EQUIP_SPEC_READY, 0);
    InContext([&] { CtlBtnSetChecked(FrameGetChild(m_window, PVP_ITEM_CREATE_CHILD_EQUIP), 0); });
    ClickCreate();
    EXPECT_EQ(Calls(), "134 101 item 1 ups dye 9 slot 9 255");
    // A kept PvP item in the slot: a request for a new PvP item only shows the notice.
    m_w.itemFlags[P_AXE] = PVP_ITEM_FLAG_REPLACEABLE | PVP_ITEM_FLAG_KEPT;
    // A sent request leaves the button off, so the ready message is needed before the next click.
    // Without it the click would do nothing and the empty log below would prove nothing about the
    // notice.
    Broadcast(ITEM_UI_EQUIP_SPEC_READY, 0);
    InContext([&] { CtlBtnSetChecked(FrameGetChild(m_window, PVP_ITEM_CREATE_CHILD_EQUIP), 1); });
    Press(PageChild(0, PVP_ITEM_PAGE_CHILD_ITEMS), 1);
    ClickCreate();
    EXPECT_EQ(Calls(), "");
    EXPECT_NE(Child(PVP_ITEM_CREATE_CHILD_NOTICE), 0u);
}

TEST_F(PvpItemCreateTest, AHeroGetsTheNoteAndThePagesSlot) {
    Open();
    const uint32_t roster = Child(PVP_ITEM_CREATE_CHILD_ROSTER);
    Calls();
    InContext([&] {
        // The roster tells the window of the move itself.
        FrameSendMsg(roster, GM_POSSE_ROSTER_MSG_SET_AGENT, P_HERO, nullptr);
    });
    // Moving to another agent asks for that agent's equipment, here inventory 102.
    EXPECT_EQ(Calls(), "ask " + std::to_string(PvpInv(P_HERO)));
    EXPECT_FALSE(Shown(Child(PVP_ITEM_CREATE_CHILD_EQUIP)));
    EXPECT_TRUE(Shown(Child(PVP_ITEM_CREATE_CHILD_NOTE)));
    // The hero (profession 6) on page 3: no picker, only row 0 in the item list; on page 0 a picker.
    InContext([&] { FrameSendMsg(Page(3), PVP_ITEM_PAGE_MSG_SHOW_EQUIPPED, 0, nullptr); });
    EXPECT_FALSE(Shown(PageChild(3, PVP_ITEM_PAGE_CHILD_PICKER)));
    EXPECT_TRUE(Shown(PageChild(0, PVP_ITEM_PAGE_CHILD_PICKER)));
    for (uint32_t page = 4; page < 8; ++page)
        EXPECT_FALSE(Shown(PageChild(page, PVP_ITEM_PAGE_CHILD_PICKER))) << page;
    ShowPage(3);
    // The option is hidden for a hero and has no say: although it is unchecked, the request below
    // still carries the page's slot 4 and trailing value 0, not 9 and 255.
    InContext([&] { CtlBtnSetChecked(FrameGetChild(m_window, PVP_ITEM_CREATE_CHILD_EQUIP), 0); });
    ClickCreate();
    // Row 0 goes out as item 0, and the hidden picker gives dye 0 where a shown one would give at
    // least 2.
    EXPECT_EQ(Calls(), "134 102 item 0 ups dye 0 slot 4 0");
}

TEST_F(PvpItemCreateTest, PickersByPageAndProfession) {
    struct PickerCase {
        uint32_t profession;
        uint32_t page;
        bool shown;
    };
    // Professions 6 and 9 lose the picker on page 3. The last two cases show that profession 6
    // keeps it on pages 4 and 0, so the rule depends on the page as well as the profession.
    const PickerCase cases[] = {{6, 3, false}, {9, 3, false}, {1, 3, true}, {6, 4, true}, {6, 0, true}};
    for (const PickerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.profession) + " page " + std::to_string(c.page));
        m_w.profession = c.profession;
        Open();
        EXPECT_EQ(Shown(PageChild(c.page, PVP_ITEM_PAGE_CHILD_PICKER)), c.shown);
        // The window is closed before the next case, since the profession is set before each Open.
        InContext([&] { FrameDestroy(m_window); });
    }
}

TEST_F(PvpItemCreateTest, ADyePickedOnTheCurrentPageReachesTheOthers) {
    Open();
    ASSERT_EQ(CurrentPage(), 3);
    InContext([&] {
        // Sent in the picker's name, as if the player had picked value 4. The page passes it on to
        // the window, which sets the pickers of the other pages.
        FrameNotify(PageChild(3, PVP_ITEM_PAGE_CHILD_PICKER), GM_CTL_COLOR_PICK_NOTIFY_PICKED, 4, 0);
    });
    for (uint32_t page = 0; page < 8; ++page) {
        int32_t at = -1;
        InContext([&] {
            FrameSendMsg(PageChild(page, PVP_ITEM_PAGE_CHILD_PICKER), GM_CTL_COLOR_PICK_MSG_GET_SELECTED, 0,
                         &at);
        });
        EXPECT_EQ(at, page == 3 ? 0 : 4) << page; // the picker itself moves on the player's press, not here
    }
    // A pick on a page not shown is not passed on.
    InContext([&] {
        FrameNotify(PageChild(0, PVP_ITEM_PAGE_CHILD_PICKER), GM_CTL_COLOR_PICK_NOTIFY_PICKED, 2, 0);
    });
    int32_t at = -1;
    InContext([&] {
        FrameSendMsg(PageChild(5, PVP_ITEM_PAGE_CHILD_PICKER), GM_CTL_COLOR_PICK_MSG_GET_SELECTED, 0, &at);
    });
    // Page 0 is not the current page, so its value 2 goes nowhere and page 5 keeps the 4 from the
    // first pick.
    EXPECT_EQ(at, 4);
}

TEST_F(PvpItemCreateTest, EmptyUpgradeListsAreHiddenAndSendNoUpgrade) {
    // An empty bit array means that no unlock is held, so every unlock in the lists is locked.
    m_w.unlockBits = TBitArray();
    Open();
    ShowPage(2);
    Press(PageChild(2, PVP_ITEM_PAGE_CHILD_ITEMS), 3);
    // Only unlock 5 fits type 12 (first upgrade): its list shows; the other two are empty and hidden.
    EXPECT_TRUE(Shown(PageChild(2, PVP_ITEM_PAGE_CHILD_UPGRADE1)));
    EXPECT_FALSE(Shown(PageChild(2, PVP_ITEM_PAGE_CHILD_UPGRADE2)));
    EXPECT_FALSE(Shown(PageChild(2, PVP_ITEM_PAGE_CHILD_UPGRADE3)));
    Calls();
    ClickCreate();
    // Upgrade list 1 is shown because of locked unlock 5, but a locked row is not chosen, so no
    // upgrade id follows "ups". Slot 1 belongs to page 2.
    EXPECT_EQ(Calls(), "134 101 item 3 ups dye 9 slot 1 0");
}

TEST_F(PvpItemCreateTest, ListRowsFollowTheStateWithTheirLooks) {
    Open();
    ShowPage(0);
    const uint32_t items = PageChild(0, PVP_ITEM_PAGE_CHILD_ITEMS);
    Press(items, 1);
    const uint32_t first = PageChild(0, PVP_ITEM_PAGE_CHILD_UPGRADE1);
    // Held first, the locked unlock last and disabled; it refuses to be selected.
    EXPECT_EQ(ShownRows(first), (std::vector<uint32_t>{0, 1, 3}));
    EXPECT_FALSE(Enabled(PvpItemListRowFrame(first, 3)));
    EXPECT_TRUE(Enabled(PvpItemListRowFrame(first, 1)));
    Calls();
    // A real mouse message to the row, unlike Press, which sends the finished notification; the
    // row plays its sound while handling the mouse.
    InContext([&] {
        FrameMsgMouse press = {};
        press.buttonState = 1;
        FrameMsgSend(FrameArg(PvpItemListRowFrame(first, 1)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press,
                     nullptr);
    });
    EXPECT_EQ(Calls(), "sound 175330");
    // The item list: row 0 hidden without an equipped PvP item; the closed-chapter item 4 is not offered.
    EXPECT_EQ(ShownRows(items), (std::vector<uint32_t>{1}));
    const PvpItemList* state = nullptr;
    InContext([&] { state = PvpItemListGetState(items); });
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Selection(), 1);
    // An equipped item carrying the PvP flags shows row 0.
    m_w.equipped[{PvpInv(P_OWN), 0}] = P_AXE;
    m_w.itemFlags[P_AXE] = PVP_ITEM_FLAG_REPLACEABLE | PVP_ITEM_FLAG_KEPT;
    const ItemUiEquipped equipped = {PvpInv(P_OWN), P_AXE, 0, 1};
    // The list hears of the equipped item directly and looks up slot 0 again; changing the world
    // alone would not bring row 0 out.
    InContext([&] { FrameSendMsg(items, ITEM_UI_ITEM_EQUIPPED, (uintptr_t)&equipped, nullptr); });
    EXPECT_EQ(ShownRows(items), (std::vector<uint32_t>{0, 1}));
    // Bad filters leave the list alone.
    LogClear();
    // The fourth field is the profession: 12 lies beyond 11, the value for none, so the whole
    // filter is refused and the rows stay as they were.
    const PvpItemListFilter bad = {P_OWN, 0, PVP_ITEM_TYPE_ANY, 12, 0};
    InContext([&] { FrameSendMsg(items, PVP_ITEM_LIST_MSG_FILTER, (uintptr_t)&bad, nullptr); });
    EXPECT_EQ(ShownRows(items), (std::vector<uint32_t>{0, 1}));
}

TEST_F(PvpItemCreateTest, OnceEveryRowsTextsAreReadyTheSelectionScrollsIntoView) {
    // Copies the calls now installed and changes the unlock texts alone. SetUp gives null texts,
    // while this test needs rows with real texts to become ready.
    PvpItemCalls calls = PvpItemGetCalls();
    calls.unlockText = [](uint32_t, const wchar** t, const wchar** b) {
        // Static, because the caller goes on reading the texts through the returned pointers after
        // the lambda has ended.
        static TArray<wchar> title, body;
        *t = TextGetInto(&title, 4000);
        *b = TextGetInto(&body, 4001);
    };
    PvpItemSetCallsForTest(&calls);
    uint32_t list = 0;
    // A list on its own, without the window: first upgrades, as an unlock list. It has to be given
    // its filter by message before it has rows.
    const PvpItemListCreate create = {P_OWN, PVP_ITEM_MASK_UPGRADE1, 1};
    InContext([&] {
        list = FrameCreate(m_parent, 0, 5, PvpItemListProc, (uintptr_t)&create, nullptr);
        // Kept low so that three rows do not fit; without an overflow there would be nothing to
        // scroll.
        FrameSetRect(list, {10, 10}, {300, 90});
        const PvpItemListFilter filter = {P_OWN, 0, 5, 1, 0};
        FrameSendMsg(list, PVP_ITEM_LIST_MSG_FILTER, (uintptr_t)&filter, nullptr);
        FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECT, 3, nullptr); // the locked unlock, last
    });
    ASSERT_EQ(ShownRows(list), (std::vector<uint32_t>{0, 1, 3}));
    auto scroll = [&] {
        CtlViewScrollData data = {};
        InContext([&] { CtlViewGetScrollV(FrameGetChild(list, PVP_ITEM_LIST_CHILD_VIEW), &data); });
        return data;
    };
    RunPass(16);
    RunPass(16);
    ASSERT_GT(scroll().max, scroll().min) << "the rows overflow the list";
    EXPECT_EQ(scroll().pos, scroll().min);
    // In milliseconds the passes so far add up to 16 + 16 + 100 = 132, still short of the 0.25
    // seconds the list waits before scrolling.
    RunPass(100);
    EXPECT_EQ(scroll().pos, scroll().min) << "before the timer";
    // Whether row 3 lies wholly inside the view's container (root coordinates).
    auto rowInView = [&] {
        bool inside = false;
        InContext([&] {
            const uint32_t view = FrameGetChild(list, PVP_ITEM_LIST_CHILD_VIEW);
            const MathRect row = CtlFrameListGetItemRect(CtlViewGetPage(view), 3);
            MathRect clip = {};
            FrameGetClipRect(&clip, FrameGetChild(view, 0));
            // Half a unit of slack on both edges, so that rounding in the layout does not fail the
            // check.
            inside = row.y0 >= clip.y0 - 0.5f && row.y1 <= clip.y1 + 0.5f;
        });
        return inside;
    };
    EXPECT_FALSE(rowInView());
    // Together with the next pass this brings the total to 348 ms, past the 250 ms wait.
    RunPass(200);
    RunPass(16);
    EXPECT_NE(scroll().pos, scroll().min) << "the selection at the top";
    EXPECT_TRUE(rowInView());
}

TEST_F(PvpItemCreateTest, RecordEntriesPastTheTablesAreDroppedWithAnError) {
    // Static so that the handler, a lambda without captures, can count in it. It is reset on the
    // next line because a static keeps its value if the test is run again in the same process.
    static unsigned s_errors;
    s_errors = 0;
    const FLogHandler count = [](unsigned severity, const wchar*) -> unsigned {
        if (severity == LOG_ERROR) ++s_errors;
        return 0;
    };
    LogAddHandler(count);
    struct BadCase {
        uint32_t slot, item;
        std::vector<uint32_t> upgrades;
        const char* why;
    };
    // The three cases break one range each: the item index, the slot and an upgrade id. The last
    // pairs the bad 390 with the good 4 to show that one bad id does not cost the others.
    const BadCase cases[] = {
        {4, 340, {}, "an item index past the table"},
        {9, 0, {}, "a slot past the equipment"},
        {4, 2, {390, 4}, "an upgrade id past the unlocks"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.why);
        Record(P_OWN, c.slot, c.item, c.upgrades);
        const unsigned before = s_errors;
        Open(); // page 3 (slot 4) shows the record
        // Asks for at least one new error and not an exact number, since the same entry may be
        // reported more than once.
        EXPECT_GT(s_errors, before);
        const uint32_t upgrades = PageChild(3, PVP_ITEM_PAGE_CHILD_UPGRADE3);
        PvpItemPageSelection s = {};
        InContext([&] { FrameSendMsg(Page(3), PVP_ITEM_PAGE_MSG_GET_SELECTION, 0, &s); });
        // The good upgrade of the last record is kept; nothing out of range reaches the lists.
        EXPECT_EQ(s.upgrades[2], c.upgrades.size() == 2 ? 4u : 0u);
        if (c.upgrades.size() == 2) EXPECT_TRUE(Shown(upgrades));
        InContext([&] { FrameDestroy(m_window); });
    }
    // Removed so that later tests do not go on counting here.
    LogRemoveHandler(count);
}

TEST_F(PvpItemCreateTest, WithoutAProfessionNothingIsChosenAndCreateSendsNoItem) {
    // The lists never fill for an agent without a profession; their "no selection" is not sent as an index.
    m_w.profession = 11;
    Open();
    Calls();
    InContext([&] { CtlBtnSetChecked(FrameGetChild(m_window, PVP_ITEM_CREATE_CHILD_EQUIP), 0); });
    ClickCreate();
    // An empty list reports -1 as its selection; the request must carry item 0 instead of
    // 4294967295. Slot 9 and 255 come from the unchecked equip option.
    EXPECT_EQ(Calls(), "134 101 item 0 ups dye 9 slot 9 255");
}

TEST_F(PvpItemCreateTest, TheProfessionIsTheControlledCharactersAHerosOrNone) {
    m_w.profession = 3;
    struct ProfessionCase {
        uint32_t agent, profession;
    };
    // Agent 1 takes the scripted primary profession and agent 2 the hero's 6. Agents 7 and 0 are
    // neither, so they get 11, the value for none.
    const ProfessionCase cases[] = {{P_OWN, 3}, {P_HERO, 6}, {7, 11}, {0, 11}};
    for (const ProfessionCase& c : cases)
        EXPECT_EQ(PvpItemCreateGetProfession(c.agent), c.profession) << c.agent;
}

// The create button: on exactly when the chosen agent's PvP equipment record is held and the ready flag is
// set, for the character and for a hero (whose inventory is another).
TEST_F(PvpItemCreateTest, TheCreateButtonFollowsTheChosenAgentsRecordAndTheReadyFlag) {
    Open();
    struct ButtonCase {
        uint32_t agent, ready, ownRecord, heroRecord;
        bool on;
    };
    // The fields are agent, ready flag, own record and hero record. The cases with just the other
    // agent's record held catch a button that looks at the wrong inventory.
    const ButtonCase cases[] = {{P_OWN, 1, 1, 0, true},   {P_OWN, 0, 1, 1, false}, {P_OWN, 1, 0, 1, false},
                                {P_HERO, 1, 1, 0, false}, {P_HERO, 1, 0, 1, true}, {P_HERO, 0, 0, 1, false}};
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.agent) + " ready " + std::to_string(c.ready));
        m_w.equipmentReady = {{PvpInv(P_OWN), c.ownRecord}, {PvpInv(P_HERO), c.heroRecord}};
        InContext([&] {
            FrameSendMsg(Child(PVP_ITEM_CREATE_CHILD_ROSTER), GM_POSSE_ROSTER_MSG_SET_AGENT, c.agent,
                         nullptr);
            // Called after the agent has moved, so the state checked below comes from this call
            // and its flag and not from what the move left behind.
            PvpItemCreateUpdateButton(m_window, c.ready);
        });
        EXPECT_EQ(Enabled(Child(PVP_ITEM_CREATE_CHILD_CREATE)), c.on);
    }
    // A panel without the button is left alone.
    InContext([&] { PvpItemCreateUpdateButton(m_parent, 1); });
}

// A page is the panel class with the selection class's rule: the window's pages run the code tested below.
TEST_F(PvpItemCreateTest, TheSelectionRecordTakesTheCodeOfThePickersValue) {
    Open();
    ShowPage(0);
    for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page) {
        const uint32_t frame = Page(page);
        InContext([&] { EXPECT_EQ(FrameHasClass(frame, PvpItemCreatePanelProc), 1u) << page; });
    }
    // The place in the array is the picker's value and the entry the dye code sent: value 0 gives
    // 9, value 1 gives 2, and value 7 gives 8.
    const uint32_t codes[PVP_ITEM_DYES] = {9, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t picker = PageChild(0, PVP_ITEM_PAGE_CHILD_PICKER);
    ASSERT_TRUE(Shown(picker));
    for (uint32_t v = 0; v < PVP_ITEM_DYES; ++v) {
        PvpItemPageSelection s = {};
        InContext([&] {
            FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_SELECT, v, nullptr);
            FrameSendMsg(Page(0), PVP_ITEM_PAGE_MSG_GET_SELECTION, 0, &s);
        });
        EXPECT_EQ(s.dye, codes[v]) << v;
    }
    // A hidden picker gives no code.
    PvpItemPageSelection s = {};
    InContext([&] {
        // Hiding the picker overrides the value 7 still selected in it, so the record must report
        // dye 0, not 8.
        FrameShow(picker, 0);
        FrameSendMsg(Page(0), PVP_ITEM_PAGE_MSG_GET_SELECTION, 0, &s);
    });
    EXPECT_EQ(s.dye, 0u);
}

// The selection class on a panel of the panel class without the children: the record zeroed, the panel's
// other messages still reaching its base.
TEST_F(PvpItemCreateTest, TheSelectionClassWithoutChildrenFillsAZeroedRecord) {
    uint32_t panel = 0;
    // Filled with 7s so that a field the message leaves untouched shows up as a failure.
    PvpItemPageSelection s = {7, {7, 7, 7}, 7};
    InContext([&] {
        panel = FrameCreate(m_parent, 0, 90, PvpItemCreatePanelProc, 0, nullptr);
        ASSERT_NE(panel, 0u);
        // Added on top of the panel class, so it sees messages first and has to hand on those it
        // does not answer.
        FrameAddClass(panel, PvpItemCreateSelectionProc, 0);
        FrameSetRect(panel, {0, 0}, {50, 50});
        FrameSendMsg(panel, PVP_ITEM_PAGE_MSG_GET_SELECTION, 0, &s);
    });
    // A pass sends the panel its ordinary frame messages through both classes.
    RunPass(16);
    EXPECT_EQ(s.pvpItem, 0u);
    // The OR is 0 only when all three upgrades are 0.
    EXPECT_EQ(s.upgrades[0] | s.upgrades[1] | s.upgrades[2], 0u);
    EXPECT_EQ(s.dye, 0u);
    InContext([&] { FrameDestroy(panel); });
}
