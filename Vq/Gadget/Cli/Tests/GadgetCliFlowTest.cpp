// GadgetCliFlowTest.cpp: a gadget against the game peer over loopback on the fixture map: the peer names a
// gadget kind (263) and creates an agent of the gadget definition of that kind (the agent messages), which
// gets the gadget's view and the kind's name; the peer's name (275) and state (277) reach the name the
// windows read and the view's marked state.
#include "Vq/Mission/Tests/GameFlowTest.h"

#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Net/Peers/PeerAgentScript.h"
#include "Tools/Pack/PackZones.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/Gadget/Cli/GadgetCli.h"
#include "Vq/Gadget/Cli/GadgetCliMsg.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t GADGET_FLOW_MAP_ID = 0x6100;
constexpr uint32_t GADGET_FLOW_KIND = 3;
constexpr uint32_t GADGET_FLOW_AGENT = 9;
constexpr uint32_t GADGET_FLOW_AGENT_DEF = 3; // where the agent-creation message carries the definition

class GadgetCliFlowTest : public GameFlowTest {
protected:
    void RegisterMore() override { AgMsgRegister(); }
    void StartWorld() override {
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_archive, GADGET_FLOW_MAP_ID, &error)) << error;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(GADGET_FLOW_MAP_ID, path);
        MapLoad(path, 0, nullptr, nullptr);
        MapGetRect(&m_rect);
        AgentSetWorldRect(m_rect);
        AvStartup();
    }
    void StopWorld() override {
        AvShutdown(); // every view goes; then the agents, and with them each gadget's record
        AgentClearAll(1);
        MapUnload();
        ModelShutdown();
    }

    // Message 32 creating the gadget agent of kind GADGET_FLOW_KIND in the middle of the map: a character's
    // creation with the gadget definition.
    std::vector<uint32_t> GadgetCreate() const {
        std::vector<uint32_t> words = PeerAgentCharCreate(
            GADGET_FLOW_AGENT, GADGET_FLOW_KIND, (m_rect.x0 + m_rect.x1) / 2, (m_rect.y0 + m_rect.y1) / 2, 0);
        words[GADGET_FLOW_AGENT_DEF] = VQ_AGENTDEF_GADGET;
        return words;
    }
    // Passes of the client, each with the agent engine's step, until done holds on the game thread.
    bool FramesUntil(const std::function<bool()>& done) {
        return PumpUntil(
            [&] {
                bool held = false;
                OnGameThread([&] {
                    AgentUpdate(0);
                    held = done();
                });
                return held;
            },
            FRAME_MS);
    }
    static const IAgentView::CGadget* View() {
        return static_cast<const IAgentView::CGadget*>(AvManagerFindGadget(GADGET_FLOW_AGENT));
    }

    MathRect m_rect = {};
};

TEST_F(GadgetCliFlowTest, ThePeersGadgetTakesItsKindsLookThenTheNameAndStateThePeerGives) {
    ASSERT_NO_FATAL_FAILURE(Enter({}));
    ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(GADGET_SRV_KIND_SET)
                                      .Word(GADGET_FLOW_KIND)
                                      .Word(0x1234)
                                      .Word(0)
                                      .Word(100)
                                      .Text(u"Lever")
                                      .Step(0),
                                  {0, {AG_SRV_TIME_SET, PEER_AGENT_SCRIPT_CLOCK}, {}},
                                  {0, GadgetCreate(), {}}},
                                 0));
    ASSERT_TRUE(FramesUntil([] { return View() != nullptr; }));
    OnGameThread([] {
        EXPECT_EQ(AvGetType(GADGET_FLOW_AGENT), (uint32_t)AV_VIEW_GADGET);
        EXPECT_EQ(View()->m_value, GADGET_FLOW_KIND);
        EXPECT_FALSE(View()->IsHidden());
        EXPECT_EQ(std::u16string(GadgetCliGetName(GADGET_FLOW_AGENT)), u"Lever");
        const GadgetCliKind* kind = GadgetCliGetKind(GADGET_FLOW_KIND);
        EXPECT_EQ(kind->model, 0x1234u);
        EXPECT_EQ(kind->percent, 100u);
    });

    // The gadget's own name, then its state with bit 5: marked (and, bit 0 clear, idle).
    ASSERT_NO_FATAL_FAILURE(
        Play({PeerCharRecord(GADGET_SRV_NAME).Word(GADGET_FLOW_AGENT).Text(u"Old Lever").Step(0),
              PeerCharRecord(GADGET_SRV_STATE).Word(GADGET_FLOW_AGENT).Word(GADGET_STATE_MARKED).Step(0)},
             0));
    ASSERT_TRUE(FramesUntil([] { return View()->IsHidden(); }));
    OnGameThread([] {
        EXPECT_EQ(std::u16string(GadgetCliGetName(GADGET_FLOW_AGENT)), u"Old Lever");
        EXPECT_FALSE(View()->IsOpen());
        EXPECT_EQ(View()->m_animFlags, GADGET_STATE_MARKED);
    });

    // A name for an agent that is no gadget (none exists) changes nothing; bit 5 cleared unmarks the view.
    ASSERT_NO_FATAL_FAILURE(
        Play({PeerCharRecord(GADGET_SRV_NAME).Word(GADGET_FLOW_AGENT + 1).Text(u"Other").Step(0),
              PeerCharRecord(GADGET_SRV_STATE).Word(GADGET_FLOW_AGENT).Word(GADGET_STATE_ACTIVE).Step(0)},
             0));
    ASSERT_TRUE(FramesUntil([] { return !View()->IsHidden(); }));
    OnGameThread([] {
        EXPECT_EQ(std::u16string(GadgetCliGetName(GADGET_FLOW_AGENT)), u"Old Lever");
        EXPECT_TRUE(View()->IsOpen());
    });
}

} // namespace
