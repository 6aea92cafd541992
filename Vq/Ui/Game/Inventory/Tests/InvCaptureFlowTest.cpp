// InvCaptureFlowTest.cpp: the inventory window in the game view against the game peer over loopback, drawn by
// the GL ES 3 back end without a window (the frames alone, the world behind them left out) after each step of
// one scripted run over the peer's kit (whose bags have bag items of their own), the player's character
// handed over by the map entry: a bag key opens the kit bag; the sword dragged onto the primary hand (48,
// answered with the equipment change); three of the stack of ten split into bag 2 through the prompt (117);
// the helm dyed through the dye window's Apply (106); the kit and spare bags swapped (116), which closes the
// open pane. The run is then played again with the item module fed straight by the test: the same records the
// peer played and the answers a second model of the peer gives to the very requests the client sent, into a
// second window opened by the same key; the window draws the same after each step both ways.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Net/Msg/Msg.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerItemAnswers.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmDye.h"
#include "Vq/Ui/Game/GmSplit.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Game/Inventory/Inv.h"
#include "Vq/Ui/Game/Inventory/InvBag.h"
#include "Vq/Ui/Game/Inventory/InvBags.h"
#include "Vq/Ui/Game/Inventory/InvEquipment.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t INV_FLOW_KIT_SLOT = 1, INV_FLOW_SPARE_SLOT = 2;
constexpr uint32_t INV_FLOW_PRIMARY_HAND = 0; // the equipment slot a sword takes
constexpr uint32_t INV_FLOW_DIALOG_DYE = 11;  // the view's dialog that a dye request opens
constexpr uint32_t INV_FLOW_BAG_KEY = 178; // the key of bag slot 0; the others follow
constexpr uint32_t INV_FLOW_MOD_SPLIT = 0x4; // the drag's modifier that asks how many of a stack move

// The split's new stack: the peer gives it the id after the highest it knows.
constexpr uint32_t INV_FLOW_NEW_STACK = PEER_ITEM_SPARE_BAG_ITEM + 1;

class InvCaptureFlowTest : public GmFlowViewTest {
protected:
    uint32_t Inventory() { return FrameGetChild(m_view, GM_DIALOG_CHILD_FIRST + GM_DIALOG_INVENTORY); }
    // The open bag slot, ITEM_BAG_SLOTS when none (the game thread).
    uint32_t OpenBag() {
        uint32_t bag = ITEM_BAG_SLOTS;
        if (const uint32_t inventory = Inventory()) FrameSendMsg(inventory, INV_MSG_GET_OPEN_BAG, 0, &bag);
        return bag;
    }
    void Key(uint32_t key) {
        OnGameThread([&] {
            const FrameMsgKey press = {key, 0, 0};
            GmViewKeyDown(m_view, &press);
        });
    }
    // A drop of kind with item as its source onto place, as the toolkit delivers it at the drag's end; the
    // place's answer.
    int32_t Drop(uint32_t place, uint32_t kind, uint32_t item, uint32_t modifiers = 0) {
        int32_t accept = 0;
        OnGameThread([&] {
            const GmDragSource source = {GM_DRAG_SOURCE_ITEM, item, 0};
            FrameMsgDrag drag = {0, 0, kind, &source, 0, &accept, modifiers, 0};
            FrameMsgSend(FrameFromId(place), FRAME_MSG_DROP, (uintptr_t)&drag, nullptr);
        });
        return accept;
    }
    uint32_t Place(uint32_t code) {
        uint32_t place = 0;
        OnGameThread([&] {
            const uint32_t pane = FrameGetChild(Inventory(), InvPaneCode(INV_FLOW_KIT_SLOT));
            place = FrameGetChild(pane, INV_BAG_CHILD_FIRST_SLOT + code);
        });
        return place;
    }
    uint32_t StripPlace(uint32_t bagSlot) {
        uint32_t place = 0;
        OnGameThread([&] { place = FrameGetChild(FrameGetChild(Inventory(), INV_CHILD_BAGS), bagSlot); });
        return place;
    }
    uint32_t EquipPlace(uint32_t equipSlot) {
        uint32_t place = 0;
        OnGameThread([&] {
            place = FrameGetChild(FrameGetChild(Inventory(), INV_CHILD_EQUIPMENT),
                                  INV_EQUIP_CHILD_SLOT_FIRST + equipSlot);
        });
        return place;
    }
};

TEST_F(InvCaptureFlowTest, EachStepAgainstThePeerDrawsAsTheSameRecordsFedToTheItemModule) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    // The map information names the player, the map entry hands over his character: the equipment pane
    // shows the controlled character, and its drops equip it.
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
    ASSERT_TRUE(PeerGameScriptStart(m_game, played, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(StepUntilAnswered([] {
        return ItemCliHasInventory() && ItemCliValidate(PEER_ITEM_BAG_ITEM) &&
               ItemCliBagGetId(INV_FLOW_SPARE_SLOT) == PEER_ITEM_BAG_SPARE;
    }));
    PeerItemAnswersInstall(m_game, played);
    const std::shared_ptr<PeerItemWorld> second = PeerItemWorldCreate(played);

    // Each step: what the test does, the request the peer hears and how the client shows it took the answer.
    struct FlowStep {
        const char* what;
        std::function<void()> act;
        std::vector<uint32_t> requests; // the request's ids (either one is heard); none for a step of the UI alone
        std::vector<uint32_t> leading;  // the heard record's leading words after its id
        std::function<bool()> done;
    };
    const FlowStep steps[] = {
        {"a bag key opens the kit bag",
         [&] { Key(INV_FLOW_BAG_KEY + INV_FLOW_KIT_SLOT); },
         {},
         {},
         [&] { return Inventory() && OpenBag() == INV_FLOW_KIT_SLOT; }},
        {"the sword onto the primary hand",
         [&] {
             // The pane shows the controlled character, whom its drops equip.
             OnGameThread([&] {
                 uint32_t agent = 0;
                 FrameSendMsg(FrameGetChild(Inventory(), INV_CHILD_EQUIPMENT), UI_MSG_EQUIP_AGENT_QUERY,
                              (uintptr_t)&agent, nullptr);
                 EXPECT_EQ(agent, PEER_CHAR_AGENT);
             });
             EXPECT_EQ(Drop(EquipPlace(INV_FLOW_PRIMARY_HAND), MOUSE_OP_DRAG_ITEM, PEER_ITEM_SWORD), 6);
         },
         {CHAR_CLI_ITEM_APPLY, CHAR_CLI_ITEM_APPLY_HERO},
         {},
         [] {
             return ItemCliGetEquipped(PEER_ITEM_INVENTORY, INV_FLOW_PRIMARY_HAND, nullptr) ==
                    PEER_ITEM_SWORD;
         }},
        {"three of the stack split into bag 2",
         [&] {
             Drop(StripPlace(INV_FLOW_SPARE_SLOT), MOUSE_OP_DRAG_ITEM, PEER_ITEM_STACK, INV_FLOW_MOD_SPLIT);
             OnGameThread([&] {
                 const uint32_t prompt = FrameGetChild(m_view, GM_VIEW_CHILD_SPLIT);
                 ASSERT_NE(prompt, 0u) << "the prompt";
                 // Typed, as the edit tells the prompt of each change.
                 const uint32_t edit = FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_EDIT);
                 CtlEditSetText(edit, u"3");
                 FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
                 CtlBtnClick(FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_OK));
             });
         },
         {ITEM_CLI_MOVE_QUANTITY},
         {PEER_ITEM_STACK, 3},
         [] {
             return ItemCliGetQuantity(PEER_ITEM_STACK) == 7 && ItemCliValidate(INV_FLOW_NEW_STACK) &&
                    ItemCliGetQuantity(INV_FLOW_NEW_STACK) == 3;
         }},
        {"the helm dyed",
         [&] {
             Drop(Place(PEER_ITEM_HELM - PEER_ITEM_KIT_FIRST), MOUSE_OP_APPLY_DYE, PEER_ITEM_DYE_PLAIN);
             OnGameThread([&] {
                 const uint32_t dye = FrameGetChild(m_view, GM_DIALOG_CHILD_FIRST + INV_FLOW_DIALOG_DYE);
                 ASSERT_NE(dye, 0u) << "the dye window";
                 GmDyeState state = {};
                 FrameSendMsg(dye, GM_DYE_MSG_GET_STATE, 0, &state);
                 EXPECT_EQ(state.target, PEER_ITEM_HELM);
                 EXPECT_TRUE(state.applyEnabled);
                 CtlBtnClick(FrameGetChild(dye, GM_DYE_CHILD_APPLY));
             });
         },
         {ITEM_CLI_DYE},
         {PEER_ITEM_HELM, 1, PEER_ITEM_DYE_PLAIN},
         [] { return (ItemCliGetData(PEER_ITEM_HELM)->flags & PEER_ITEM_FLAG_DYED) != 0; }},
        {"the kit and spare bags swapped",
         [&] { Drop(StripPlace(INV_FLOW_SPARE_SLOT), MOUSE_OP_DRAG_BAG, PEER_ITEM_KIT_BAG_ITEM); },
         {ITEM_CLI_BAG_VALUE},
         {INV_FLOW_KIT_SLOT, INV_FLOW_SPARE_SLOT},
         [&] {
             return ItemCliBagGetId(INV_FLOW_KIT_SLOT) == PEER_ITEM_BAG_SPARE && OpenBag() == ITEM_BAG_SLOTS;
         }},
    };

    const GlPicture before = Render(); // the view without the window
    std::vector<GlPicture> fromPeer;
    std::vector<std::string> heard;
    for (const FlowStep& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_NO_FATAL_FAILURE(s.act());
        if (!s.requests.empty()) {
            uint32_t id = 0;
            EXPECT_TRUE(StepUntilAnswered([&] {
                for (uint32_t each : s.requests)
                    if (Count(each)) id = each;
                return id != 0;
            })) << "the request";
            heard.push_back(id ? PeerGameLast(m_game, id) : std::string());
            std::vector<uint32_t> words(s.leading.size(), 0);
            if (heard.back().size() >= 4 * (1 + words.size()) && !words.empty())
                memcpy(words.data(), heard.back().data() + 4, 4 * words.size());
            EXPECT_EQ(words, s.leading);
        }
        // A step of the UI alone waits on the view, one with a request on the peer's answer.
        ASSERT_TRUE(s.requests.empty() ? StepUntil(s.done) : StepUntilAnswered(s.done));
        Step();
        fromPeer.push_back(Render());
        // The window's own changes show: it opens, its pane closes. The items' do not: the fixture's items
        // have no icons, so a place looks the same full or empty.
        if (s.requests.empty() || s.requests[0] == ITEM_CLI_BAG_VALUE)
            EXPECT_GT(
                Differing(fromPeer.size() > 1 ? fromPeer[fromPeer.size() - 2] : before, fromPeer.back()), 0u);
    }

    // Again, the item module fed by the test into a second window opened by the same key.
    OnGameThread([&] {
        FrameDestroy(Inventory());
        ItemCliReset();
    });
    Feed(played);
    size_t answered = 0;
    for (size_t i = 0; i < fromPeer.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        if (!steps[i].requests.empty()) {
            const std::vector<PeerGameStep> answer = PeerItemWorldAnswer(second.get(), heard[answered++]);
            ASSERT_FALSE(answer.empty()) << "the second model grants the request";
            Feed(answer);
        } else {
            steps[i].act();
        }
        ASSERT_TRUE(StepUntil(steps[i].done));
        Step();
        const GlPicture direct = Render();
        EXPECT_EQ(Differing(fromPeer[i], direct), 0u);
        if (HasFailure()) {
            const std::string name = "InvCaptureFlow-" + std::to_string(i);
            fromPeer[i].SavePng((name + "-peer").c_str());
            direct.SavePng((name + "-direct").c_str());
            break;
        }
    }
}

} // namespace
