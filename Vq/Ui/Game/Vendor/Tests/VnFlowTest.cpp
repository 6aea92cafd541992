// VnFlowTest.cpp: the vendor window against the game peer over loopback: the player's character enters, the
// peer plays the inventory and the visit to the fixture merchant, the game view opens the vendor window with a
// page per service, and the player buys three units (77 on the wire, gold and the new stack arrive, the
// purchase sound plays), sells that stack whole on the sell page and learns the trainer's skill (59).
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Frame/Frame.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Tools/Pack/PackSkill.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Game/Vendor/VnBuy.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnInventory.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLearnSkill.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnQuantity.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"

#include <vector>

namespace {

std::vector<uint32_t>* s_vnFlowSounds;

class VnFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        VnSetCallsForTest(nullptr);
        if (m_frames) {
            OnGameThread([&] {
                if (m_view) FrameDestroy(m_view);
                FrameSystemShutdown();
            });
        }
        s_vnFlowSounds = nullptr;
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
    // The peer's nth 77 as {kind, gold given, items given, their quantities, gold received, items received}.
    std::vector<uint32_t> Deal(unsigned nth) {
        EXPECT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_TRANSACT_QUANTITIES) >= nth; }, GM_FLOW_FRAME_MS));
        const std::vector<uint32_t> w = Heard(CHAR_CLI_TRANSACT_QUANTITIES);
        std::vector<uint32_t> deal;
        if (w.size() < 46) return deal;
        deal = {w[0], w[1]};
        for (uint32_t i = 0; i < w[2]; ++i) deal.push_back(w[3 + i]);
        const uint8_t* given = (const uint8_t*)&w[20];
        for (uint32_t i = 0; i < w[19]; ++i) deal.push_back(given[i]);
        deal.push_back(w[24]);
        for (uint32_t i = 0; i < w[25]; ++i) deal.push_back(w[26 + i]);
        return deal;
    }

    uint32_t m_view = 0;
    bool m_frames = false;
    std::vector<uint32_t> m_sounds;
};

TEST_F(VnFlowTest, ThePlayerBuysSellsAndLearnsAtTheMerchant) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
    });
    ASSERT_NE(m_view, 0u);
    // The sounds go to the test; everything else is the real modules'.
    s_vnFlowSounds = &m_sounds;
    VnCalls calls = VnDefaultCalls();
    calls.playSound = [](uint32_t fileId) { s_vnFlowSounds->push_back(fileId); };
    VnSetCallsForTest(&calls);

    // The map information names the player, whose character the requests go out for.
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; })) << "the player's character";
    const std::vector<PeerGameStep> setup = PeerItemScript(PEER_ITEM_PHASE_SETUP);
    ASSERT_TRUE(PeerGameScriptStart(m_game, setup, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([] { return ItemCliHasInventory() && ItemCliGetGold() == PEER_ITEM_GOLD; }));

    // The character's stats: one skill point, level 1 (the trainer's lowest price, 50).
    PeerCharRecord stats(CHAR_SRV_STATS);
    for (uint32_t stat = 0; stat < 15; ++stat) stats.Word(stat == VN_LEARN_STAT_POINTS || stat == VN_LEARN_STAT_LEVEL ? 1 : 0);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {stats.Step(0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();

    // The merchant's visit: the game view opens the vendor window: the buy page, the sell page, the trainer.
    const std::vector<PeerGameStep> visit = PeerVendorVisitScript({PACK_SKILL_SPELL});
    std::vector<PeerGameStep> played = setup;
    played.insert(played.end(), visit.begin(), visit.end());
    PeerVendorAnswersInstall(m_game, played);
    ASSERT_TRUE(PeerGameScriptStart(m_game, visit, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return Page(2) != 0; })) << "the vendor window with its three pages";
    const uint32_t buy = Page(0), sell = Page(1), trainer = Page(2);
    OnGameThread([&] { EXPECT_EQ(GmViewGetLastInteractAgent(), PEER_VENDOR_MERCHANT); });

    // Three units of the first offer: 60 gold on the wire, the stack and the gold back from the peer.
    const uint32_t detail = FrameGetChild(buy, VN_BUY_CHILD_DETAIL);
    ASSERT_TRUE(Until([&] { return VnItemGetItemId(detail) == PEER_VENDOR_OFFER_PLAIN; }));
    OnGameThread([&] {
        const uint32_t edit = FrameGetChild(FrameGetChild(detail, VN_BUY_ITEM_CHILD_QUANTITY), VN_QUANTITY_CHILD_EDIT);
        CtlEditSetText(edit, u"3");
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        CtlBtnClick(FrameGetChild(buy, VN_BUY_CHILD_BUY));
    });
    EXPECT_EQ(Deal(1), (std::vector<uint32_t>{1, 60, 0, PEER_VENDOR_OFFER_PLAIN}));
    const uint32_t stack = PEER_VENDOR_NEW_FIRST;
    ASSERT_TRUE(Until([&] { return ItemCliGetGold() == PEER_ITEM_GOLD - 60 && ItemCliValidate(stack) && ItemCliGetQuantity(stack) == 3; }));
    ASSERT_TRUE(Until([&] { return !m_sounds.empty(); }));
    EXPECT_EQ(m_sounds, (std::vector<uint32_t>{VN_BUY_SOUND}));
    OnGameThread([&] { EXPECT_EQ(ItemCliGetBagSlot(stack), 0u) << "in the basic bag"; });
    OnGameThread([&] { EXPECT_TRUE(FrameIsEnabled(FrameGetChild(buy, VN_BUY_CHILD_BUY))); });

    // The new stack sold whole on the sell page: three units at its value.
    uint32_t element = 0;
    ASSERT_TRUE(Until([&] {
        FrameSendMsg(FrameGetChild(sell, VN_SELL_CHILD_INVENTORY), VN_INVENTORY_MSG_GET_ELEMENT, stack, &element);
        return element != 0;
    }));
    OnGameThread([&] {
        FrameNotify(element, VN_ITEM_NOTIFY_CLICK, 0, 0);
        EXPECT_EQ(VnQuantityGetValue(FrameGetChild(FrameGetChild(sell, VN_SELL_CHILD_DETAIL), VN_SELL_ITEM_CHILD_QUANTITY)),
                  3u);
        CtlBtnClick(FrameGetChild(sell, VN_SELL_CHILD_SELL));
    });
    EXPECT_EQ(Deal(2), (std::vector<uint32_t>{11, 0, stack, 3, 30}));
    ASSERT_TRUE(Until([&] { return ItemCliGetGold() == PEER_ITEM_GOLD - 30 && !ItemCliValidate(stack); }));
    EXPECT_EQ(PeerVendorGold(), PEER_ITEM_GOLD - 30);
    ASSERT_TRUE(Until([&] { return m_sounds.size() == 2; })) << "the sale's sound";

    // The trainer's skill learned: 59 with the skill, and its arrival plays the learning sound.
    ASSERT_TRUE(Until([&] { return FrameIsEnabled(FrameGetChild(trainer, VN_LEARN_CHILD_ACCEPT)) != 0; }));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(trainer, VN_LEARN_CHILD_ACCEPT)); });
    EXPECT_EQ(Heard(CHAR_CLI_VENDOR_OPEN), (std::vector<uint32_t>{PEER_VENDOR_LEARN_TAG | PACK_SKILL_SPELL}));
    ASSERT_TRUE(Until([&] { return m_sounds.size() == 3; })) << "the learned skill";
    EXPECT_EQ(m_sounds.back(), VN_LEARN_SOUND);
}

} // namespace
