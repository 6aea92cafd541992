// MissionCliTestContext.h: the mission module as the client runs it, for tests: an interactive event context
// on a fake clock 30 s before the millisecond wrap with the frame toolkit and a frame that keeps the module's
// UI messages (the load-map query answered as the test says), its property context holding the mission
// state (slot 17) and the item state below it, a scratch archive as the default one, Error lines counted,
// stand-in calls recorded, the mission messages registered on the game channel and a server end in memory
// that sends wire bytes to them and decodes what the client sends. The travel's links are empty (no login
// client, downloader or modules above it).
#pragma once

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/StandIn.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Msg/Tests/MsgTestWire.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/Mission/MissionCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// A UI message the module broadcast: its id, its parameter and the words of its record (the first
// wordCount words the layout registered, 0 without one).
struct MissionTestMsg {
    unsigned id;
    uintptr_t param;
    std::vector<uint32_t> words;
};

// The record words of the UI messages the context keeps, by id; ids registered before the set-up are
// subscribed too (the match's, the fuzzers').
inline std::map<unsigned, unsigned>& MissionTestUiWords() {
    static std::map<unsigned, unsigned> s_words = {
        {UI_MSG_MISSION_08C, 0},
        {UI_MSG_CHAPTER_MASKS, 0},
        {UI_MSG_DISTRICT_INSTANCE, 0},
        {UI_MSG_MAP_LOAD, 0}, // kept as MissionTestMapLoad
    };
    return s_words;
}
inline bool MissionTestUiRegister(std::initializer_list<std::pair<unsigned, unsigned>> ids) {
    for (const auto& [id, words] : ids) MissionTestUiWords()[id] = words;
    return true;
}

// Called with every UI message the context keeps, during its broadcast (while the record and its texts are
// valid); cleared at each set-up.
inline std::function<void(unsigned id, uintptr_t msg)> g_missionTestUiHook;

// A load-map query as a window saw it, and the answer the test has the window give.
struct MissionTestMapLoad {
    std::u16string mapFile;
    uint32_t mission, mapKind, x, y;
    float facing;
    uint32_t mapValue;
};
inline std::vector<MissionTestMapLoad> g_missionTestMapLoads;
inline uint32_t g_missionTestTakeMap = 1;

// A message the server end decoded: its id and its record's words after the id.
struct MissionTestSent {
    uint32_t id;
    std::vector<uint32_t> words;
};
inline std::vector<MissionTestSent> g_missionTestSent;
inline int MissionTestKeep(const void* msg, void*) {
    const uint32_t id = *(const uint32_t*)msg;
    for (const MsgSendDesc& desc : MISSION_CLI_MSGS) {
        if (desc.cmds[0] != id) continue;
        const unsigned words = MsgChannelCalcMaxBytes(desc.cmds, desc.count, 4096) / 4;
        g_missionTestSent.push_back(
            {id, std::vector<uint32_t>((const uint32_t*)msg + 1, (const uint32_t*)msg + words)});
    }
    return 1;
}

// The Error lines and the stand-in calls since the set-up (or the last clear).
inline std::vector<std::u16string> g_missionTestErrors;
inline unsigned MissionTestLogHandler(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) g_missionTestErrors.push_back(text);
    return 0;
}
inline unsigned MissionTestErrorCount(const char* part) {
    const std::u16string wide(part, part + strlen(part));
    unsigned count = 0;
    for (const std::u16string& line : g_missionTestErrors) count += line.find(wide) != std::u16string::npos;
    return count;
}
inline std::vector<std::string> g_missionTestStandIns;
inline void MissionTestStandInRecorder(const char* receiver, const char* args) {
    g_missionTestStandIns.push_back(std::string(receiver) + " " + args);
}

// The mission tables from their placeholder rows, with the type of each (mission, type) written in; an empty
// list gives the placeholders back. Call under ASSERT_NO_FATAL_FAILURE.
inline void MissionTestLoadMissionTypes(std::initializer_list<std::pair<uint32_t, uint32_t>> types) {
    const ConstTableList list = ConstMissionTables();
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        list.tables[n].writePlaceholder(writer);
        if (n == 0) {
            for (const auto& [mission, type] : types) {
                // The record's fields are words: chapter, world, region, then the type.
                memcpy(bytes.Ptr() + mission * list.tables[n].recordBytes + 12, &type, 4);
            }
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(list.tables[n].read(reader));
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
}

// The map state's fields as bytes: two states of one digest hold the same map state.
inline std::string MissionTestDigest(const MissionContext* c) {
    std::string bytes;
    auto add = [&](const void* data, size_t n) { bytes.append((const char*)data, n); };
    add(c->chapterMasks, sizeof(c->chapterMasks));
    add(c->characterId, sizeof(c->characterId));
    add(c->playerName, sizeof(c->playerName));
    for (uint32_t v : {c->stateFlags, (uint32_t)c->districtInstance, c->districtLanguage, c->mission,
                       c->ownMission, c->map, c->ownMap, c->playerFlags, c->playerId, c->matchSetting})
        add(&v, 4);
    add(&c->serverTimeOffset, sizeof(c->serverTimeOffset));
    add(c->accountName, sizeof(c->accountName));
    return bytes;
}

class MissionCliTestContext : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("MissionCliTest"));
        ArchiveSetDefault(m_archive.Archive());
        std::vector<unsigned> ids;
        for (const auto& [id, words] : MissionTestUiWords()) ids.push_back(id);
        ASSERT_NO_FATAL_FAILURE(m_event.Open(Listener, ids));
        m_context = MissionCliGetContext();
        ASSERT_NE(m_context, nullptr);
        s_messages.clear();
        g_missionTestUiHook = nullptr;
        g_missionTestMapLoads.clear();
        g_missionTestTakeMap = 1;
        g_missionTestErrors.clear();
        LogAddHandler(MissionTestLogHandler);
        g_missionTestStandIns.clear();
        StandInSetRecorder(MissionTestStandInRecorder);
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgCapture::Start();
        MissionCliRegisterMessages();
        // Why: no login client, downloader or modules above run here; a test links what it follows.
        g_missionCliTravelLinks = MissionCliTravelLinks{};
        for (unsigned i = 0; i < MISSION_CLI_MSG_COUNT; ++i)
            m_serverRows[i] = {MISSION_CLI_MSGS[i].cmds, MISSION_CLI_MSGS[i].count, MissionTestKeep};
        MsgChannelRegister(MSG_CHANNEL_GAME, MsgTestServerOwner(), MISSION_SRV_MSGS, MISSION_SRV_MSG_COUNT,
                           m_serverRows, MISSION_CLI_MSG_COUNT);
        m_pair = new CConnPair(&m_material, MSG_CHANNEL_GAME);
        ASSERT_TRUE(m_pair->Handshake());
        MissionCliMsgTestSetConn(m_pair->client);
        g_missionTestSent.clear();
    }
    void TearDown() override {
        g_missionTestUiHook = nullptr;
        MissionCliMsgTestSetConn(nullptr);
        g_missionCliTravelLinks = MissionCliTravelDefaultLinks();
        delete m_pair;
        m_pair = nullptr;
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgChannelUnregister(MSG_CHANNEL_GAME, MsgTestServerOwner());
        MsgCapture::Stop();
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
        LogRemoveHandler(MissionTestLogHandler);
        StandInSetRecorder(nullptr);
        m_event.Close();
        ArchiveSetDefault(nullptr);
        m_archive.Close();
    }

    // Wire bytes sent by the server end and decoded by the client's handlers; the client's result (1: the
    // connection stays).
    int ServerSends(const std::string& wire) {
        MsgConn* server = PeerServerConn(m_pair->server);
        MsgConnWrite(server, (unsigned)wire.size(), wire.data());
        MsgConnFlush(server);
        return m_pair->ToClient();
    }
    // What the client sent since the last call, as the server end decoded it.
    std::vector<MissionTestSent> Sent() {
        MsgConnFlushPending(m_pair->client);
        m_pair->ToServer();
        std::vector<MissionTestSent> sent;
        sent.swap(g_missionTestSent);
        return sent;
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const MissionTestSent& each : Sent()) ids.push_back(each.id);
        return ids;
    }
    // The millisecond clock and the file time move on by ms, and the event context takes one step (its
    // property context current again afterwards). Why: the module reads the context's clock, which the step
    // moves on by the process tick's advance; the check keeps the two in step.
    static void Advance(uint32_t ms) {
        PropContext* property = PropContextGet();
        const uint32_t before = TimeGetMs();
        PlatClockFakeAdvance(ms);
        EventScheduler(ExeGetMs(), 1);
        PropContextSet(property);
        EXPECT_EQ(TimeGetMs() - before, ms) << "the context's clock";
    }

    static std::vector<MissionTestMsg> Messages(unsigned id) {
        std::vector<MissionTestMsg> found;
        for (const MissionTestMsg& msg : s_messages)
            if (msg.id == id) found.push_back(msg);
        return found;
    }
    static std::vector<MissionTestMsg>& AllMessages() { return s_messages; }

    MissionContext* m_context = nullptr;
    PeerKeyMaterial m_material;
    MsgRecvDesc m_serverRows[MISSION_CLI_MSG_COUNT];
    CConnPair* m_pair = nullptr;
    CExeScratchArchive m_archive;

private:
    static int32_t Listener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        MissionTestMsg record = {hdr->msgId, msg, {}};
        if (g_missionTestUiHook) g_missionTestUiHook(hdr->msgId, msg);
        if (hdr->msgId == UI_MSG_MAP_LOAD) {
            const auto* load = (const UiMsgMapLoad*)msg;
            g_missionTestMapLoads.push_back({load->mapFile, load->mission, load->mapKind, load->x, load->y,
                                             load->facing, load->connectFlags});
            *load->result = g_missionTestTakeMap;
        } else {
            const unsigned words = MissionTestUiWords()[hdr->msgId];
            if (words && msg) record.words.assign((const uint32_t*)msg, (const uint32_t*)msg + words);
        }
        s_messages.push_back(record);
        return 0;
    }

    static inline std::vector<MissionTestMsg> s_messages;
    CAvTestContext m_event;
};
