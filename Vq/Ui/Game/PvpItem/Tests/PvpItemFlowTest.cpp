// PvpItemFlowTest.cpp: the PvP item creation window in the game view against the game peer over loopback,
// drawn by the GL ES 3 back end without a window: the window asks for the character's PvP equipment (133,
// answered with 348), a PvP item and an upgrade are chosen on the weapon page and created unequipped (134,
// answered with the new item in the spare bag and the record again). The run is played again with the item
// module fed straight by the test (the same records, and the answer a fresh peer gives to the very request
// the client sent) into a second window; both draw the same. The character's PvP flag, its profession, the
// chapters open to PvP and the account's unlocks come from the test (the fixture's character has none).
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Frame/FrameLocal.h"
#include "Net/Msg/Msg.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerPvp.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Net/Peers/PeerTemplateAnswers.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/PvpItem/PvpItemCalls.h"
#include "Vq/Ui/Game/PvpItem/PvpItemCreate.h"
#include "Vq/Ui/Game/PvpItem/PvpItemListFrame.h"
#include "Vq/Ui/Game/PvpItem/Tests/PvpItemTestTables.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned PVP_FLOW_DIALOG = 39; // "PvpItemCreate"
constexpr uint32_t PVP_FLOW_PAGE = 1;    // the page of the equipped weapon's type (2)
constexpr uint32_t PVP_FLOW_ITEM = 1, PVP_FLOW_UPGRADE = 1;

TBitArray s_pvpFlowUnlocks;

class PvpItemFlowTest : public GmFlowViewTest {
protected:
    void SetUp() override {
        GmFlowViewTest::SetUp();
        if (HasFatalFailure()) return;
        s_pvpFlowUnlocks = TBitArray();
        s_pvpFlowUnlocks.SetBit(PVP_FLOW_UPGRADE);
        PvpItemCalls calls = PvpItemDefaultCalls();
        calls.pvpCharacter = [] { return 1u; };
        calls.unlocksReady = [] { return 1u; };
        calls.primaryProfession = [](uint32_t) { return 1u; };
        PvpItemSetCallsForTest(&calls);
        PvpItemListCalls list = PvpItemListDefaultCalls();
        list.chapterMaskPvp = [] { return 1u; };
        list.unlockBits = []() -> const TBitArray* { return &s_pvpFlowUnlocks; };
        PvpItemListSetCallsForTest(&list);
    }
    void TearDown() override {
        GmFlowViewTest::TearDown();
        PvpItemSetCallsForTest(nullptr);
        PvpItemListSetCallsForTest(nullptr);
        PvpItemTestLoadPlaceholder();
    }

    uint32_t Window() { return FrameGetChild(m_view, GM_DIALOG_CHILD_FIRST + PVP_FLOW_DIALOG); }
    uint32_t Create() { return FrameGetChild(Window(), PVP_ITEM_CREATE_CHILD_CREATE); }
    uint32_t PageChild(uint32_t code) {
        const uint32_t pages = FrameGetChild(Window(), PVP_ITEM_CREATE_CHILD_PAGES);
        return FrameGetChild(CtlPageGetPageFrame(pages, (int32_t)PVP_FLOW_PAGE), code);
    }

    // Opens the window and chooses the item and its upgrade as the player does, the new item not equipped.
    void OpenAndChoose() {
        OnGameThread([&] { GmViewDialogShow(m_view, PVP_FLOW_DIALOG, true, 0); });
        ASSERT_TRUE(StepUntilAnswered([&] { return Window() && Create() && FrameIsEnabled(Create()); }))
            << "the record";
        OnGameThread([&] {
            ASSERT_EQ(CtlPageGetCurrentPage(FrameGetChild(Window(), PVP_ITEM_CREATE_CHILD_PAGES)),
                      (int32_t)PVP_FLOW_PAGE);
            FrameNotify(PvpItemListRowFrame(PageChild(PVP_ITEM_PAGE_CHILD_ITEMS), PVP_FLOW_ITEM),
                        PVP_ITEM_ENTRY_NOTIFY_CLICKED, PVP_FLOW_ITEM, 0);
            FrameNotify(PvpItemListRowFrame(PageChild(PVP_ITEM_PAGE_CHILD_UPGRADE1), PVP_FLOW_UPGRADE),
                        PVP_ITEM_ENTRY_NOTIFY_CLICKED, PVP_FLOW_UPGRADE, 0);
            CtlBtnSetChecked(FrameGetChild(Window(), PVP_ITEM_CREATE_CHILD_EQUIP), 0);
        });
        Step();
    }
};

TEST_F(PvpItemFlowTest, ACreationAgainstThePeerDrawsAsTheSameRecordsFedToTheItemModule) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(PumpUntil(
        [&] {
            uint32_t controlled = 0;
            OnGameThread([&] { controlled = CharCliAgentGetControlled(); });
            if (controlled != PEER_CHAR_AGENT) Frame();
            return controlled == PEER_CHAR_AGENT;
        },
        0))
        << "the player's character";
    std::vector<PeerGameStep> played = PeerItemScript(PEER_ITEM_PHASE_SETUP);
    const std::vector<PeerGameStep> kit = PeerItemScript(PEER_ITEM_PHASE_KIT);
    played.insert(played.end(), kit.begin(), kit.end());
    ASSERT_NO_FATAL_FAILURE(MakeView());
    // Items 1 (type 2, weapon page 1) and unlock 1 (group 37, the first upgrade), both of chapter 0.
    OnGameThread([] {
        ASSERT_TRUE(PvpItemTestLoad(
            [](uint32_t i) {
                return PvpItemTestItemRow{i == PVP_FLOW_ITEM, 2, 11, 0, 1};
            },
            [](uint32_t i) {
                return PvpItemTestUnlockRow{i == PVP_FLOW_UPGRADE, 37, 0, PVP_ITEM_MASK_UPGRADE1, 0, 11};
            }));
    });
    ASSERT_TRUE(PeerGameScriptStart(m_game, played, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(
        StepUntilAnswered([] { return ItemCliHasInventory() && ItemCliBagGetId(2) == PEER_ITEM_BAG_SPARE; }));
    PeerTemplateAnswersInstall(m_game);
    PeerPvpAnswersInstall(m_game);
    Step();
    const GlPicture closed = Render();
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose());

    OnGameThread([&] { CtlBtnClick(Create()); });
    ASSERT_TRUE(StepUntilAnswered([&] { return Count(ITEM_CLI_PVP_ITEM) > 0; })) << "the request";
    const std::string heard = PeerGameLast(m_game, ITEM_CLI_PVP_ITEM);
    // {inventory 1, item 1, one upgrade: 1 (16 bits, then three empty), dye 9, slot 9, 255}
    const std::vector<uint32_t> words = Heard(ITEM_CLI_PVP_ITEM);
    ASSERT_GE(words.size(), 8u);
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 3), (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(words[3], 1u); // the first two 16-bit upgrades
    EXPECT_EQ(std::vector<uint32_t>(words.end() - 3, words.end()), (std::vector<uint32_t>{9, 9, 255}));
    ASSERT_TRUE(StepUntilAnswered([&] {
        return ItemCliValidate(PEER_PVP_ITEM_FIRST) && FrameIsEnabled(Create());
    })) << "the new item and the record";
    Step();
    const GlPicture fromPeer = Render();
    EXPECT_GT(Differing(closed, fromPeer), 0u) << "the window shows";

    // Again, the item module fed by the test into a second window, the same choices made in it.
    OnGameThread([&] {
        FrameDestroy(Window());
        ItemCliReset();
    });
    Feed(played);
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose());
    PeerPvpReset();
    const std::vector<PeerGameStep> answer = PeerPvpAnswer(heard);
    ASSERT_EQ(answer.size(), 3u) << "a fresh peer makes the item";
    Feed(answer);
    ASSERT_TRUE(StepUntil([&] { return ItemCliValidate(PEER_PVP_ITEM_FIRST) != 0; }));
    Step();
    const GlPicture direct = Render();
    EXPECT_EQ(Differing(fromPeer, direct), 0u);
    if (HasFailure()) {
        fromPeer.SavePng("PvpItemFlow-peer");
        direct.SavePng("PvpItemFlow-direct");
    }
}

} // namespace
