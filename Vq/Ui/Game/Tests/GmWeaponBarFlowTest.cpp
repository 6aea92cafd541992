// GmWeaponBarFlowTest.cpp: the weapon bar in the game view against the game peer over loopback, drawn by the
// GL ES 3 back end without a window (the frames alone): the peer plays the inventory and four weapon sets,
// a set key switches to set 1 (50, answered with 328) and the bar settles on it. The same state is then set
// through the item module alone (the records the peer played and its answer to the very request the client
// sent, handed to the client's own handlers) under a new bar in the same place: it draws the same.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Net/Msg/Msg.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerWeapon.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmWeaponBar.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WB_FLOW_KEY_SET_FIRST = 129; // the control key of set 0; the others follow
constexpr uint32_t WB_FLOW_SET = 1;
const MathVec2 WB_FLOW_BAR_AT = {540, 110}, WB_FLOW_BAR_SIZE = {240, 60}; // clear of the other HUD frames

class GmWeaponBarFlowTest : public GmFlowViewTest {
protected:
    uint32_t Bar() { return FrameGetChild(m_view, GM_HUD_WEAPON_BAR); }
    // The bar's active and pending sets (the game thread).
    std::pair<int32_t, int32_t> BarState() {
        int32_t words[2] = {-9, -9};
        if (const uint32_t bar = Bar()) FrameSendMsg(bar, GM_WEAPON_BAR_MSG_GET_STATE, 0, words);
        return {words[0], words[1]};
    }
    bool Fading() {
        bool fading = false;
        for (uint32_t set = 0; set < GM_WEAPON_BAR_SETS; ++set)
            if (const uint32_t slot = FrameGetChild(Bar(), GmWeaponBarSlotCode(set))) {
                GmWeaponSlotState state = {};
                FrameSendMsg(slot, GM_WEAPON_SLOT_MSG_GET_STATE, 0, &state);
                fading |= state.fading;
            }
        return fading;
    }
    // The frames drawn without the world behind them, and where the bar is.
    GlPicture Render() override {
        const GlPicture picture = GmFlowViewTest::Render();
        OnGameThread([&] { FrameGetGeometry(Bar(), &m_barAt, &m_barSize, nullptr, nullptr); });
        return picture;
    }

    MathVec2 m_barAt = {}, m_barSize = {};
};

TEST_F(GmWeaponBarFlowTest, ASwitchByKeyAgainstThePeerDrawsAsTheSameSetFedToTheItemModule) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    const uint32_t pairs[PEER_WEAPON_SETS][2] = {
        {PEER_ITEM_WEAPON, PEER_ITEM_OFFHAND}, {PEER_ITEM_WEAPON, 0}, {}, {0, PEER_ITEM_OFFHAND}};
    std::vector<PeerGameStep> played = PeerItemScript(PEER_ITEM_PHASE_SETUP);
    const std::vector<PeerGameStep> sets = PeerWeaponSeed(pairs, 0, 0);
    played.insert(played.end(), sets.begin(), sets.end());
    ASSERT_NO_FATAL_FAILURE(MakeView());
    ASSERT_TRUE(PeerGameScriptStart(m_game, played, GM_FLOW_START_MS + m_ms));
    PeerWeaponAnswersInstall(m_game);
    ASSERT_TRUE(StepUntilAnswered([] {
        uint32_t pair[2] = {};
        return ItemCliHasInventory() && ItemCliGetCurrentSet() == 0 && ItemCliGetEquipSet(3, pair) == 0 &&
               pair[1] == PEER_ITEM_OFFHAND;
    }));
    // Where the view's form puts it (this run loads no form file).
    OnGameThread([&] { FrameSetRect(Bar(), WB_FLOW_BAR_AT, WB_FLOW_BAR_SIZE); });
    ASSERT_TRUE(StepUntil([&] { return Bar() && !Fading(); }));
    const GlPicture before = Render();
    ASSERT_GT(m_barSize.x, 0.0f) << "the bar has its place in the view";
    ASSERT_GT(m_barSize.y, 0.0f);

    OnGameThread([&] {
        const FrameMsgKey press = {WB_FLOW_KEY_SET_FIRST + WB_FLOW_SET, 0, 0};
        GmViewKeyDown(m_view, &press);
    });
    ASSERT_TRUE(StepUntilAnswered([&] { return Count(CHAR_CLI_WEAPON_SET_SELECT) > 0; })) << "the switch";
    const std::string heard = PeerGameLast(m_game, CHAR_CLI_WEAPON_SET_SELECT);
    ASSERT_EQ(heard.size(), 8u);
    uint32_t set = 0;
    memcpy(&set, heard.data() + 4, 4);
    EXPECT_EQ(set, WB_FLOW_SET);
    ASSERT_TRUE(StepUntilAnswered([&] {
        return ItemCliGetCurrentSet() == WB_FLOW_SET && BarState() == std::make_pair((int32_t)WB_FLOW_SET, -1) &&
               !Fading();
    }));
    const GlPicture fromPeer = Render();
    EXPECT_GT(Differing(before, fromPeer), 0u) << "the highlight moved";

    // Again, the item module fed by the test, under a new bar in the old one's place.
    const MathVec2 at = m_barAt, size = m_barSize;
    OnGameThread([&] {
        FrameDestroy(Bar());
        ItemCliReset();
    });
    Feed(played);
    Feed(PeerWeaponAnswer(heard));
    OnGameThread([&] {
        EXPECT_EQ(ItemCliGetCurrentSet(), WB_FLOW_SET);
        const uint32_t bar = FrameCreate(m_view, 0, GM_HUD_WEAPON_BAR, GmWeaponBarProc, 0, u"WeaponBar");
        FrameSetRect(bar, at, size);
    });
    ASSERT_TRUE(StepUntil([&] { return BarState() == std::make_pair((int32_t)WB_FLOW_SET, -1) && !Fading(); }));
    Step();
    const GlPicture direct = Render();
    EXPECT_EQ(Differing(fromPeer, direct), 0u);
    if (HasFailure()) {
        before.SavePng("GmWeaponBarFlow-before");
        fromPeer.SavePng("GmWeaponBarFlow-peer");
        direct.SavePng("GmWeaponBarFlow-direct");
    }
}

} // namespace
