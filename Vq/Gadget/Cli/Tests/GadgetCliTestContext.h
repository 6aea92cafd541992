// GadgetCliTestContext.h: the gadget module as the client runs it, for tests: an interactive event context
// with the frame toolkit on a current device of the recording back end and a frame that keeps the gadget UI
// messages, a scratch archive as the default one, its property context holding the gadget state (slot 14) and
// the mission state, the agent engine loaded over the map fake with the module's gadget factory, and the
// agent view started. The gadget messages arrive as wire bytes from a server end in memory; the module's
// calls of the agent view and the map are recorded (and still made), and so are the Error lines. All of it
// undone at the end.
#pragma once

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Tests/AgTestWorld.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Model/Model.h"
#include "Net/Msg/Tests/MsgModulePair.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Msg/Tests/MsgTestWire.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Gadget/Cli/GadgetCliMsg.h"
#include "Vq/Gadget/Cli/GdCliLocal.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A UI message the module broadcast: its id, its value and its text (null: none).
struct GadgetTestMsg {
    unsigned id;
    std::vector<uint32_t> values; // the record's words in order, the text left out
    bool hasText;
    std::u16string text;
};

// The module's calls of the agent view and the map since the set-up (or the last take): "name args".
inline std::vector<std::string> g_gadgetTestCalls;
inline void GadgetTestCall(const char* name, std::initializer_list<uint32_t> args) {
    std::string call = name;
    for (uint32_t arg : args) call += " " + std::to_string(arg);
    g_gadgetTestCalls.push_back(call);
}
// The recording entries: each records its call, then makes the real one.
inline const GadgetCliCalls GADGET_TEST_CALLS = {
    [](uint32_t a, uint32_t k) {
        GadgetTestCall("viewCreate", {a, k});
        GADGET_CLI_CALLS_REAL.viewCreate(a, k);
    },
    [](uint32_t a) {
        GadgetTestCall("viewRemove", {a});
        GADGET_CLI_CALLS_REAL.viewRemove(a);
    },
    [](uint32_t a) {
        GadgetTestCall("viewLaunch", {a});
        GADGET_CLI_CALLS_REAL.viewLaunch(a);
    },
    [](uint32_t a, uint32_t v) {
        GadgetTestCall("viewSetColor", {a, v});
        GADGET_CLI_CALLS_REAL.viewSetColor(a, v);
    },
    [](uint32_t a, uint32_t v) {
        GadgetTestCall("viewSetTeam", {a, v});
        GADGET_CLI_CALLS_REAL.viewSetTeam(a, v);
    },
    [](uint32_t a, uint32_t v) {
        GadgetTestCall("viewSetActive", {a, v});
        GADGET_CLI_CALLS_REAL.viewSetActive(a, v);
    },
    [](uint32_t a, uint32_t v) {
        GadgetTestCall("viewSetIdle", {a, v});
        GADGET_CLI_CALLS_REAL.viewSetIdle(a, v);
    },
    [](uint32_t a, uint32_t v) {
        GadgetTestCall("viewSetMarked", {a, v});
        GADGET_CLI_CALLS_REAL.viewSetMarked(a, v);
    },
    [](uint32_t p, uint32_t k, uint32_t f) {
        GadgetTestCall("propPlaySequence", {p, k, f});
        GADGET_CLI_CALLS_REAL.propPlaySequence(p, k, f);
    },
    [](uint32_t p, const float values[5]) {
        std::string call = "propSetColor " + std::to_string(p);
        for (unsigned i = 0; i < 5; ++i) call += " " + std::to_string(values[i]);
        g_gadgetTestCalls.push_back(call);
        GADGET_CLI_CALLS_REAL.propSetColor(p, values);
    },
    [](uint32_t p, unsigned slot) {
        GadgetTestCall("propResetColor", {p, slot});
        GADGET_CLI_CALLS_REAL.propResetColor(p, slot);
    },
    [](uint32_t p, uint32_t v, FPropTextureCallback proc) {
        GadgetTestCall("propSetTextureProc", {p, v, proc == GadgetCliTeamTextureProc ? 1u : proc ? 2u : 0u});
        GADGET_CLI_CALLS_REAL.propSetTextureProc(p, v, proc);
    },
    [](uint32_t p, unsigned block, unsigned open) {
        GadgetTestCall("propSetPathBlock", {p, block, open});
        GADGET_CLI_CALLS_REAL.propSetPathBlock(p, block, open);
    },
    [](uint32_t p, uint32_t state) {
        GadgetTestCall("propSetSightState", {p, state});
        GADGET_CLI_CALLS_REAL.propSetSightState(p, state);
    },
};

// The Error lines since the set-up (or the last take), in UTF-8 for ASCII texts.
inline std::vector<std::string> g_gadgetTestErrors;
inline unsigned GadgetTestLogHandler(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    g_gadgetTestErrors.push_back(line);
    return 0;
}

class GadgetCliTestContext : public ::testing::Test, protected CMsgModulePair {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("GadgetCliTest"));
        ArchiveSetDefault(m_archive.Archive());
        ASSERT_NO_FATAL_FAILURE(
            m_event.Open(Listener, {UI_MSG_GADGET_0A4, UI_MSG_CHAR_0A3, UI_MSG_CHAR_0A6}));
        AgTestLoadWorld(AgTestFactory);
        AgentRegisterDef(VQ_AGENTDEF_GADGET, GadgetCliAgentCreate);
        MapVisSetAllVisible();
        AvStartup();
        m_context = GadgetCliGetContext();
        ASSERT_NE(m_context, nullptr);
        s_messages.clear();
        g_gadgetTestCalls.clear();
        g_gadgetCliCalls = GADGET_TEST_CALLS;
        g_gadgetTestErrors.clear();
        LogAddHandler(GadgetTestLogHandler);
        ASSERT_NO_FATAL_FAILURE(PairOpen({nullptr, 0, GADGET_SRV_RECV, GADGET_SRV_RECV_COUNT, GADGET_SRV_MSGS,
                                          GADGET_SRV_MSG_COUNT, nullptr, nullptr}));
    }
    void TearDown() override {
        PairClose();
        LogRemoveHandler(GadgetTestLogHandler);
        AvShutdown(); // every agent goes, and with it each gadget's record and view
        g_gadgetCliCalls = GADGET_CLI_CALLS_REAL;
        MapUnload();
        ModelShutdown();
        m_event.Close();
        ArchiveSetDefault(nullptr);
        m_archive.Close();
    }

    // Wire bytes sent by the server end and decoded by the module's handlers; the client's result (1: the
    // connection stays).
    int ServerSends(const std::string& wire) { return ServerWrite(wire); }

    void Send(const std::string& wire) { ASSERT_EQ(ServerSends(wire), 1); }

    // A match team's party {partyId, teamToken, colour} through the mission module's own handler of
    // message 429 (registered with the first team).
    void AddTeam(uint32_t teamToken, uint32_t partyId = 1, uint32_t color = 2) {
        if (!m_teamRow.dispatch) {
            const MsgSendDesc* desc = nullptr;
            for (const MsgSendDesc& each : MISSION_SRV_MSGS)
                if (each.cmds[0] == MISSION_SRV_TEAM_PARTY) desc = &each;
            ASSERT_NE(desc, nullptr);
            for (unsigned i = 0; i < MISSION_RECV_MATCH_COUNT; ++i)
                if (MISSION_RECV_MATCH[i].id == MISSION_SRV_TEAM_PARTY)
                    m_teamRow = {desc->cmds, desc->count, MISSION_RECV_MATCH[i].handler};
            ASSERT_TRUE(m_teamRow.dispatch);
            ASSERT_NO_FATAL_FAILURE(Reconnect([&] {
                MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, nullptr, 0, &m_teamRow, 1);
                MsgChannelRegister(MSG_CHANNEL_GAME, MsgTestServerOwner(), desc, 1, nullptr, 0);
            }));
        }
        Send(MsgTestWire(MISSION_SRV_TEAM_PARTY)
                 .U16(partyId)
                 .U32(teamToken)
                 .U8(0)
                 .U8(color)
                 .U8(0)
                 .Text(u"Team"));
        ASSERT_EQ(MissionCliValidateTeam(teamToken), 1u);
    }

    // ---- The world
    // A gadget agent of kind in both worlds, as message 32 makes one.
    static void AddGadget(uint32_t agent, uint32_t kind) {
        AgAgentInit init = AgTestAgentInit(agent, 0, 0);
        init.agentDef = VQ_AGENTDEF_GADGET;
        init.creationValue = kind;
        AgTestAgentCreate(init);
    }
    // An agent of another definition.
    static void AddAgent(uint32_t agent, uint32_t agentDef) {
        AgAgentInit init = AgTestAgentInit(agent, 0, 0);
        init.agentDef = agentDef;
        AgTestAgentCreate(init);
    }
    static void RemoveAgent(uint32_t agent) {
        for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC})
            AgWorldAgent(AgContextGet(), world, agent)->Destroy();
        AgNotifyDeliver(AgContextGet());
    }
    static IAgentView::CGadget* View(uint32_t agent) {
        return static_cast<IAgentView::CGadget*>(AvManagerFindGadget(agent));
    }

    // ---- What the module did since the set-up (or the last take)
    static std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls;
        calls.swap(g_gadgetTestCalls);
        return calls;
    }
    static unsigned TakeErrors(const char* part) {
        unsigned count = 0;
        for (const std::string& line : g_gadgetTestErrors) count += line.find(part) != std::string::npos;
        g_gadgetTestErrors.clear();
        return count;
    }
    static std::vector<GadgetTestMsg> TakeMessages() {
        std::vector<GadgetTestMsg> messages;
        messages.swap(s_messages);
        return messages;
    }

    GadgetCliContext* m_context = nullptr;
    MsgRecvDesc m_teamRow = {};

private:
    static int32_t Listener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        GadgetTestMsg record = {hdr->msgId, {}, false, {}};
        const wchar* text = nullptr;
        if (hdr->msgId == UI_MSG_CHAR_0A3) {
            const auto* notice = (const GadgetUiNotice*)msg;
            record.values = {notice->a, notice->b, notice->c};
            text = notice->text;
        } else {
            const auto* value = (const GadgetUiText*)msg;
            record.values = {value->value};
            text = value->text;
        }
        record.hasText = text != nullptr;
        if (text) record.text = text;
        s_messages.push_back(record);
        return 0;
    }

    static inline std::vector<GadgetTestMsg> s_messages;
    CAvTestContext m_event;
    CExeScratchArchive m_archive;
};
