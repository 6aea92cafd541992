// AgMsgTest.cpp: the agent messages on the wire: every message's bytes against hand-written records, the
// decoded records, cut messages, and the rows the registration puts on the game channel.
#include "Engine/Agent/AgMsg.h"

#include "Net/Msg/Tests/MsgTestSupport.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t AG_MSG_TEST_CHANNEL = 141;

uint32_t AgMsgTestF(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// "1E 00 04" -> the three bytes.
std::string AgMsgTestHex(const char* text) {
    std::string bytes;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ') continue;
        bytes += (char)strtoul(std::string(p, 2).c_str(), nullptr, 16);
        ++p;
    }
    return bytes;
}

std::string AgMsgTestRecord(const std::vector<uint32_t>& words) {
    return std::string((const char*)words.data(), 4 * words.size());
}

const MsgSendDesc* AgMsgTestDesc(uint32_t id) {
    for (const MsgSendDesc& desc : AG_SRV_MSGS)
        if (desc.cmds[0] == id) return &desc;
    for (const MsgSendDesc& desc : AG_CLI_MSGS)
        if (desc.cmds[0] == id) return &desc;
    return nullptr;
}

// What either end decoded, each cut to its description's decoded size.
std::vector<std::string> s_agMsgTestDecoded;

int AgMsgTestKeep(const void* msg, void*) {
    uint32_t id;
    memcpy(&id, msg, 4);
    const MsgSendDesc* desc = AgMsgTestDesc(id);
    s_agMsgTestDecoded.push_back(
        std::string((const char*)msg, MsgChannelCalcMaxBytes(desc->cmds, desc->count, 4096)));
    return 1;
}

std::vector<MsgRecvDesc> AgMsgTestKeepRows(const MsgSendDesc* descs, unsigned count) {
    std::vector<MsgRecvDesc> rows;
    for (unsigned i = 0; i < count; ++i) rows.push_back({descs[i].cmds, descs[i].count, AgMsgTestKeep});
    return rows;
}

struct AgMsgGolden {
    std::vector<uint32_t> record; // the decoded form: id, then one word per value
    unsigned recordBytes;         // sizeof the record struct the handler reads
    const char* wire;
};

const AgMsgGolden s_agMsgGolden[] = {
    {{30, 0x01020304}, sizeof(AgMsgTimeElapsed), "1E 00 04 03 02 01"},
    {{31, 0x89ABCDEF}, sizeof(AgMsgTimeSet), "1F 00 EF CD AB 89"},
    {{32,
      0x1234,
      0xCAFEF00D,
      0x07,
      0x09,
      AgMsgTestF(100),
      AgMsgTestF(-50.5f),
      0x0102,
      AgMsgTestF(1),
      AgMsgTestF(-1),
      0x03,
      AgMsgTestF(288),
      AgMsgTestF(0.5f),
      AgMsgTestF(20),
      0xABCD,
      AgMsgTestF(30),
      10000,
      10001,
      1000,
      2,
      AgMsgTestF(2),
      AgMsgTestF(-4),
      AgMsgTestF(300),
      AgMsgTestF(400),
      0x0003,
      0x42,
      AgMsgTestF(150),
      AgMsgTestF(75),
      0xFFFF},
     sizeof(AgMsgAgentCreate),
     "20 00  34 12 00 00  0D F0 FE CA  07  09  00 00 C8 42  00 00 4A C2  02 01  00 00 80 3F  00 00 80 BF  03"
     "  00 00 90 43  00 00 00 3F  00 00 A0 41  CD AB 00 00  00 00 F0 41  10 27 00 00  11 27 00 00"
     "  E8 03 00 00  02 00 00 00  00 00 00 40  00 00 80 C0  00 00 96 43  00 00 C8 43  03 00  42 00 00 00"
     "  00 00 16 43  00 00 96 42  FF FF"},
    {{33, 0x00ABCDEF}, sizeof(AgMsgAgent), "21 00 EF CD AB 00"},
    {{34, 5, 0x80000001}, sizeof(AgMsgAgentValue), "22 00 05 00 00 00 01 00 00 80"},
    {{35, 6, 0xDEADBEEF}, sizeof(AgMsgAgentValue), "23 00 06 00 00 00 EF BE AD DE"},
    {{36, 7, 0x01020304}, sizeof(AgMsgAgentValue), "24 00 07 00 00 00 04 03 02 01"},
    {{37, 8, AgMsgTestF(-1), AgMsgTestF(0.5f), 5},
     sizeof(AgMsgFacing),
     "25 00 08 00 00 00 00 00 80 BF 00 00 00 3F 05"},
    {{38, 9, 0x0B}, sizeof(AgMsgAgentValue), "26 00 09 00 00 00 0B"},
    {{39, 10, AgMsgTestF(1.5f)}, sizeof(AgMsgMaxSpeed), "27 00 0A 00 00 00 00 00 C0 3F"},
    {{40, 11}, sizeof(AgMsgAgent), "28 00 0B 00 00 00"},
    {{41, 12, AgMsgTestF(1000), AgMsgTestF(-2000), 0x0201, 4},
     sizeof(AgMsgMoveTo),
     "29 00 0C 00 00 00 00 00 7A 44 00 00 FA C4 01 02 04 00"},
    {{42, 13, AgMsgTestF(1), AgMsgTestF(2), 7, 8, 0x00010002},
     sizeof(AgMsgMoveToAgent),
     "2A 00 0D 00 00 00 00 00 80 3F 00 00 00 40 07 00 08 00 02 00 01 00"},
    {{43, 14, AgMsgTestF(0.25f), 2}, sizeof(AgMsgMoveSpeed), "2B 00 0E 00 00 00 00 00 80 3E 02"},
    {{44, 15, AgMsgTestF(-10), AgMsgTestF(20), 0xABCD},
     sizeof(AgMsgTeleport),
     "2C 00 0F 00 00 00 00 00 20 C1 00 00 A0 41 CD AB"},
    {{45, 16}, sizeof(AgMsgAgent), "2D 00 10 00 00 00"},
    {{46, 17, AgMsgTestF(-1.5f), AgMsgTestF(100)},
     sizeof(AgMsgRotate),
     "2E 00 11 00 00 00 00 00 C0 BF 00 00 C8 42"},
    {{47, 18, 0x7FFFFFFF}, sizeof(AgMsgAgentValue), "2F 00 12 00 00 00 FF FF FF 7F"},
};
static_assert(sizeof(s_agMsgGolden) / sizeof(*s_agMsgGolden) == AG_SRV_MSG_COUNT, "every server message");

// A client connection and a test server end on a channel of their own, both speaking the agent tables:
// the server sends 30 to 47 and keeps 12 and 13, the client the other way round.
class AgMsgWireTest : public MsgKeyTest {
protected:
    void SetUp() override {
        MsgKeyTest::SetUp();
        s_agMsgTestDecoded.clear();
        m_clientRows = AgMsgTestKeepRows(AG_SRV_MSGS, AG_SRV_MSG_COUNT);
        m_serverRows = AgMsgTestKeepRows(AG_CLI_MSGS, AG_CLI_MSG_COUNT);
        MsgChannelRegister(AG_MSG_TEST_CHANNEL, nullptr, AG_CLI_MSGS, AG_CLI_MSG_COUNT, m_clientRows.data(),
                           AG_SRV_MSG_COUNT);
        MsgChannelRegister(AG_MSG_TEST_CHANNEL, MsgTestServerOwner(), AG_SRV_MSGS, AG_SRV_MSG_COUNT,
                           m_serverRows.data(), AG_CLI_MSG_COUNT);
        m_pair = new CConnPair(&m_material, AG_MSG_TEST_CHANNEL);
        ASSERT_TRUE(m_pair->Handshake());
    }
    void TearDown() override {
        delete m_pair;
        MsgChannelUnregister(AG_MSG_TEST_CHANNEL, nullptr);
        MsgChannelUnregister(AG_MSG_TEST_CHANNEL, MsgTestServerOwner());
        MsgKeyTest::TearDown();
    }
    // The bytes conn has not sent yet: the plain message before the cipher.
    static std::string Pending(MsgConn* conn) {
        return std::string((const char*)conn->sendBuffer, conn->sendBytes);
    }
    MsgConn* Server() { return PeerServerConn(m_pair->server); }
    // Flushes the server's output and hands it to the client in one read; the client's result.
    int ServerToClient() {
        MsgConnFlushPending(Server());
        return m_pair->ToClient();
    }

    std::vector<MsgRecvDesc> m_clientRows, m_serverRows;
    CConnPair* m_pair = nullptr;
};

TEST_F(AgMsgWireTest, EveryServerMessageEncodesToItsBytesAndDecodesBack) {
    for (const AgMsgGolden& c : s_agMsgGolden) {
        SCOPED_TRACE(c.record[0]);
        s_agMsgTestDecoded.clear();
        const std::string record = AgMsgTestRecord(c.record);
        ASSERT_EQ(record.size(), c.recordBytes);
        const MsgSendDesc* desc = AgMsgTestDesc(c.record[0]);
        ASSERT_EQ(MsgChannelCalcMaxBytes(desc->cmds, desc->count, 4096), c.recordBytes);

        MsgConnSendStruct(Server(), (unsigned)record.size(), record.data());
        EXPECT_EQ(Pending(Server()), AgMsgTestHex(c.wire));
        ASSERT_EQ(ServerToClient(), 1);
        ASSERT_EQ(s_agMsgTestDecoded.size(), 1u);
        EXPECT_EQ(s_agMsgTestDecoded[0], record);
    }
}

TEST_F(AgMsgWireTest, TheCreateRecordReadsItsFieldsByName) {
    const AgMsgGolden& create = s_agMsgGolden[AG_SRV_AGENT_CREATE - AG_SRV_MSG_FIRST];
    const std::string record = AgMsgTestRecord(create.record);
    MsgConnSendStruct(Server(), (unsigned)record.size(), record.data());
    ASSERT_EQ(ServerToClient(), 1);
    ASSERT_EQ(s_agMsgTestDecoded.size(), 1u);
    AgMsgAgentCreate got;
    memcpy(&got, s_agMsgTestDecoded[0].data(), sizeof(got));
    EXPECT_EQ(got.agentId, 0x1234u);
    EXPECT_EQ(got.definitionKind, 7u);
    EXPECT_EQ(got.position.y, -50.5f);
    EXPECT_EQ(got.plane, 0x0102u);
    EXPECT_EQ(got.maxSpeed, 288.0f);
    EXPECT_EQ(got.teamRadius, 30.0f);
    EXPECT_EQ(got.rotationEndTime, 10001u);
    EXPECT_EQ(got.velocity.y, -4.0f);
    EXPECT_EQ(got.targetAgentId, 0x42u);
    EXPECT_EQ(got.segmentPlane, 0xFFFFu);
}

TEST_F(AgMsgWireTest, TheEnginesOwnMessagesAreTheirIdAlone) {
    const struct {
        uint32_t id;
        const char* wire;
    } cases[] = {{AG_CLI_SERVER_SILENT, "0C 00"}, {AG_CLI_SERVER_HEARD, "0D 00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        s_agMsgTestDecoded.clear();
        const AgMsgClient record = {c.id};
        MsgConnSendStruct(m_pair->client, sizeof(record), &record);
        EXPECT_EQ(Pending(m_pair->client), AgMsgTestHex(c.wire));
        MsgConnFlushPending(m_pair->client);
        ASSERT_EQ(m_pair->ToServer(), 1);
        ASSERT_EQ(s_agMsgTestDecoded.size(), 1u);
        EXPECT_EQ(s_agMsgTestDecoded[0], AgMsgTestRecord({c.id}));
    }
}

// A message cut short reaches no handler: the layer keeps what came, reports no error and keeps the
// connection, and the rest completes the same record.
TEST_F(AgMsgWireTest, ACutMessageWaitsForItsRestWithoutReachingTheHandler) {
    for (const AgMsgGolden& c : s_agMsgGolden) {
        SCOPED_TRACE(c.record[0]);
        s_agMsgTestDecoded.clear();
        const std::string wire = AgMsgTestHex(c.wire);
        MsgConnWrite(Server(), (unsigned)wire.size() - 1, wire.data());
        EXPECT_EQ(ServerToClient(), 1);
        EXPECT_TRUE(s_agMsgTestDecoded.empty());
        EXPECT_EQ(MsgConnGetError(m_pair->client), 0u);

        MsgConnWrite(Server(), 1, wire.data() + wire.size() - 1);
        EXPECT_EQ(ServerToClient(), 1);
        ASSERT_EQ(s_agMsgTestDecoded.size(), 1u);
        EXPECT_EQ(s_agMsgTestDecoded[0], AgMsgTestRecord(c.record));
    }
}

// The game channel's rows after the registration: the descriptions above, each id with its own handler.
TEST(AgMsgRegistration, PutsEveryRowOnTheGameChannelWithItsHandler) {
    const FMsgHandler handlers[AG_SRV_MSG_COUNT] = {
        AgMsgRecvTimeElapsed,  AgMsgRecvTimeSet,       AgMsgRecvAgentCreate,   AgMsgRecvAgentDestroy,
        AgMsgRecvAgentControl, AgMsgRecvPositionCheck, AgMsgRecvCreationValue, AgMsgRecvFacing,
        AgMsgRecvFlags,        AgMsgRecvMaxSpeed,      AgMsgRecvStop,          AgMsgRecvMoveTo,
        AgMsgRecvMoveToAgent,  AgMsgRecvMoveSpeed,     AgMsgRecvTeleport,      AgMsgRecvRotateEnd,
        AgMsgRecvRotate,       AgMsgRecvTeamToken,
    };
    AgMsgRegister();
    unsigned maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, &maxBytes);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(maxBytes, (unsigned)sizeof(AgMsgAgentCreate));
    for (unsigned i = 0; i < AG_SRV_MSG_COUNT; ++i) {
        const uint32_t id = AG_SRV_MSG_FIRST + i;
        SCOPED_TRACE(id);
        EXPECT_EQ(AG_SRV_MSGS[i].cmds[0], id);
        const MsgRecvDesc* row = MsgChannelGetRecvMsg(channel, id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->cmds, AG_SRV_MSGS[i].cmds);
        EXPECT_EQ(row->count, AG_SRV_MSGS[i].count);
        EXPECT_EQ(row->dispatch, handlers[i]);
        // A handler that returned 0 would end the game connection.
        AgMsgAgentCreate zero = {};
        zero.msgId = id;
        EXPECT_EQ(row->dispatch(&zero, nullptr), 1);
    }
    EXPECT_EQ(MsgChannelGetSendMsg(channel, AG_CLI_SERVER_SILENT)->cmds, AG_CMDS_SERVER_SILENT);
    EXPECT_EQ(MsgChannelGetSendMsg(channel, AG_CLI_SERVER_HEARD)->cmds, AG_CMDS_SERVER_HEARD);
    MsgChannelRelease(channel);
    MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
}

} // namespace
