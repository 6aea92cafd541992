// VnUnlockFlowTest.cpp: the hero unlock page against the game peer over loopback: the peer gives the reward
// points, the account's hero list and the page with the merchant's visit; the player unlocks the first hero
// (59 with 0x0E000000 | hero on the wire), the peer answers 204 and the hero's entry turns unlocked. And the
// crafter: the player crafts an item from carried materials (77 on the wire, the peer's answer, the item in
// the bag). And the display name: 78 from the page as the peer receives it, byte for byte, and its answer.
// And the unlock pages' stocks: a profession's or an item type's filter asks the peer, whose lists the page
// shows; a replacement swaps an item of the stock.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Peers/PeerItemAnswers.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Net/Peers/PeerUnlock.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Tools/Pack/PackSkill.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Engine/Controls/CtlEdit.h"
#include "Vq/Ui/Game/Vendor/VnAccountName.h"
#include "Vq/Ui/Game/Vendor/VnCraft.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Vendor/VnProfession.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Ui/Game/Vendor/VnUnlockHero.h"
#include "Vq/Ui/Game/Vendor/VnUnlockItem.h"
#include "Vq/Ui/Game/Vendor/VnUnlockSkill.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The crafter's material: an element of the peer's plain stacks, two of it a crafted weapon, 100 gold.
constexpr uint32_t VN_UF_ELEMENT = 5, VN_UF_MATERIAL = PEER_VENDOR_NEW_FIRST, VN_UF_CRAFTED = PEER_VENDOR_NEW_FIRST + 1;

class VnUnlockFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        VnSetCallsForTest(nullptr);
        VnUnlockSetCallsForTest(nullptr);
        if (m_frames) {
            OnGameThread([&] {
                if (m_view) FrameDestroy(m_view);
                FrameSystemShutdown();
            });
        }
        GmFlowTest::TearDown();
    }
    template <class F> bool Until(F ready) {
        return PumpUntil(
            [&] {
                bool done = false;
                OnGameThread([&] { done = ready(); });
                if (!done) Frame();
                return done;
            },
            0);
    }
    uint32_t Page(int32_t index) {
        uint32_t page = 0;
        OnGameThread([&] {
            const uint32_t vendor = FrameGetChild(m_view, GM_VIEW_CHILD_VENDOR);
            if (vendor) page = CtlPageGetPageFrame(FrameGetChild(vendor, VN_FRAME_CHILD_PAGES), index);
        });
        return page;
    }

    uint32_t m_view = 0;
    bool m_frames = false;
};

} // namespace

TEST_F(VnUnlockFlowTest, ThePlayerUnlocksAHeroWithThePeersPoints) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
    });
    ASSERT_NE(m_view, 0u);
    VnCalls calls = VnDefaultCalls();
    calls.playSound = [](uint32_t) {};
    VnSetCallsForTest(&calls);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; })) << "the player's character";

    // The merchant's visit, then the points, the hero list and the hero unlock page.
    std::vector<PeerGameStep> visit = PeerVendorVisitScript({PACK_SKILL_SPELL});
    PeerVendorAnswersInstall(m_game, visit);
    for (PeerGameStep& step : PeerUnlockScript({{1, 1, 0, 0, 0, false}, {2, 2, 0, 0, 6000, true}}, 3000))
        visit.push_back(std::move(step));
    PeerUnlockAnswersInstall(m_game);
    ASSERT_TRUE(PeerGameScriptStart(m_game, visit, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return Page(3) != 0; })) << "the vendor window with the hero unlock page";
    const uint32_t page = Page(3);
    ASSERT_TRUE(Until([] { return CharCliGetStat(11) == 3000; })) << "the peer's reward points";
    uint32_t entries = 0;
    OnGameThread([&] {
        entries = CtlViewGetPage(FrameGetChild(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_LIST), VN_UNLOCK_HERO_LIST_CHILD_VIEW));
    });
    ASSERT_TRUE(Until([&] { return CtlFrameListGetItemFrameId(entries, 1) && CtlFrameListGetItemFrameId(entries, 2); }));

    // Hero 1 chosen and unlocked: 59 {0x0E000001}; 204 back turns its entry unlocked.
    OnGameThread([&] { CtlFrameListSelectItem(entries, 1); });
    ASSERT_TRUE(Until([&] { return FrameIsEnabled(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_UNLOCK)) != 0; }));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_UNLOCK)); });
    EXPECT_EQ(Heard(CHAR_CLI_VENDOR_OPEN), (std::vector<uint32_t>{PEER_UNLOCK_HERO_TAG | 1}));
    std::u16string unlocked;
    OnGameThread([&] { unlocked = TextGet(1076); });
    ASSERT_TRUE(Until([&] {
        TArray<wchar> coded;
        CtlTextGetCodedText(FrameGetChild(CtlFrameListGetItemFrameId(entries, 1), VN_UNLOCK_HERO_ENTRY_CHILD_PRICE), &coded);
        return coded.Count() && std::u16string(coded.Ptr()) == unlocked;
    })) << "hero 1 unlocked";
    OnGameThread([&] { EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_UNLOCK))); });
}

TEST_F(VnUnlockFlowTest, ThePlayerCraftsAnItemFromCarriedMaterials) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
    });
    ASSERT_NE(m_view, 0u);
    // The peer's stacks carry no element property and the fixture tables no formula for its weapon: those two
    // come from the test, the rest is the real modules'.
    VnCalls calls = VnDefaultCalls();
    calls.playSound = [](uint32_t) {};
    calls.itemElement = [](uint32_t item) -> uint32_t { return item == VN_UF_MATERIAL ? VN_UF_ELEMENT : 0; };
    VnSetCallsForTest(&calls);
    VnUnlockCalls unlockCalls = VnUnlockDefaultCalls();
    unlockCalls.itemFormula = [](uint32_t item, VnCraftFormula* formula, uint32_t* multiplier) {
        if (item != PEER_VENDOR_OFFER_WEAPON) return false;
        *formula = {100, 0, 1, {{VN_UF_ELEMENT, 2}}};
        *multiplier = 1;
        return true;
    };
    VnUnlockSetCallsForTest(&unlockCalls);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; })) << "the player's character";

    // The inventory, the merchant's visit and its crafter offering the weapon (132 {0, weapon}, 197 {3, ""}); 3 units of the
    // plain offer bought through the peer's own answer as the material.
    std::vector<PeerGameStep> played = PeerItemScript(PEER_ITEM_PHASE_SETUP);
    const std::vector<PeerGameStep> visit = PeerVendorVisitScript({});
    played.insert(played.end(), visit.begin(), visit.end());
    PeerVendorAnswersInstall(m_game, played);
    PeerVendorFormula(PEER_VENDOR_OFFER_WEAPON, 2);
    std::string buy(192, '\0');
    const uint32_t words[][2] = {{0, CHAR_CLI_TRANSACT_QUANTITIES}, {4, 1}, {8, 60}, {104, 1}, {108, PEER_VENDOR_OFFER_PLAIN}, {172, 1}};
    for (const auto& [at, value] : words) memcpy(buy.data() + at, &value, 4);
    buy[176] = 3;
    for (PeerGameStep& step : PeerVendorAnswer(buy)) played.push_back(std::move(step));
    played.push_back(PeerCharRecord(CHAR_SRV_LIST0_APPEND).Words({0, PEER_VENDOR_OFFER_WEAPON}).Step(0));
    played.push_back(PeerCharRecord(CHAR_SRV_DIALOG_TEXT).Word(3).Text(u"").Step(0));
    ASSERT_TRUE(PeerGameScriptStart(m_game, played, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([] { return ItemCliValidate(VN_UF_MATERIAL) && ItemCliGetQuantity(VN_UF_MATERIAL) == 3; }));
    ASSERT_TRUE(Until([&] { return Page(2) != 0; })) << "the vendor window with the crafter";
    const uint32_t page = Page(2);

    // The weapon chosen; 1 unit for 100 gold and 2 of the 3 units: 77 {3, 100, the stack, 1, 0, the weapon, 1}.
    uint32_t list = 0;
    OnGameThread([&] { list = CtlViewGetPage(FrameGetChild(page, VN_CRAFT_CHILD_LIST)); });
    ASSERT_TRUE(Until([&] { return CtlFrameListGetItemFrameId(list, PEER_VENDOR_OFFER_WEAPON) != 0; }));
    OnGameThread([&] { CtlFrameListSelectItem(list, PEER_VENDOR_OFFER_WEAPON); });
    ASSERT_TRUE(Until([&] { return FrameIsEnabled(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT)) != 0; }));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT)); });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_TRANSACT_QUANTITIES) >= 1; }, GM_FLOW_FRAME_MS));
    const std::vector<uint32_t> w = Heard(CHAR_CLI_TRANSACT_QUANTITIES);
    ASSERT_GE(w.size(), 46u);
    EXPECT_EQ((std::vector<uint32_t>{w[0], w[1], w[2], w[3], w[19], w[24], w[25], w[26]}),
              (std::vector<uint32_t>{3, 100, 1, VN_UF_MATERIAL, 1, 0, 1, PEER_VENDOR_OFFER_WEAPON}));
    EXPECT_EQ(w[42], 1u);
    EXPECT_EQ(((const uint8_t*)&w[43])[0], 1u) << "one unit";

    // The peer's answer: the gold and 2 units taken, the weapon in the bag.
    ASSERT_TRUE(Until([] {
        return ItemCliValidate(VN_UF_CRAFTED) && ItemCliGetQuantity(VN_UF_MATERIAL) == 1 &&
               ItemCliGetGold() == PEER_ITEM_GOLD - 60 - 100;
    })) << "the crafted weapon";
    OnGameThread([&] { EXPECT_EQ(ItemCliGetBagSlot(VN_UF_CRAFTED), 0u) << "in the basic bag"; });
}

TEST_F(VnUnlockFlowTest, ThePlayerSetsTheDisplayNameThroughThePeer) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
    });
    ASSERT_NE(m_view, 0u);
    VnCalls calls = VnDefaultCalls();
    calls.playSound = [](uint32_t) {};
    VnSetCallsForTest(&calls);
    // The account's character list is the account server's, not this peer's: an empty one, so that the
    // playing character is the page's only entry. Sending 78 is the real module's.
    static std::vector<std::u16string> s_lines;
    s_lines.clear();
    VnUnlockCalls unlockCalls = VnUnlockDefaultCalls();
    unlockCalls.character = [](unsigned, uint32_t*, wchar*) { return false; };
    unlockCalls.displayName = []() -> const wchar* { return u""; };
    unlockCalls.playingName = []() -> const wchar* { return u"Corrin Vale"; };
    unlockCalls.chatLine = [](const wchar* coded) { s_lines.push_back(coded); };
    VnUnlockSetCallsForTest(&unlockCalls);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; })) << "the player's character";

    // The merchant's visit and the display-name page (195 {0, 0}).
    std::vector<PeerGameStep> visit = PeerVendorVisitScript({});
    PeerVendorAnswersInstall(m_game, visit);
    PeerUnlockAnswersInstall(m_game);
    visit.push_back(PeerCharRecord(CHAR_SRV_DIALOG_VALUE).Word(0).Word(0).Step(0));
    ASSERT_TRUE(PeerGameScriptStart(m_game, visit, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return Page(2) != 0; })) << "the vendor window with the display-name page";
    const uint32_t page = Page(2);

    // The playing character chosen, Set, its name typed again, OK: 78 {0, the name}.
    OnGameThread([&] { CtlFrameListSelectItem(CtlViewGetPage(FrameGetChild(page, VN_ACCT_NAME_CHILD_LIST)), 0); });
    ASSERT_TRUE(Until([&] { return FrameIsEnabled(FrameGetChild(page, VN_ACCT_NAME_CHILD_SET)) != 0; }));
    OnGameThread([&] {
        CtlBtnClick(FrameGetChild(page, VN_ACCT_NAME_CHILD_SET));
        const uint32_t confirm = FrameGetChild(page, VN_ACCT_NAME_CHILD_CONFIRM);
        const uint32_t edit = FrameGetChild(confirm, VN_ACCT_CONFIRM_CHILD_EDIT);
        CtlEditSetText(edit, u"Corrin Vale");
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        CtlBtnClick(FrameGetChild(confirm, VN_ACCT_CONFIRM_CHILD_OK));
    });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_ACCOUNT_NAME_SET) >= 1; }, GM_FLOW_FRAME_MS));
    std::string golden("\x4e\x00\x00\x00\x00\x00\x00\x00", 8);
    for (char16_t c : std::u16string(u"Corrin Vale")) golden += {(char)c, (char)(c >> 8)};
    golden.resize(8 + 2 * 122, '\0');
    EXPECT_EQ(PeerGameLast(m_game, CHAR_CLI_ACCOUNT_NAME_SET), golden);

    // The peer's 49 and 204 {0}: the page's chat line, and the window closes.
    ASSERT_TRUE(Until([&] { return !s_lines.empty(); })) << "the display name set";
    ASSERT_TRUE(Until([&] { return Page(2) == 0; })) << "the window closed";
}

TEST_F(VnUnlockFlowTest, ASkillFilterAsksThePeerForItsStock) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
    });
    ASSERT_NE(m_view, 0u);
    VnCalls calls = VnDefaultCalls();
    calls.playSound = [](uint32_t) {};
    VnSetCallsForTest(&calls);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; })) << "the player's character";

    // The merchant's visit and the skill unlock page (195 {16, 0}); every profession's stock: the skill in list B.
    std::vector<PeerGameStep> visit = PeerVendorVisitScript({});
    PeerVendorAnswersInstall(m_game, visit);
    PeerUnlockAnswersInstall(m_game);
    PeerUnlockSkillStocks skills;
    for (uint32_t profession = 1; profession <= 10; ++profession) skills[profession] = {{}, {PACK_SKILL_SPELL}};
    PeerUnlockStocksSet({}, skills);
    visit.push_back(PeerCharRecord(CHAR_SRV_DIALOG_VALUE).Word(16).Word(0).Step(0));
    ASSERT_TRUE(PeerGameScriptStart(m_game, visit, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return Page(2) != 0; })) << "the vendor window with the skill unlock page";
    const uint32_t page = Page(2);

    // A profession not checked: 59 {0x10000000 | profession << 16}; the peer's lists reach the page.
    uint32_t profession = 0;
    OnGameThread([&] {
        for (uint32_t n = 0; n < VN_UNLOCK_SKILL_PROFESSIONS && !profession; ++n) {
            const uint32_t button = FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_PROFESSION + n);
            if (button && !CtlBtnIsChecked(button)) {
                profession = VnProfessionButtonGet(button);
                CtlBtnClick(button);
            }
        }
    });
    ASSERT_NE(profession, 0u);
    EXPECT_EQ(Heard(CHAR_CLI_VENDOR_OPEN), (std::vector<uint32_t>{PEER_UNLOCK_SKILL_TAG | profession << 16}));
    ASSERT_TRUE(Until([&] {
        const uint32_t list = FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_LIST);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, PACK_SKILL_SPELL, nullptr);
        SkillListSelection selection = {0, 0};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &selection);
        return selection.skillId == PACK_SKILL_SPELL;
    })) << "the peer's skill listed";
}

TEST_F(VnUnlockFlowTest, AnItemTypeFilterAsksThePeerForItsStockAndAReplacementSwapsAnItem) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
    });
    ASSERT_NE(m_view, 0u);
    VnCalls calls = VnDefaultCalls();
    calls.playSound = [](uint32_t) {};
    VnSetCallsForTest(&calls);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; })) << "the player's character";

    // Two components the peer describes (353, in no bag), the visit and the item unlock page (195 {15, 0});
    // type 2's stock: the first.
    constexpr uint32_t first = 801, second = 802, type = 2;
    std::vector<PeerGameStep> visit;
    for (uint32_t item : {first, second})
        visit.push_back(PeerCharRecord(ITEM_SRV_GENERAL_DETAILS)
                            .Word(item).Word(0x1000 + item).Word(VN_UNLOCK_ITEM_TYPE_COMPONENT).Word(0).Word(0).Word(0)
                            .Word(0).Word(0).Word(10).Word(item).Word(1).Text(u"\x0200").Repeat(1).Word(1u << 20 | 1)
                            .Step(0));
    for (PeerGameStep& step : PeerVendorVisitScript({})) visit.push_back(std::move(step));
    PeerVendorAnswersInstall(m_game, visit);
    PeerUnlockAnswersInstall(m_game);
    PeerUnlockStocksSet({{type, {first}}}, {});
    visit.push_back(PeerCharRecord(CHAR_SRV_DIALOG_VALUE).Word(15).Word(0).Step(0));
    ASSERT_TRUE(PeerGameScriptStart(m_game, visit, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return Page(2) != 0; })) << "the vendor window with the item unlock page";
    const uint32_t page = Page(2);
    // Whether the page lists item in any group.
    const auto listed = [&](uint32_t item) {
        const uint32_t groups = CtlViewGetPage(FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_LIST));
        for (uint32_t key = 0; key <= VN_UNLOCK_ITEM_GROUP_COMMON; ++key) {
            const uint32_t group = CtlFrameListGetItemFrameId(groups, key);
            if (group && CtlFrameListGetItemFrameId(FrameGetChild(group, VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS), item)) return true;
        }
        return false;
    };

    // Type 2's filter (the third): 59 {0x0F000000 | 2}; the peer's stock listed.
    uint32_t filterType = 0;
    OnGameThread([&] {
        const uint32_t button = FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_FILTER + 2);
        FrameSendMsg(button, VN_UNLOCK_ITEM_TYPE_MSG_GET, 0, &filterType);
        CtlBtnClick(button);
    });
    ASSERT_EQ(filterType, type);
    EXPECT_EQ(Heard(CHAR_CLI_VENDOR_OPEN), (std::vector<uint32_t>{PEER_UNLOCK_ITEM_TAG | type}));
    ASSERT_TRUE(Until([&] { return listed(first); })) << "the peer's stock listed";

    // 206 {first, second}: the second in its place.
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerUnlockReplacementStep(first, second)}, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return listed(second) && !listed(first); })) << "replaced";
}
