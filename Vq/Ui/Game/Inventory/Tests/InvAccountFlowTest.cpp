// InvAccountFlowTest.cpp: the account storage window in the game view against the game peer over loopback,
// drawn by the GL ES 3 back end without a window (the frames alone): the peer plays the inventory and opens
// the storage (its material bag, the stored gold, the notice that opens the window); all 500 carried gold
// deposited and then 1,000 withdrawn through the window's prompts (124 on the wire, answered with 335 and
// 321, then 336 and 320). The run is played again with the item module fed straight by the test (the same
// records, and the answers a fresh model of the peer gives to the very requests the client sent) into a
// second window the same notice opens; the window draws the same after each step both ways.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Net/Msg/Msg.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Net/Peers/PeerStorage.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmSplit.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/Inventory/InvAccount.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ACCOUNT_FLOW_DIALOG = 18; // "InvAccount"
// Why a surface of whole-unit pixels (full UI scale): on a smaller one each frame's origin and content edges
// snap to pixels apart, so the two stacked buttons' bodies share a pixel row. Equal-depth quads of one draw
// call come in the device's state order, by texture-set ids that the id pools hand out by what was loaded
// and released before; that row would follow the run's history rather than the window.
constexpr unsigned ACCOUNT_FLOW_WIDTH = 1024, ACCOUNT_FLOW_HEIGHT = 800;

class InvAccountFlowTest : public GmFlowViewTest {
protected:
    InvAccountFlowTest() {
        m_width = ACCOUNT_FLOW_WIDTH;
        m_height = ACCOUNT_FLOW_HEIGHT;
    }

    uint32_t Storage() { return FrameGetChild(m_view, GM_DIALOG_CHILD_FIRST + ACCOUNT_FLOW_DIALOG); }

    // Deposit (or Withdraw) pressed, amount set in the prompt that opens, OK pressed.
    void MoveGold(bool deposit, uint32_t amount) {
        OnGameThread([&] {
            CtlBtnClick(
                FrameGetChild(Storage(), deposit ? INV_ACCOUNT_CHILD_DEPOSIT : INV_ACCOUNT_CHILD_WITHDRAW));
            const uint32_t prompt = FrameGetChild(Storage(), deposit ? INV_ACCOUNT_CHILD_DEPOSIT_PROMPT
                                                                     : INV_ACCOUNT_CHILD_WITHDRAW_PROMPT);
            ASSERT_NE(prompt, 0u) << "the prompt";
            FrameSendMsg(FrameGetChild(prompt, GM_GOLD_SPLIT_CHILD_GOLD_EDIT), GM_GOLD_EDIT_MSG_SET_VALUE,
                         amount, nullptr);
            const uint32_t ok = FrameGetChild(prompt, GM_GOLD_SPLIT_CHILD_OK);
            FrameEnable(ok, 1); // as the edit's notification of a typed amount does
            CtlBtnClick(ok);
        });
    }
};

TEST_F(InvAccountFlowTest, ADepositAndAWithdrawalAgainstThePeerDrawAsTheSameRecordsFedToTheItemModule) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    std::vector<PeerGameStep> played = PeerItemScript(PEER_ITEM_PHASE_SETUP);
    const std::vector<PeerGameStep> open = PeerStorageOpenScript(true, false);
    ASSERT_NO_FATAL_FAILURE(MakeView());
    ASSERT_TRUE(PeerGameScriptStart(m_game, played, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(StepUntilAnswered([&] {
        return ItemCliHasInventory() && ItemCliGetGold() == PEER_ITEM_GOLD;
    })) << "the inventory";
    Step();
    const GlPicture closed = Render();
    played.insert(played.end(), open.begin(), open.end());
    PeerVendorLearn(played, true);
    PeerStorageAnswersInstall(m_game, played);
    ASSERT_TRUE(PeerGameScriptStart(m_game, open, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(StepUntilAnswered([&] {
        return Storage() != 0 && ItemCliGetGoldStorage() == PEER_STORAGE_GOLD;
    })) << "the storage window";
    Step();
    EXPECT_GT(Differing(closed, Render()), 0u) << "the window shows";

    struct FlowStep {
        const char* what;
        bool deposit;
        uint32_t amount;
        uint32_t carried, stored; // what 124 asks for, and the gold once the answer came
    };
    const FlowStep steps[] = {
        {"all 500 deposited", true, PEER_ITEM_GOLD, 0, PEER_STORAGE_GOLD + PEER_ITEM_GOLD},
        {"1,000 withdrawn", false, 1000, 1000, PEER_STORAGE_GOLD + PEER_ITEM_GOLD - 1000},
    };
    std::vector<GlPicture> fromPeer;
    std::vector<std::string> heard;
    for (const FlowStep& s : steps) {
        SCOPED_TRACE(s.what);
        const unsigned before = Count(ITEM_CLI_MOVE_GOLD);
        ASSERT_NO_FATAL_FAILURE(MoveGold(s.deposit, s.amount));
        EXPECT_TRUE(StepUntilAnswered([&] { return Count(ITEM_CLI_MOVE_GOLD) > before; })) << "the request";
        heard.push_back(PeerGameLast(m_game, ITEM_CLI_MOVE_GOLD));
        EXPECT_EQ(Heard(ITEM_CLI_MOVE_GOLD), (std::vector<uint32_t>{s.carried, s.stored}));
        ASSERT_TRUE(StepUntilAnswered(
            [&] { return ItemCliGetGold() == s.carried && ItemCliGetGoldStorage() == s.stored; }));
        Step();
        fromPeer.push_back(Render());
        // Deposit is off with nothing carried and on again after the withdrawal.
        bool deposit = false;
        OnGameThread(
            [&] { deposit = FrameIsEnabled(FrameGetChild(Storage(), INV_ACCOUNT_CHILD_DEPOSIT)) != 0; });
        EXPECT_EQ(deposit, s.carried != 0);
    }

    // Again, the item module fed by the test; the same notice opens a second window.
    OnGameThread([&] {
        FrameDestroy(Storage());
        ItemCliReset();
    });
    Feed(played);
    ASSERT_TRUE(StepUntil([&] { return Storage() != 0; })) << "the second window";
    PeerStorageLearn(played, true);
    for (size_t i = 0; i < fromPeer.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        const std::vector<PeerGameStep> answer = PeerStorageAnswer(heard[i]);
        ASSERT_EQ(answer.size(), 2u) << "the fresh model grants the move";
        Feed(answer);
        ASSERT_TRUE(StepUntil([&] {
            return ItemCliGetGold() == steps[i].carried && ItemCliGetGoldStorage() == steps[i].stored;
        }));
        Step();
        const GlPicture direct = Render();
        EXPECT_EQ(Differing(fromPeer[i], direct), 0u);
        if (HasFailure()) {
            const std::string name = "InvAccountFlow-" + std::to_string(i);
            fromPeer[i].SavePng((name + "-peer").c_str());
            direct.SavePng((name + "-direct").c_str());
            break;
        }
    }
}

} // namespace
