// VnUnlockFlowTest.cpp: the hero unlock page against the game peer over loopback: the peer gives the reward
// points, the account's hero list and the page with the merchant's visit; the player unlocks the first hero
// (59 with 0x0E000000 | hero on the wire), the peer answers 204 and the hero's entry turns unlocked. And the
// crafter: the player crafts an item from carried materials (77 on the wire, the peer's answer, the item in
// the bag). And the display name: 78 from the page as the peer receives it, byte for byte, and its answer.
// And the unlock pages' stocks: a profession's or an item type's filter asks the peer, whose lists the page
// shows; a replacement swaps an item of the stock. A skill and an item upgrade unlocked with the peer's
// points (59 and 74 on the wire; the skill joins list A, the upgrade's unlocked copy takes its place), and a
// carried item customized (74; the gold taken, the item marked). The hero unlock page drawn by the GL ES 3
// back end headless: its list against a reference composed from the panel and highlight art at the places its
// layout gives, the preview's doll with the hero's figure (the composite fixture's files) against a lone doll
// showing the same composite at the doll's place, and the preview's name and the entry's price (the English
// string files) against text frames of their styles holding the words at the places the layouts gave them.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"
#include "Vq/Ui/Game/Tests/GmFlowGl.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextLocal.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerItemAnswers.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Net/Peers/PeerUnlock.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackCompositeModels.h"
#include "Tools/Pack/PackSkill.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Game/Vendor/VnAccountName.h"
#include "Vq/Ui/Game/Vendor/VnCraft.h"
#include "Vq/Ui/Game/Vendor/VnCustomize.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnInventory.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnProfession.h"
#include "Vq/Ui/Game/Vendor/VnUnlockHero.h"
#include "Vq/Ui/Game/Vendor/VnUnlockItem.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/Game/Vendor/VnUnlockSkill.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"
#include "Vq/Ui/UiArt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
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

TEST_F(VnUnlockFlowTest, ThePlayerUnlocksASkillAndAnItemUpgradeWithThePeersPoints) {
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
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; }))
        << "the player's character";

    // 5000 points, a component of type 2's stock priced 3000, every profession's stock offering the skill at
    // the price the client's table gives it; the visit with the item (page 2) and skill (page 3) unlock
    // pages.
    constexpr uint32_t component = 801, points = 5000, componentCost = 3000;
    uint32_t skillCost = 0;
    OnGameThread([&] {
        uint32_t related = 0, flags = 0;
        ASSERT_TRUE(VnCallsGet().skillInfo(PACK_SKILL_SPELL, &related, &flags));
        skillCost = VnUnlockSkillPrice(flags);
    });
    std::vector<PeerGameStep> visit = {PeerUnlockComponentStep(component, 2, componentCost)};
    for (PeerGameStep& step : PeerVendorVisitScript({})) visit.push_back(std::move(step));
    PeerVendorAnswersInstall(m_game, visit);
    PeerUnlockAnswersInstall(m_game);
    PeerUnlockSkillStocks skills;
    for (uint32_t profession = 1; profession <= 10; ++profession)
        skills[profession] = {{}, {PACK_SKILL_SPELL}};
    PeerUnlockStocksSet({{2, {component}}}, skills, {{PACK_SKILL_SPELL, skillCost}});
    visit.push_back(PeerUnlockPointsStep(points));
    visit.push_back(PeerCharRecord(CHAR_SRV_DIALOG_VALUE).Word(15).Word(0).Step(0));
    visit.push_back(PeerCharRecord(CHAR_SRV_DIALOG_VALUE).Word(16).Word(0).Step(0));
    ASSERT_TRUE(PeerGameScriptStart(m_game, visit, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return Page(3) != 0; })) << "both unlock pages";
    ASSERT_TRUE(Until([&] { return CharCliGetStat(VN_UNLOCK_STAT_POINTS) == points; }))
        << "the peer's points";
    const uint32_t itemPage = Page(2), skillPage = Page(3);

    // The skill: a profession's stock asked for, the skill chosen and unlocked, 59 {0x10000000 + skill}; the
    // peer's answer (233, 28, 204 {16}) turns its entry into one of list A and takes its price.
    OnGameThread([&] {
        for (uint32_t n = 0; n < VN_UNLOCK_SKILL_PROFESSIONS; ++n) {
            const uint32_t button = FrameGetChild(skillPage, VN_UNLOCK_SKILL_CHILD_PROFESSION + n);
            if (button && !CtlBtnIsChecked(button)) {
                CtlBtnClick(button);
                break;
            }
        }
    });
    const uint32_t skillList = FrameGetChild(skillPage, VN_UNLOCK_SKILL_CHILD_LIST);
    const auto selection = [&] {
        FrameSendMsg(skillList, GM_CTL_SKILL_LIST_MSG_SELECT, PACK_SKILL_SPELL, nullptr);
        SkillListSelection chosen = {0, 0};
        FrameSendMsg(skillList, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &chosen);
        return chosen;
    };
    ASSERT_TRUE(Until([&] {
        return selection().skillId == PACK_SKILL_SPELL &&
               FrameIsEnabled(FrameGetChild(skillPage, VN_UNLOCK_SKILL_CHILD_UNLOCK));
    })) << "the skill offered and unlockable";
    const unsigned asked = Count(CHAR_CLI_VENDOR_OPEN);
    OnGameThread([&] { CtlBtnClick(FrameGetChild(skillPage, VN_UNLOCK_SKILL_CHILD_UNLOCK)); });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_VENDOR_OPEN) > asked; }, GM_FLOW_FRAME_MS));
    EXPECT_EQ(Heard(CHAR_CLI_VENDOR_OPEN),
              (std::vector<uint32_t>{VN_UNLOCK_SKILL_REQUEST_TAG + PACK_SKILL_SPELL}));
    ASSERT_TRUE(Until([&] { return (selection().flags & VN_UNLOCK_SKILL_FLAG_UNLOCKED) != 0; }))
        << "the skill unlocked";
    ASSERT_TRUE(Until([&] { return CharCliGetStat(VN_UNLOCK_STAT_POINTS) == points - skillCost; })) << "paid";
    OnGameThread(
        [&] { EXPECT_FALSE(FrameIsEnabled(FrameGetChild(skillPage, VN_UNLOCK_SKILL_CHILD_UNLOCK))); });

    // The item: type 2's filter, the component chosen and unlocked, 74 {15, 0 gold, nothing given, the
    // component received}; the peer's unlocked copy takes its place, chosen and tagged, for its price.
    OnGameThread([&] { CtlBtnClick(FrameGetChild(itemPage, VN_UNLOCK_ITEM_CHILD_FILTER + 2)); });
    // The group's list holding item, or 0.
    const auto holder = [&](uint32_t item) -> uint32_t {
        const uint32_t groups = CtlViewGetPage(FrameGetChild(itemPage, VN_UNLOCK_ITEM_CHILD_LIST));
        for (uint32_t key = 0; key <= VN_UNLOCK_ITEM_GROUP_COMMON; ++key) {
            const uint32_t group = CtlFrameListGetItemFrameId(groups, key);
            const uint32_t items = group ? FrameGetChild(group, VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS) : 0;
            if (items && CtlFrameListGetItemFrameId(items, item)) return items;
        }
        return 0;
    };
    ASSERT_TRUE(Until([&] { return holder(component) != 0; })) << "the component listed";
    OnGameThread([&] { CtlFrameListSelectItem(holder(component), component); });
    ASSERT_TRUE(
        Until([&] { return FrameIsEnabled(FrameGetChild(itemPage, VN_UNLOCK_ITEM_CHILD_UNLOCK)) != 0; }));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(itemPage, VN_UNLOCK_ITEM_CHILD_UNLOCK)); });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_TRANSACT) >= 1; }, GM_FLOW_FRAME_MS));
    const std::vector<uint32_t> w = Heard(CHAR_CLI_TRANSACT);
    ASSERT_GE(w.size(), 37u);
    EXPECT_EQ((std::vector<uint32_t>{w[0], w[1], w[2], w[19], w[20], w[21]}),
              (std::vector<uint32_t>{PEER_UNLOCK_ITEM_KIND, 0, 0, 0, 1, component}));
    ASSERT_TRUE(Until([&] { return holder(PEER_UNLOCK_COPY_FIRST) != 0 && !holder(component); }))
        << "the copy in its place";
    ASSERT_TRUE(Until([&] {
        return CharCliGetStat(VN_UNLOCK_STAT_POINTS) == points - skillCost - componentCost;
    })) << "paid";
    OnGameThread([&] {
        uint32_t chosen = 0;
        EXPECT_TRUE(CtlFrameListGetSelection(holder(PEER_UNLOCK_COPY_FIRST), &chosen));
        EXPECT_EQ(chosen, PEER_UNLOCK_COPY_FIRST);
        const uint32_t element =
            CtlFrameListGetItemFrameId(holder(PEER_UNLOCK_COPY_FIRST), PEER_UNLOCK_COPY_FIRST);
        EXPECT_TRUE(FrameIsShown(FrameGetChild(element, VN_UNLOCK_ITEM_ELEMENT_CHILD_TAG)))
            << "the unlocked tag";
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(itemPage, VN_UNLOCK_ITEM_CHILD_UNLOCK)));
    });
}

TEST_F(VnUnlockFlowTest, ThePlayerCustomizesACarriedItemThroughThePeer) {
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
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; }))
        << "the player's character";

    // The inventory with a customizable sword in the basic bag's last slot, the visit and the customizer at
    // 50 gold (page 2).
    constexpr uint32_t sword = 950, price = 50;
    std::vector<PeerGameStep> played = PeerItemScript(PEER_ITEM_PHASE_SETUP);
    played.push_back(PeerCharRecord(ITEM_SRV_GENERAL_DETAILS)
                         .Word(sword)
                         .Word(0x1000 + sword)
                         .Word(2)
                         .Word(0)
                         .Word(0)
                         .Word(0)
                         .Word(0)
                         .Word(VN_CUSTOMIZE_ITEM_FLAG)
                         .Word(25)
                         .Word(sword)
                         .Word(1)
                         .Text(u"\x0200")
                         .Repeat(1)
                         .Word(1u << 20 | 1)
                         .Step(0));
    played.push_back(PeerCharRecord(ITEM_SRV_PUT)
                         .Word(PEER_ITEM_INVENTORY)
                         .Word(sword)
                         .Word(PEER_ITEM_BAG_BASIC)
                         .Word(24)
                         .Step(0));
    for (PeerGameStep& step : PeerVendorVisitScript({})) played.push_back(std::move(step));
    PeerItemAnswersInstall(m_game, played);
    PeerVendorAnswersInstall(m_game, played);
    PeerUnlockAnswersInstall(m_game);
    played.push_back(PeerUnlockCustomizeStep(price, u"Corrin Vale"));
    ASSERT_TRUE(PeerGameScriptStart(m_game, played, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return ItemCliValidate(sword) && Page(2) != 0; }))
        << "the sword and the customizer";
    const uint32_t page = Page(2);

    // The sword chosen and customized: 74 {4, 50, the sword}; the peer takes the gold and marks it.
    uint32_t element = 0;
    ASSERT_TRUE(Until([&] {
        FrameSendMsg(FrameGetChild(page, VN_CUSTOMIZE_CHILD_INVENTORY), VN_INVENTORY_MSG_GET_ELEMENT, sword,
                     &element);
        return element != 0;
    }));
    OnGameThread([&] { FrameNotify(element, VN_ITEM_NOTIFY_CLICK, 0, 0); });
    ASSERT_TRUE(
        Until([&] { return FrameIsEnabled(FrameGetChild(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE)) != 0; }));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE)); });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_TRANSACT) >= 1; }, GM_FLOW_FRAME_MS));
    const std::vector<uint32_t> w = Heard(CHAR_CLI_TRANSACT);
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ((std::vector<uint32_t>{w[0], w[1], w[2], w[3]}),
              (std::vector<uint32_t>{PEER_UNLOCK_CUSTOMIZE_KIND, price, 1, sword}));
    ASSERT_TRUE(Until([&] {
        return ItemCliIsCustomized(sword) && ItemCliGetGold() == PEER_ITEM_GOLD - price;
    })) << "customized";
    ASSERT_TRUE(Until([&] {
        uint32_t entry = 0;
        FrameSendMsg(FrameGetChild(page, VN_CUSTOMIZE_CHILD_INVENTORY), VN_INVENTORY_MSG_GET_ELEMENT, sword,
                     &entry);
        return entry && FrameIsShown(FrameGetChild(entry, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED));
    })) << "the entry marked customized";
    OnGameThread([&] { EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE))); });
}

// ---- The hero unlock page drawn

namespace {

constexpr unsigned VN_UF_CAPTURE_WIDTH = 480, VN_UF_CAPTURE_HEIGHT = 360;
constexpr uint32_t VN_UF_CAPTURE_MS = 50;
constexpr float VN_UF_CAPTURE_STEP = VN_UF_CAPTURE_MS / 1000.0f;
constexpr uint32_t VN_UF_CAPTURE_BACKGROUND = 0xFF000000;
constexpr unsigned VN_UF_CAPTURE_TOLERANCE = 12;
constexpr uint32_t VN_UF_CAPTURE_LIST_ART = 134698; // the hero list view's panel (the plain look)
// Hero 1's composite words: a skeleton of the composite fixture (word B) with one body part's geometry (word A).
constexpr uint32_t VN_UF_HERO_SKELETON = PACK_CPS_FILE_SKELETON[0][0],
                   VN_UF_HERO_BODY = PACK_CPS_FILE_BODY_4[0];
constexpr uint32_t VN_UF_DOLL_FIT = 0x4000;    // the preview doll's style: the model scaled to fit
constexpr uint32_t VN_UF_REFERENCE_CODE = 900; // a child code the preview does not use
constexpr uint32_t VN_UF_PRICE_STYLE = 0x80300, VN_UF_PRICE_TEXT_FLAGS = 64; // a hero entry's price line
constexpr uint32_t VN_UF_NAME_STYLE = 0x24100;                               // the preview's name line
constexpr int32_t VN_UF_NAME_TEXT_STYLE = 8;
// Hero 1's row as the hero table gives it (the fixture's tables have no hero rows): its name a text the
// English string files hold ("Champion"), no description, a price of 2500.
constexpr uint32_t VN_UF_HERO_NAME_TEXT = 502, VN_UF_HERO_PRICE = 2500;
bool VnUfHeroData(uint32_t hero, VnUnlockHeroData* data) {
    if (hero != 1) return VnUnlockDefaultCalls().heroData(hero, data);
    *data = {VN_UF_HERO_NAME_TEXT, 0, VN_UF_HERO_PRICE};
    return true;
}

// The client's string files: the fixture's English game texts, this many ids a file, written into the default
// archive when the text cache asks for one and held open so that it is resident at the cache's next look.
constexpr unsigned VN_UF_STRINGS_PER_FILE = 4096;
constexpr uint32_t VN_UF_STRING_FILE = 0x6500; // file i is this id + i
std::vector<HFile> s_vnUfHeldStrings;

void VnUfDownloadStrings(uint32_t fileId) {
    PackWriteArchiveFile(
        nullptr, fileId,
        PackStringFile(PackEnglishGameTextFile(fileId - VN_UF_STRING_FILE, VN_UF_STRINGS_PER_FILE)));
    if (const HFile held = FileOpenId(nullptr, fileId, 0, FILE_OPEN_READ, nullptr))
        s_vnUfHeldStrings.push_back(held);
}

void VnUfRegisterStrings() {
    const unsigned files = PackEnglishGameTexts().rbegin()->first / VN_UF_STRINGS_PER_FILE + 1;
    std::vector<std::u16string> paths;
    for (unsigned i = 0; i < files; ++i) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(VN_UF_STRING_FILE + i, path);
        paths.emplace_back(path);
    }
    std::vector<const wchar*> pointers;
    for (const std::u16string& path : paths) pointers.push_back(path.c_str());
    TextSetDownloadFunc(VnUfDownloadStrings, VN_UF_STRINGS_PER_FILE);
    TextSetLanguageFiles(LANGUAGE_ENGLISH, files, pointers.data());
}

class VnUnlockCaptureFlowTest : public VnUnlockFlowTest {
protected:
    void SetUp() override {
        VnUnlockFlowTest::SetUp();
        if (HasFatalFailure()) return;
        m_gl = std::make_unique<GlHeadless>();
        ASSERT_TRUE(m_gl->Open(VN_UF_CAPTURE_WIDTH, VN_UF_CAPTURE_HEIGHT));
    }
    void TearDown() override {
        if (m_frames) {
            OnGameThread([&] {
                if (m_view) FrameDestroy(m_view);
                FrameSystemShutdown();
            });
            m_frames = false;
        }
        if (m_context) OnGameThread([] { TextContextReset(); }); // the cache lets go of the string files
        for (HFile held : s_vnUfHeldStrings) HandleClose(held);
        s_vnUfHeldStrings.clear();
        VnUnlockFlowTest::TearDown();
        GmFlowCloseGl(m_gl);
    }
    // The game view over the GL ES 3 device with the start-up content a log-in brings (glyph files, the form
    // file, the interface's flat art) and the English string files.
    void MakeView() {
        OnGameThread([&] {
            unsigned count = 0;
            const PeerContentFile* files = PeerStartupFiles(&count);
            for (unsigned i = 0; i < count; ++i)
                PackWriteArchiveFile(nullptr, files[i].baseId,
                                     std::vector<uint8_t>(files[i].data, files[i].data + files[i].bytes));
            VnUfRegisterStrings();
            FrameSystemInit(m_gl->Device());
            m_frames = true;
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(PACK_UI_FORM_FILE, path);
            EXPECT_EQ(FrameLoadFormFile(path), 1u);
            FrameComputeRootSize(VN_UF_CAPTURE_WIDTH, VN_UF_CAPTURE_HEIGHT, 1.0f);
            m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
        });
        ASSERT_NE(m_view, 0u);
    }
    // One frame: the agents and the peer's script on the fake clock, then the toolkit's frame, drawn (the
    // device loads the art over its frames).
    void Step() {
        OnGameThread([] { AgentUpdate(VN_UF_CAPTURE_MS); });
        m_ms += VN_UF_CAPTURE_MS;
        PeerGameScriptRun(m_game, GM_FLOW_START_MS + m_ms);
        Pump(1, VN_UF_CAPTURE_MS);
        OnGameThread([&] {
            GmFlowToolkitFrame(VN_UF_CAPTURE_STEP);
            FrameCacheDraw(VN_UF_CAPTURE_STEP);
            GrDeviceFlush(nullptr);
        });
    }
    // Frames until done holds, where it waits on the peer's messages or on another thread (GmFlowTest's
    // handshake with this fixture's frame).
    bool StepUntilAnswered(const std::function<bool()>& done) {
        return GmFlowTest::StepUntilAnswered(done, [&] { Step(); });
    }
    // The vendor window alone, without the world and the HUD. Why: the view's form puts HUD windows (the
    // chat, the skill bars) under the window, and they show through where it draws nothing.
    GlPicture Render() {
        GlPicture picture;
        OnGameThread([&] {
            const std::vector<uint32_t> hidden =
                GmFlowHideViewBut(m_view, {FrameGetChild(m_view, GM_VIEW_CHILD_VENDOR)});
            FrameEnableRender3D(m_view, 0);
            picture = GmFlowRender(*m_gl, VN_UF_CAPTURE_BACKGROUND);
            FrameEnableRender3D(m_view, 1);
            GmFlowShowAgain(hidden);
        });
        return picture;
    }
    // The picture's pixel at root point (x, y), as ARGB.
    static uint32_t At(const GlPicture& picture, float x, float y) {
        MathVec2 root;
        FrameGetRootSize(&root);
        const float scale = (float)picture.width / root.x;
        const unsigned px = std::min((unsigned)(x * scale), picture.width - 1);
        const unsigned py = picture.height - 1 - std::min((unsigned)(y * scale), picture.height - 1);
        const uint8_t* p = picture.At(px, py);
        return 0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
    static bool Near(uint32_t a, uint32_t b) {
        for (unsigned shift : {0u, 8u, 16u})
            if (std::abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)) > (int)VN_UF_CAPTURE_TOLERANCE)
                return false;
        return true;
    }
    // The frame's rectangle in root units, mapped through its parents' places and scales.
    static MathRect RootRect(uint32_t frame) {
        MathVec2 size = {0, 0}, a, b;
        FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
        FrameMapPoint(&a, frame, {0, 0}, 0);
        FrameMapPoint(&b, frame, size, 0);
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    static bool Inside(const MathRect& r, float x, float y) {
        return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
    }

    std::unique_ptr<GlHeadless> m_gl;
};

} // namespace

TEST_F(VnUnlockCaptureFlowTest, TheHeroPageDrawsTheChosenHeroHighlightedUnderItsPreview) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    VnCalls calls = VnDefaultCalls();
    calls.playSound = [](uint32_t) {};
    VnSetCallsForTest(&calls);
    VnUnlockCalls unlockCalls = VnUnlockDefaultCalls();
    unlockCalls.heroData = VnUfHeroData;
    VnUnlockSetCallsForTest(&unlockCalls);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; }))
        << "the player's character";
    ASSERT_NO_FATAL_FAILURE(MakeView());
    // The composite fixture's textures and models, which the heroes' figures are made of.
    OnGameThread([] {
        std::string error;
        EXPECT_TRUE(PackCpsFixture(nullptr, &error) && PackCpsModels(nullptr, &error)) << error;
    });

    // The merchant's visit with the points, the hero list and the hero unlock page; hero 1 chosen.
    std::vector<PeerGameStep> visit = PeerVendorVisitScript({});
    PeerVendorAnswersInstall(m_game, visit);
    for (PeerGameStep& step :
         PeerUnlockScript({{1, 1, VN_UF_HERO_BODY, VN_UF_HERO_SKELETON, VN_UF_HERO_PRICE, false},
                           {2, 2, 0, 0, 6000, true}},
                          3000))
        visit.push_back(std::move(step));
    PeerUnlockAnswersInstall(m_game);
    ASSERT_TRUE(PeerGameScriptStart(m_game, visit, GM_FLOW_START_MS + m_ms));
    uint32_t page = 0, list = 0, view = 0, entries = 0;
    ASSERT_TRUE(StepUntilAnswered([&] {
        page = Page(2);
        if (!page) return false;
        list = FrameGetChild(page, VN_UNLOCK_HERO_CHILD_LIST);
        view = FrameGetChild(list, VN_UNLOCK_HERO_LIST_CHILD_VIEW);
        entries = CtlViewGetPage(view);
        return CtlFrameListGetItemFrameId(entries, 1) && CtlFrameListGetItemFrameId(entries, 2);
    })) << "the hero unlock page with both heroes";
    // The page's tab chosen, then hero 1.
    OnGameThread([&] {
        CtlPageSelectPage(FrameGetChild(FrameGetChild(m_view, GM_VIEW_CHILD_VENDOR), VN_FRAME_CHILD_PAGES),
                          2);
        CtlFrameListSelectItem(entries, 1);
    });
    const uint32_t preview = FrameGetChild(list, VN_UNLOCK_HERO_LIST_CHILD_PREVIEW);
    ASSERT_TRUE(StepUntilAnswered([&] {
        return FrameIsShown(preview) && FrameIsShown(FrameGetChild(preview, VN_HERO_PREVIEW_CHILD_NAME));
    })) << "the preview of hero 1";

    // The list drawn: its view's panel art with the chosen entry's selection highlight (the highlight frame
    // grown by 2 units) over it, the preview in a band of its own; the art's colours.
    const uint32_t panel = PackFlatArtColor(VN_UF_CAPTURE_LIST_ART, 0),
                   chosen = PackFlatArtColor(UI_ART_HIGHLIGHT_SELECTED, 0);
    ASSERT_FALSE(Near(panel, chosen));
    MathRect listRect = {}, viewRect = {}, previewRect = {}, highlight = {};
    std::vector<MathRect> texts;
    // Where the page's layout put the list, its view and preview, the chosen entry's highlight, and the texts
    // and the doll, which the reference leaves out (the game thread).
    const auto places = [&] {
        listRect = RootRect(list);
        viewRect = RootRect(view);
        previewRect = RootRect(preview);
        const MathRect h = RootRect(
            FrameGetChild(CtlFrameListGetItemFrameId(entries, 1), VN_UNLOCK_HERO_ENTRY_CHILD_SELECTION));
        highlight = {h.x0 - 2, h.y0 - 2, h.x1 + 2, h.y1 + 2};
        texts.clear();
        for (uint32_t hero : {1u, 2u})
            for (uint32_t code : {VN_UNLOCK_HERO_ENTRY_CHILD_NAME, VN_UNLOCK_HERO_ENTRY_CHILD_PRICE})
                texts.push_back(RootRect(FrameGetChild(CtlFrameListGetItemFrameId(entries, hero), code)));
        for (uint32_t code = VN_HERO_PREVIEW_CHILD_DOLL; code <= VN_HERO_PREVIEW_CHILD_DESCRIPTION; ++code)
            texts.push_back(RootRect(FrameGetChild(preview, code)));
    };
    // The reference: the chosen entry's highlight over the view's panel; the list draws nothing else, so the
    // merchant window's body shows around the view.
    const uint32_t body = GmFlowWindowBody(VN_UF_CAPTURE_BACKGROUND);
    const auto reference = [&](float x, float y) {
        return Inside(viewRect, x, y) ? (Inside(highlight, x, y) ? chosen : panel) : body;
    };
    // Why drawn until then: the device loads each art file in the background over its frames.
    GlPicture picture;
    const bool loaded = StepUntilAnswered([&] {
        picture = Render();
        places();
        return Near(At(picture, highlight.x0 + 3, (highlight.y0 + highlight.y1) / 2), chosen) &&
               Near(At(picture, viewRect.x1 - 3, viewRect.y0 + 3), panel);
    });
    const std::string saved = picture.SavePng("VnUnlockCaptureFlow-hero");
    SCOPED_TRACE(saved);
    ASSERT_TRUE(loaded) << "the art loaded";

    // The preview takes its band of the list across its width, the view the rest.
    EXPECT_GT(previewRect.y1 - previewRect.y0, 0.0f);
    EXPECT_TRUE(previewRect.y0 >= viewRect.y1 - 0.5f || previewRect.y1 <= viewRect.y0 + 0.5f);
    EXPECT_EQ(previewRect.x0, viewRect.x0);
    EXPECT_EQ(previewRect.x1, viewRect.x1);
    unsigned compared = 0, mismatches = 0;
    for (float y = listRect.y0 + 1; y < listRect.y1 - 1; y += 1)
        for (float x = listRect.x0 + 1; x < listRect.x1 - 1; x += 1) {
            bool skip = false;
            for (const MathRect& t : texts)
                skip = skip || Inside({t.x0 - 2, t.y0 - 2, t.x1 + 2, t.y1 + 2}, x, y);
            const uint32_t want = reference(x, y);
            for (float dx : {-2.0f, 2.0f})
                for (float dy : {-2.0f, 2.0f}) skip = skip || reference(x + dx, y + dy) != want;
            if (skip) continue;
            ++compared;
            const uint32_t got = At(picture, x, y);
            if (!Near(got, want) && mismatches++ < 5)
                ADD_FAILURE() << "at " << x << ", " << y << ": got " << std::hex << got << ", want " << want;
        }
    EXPECT_GT(compared, 50000u);
    EXPECT_EQ(mismatches, 0u);

    // The preview's doll shows hero 1's figure: drawn as a lone doll set up alike draws the same composite at
    // the place the preview's layout gave its doll. Each picture is drawn with one of the two dolls shown, and
    // a third with neither tells where a figure stands.
    uint32_t lone = 0, doll = 0;
    MathRect dollRect = {};
    OnGameThread([&] {
        doll = FrameGetChild(preview, VN_HERO_PREVIEW_CHILD_DOLL);
        dollRect = RootRect(doll);
        MathVec2 at = {0, 0}, size = {0, 0};
        FrameGetGeometry(doll, &at, &size, nullptr, nullptr);
        lone = FrameCreate(preview, VN_UF_DOLL_FIT, VN_UF_REFERENCE_CODE, GmDollProc, 0, nullptr);
        FrameSetRect(lone, at, size);
        const GmDollMouse mouse = {1, 1, 4};
        FrameSendMsg(lone, DOLL_MSG_MOUSE, (uintptr_t)&mouse, nullptr);
        const MathVec3 origin = {0, 0, 0};
        HComposite figure = CpsCreateCreature(VN_UF_HERO_SKELETON, VN_UF_HERO_BODY, &origin, nullptr, nullptr);
        FrameSendMsg(lone, DOLL_MSG_SHOW, (uintptr_t)&figure, nullptr);
        HandleClose((HHandle)figure);
    });
    // The figure's pixels: where a picture differs from the one without a doll, inside the doll's place.
    const auto figurePixels = [&](const GlPicture& a, const GlPicture& bare) {
        unsigned count = 0;
        for (float y = dollRect.y0; y < dollRect.y1; y += 1)
            for (float x = dollRect.x0; x < dollRect.x1; x += 1) count += !Near(At(a, x, y), At(bare, x, y));
        return count;
    };
    GlPicture withPreview, withLone, bare;
    const auto draw = [&](bool previewDoll, bool loneDoll) {
        FrameShowAlt(doll, previewDoll);
        FrameShowAlt(lone, loneDoll);
        GlPicture drawn = Render();
        FrameShowAlt(doll, 1);
        FrameShowAlt(lone, 1);
        return drawn;
    };
    // Why drawn until then: the lone doll's model loads over its frames.
    const bool figures = StepUntilAnswered([&] {
        withPreview = draw(true, false);
        withLone = draw(false, true);
        bare = draw(false, false);
        return figurePixels(withLone, bare) > 0;
    });
    const std::string dollSaved = withPreview.SavePng("VnUnlockCaptureFlow-doll");
    SCOPED_TRACE(dollSaved);
    ASSERT_TRUE(figures) << "the lone doll's figure";
    EXPECT_GT(figurePixels(withPreview, bare), 20u) << "the preview's figure";
    unsigned dollCompared = 0, dollMismatches = 0;
    for (float y = dollRect.y0; y < dollRect.y1; y += 1)
        for (float x = dollRect.x0; x < dollRect.x1; x += 1) {
            ++dollCompared;
            const uint32_t got = At(withPreview, x, y), want = At(withLone, x, y);
            if (!Near(got, want) && dollMismatches++ < 5)
                ADD_FAILURE() << "doll at " << x << ", " << y << ": got " << std::hex << got << ", want " << want;
        }
    EXPECT_GT(dollCompared, 0u);
    EXPECT_EQ(dollMismatches, 0u);
    if (dollMismatches) withLone.SavePng("VnUnlockCaptureFlow-doll-reference");
    OnGameThread([&] { FrameDestroy(lone); });

    // Hero 1's texts: the preview's name line in its text style and the entry's price line in the entry's
    // normal colour. Each drawn as a text frame of the line's style holding the words the line must read
    // draws the same at the place the layout gave the line; a picture without the line tells where letters
    // stand.
    struct Line {
        const char* what;
        bool inEntry; // hero 1's entry, else the preview
        uint32_t code, frameStyle, textFlags;
        int32_t textStyle; // -1: the frame's own
        uint32_t colour;   // 0: the frame's own
        const char16_t* words;
    };
    const Line lines[] = {
        {"the preview's name", false, VN_HERO_PREVIEW_CHILD_NAME, VN_UF_NAME_STYLE, 0, VN_UF_NAME_TEXT_STYLE,
         0, u"Champion"},
        {"the entry's price", true, VN_UNLOCK_HERO_ENTRY_CHILD_PRICE, VN_UF_PRICE_STYLE,
         VN_UF_PRICE_TEXT_FLAGS, -1, VN_UNLOCK_HERO_COLOR_NORMAL, u"2,500"},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.what);
        GlPicture drawn, written, without;
        MathRect rect = {};
        OnGameThread([&] {
            const uint32_t parent = line.inEntry ? CtlFrameListGetItemFrameId(entries, 1) : preview,
                           child = FrameGetChild(parent, line.code);
            rect = RootRect(child);
            MathVec2 at = {0, 0}, size = {0, 0};
            FrameGetGeometry(child, &at, &size, nullptr, nullptr);
            drawn = Render();
            FrameShowAlt(child, 0);
            without = Render();
            const uint32_t text =
                FrameCreate(parent, line.frameStyle, VN_UF_REFERENCE_CODE, CtlTextProc, 0, nullptr);
            if (line.textFlags) CtlTextSetTextFlags(text, line.textFlags);
            if (line.textStyle >= 0) FrameSetTextStyle(text, line.textStyle);
            if (line.colour) CtlTextSetColor(text, line.colour);
            CtlTextSetLiteral(text, line.words);
            FrameSetRect(text, at, size);
            written = Render();
            FrameDestroy(text);
            FrameShowAlt(child, 1);
        });
        unsigned compared = 0, differing = 0, lit = 0;
        for (float y = rect.y0 - 4; y < rect.y1 + 4; y += 1)
            for (float x = rect.x0 - 4; x < rect.x1 + 4; x += 1) {
                ++compared;
                differing += At(drawn, x, y) != At(written, x, y);
                lit += !Near(At(drawn, x, y), At(without, x, y));
            }
        EXPECT_GT(lit, 20u) << "the line's letters";
        EXPECT_EQ(differing, 0u) << "of " << compared;
        if (differing) written.SavePng("VnUnlockCaptureFlow-line-reference");
    }
}
