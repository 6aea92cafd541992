// AgMsgTest.cpp: the agent messages on the wire: every message's bytes against hand-written records, the
// decoded records, cut messages, the rows the registration puts on the game channel, and what the handlers do
// to both worlds, refused messages among them.
#include "Engine/Agent/AgMsg.h"

#include "Engine/Agent/Tests/AgTestWire.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Net/Msg/Tests/MsgTestSupport.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t AG_MSG_TEST_CHANNEL = 141;

// Copies the words as they lie in memory. Decoded records are one 4-byte word per value, so the
// result can be compared byte for byte with a record struct.
std::string AgMsgTestRecord(const std::vector<uint32_t>& words) {
    return std::string((const char*)words.data(), 4 * words.size());
}

// The first command of a description carries the message id. The server's ids (30 to 47) and the
// client's (12 and 13) do not overlap, so the order of the two searches does not matter. An
// unknown id gives null.
const MsgSendDesc* AgMsgTestDesc(uint32_t id) {
    for (const MsgSendDesc& desc : AG_SRV_MSGS)
        if (desc.cmds[0] == id) return &desc;
    for (const MsgSendDesc& desc : AG_CLI_MSGS)
        if (desc.cmds[0] == id) return &desc;
    return nullptr;
}

// What either end decoded, each cut to its description's decoded size.
std::vector<std::string> s_agMsgTestDecoded;

// The receive handler for both ends. It reads the id from the first word, looks up the description
// and stores as many bytes as that description decodes to, because the handler is given no length.
// It relies on the id being in one of the two tables; the rows it is registered with are built
// from them.
int AgMsgTestKeep(const void* msg, void*) {
    uint32_t id;
    memcpy(&id, msg, 4);
    const MsgSendDesc* desc = AgMsgTestDesc(id);
    s_agMsgTestDecoded.push_back(
        std::string((const char*)msg, MsgChannelCalcMaxBytes(desc->cmds, desc->count, 4096)));
    // 0 would end the connection, and the tests go on using it after the message.
    return 1;
}

// Builds the receive rows from the other end's send descriptions, so what one end encodes is
// decoded by the same commands. All rows lead to AgMsgTestKeep.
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

// Ordered by id from 30 without a gap, because a test below finds an entry by its id less the
// first one. On the wire the id takes two bytes and each value just its own width, low byte first:
// message 30 is 8 bytes as a record but 6 as 1E 00 04 03 02 01. The values in an entry mostly
// differ from each other, so that swapped fields show up in the bytes.
const AgMsgGolden s_agMsgGolden[] = {
    {{30, 0x01020304}, sizeof(AgMsgTimeElapsed), "1E 00 04 03 02 01"},
    {{31, 0x89ABCDEF}, sizeof(AgMsgTimeSet), "1F 00 EF CD AB 89"},
    {{32,
      0x1234,
      0xCAFEF00D,
      0x07,
      0x09,
      MsgTestFloatBits(100),
      MsgTestFloatBits(-50.5f),
      0x0102,
      MsgTestFloatBits(1),
      MsgTestFloatBits(-1),
      0x03,
      MsgTestFloatBits(288),
      MsgTestFloatBits(0.5f),
      MsgTestFloatBits(20),
      0xABCD,
      MsgTestFloatBits(30),
      10000,
      10001,
      1000,
      2,
      MsgTestFloatBits(2),
      MsgTestFloatBits(-4),
      MsgTestFloatBits(300),
      MsgTestFloatBits(400),
      0x0003,
      0x42,
      MsgTestFloatBits(150),
      MsgTestFloatBits(75),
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
    {{37, 8, MsgTestFloatBits(-1), MsgTestFloatBits(0.5f), 5},
     sizeof(AgMsgFacing),
     "25 00 08 00 00 00 00 00 80 BF 00 00 00 3F 05"},
    {{38, 9, 0x0B}, sizeof(AgMsgAgentValue), "26 00 09 00 00 00 0B"},
    {{39, 10, MsgTestFloatBits(1.5f)}, sizeof(AgMsgMaxSpeed), "27 00 0A 00 00 00 00 00 C0 3F"},
    {{40, 11}, sizeof(AgMsgAgent), "28 00 0B 00 00 00"},
    {{41, 12, MsgTestFloatBits(1000), MsgTestFloatBits(-2000), 0x0201, 4},
     sizeof(AgMsgMoveTo),
     "29 00 0C 00 00 00 00 00 7A 44 00 00 FA C4 01 02 04 00"},
    {{42, 13, MsgTestFloatBits(1), MsgTestFloatBits(2), 7, 8, 0x00010002},
     sizeof(AgMsgMoveToAgent),
     "2A 00 0D 00 00 00 00 00 80 3F 00 00 00 40 07 00 08 00 02 00 01 00"},
    {{43, 14, MsgTestFloatBits(0.25f), 2}, sizeof(AgMsgMoveSpeed), "2B 00 0E 00 00 00 00 00 80 3E 02"},
    {{44, 15, MsgTestFloatBits(-10), MsgTestFloatBits(20), 0xABCD},
     sizeof(AgMsgTeleport),
     "2C 00 0F 00 00 00 00 00 20 C1 00 00 A0 41 CD AB"},
    {{45, 16}, sizeof(AgMsgAgent), "2D 00 10 00 00 00"},
    {{46, 17, MsgTestFloatBits(-1.5f), MsgTestFloatBits(100)},
     sizeof(AgMsgRotate),
     "2E 00 11 00 00 00 00 00 C0 BF 00 00 C8 42"},
    {{47, 18, 0x7FFFFFFF}, sizeof(AgMsgAgentValue), "2F 00 12 00 00 00 FF FF FF 7F"},
};
// A server message added without a golden entry stops the build here instead of going untested.
static_assert(sizeof(s_agMsgGolden) / sizeof(*s_agMsgGolden) == AG_SRV_MSG_COUNT, "every server message");

// A client connection and a test server end on a channel of their own, both speaking the agent tables:
// the server sends 30 to 47 and keeps 12 and 13, the client the other way round.
class AgMsgWireTest : public MsgKeyTest {
protected:
    // The two ends register the same channel number under different owners, null for the client
    // and MsgTestServerOwner for the server. Each one's send table is the source of the other's
    // receive rows.
    void SetUp() override {
        MsgKeyTest::SetUp();
        // The list is a global and would otherwise still hold the records of the test before.
        s_agMsgTestDecoded.clear();
        m_clientRows = AgMsgTestKeepRows(AG_SRV_MSGS, AG_SRV_MSG_COUNT);
        m_serverRows = AgMsgTestKeepRows(AG_CLI_MSGS, AG_CLI_MSG_COUNT);
        MsgChannelRegister(AG_MSG_TEST_CHANNEL, nullptr, AG_CLI_MSGS, AG_CLI_MSG_COUNT, m_clientRows.data(),
                           AG_SRV_MSG_COUNT);
        MsgChannelRegister(AG_MSG_TEST_CHANNEL, MsgTestServerOwner(), AG_SRV_MSGS, AG_SRV_MSG_COUNT,
                           m_serverRows.data(), AG_CLI_MSG_COUNT);
        m_pair = new CConnPair(&m_material, AG_MSG_TEST_CHANNEL);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a pair that
        // is not connected.
        ASSERT_TRUE(m_pair->Handshake());
    }
    // Undoes SetUp in reverse: the connections go first, then the channel registrations they were
    // made with, then the base. gtest calls this after a failed SetUp too, and deleting a pair
    // that is still null does nothing.
    void TearDown() override {
        delete m_pair;
        MsgChannelUnregister(AG_MSG_TEST_CHANNEL, nullptr);
        MsgChannelUnregister(AG_MSG_TEST_CHANNEL, MsgTestServerOwner());
        MsgKeyTest::TearDown();
    }
    // The bytes conn has not sent yet: the plain message before the cipher.
    static std::string Pending(MsgConn* conn) {
        // The length is given explicitly because the wire bytes contain zeros, which would end a C
        // string early.
        return std::string((const char*)conn->sendBuffer, conn->sendBytes);
    }
    MsgConn* Server() { return PeerServerConn(m_pair->server); }
    // Flushes the server's output and hands it to the client in one read; the client's result.
    int ServerToClient() {
        // Sent messages stay in the send buffer until they are flushed; without this the client
        // would have nothing to read.
        MsgConnFlushPending(Server());
        return m_pair->ToClient();
    }

    std::vector<MsgRecvDesc> m_clientRows, m_serverRows;
    CConnPair* m_pair = nullptr;
};

// Sends each golden record from the server, compares the waiting bytes with the hand-written ones
// and then lets the client decode them. Checking both directions matters: an encoder and a decoder
// with the same mistake would still agree with each other, but not with the golden bytes.
TEST_F(AgMsgWireTest, EveryServerMessageEncodesToItsBytesAndDecodesBack) {
    for (const AgMsgGolden& c : s_agMsgGolden) {
        SCOPED_TRACE(c.record[0]);
        s_agMsgTestDecoded.clear();
        const std::string record = AgMsgTestRecord(c.record);
        // The golden record, the handler's struct and the decoded form of the description must all
        // have one size. If the struct had padding or a missing field, the handler would read its
        // values from the wrong words.
        ASSERT_EQ(record.size(), c.recordBytes);
        const MsgSendDesc* desc = AgMsgTestDesc(c.record[0]);
        ASSERT_EQ(MsgChannelCalcMaxBytes(desc->cmds, desc->count, 4096), c.recordBytes);

        MsgConnSendStruct(Server(), (unsigned)record.size(), record.data());
        // Has to be read before the flush in ServerToClient, which takes the bytes out of the
        // buffer.
        EXPECT_EQ(Pending(Server()), MsgTestHex(c.wire));
        ASSERT_EQ(ServerToClient(), 1);
        ASSERT_EQ(s_agMsgTestDecoded.size(), 1u);
        // Values narrower than a word come back widened with zeros: the byte 07 on the wire is the
        // word 0x00000007 again.
        EXPECT_EQ(s_agMsgTestDecoded[0], record);
    }
}

// The byte comparison above knows no field names, so two swapped members of the same size would
// pass it. This test ties names to places: the second word has to be agentId and the last one
// segmentPlane.
TEST_F(AgMsgWireTest, TheCreateRecordReadsItsFieldsByName) {
    // The table is ordered by id, so the create message (32) is entry 32 - 30 = 2.
    const AgMsgGolden& create = s_agMsgGolden[AG_SRV_AGENT_CREATE - AG_SRV_MSG_FIRST];
    const std::string record = AgMsgTestRecord(create.record);
    MsgConnSendStruct(Server(), (unsigned)record.size(), record.data());
    ASSERT_EQ(ServerToClient(), 1);
    ASSERT_EQ(s_agMsgTestDecoded.size(), 1u);
    AgMsgAgentCreate got;
    // Copied out of the string, whose characters need not be aligned for the struct.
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

// The one test here in which the client is the sender. Its two messages carry no value, so the
// record is one word and the wire form is the two bytes of the id: 12 is 0C 00.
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
        // Read before the flush, as on the server's side.
        EXPECT_EQ(Pending(m_pair->client), MsgTestHex(c.wire));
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
        const std::string wire = MsgTestHex(c.wire);
        // Written as raw bytes, past the encoder, since the encoder can only produce whole
        // messages. Everything but the last byte goes out first.
        MsgConnWrite(Server(), (unsigned)wire.size() - 1, wire.data());
        // The client still reports success: an unfinished message is a normal state of the stream
        // and not an error.
        EXPECT_EQ(ServerToClient(), 1);
        EXPECT_TRUE(s_agMsgTestDecoded.empty());
        EXPECT_EQ(MsgConnGetError(m_pair->client), 0u);

        // The last byte alone must complete the message. All entries share one connection, so each
        // has to end exactly at a message's end, or the next one would be read from the wrong
        // place.
        MsgConnWrite(Server(), 1, wire.data() + wire.size() - 1);
        EXPECT_EQ(ServerToClient(), 1);
        ASSERT_EQ(s_agMsgTestDecoded.size(), 1u);
        EXPECT_EQ(s_agMsgTestDecoded[0], AgMsgTestRecord(c.record));
    }
}

// The game channel's rows after the registration: the descriptions above, each id with its own handler.
TEST(AgMsgRegistration, PutsEveryRowOnTheGameChannelWithItsHandler) {
    // In the order of the ids from AG_SRV_MSG_FIRST, because the loop below pairs entry i with id
    // first + i. The array's size is fixed at the message count, so a forgotten handler leaves a
    // null at the end and fails the comparison.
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
    // The create message is the largest one the client receives, so its struct sets the channel's
    // size limit.
    EXPECT_EQ(maxBytes, (unsigned)sizeof(AgMsgAgentCreate));
    for (unsigned i = 0; i < AG_SRV_MSG_COUNT; ++i) {
        const uint32_t id = AG_SRV_MSG_FIRST + i;
        SCOPED_TRACE(id);
        EXPECT_EQ(AG_SRV_MSGS[i].cmds[0], id);
        const MsgRecvDesc* row = MsgChannelGetRecvMsg(channel, id);
        ASSERT_NE(row, nullptr);
        // Compares the pointer, so the row must use the very command list of the table and not
        // merely an equal one.
        EXPECT_EQ(row->cmds, AG_SRV_MSGS[i].cmds);
        EXPECT_EQ(row->count, AG_SRV_MSGS[i].count);
        EXPECT_EQ(row->dispatch, handlers[i]);
        // A handler that returned 0 would end the game connection.
        AgMsgAgentCreate zero = {};
        zero.msgId = id;
        // The zeroed record has the size of the largest message, so each handler can read its own
        // struct from it without running past the end. This plain test loads no engine, and the
        // handlers have to return 1 even then.
        EXPECT_EQ(row->dispatch(&zero, nullptr), 1);
    }
    EXPECT_EQ(MsgChannelGetSendMsg(channel, AG_CLI_SERVER_SILENT)->cmds, AG_CMDS_SERVER_SILENT);
    EXPECT_EQ(MsgChannelGetSendMsg(channel, AG_CLI_SERVER_HEARD)->cmds, AG_CMDS_SERVER_HEARD);
    // The reference from MsgChannelAcquire is given back before the registration is removed, which
    // leaves the game channel free for the tests that follow.
    MsgChannelRelease(channel);
    MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
}

// ---- The handlers on a loaded engine ----

constexpr uint32_t AG_MSG_TEST_T = 0xFFFFF000; // the clocks start near the wrap

template <typename T> std::string AgMsgTestBytes(const T& record) {
    return std::string((const char*)&record, sizeof(record));
}

// A creation the engine accepts, which other tests send as it is or change in one field. With
// stopTime and velocity left at 0 the agent stands. The speeds make it walk at 200 * 0.5 = 100
// units/s. The team radius stays below the bounding radius, as a larger one is refused.
AgMsgAgentCreate AgMsgTestStanding(uint32_t id, float x, float y) {
    AgMsgAgentCreate m = {};
    m.msgId = AG_SRV_AGENT_CREATE;
    m.agentId = id;
    m.definitionKind = VQ_AGENTDEF_CHAR;
    m.position = {x, y};
    m.facing = {1, 0};
    m.maxSpeed = 200;
    m.moveSpeed = 0.5f;
    m.boundingRadius = 20;
    m.teamRadius = 10;
    // An infinite point stands for having none, which is right for an agent that is not under way.
    m.targetPoint = m.segmentPoint = {HUGE_VALF, HUGE_VALF};
    return m;
}

// Under way from (x, y) at 100 units/s along +x since pointTime, arriving at stopTime.
AgMsgAgentCreate AgMsgTestMoving(uint32_t id, float x, float y, uint32_t pointTime, uint32_t stopTime) {
    AgMsgAgentCreate m = AgMsgTestStanding(id, x, y);
    m.pointTime = pointTime;
    m.stopTime = stopTime;
    m.velocity = {100, 0};
    // 100 units/s is 0.1 units per ms: 2000 ms from x 100 lead to x 300. The unsigned difference
    // of the two times stays right when stopTime lies past the clock's wrap and is the smaller
    // number.
    m.targetPoint = m.segmentPoint = {x + 0.1f * (float)(stopTime - pointTime), y};
    return m;
}

// Appends the value's raw bytes. Digests therefore compare floats bit by bit, so an infinite or
// NaN field equals itself and the smallest change is seen.
template <typename T> void AgMsgTestPut(std::string* digest, const T& value) {
    digest->append((const char*)&value, sizeof(value));
}

// Every field of one object, its timer link and its client mark; empty for no object.
std::string AgMsgTestAgentDigest(uint32_t world, uint32_t id) {
    AgContext* context = AgContextGet();
    const TArray<AgAgent*>& array = context->world[world].agentArray;
    // An id past the array and an empty slot are treated alike: both give no object.
    const AgAgent* a = id < array.Count() ? array[id] : nullptr;
    std::string d;
    if (!a) return d;
    // A braced list needs one type for its elements, so the two flags are cast to uint32_t to
    // stand among the words.
    for (uint32_t word : {a->agent,
                          a->creationValue,
                          a->agentDef,
                          a->m_flags,
                          a->m_world,
                          a->timeCellEvent,
                          a->timeObstacleEvent,
                          a->m_timeRadiusEvent,
                          a->m_timeStopMovement,
                          a->timeRotationEnd,
                          a->moveToken,
                          a->rotateToken,
                          a->pointTime,
                          a->detourCount,
                          a->goalAgent,
                          a->facingRule,
                          a->teamToken,
                          a->m_visibilityRadiusCount,
                          a->GetTargetMs(),
                          (uint32_t)a->IsLinked(),
                          (uint32_t)AgTrackIsClientOwned(context, id)})
        AgMsgTestPut(&d, word);
    for (float value : {a->maxSpeed, a->moveSpeed, a->velocity.x, a->velocity.y, a->facingAngle, a->facing.x,
                        a->facing.y, a->rotationRate, a->targetAngle, a->m_boundingRadius, a->m_teamRadius})
        AgMsgTestPut(&d, value);
    // The points are added whole, so a change of plane counts as much as one of x or y.
    for (const MapPoint& point : {a->lastMapPoint, a->m_point, a->m_segmentPoint, a->m_targetPoint})
        AgMsgTestPut(&d, point);
    AgMsgTestPut(&d, a->cellRect);
    AgMsgTestPut(&d, a->viewCellRect);
    return d;
}

// Both clocks with their queues, lag, silence, the controlled agent, the queued notifications and every
// object.
std::string AgMsgTestDigest() {
    AgContext* context = AgContextGet();
    std::string d;
    for (uint32_t word : {(uint32_t)context->lag, context->silence, context->tracks.controlledAgent,
                          context->notifyQueue.queue[0].Count(), context->notifyQueue.queue[1].Count()})
        AgMsgTestPut(&d, word);
    for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC}) {
        const AgWorld& w = context->world[world];
        AgMsgTestPut(&d, w.timerQueue.GetTime());
        AgMsgTestPut(&d, w.timerQueue.Count());
        // Each slot adds its id even when it is empty. An object that turned up under another id,
        // or an array that merely grew, therefore changes the digest as well.
        for (uint32_t id = 0; id < w.agentArray.Count(); ++id)
            d += std::to_string(id) + AgMsgTestAgentDigest(world, id);
    }
    return d;
}

// The engine on the game channel (AgTestWire), its server clock set; what the server end receives is kept
// with the decoded records.
class AgMsgHandlerTest : public AgTestWire {
protected:
    // Gives the base the handler for what the server end receives; the client end runs the
    // engine's own handlers.
    AgMsgHandlerTest() : AgTestWire(AgMsgTestKeep) {}
    void SetUp() override {
        AgTestWire::SetUp();
        // A failed ASSERT in the base's SetUp returns from that function alone, so without this
        // check the next line would use a connection that may not exist.
        if (HasFatalFailure()) return;
        // Goes through the wire like any other message and sets the clocks of both worlds close to
        // the wrap, so the tests below cross it.
        Send(AgMsgTimeSet{AG_SRV_TIME_SET, AG_MSG_TEST_T});
    }
    template <typename T> void Send(const T& record) { SendBytes(AgMsgTestBytes(record)); }
    // Encodes on the server, flushes and lets the client read. The client's handler has run by the
    // time this returns, so a test can look at the worlds straight away. The two checks hold for
    // refused messages too: refusing one must neither end the connection nor raise an error on it.
    void SendBytes(const std::string& record) {
        MsgConn* server = PeerServerConn(m_pair->server);
        MsgConnSendStruct(server, (unsigned)record.size(), record.data());
        MsgConnFlushPending(server);
        EXPECT_EQ(m_pair->ToClient(), 1);
        EXPECT_EQ(MsgConnGetError(m_pair->client), 0u);
    }
    // The server's clock is world 0's and the client's is world 1's; the lag is the first less the
    // second.
    static uint32_t SyncTime() { return AgentTimerGetTime(); }
    static uint32_t AsyncTime() { return AgentTimerGetAsyncTime(); }
};

// Both limits are exclusive: 1,000 ms behind and 10,000 ms ahead still leave world 1 alone and
// keep the difference as the lag, while one millisecond more in either direction moves world 1 and
// resets the lag to 0.
TEST_F(AgMsgHandlerTest, TimeElapsedCatchesWorldOneUpOnlyBeyondOneSecondOfLag) {
    const struct {
        uint32_t elapsed;
        uint32_t asyncAhead; // world 1 ahead of the server before the message
        uint32_t asyncAfter; // world 1's time after it, from AG_MSG_TEST_T
        int32_t lag;
    } cases[] = {
        {1000, 0, 0, 1000},                 // within the rate control's reach
        {1001, 0, 1001, 0},                 // caught up at once
        {0, 10001, 10001 + 0x7FFFFFFFu, 0}, // far ahead: jumps on
        {0, 10000, 10000, -10000},
    };
    for (const auto& c : cases) {
        // The sums 1000, 1001, 10001 and 10000 differ, so this number is enough to tell the cases
        // apart.
        SCOPED_TRACE(c.elapsed + c.asyncAhead);
        // Puts both clocks back on the same time, so that no case inherits the lag of the one
        // before.
        Send(AgMsgTimeSet{AG_SRV_TIME_SET, AG_MSG_TEST_T});
        EXPECT_EQ(SyncTime(), AG_MSG_TEST_T);
        EXPECT_EQ(AsyncTime(), AG_MSG_TEST_T);
        // World 1 is moved on by itself, without a message, which is how it gets ahead of the
        // server.
        AdvanceAsync(c.asyncAhead);
        Send(AgMsgTimeElapsed{AG_SRV_TIME_ELAPSED, c.elapsed});
        EXPECT_EQ(SyncTime(), AG_MSG_TEST_T + c.elapsed);
        EXPECT_EQ(AsyncTime(), AG_MSG_TEST_T + c.asyncAfter);
        EXPECT_EQ(AgContextGet()->lag, c.lag);
    }
}

// The agent arrives 2000 ms after the start. The first 1000 ms leave a lag of 1,000, which is
// still allowed, so world 1 stays behind. The second 1000 ms bring world 0 to the arrival and the
// lag to 2,000, so world 1 is moved up in the same message and passes its own arrival.
TEST_F(AgMsgHandlerTest, TimeElapsedFiresWorldZeroEventsAndWorldOnesOnCatchingUp) {
    Send(AgMsgTestMoving(5, 100, 100, AG_MSG_TEST_T, AG_MSG_TEST_T + 2000));
    Send(AgMsgTimeElapsed{AG_SRV_TIME_ELAPSED, 1000});
    EXPECT_TRUE(Agent(WORLD_SYNC, 5)->IsMoving());
    Send(AgMsgTimeElapsed{AG_SRV_TIME_ELAPSED, 1000});
    EXPECT_FALSE(Agent(WORLD_SYNC, 5)->IsMoving());
    EXPECT_FALSE(Agent(WORLD_ASYNC, 5)->IsMoving()); // lag 2,000: world 1 caught up and arrived
    // Both worlds arrive, but the agent is reported as arrived once.
    EXPECT_EQ(Codes(5), (std::vector<uint32_t>{NOTIFY_CREATE, NOTIFY_ARRIVED}));
    // 100 + 0.1 * 2000: the agent ends exactly on its target.
    EXPECT_EQ(Agent(WORLD_SYNC, 5)->m_point.x, 300.0f);
    EXPECT_TRUE(AgCheckInvariants(AgContextGet()));
}

TEST_F(AgMsgHandlerTest, CreateConvertsTheStopTimeToEachWorldsClock) {
    Send(AgMsgTestStanding(5, 100, 200));
    for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC}) {
        SCOPED_TRACE(world);
        ASSERT_NE(Agent(world, 5), nullptr);
        EXPECT_TRUE(Agent(world, 5)->IsInWorld());
        EXPECT_FALSE(Agent(world, 5)->IsMoving());
    }
    EXPECT_EQ(Codes(5), std::vector<uint32_t>{NOTIFY_CREATE});

    // World 1 lags 1,000 ms: a server stop time of 1,000 converts to world 1's 0, stored as 1.
    Send(AgMsgTimeElapsed{AG_SRV_TIME_ELAPSED, 1000});
    // The next steps depend on this exact lag, so a different one ends the test here.
    ASSERT_EQ(SyncTime() - AsyncTime(), 1000u);
    // World 0 stands at 0xFFFFF000 + 1000, so a stop time of 1000 lies 4096 ms ahead. World 1 is
    // still at 0xFFFFF000, and 4096 ms from there is exactly 0. A stop time of 0 marks an agent
    // that stands, so the conversion has to store 1.
    Send(AgMsgTestMoving(6, 100, 400, SyncTime(), 1000));
    EXPECT_EQ(Agent(WORLD_SYNC, 6)->m_timeStopMovement, 1000u);
    EXPECT_EQ(Agent(WORLD_ASYNC, 6)->m_timeStopMovement, 1u);
    EXPECT_TRUE(AgCheckInvariants(AgContextGet()));
}

TEST_F(AgMsgHandlerTest, ControlNotifiesAHeldAgentIgnoresOthersAndZeroClearsAll) {
    Send(AgMsgTestStanding(5, 100, 100));
    Send(AgMsgTestStanding(6, 300, 100));
    // Drops the creation notes, so the counts below start from zero.
    g_agTestNotes.clear();
    {
        MapLogCapture log;
        // One id that is in range but unused and one beyond the limit. Unlike most other messages
        // about an unknown agent, this one is passed over without a note and without an Error
        // line.
        for (uint32_t unknown : {77u, AGENT_ID_LIMIT + 5})
            Send(AgMsgAgentValue{AG_SRV_AGENT_CONTROL, unknown, 1});
        EXPECT_TRUE(g_agTestNotes.empty());
        EXPECT_EQ(log.Count(LOG_ERROR), 0u);
    }
    Send(AgMsgAgentValue{AG_SRV_AGENT_CONTROL, 5, 0xABC});
    ASSERT_EQ(g_agTestNotes.size(), 1u);
    EXPECT_EQ(g_agTestNotes[0].code, NOTIFY_CONTROL);
    EXPECT_EQ(g_agTestNotes[0].other, 5u);
    EXPECT_EQ(g_agTestNotes[0].otherObject, AgTestObject(5));
    EXPECT_EQ(g_agTestNotes[0].value, 0xABCu);

    // Agent 0 with value 0 removes all agents from both worlds. Agent 6 was never the controlled
    // one, so its destroy note shows that the clearing reaches beyond agent 5.
    Send(AgMsgAgentValue{AG_SRV_AGENT_CONTROL, 0, 0});
    EXPECT_EQ(Codes(6), std::vector<uint32_t>{NOTIFY_DESTROY});
    for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC})
        for (uint32_t id : {5u, 6u}) EXPECT_EQ(Agent(world, id), nullptr);
    EXPECT_TRUE(AgCheckInvariants(AgContextGet()));
}

TEST_F(AgMsgHandlerTest, PositionCheckLogsEachMismatchUntilTheCheckIsDisabled) {
    Send(AgMsgTestStanding(5, 100, 200));
    uint32_t x, y;
    const float fx = 100, fy = 200;
    memcpy(&x, &fx, 4);
    memcpy(&y, &fy, 4);
    // The check value is the exclusive or of the bit patterns of x and y. Plane and velocity are 0
    // here and add nothing, so it can be worked out by hand.
    const uint32_t match = x ^ y; // plane 0, standing: no velocity
    const char* line = "Agent 5 position out of sync with server";
    MapLogCapture log;
    Send(AgMsgAgentValue{AG_SRV_POSITION_CHECK, 5, match});
    EXPECT_EQ(log.Count(LOG_ERROR), 0u);
    // Two different wrong values, each one bit off. Both must log, so the first mismatch does not
    // silence the next.
    Send(AgMsgAgentValue{AG_SRV_POSITION_CHECK, 5, match ^ 1});
    Send(AgMsgAgentValue{AG_SRV_POSITION_CHECK, 5, match ^ 2});
    EXPECT_EQ(log.Count(LOG_ERROR, line), 2u);
    EXPECT_EQ(log.Count(LOG_ERROR), 2u);
    // Once the check is disabled the same wrong value adds no line, and the count stays at 2.
    AgentDisableSyncCheck();
    Send(AgMsgAgentValue{AG_SRV_POSITION_CHECK, 5, match ^ 1});
    EXPECT_EQ(log.Count(LOG_ERROR), 2u);
}

// Facing, rotation end and rotation leave the world-1 object of the agent the player moves as the player made
// it; another agent takes them in both worlds.
TEST_F(AgMsgHandlerTest, FacingAndRotationSpareTheClientsOwnAgentInWorldOne) {
    // Both agents start with a rotation under way, so that the rotate-end message, the first case,
    // has something to end.
    for (uint32_t id : {5u, 6u}) {
        Send(AgMsgTestStanding(id, 100, 100.0f * (float)id));
        Send(AgMsgRotate{AG_SRV_ROTATE, id, 1.0f, 0.5f});
    }
    // Marks agent 5 as moved by the client. Agent 6 stays the server's and serves as the
    // counterpart in each case.
    AgentSetFacing(5, 1, 0, 0); // the player's agent
    const struct {
        const char* name;
        // A function rather than a finished record, because each message is sent to both agents
        // and carries the id.
        std::string (*record)(uint32_t id);
    } cases[] = {
        {"45",
         [](uint32_t id) {
             return AgMsgTestBytes(AgMsgAgent{AG_SRV_ROTATE_END, id});
         }},
        {"46",
         [](uint32_t id) {
             return AgMsgTestBytes(AgMsgRotate{AG_SRV_ROTATE, id, -1.0f, 1.0f});
         }},
        {"37",
         [](uint32_t id) {
             return AgMsgTestBytes(AgMsgFacing{AG_SRV_FACING, id, {0, 1}, 1});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t id : {5u, 6u}) {
            SCOPED_TRACE(id);
            // Taken anew before each message, as the cases build on each other: 45 ends the
            // rotation, 46 starts another and 37 sets the facing.
            const std::string sync = AgMsgTestAgentDigest(WORLD_SYNC, id);
            const std::string async = AgMsgTestAgentDigest(WORLD_ASYNC, id);
            SendBytes(c.record(id));
            EXPECT_NE(AgMsgTestAgentDigest(WORLD_SYNC, id), sync);
            // The digest must stay equal for agent 5 and must change for agent 6, so a handler
            // that ignored world 1 altogether would fail as well.
            EXPECT_EQ(AgMsgTestAgentDigest(WORLD_ASYNC, id) == async, id == 5);
        }
    }
    EXPECT_TRUE(AgCheckInvariants(AgContextGet()));
}

TEST_F(AgMsgHandlerTest, MovesStopsAndTeleportsReachTheirWorlds) {
    Send(AgMsgTestStanding(5, 100, 100));
    Send(AgMsgTestStanding(6, 100, 600));
    Send(AgMsgMoveTo{AG_SRV_MOVE_TO, 5, {1100, 100}, 0, 0});
    EXPECT_EQ(Agent(WORLD_SYNC, 5)->m_timeStopMovement, SyncTime() + 10000); // 1,000 units at 100 units/s
    EXPECT_FALSE(Agent(WORLD_ASYNC, 5)->IsMoving()); // world 1 follows through the tracks

    // Names agent 6 as the goal. World 0 has to remember the goal agent besides moving toward the
    // point, and the new move replaces the one still under way.
    Send(AgMsgMoveToAgent{AG_SRV_MOVE_TO_AGENT, 5, {100, 550}, 0, 0, 6});
    EXPECT_EQ(Agent(WORLD_SYNC, 5)->goalAgent, 6u);
    EXPECT_TRUE(Agent(WORLD_SYNC, 5)->IsMoving());

    g_agTestNotes.clear();
    // World 1 was not moving by its own clock, yet the stop is reported exactly once.
    Send(AgMsgAgent{AG_SRV_STOP, 5});
    EXPECT_FALSE(Agent(WORLD_SYNC, 5)->IsMoving());
    EXPECT_EQ(Codes(5), std::vector<uint32_t>{NOTIFY_STOPPED}); // from world 1

    // Puts the agent under the client's control, so that the check after the teleport proves
    // something.
    AgentSetFacing(5, 0, 1, 0);
    // A teleport overrides the client: both worlds take the new point and plane, although the
    // agent was the client's own, and it loses that mark.
    Send(AgMsgTeleport{AG_SRV_TELEPORT, 5, {-500, 700}, 3});
    for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC}) {
        SCOPED_TRACE(world);
        const MapPoint& p = Agent(world, 5)->m_point;
        EXPECT_EQ(p.x, -500.0f);
        EXPECT_EQ(p.y, 700.0f);
        EXPECT_EQ(p.plane, 3u);
    }
    EXPECT_FALSE(AgContextGet()->tracks.states[5].clientControlled);
    EXPECT_TRUE(AgCheckInvariants(AgContextGet()));
}

// The cases run in order on one agent and keep their effects, so agent 5 is still invisible when
// the speed and team messages arrive. Each check receives both worlds' objects and says which of
// them the message may change.
TEST_F(AgMsgHandlerTest, ValueMessagesReachTheirWorlds) {
    Send(AgMsgTestStanding(5, 100, 100));
    const struct {
        const char* name;
        std::string record;
        void (*check)(const AgAgent& sync, const AgAgent& async);
    } cases[] = {
        {"36 creation value", AgMsgTestBytes(AgMsgAgentValue{AG_SRV_CREATION_VALUE, 5, 77}),
         [](const AgAgent& s, const AgAgent& a) {
             EXPECT_EQ(s.creationValue, 77u);
             EXPECT_EQ(a.creationValue, 77u);
         }},
        {"38 invisible", AgMsgTestBytes(AgMsgAgentValue{AG_SRV_FLAGS, 5, AGENT_FLAG_INVISIBLE | 0x80}),
         [](const AgAgent& s, const AgAgent& a) {
             for (const AgAgent* agent : {&s, &a}) {
                 // Compares the low byte alone, so bits above it do not matter here.
                 EXPECT_EQ(agent->m_flags & 0xFF, AGENT_FLAG_INVISIBLE | 0x80);
                 EXPECT_EQ(agent->cellRect.x0, agent->cellRect.x1); // an invisible body holds no cell
             }
         }},
        {"39 maximum speed", AgMsgTestBytes(AgMsgMaxSpeed{AG_SRV_MAX_SPEED, 5, 300}),
         [](const AgAgent& s, const AgAgent& a) {
             EXPECT_EQ(s.maxSpeed, 300.0f);
             EXPECT_EQ(a.maxSpeed, 300.0f);
         }},
        {"43 move speed, world 0 only", AgMsgTestBytes(AgMsgMoveSpeed{AG_SRV_MOVE_SPEED, 5, 0.25f, 2}),
         [](const AgAgent& s, const AgAgent& a) {
             // The message changes world 0, while world 1 keeps the 0.5 from the creation.
             EXPECT_EQ(s.moveSpeed, 0.25f);
             EXPECT_EQ(s.facingRule, 2u);
             EXPECT_EQ(a.moveSpeed, 0.5f);
         }},
        {"47 team", AgMsgTestBytes(AgMsgAgentValue{AG_SRV_TEAM_TOKEN, 5, 0x42}),
         [](const AgAgent& s, const AgAgent& a) {
             EXPECT_EQ(s.teamToken, 0x42u);
             EXPECT_EQ(a.teamToken, 0x42u);
             // ASSERT because back() on an empty list is undefined. It leaves just this check
             // function, which is why that has to return void.
             ASSERT_FALSE(g_agTestNotes.empty());
             EXPECT_EQ(g_agTestNotes.back().code, NOTIFY_TEAM);
             EXPECT_EQ(g_agTestNotes.back().value, 0x42u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendBytes(c.record);
        // The objects are looked up after each message and not kept from an earlier case.
        c.check(*Agent(WORLD_SYNC, 5), *Agent(WORLD_ASYNC, 5));
        EXPECT_TRUE(AgCheckInvariants(AgContextGet()));
    }
    // Comes last, since all the cases above need the agent alive. The destroy note has to be the
    // agent's final one.
    Send(AgMsgAgent{AG_SRV_AGENT_DESTROY, 5});
    EXPECT_EQ(Codes(5).back(), NOTIFY_DESTROY);
    EXPECT_EQ(Agent(WORLD_SYNC, 5), nullptr);
    EXPECT_EQ(Agent(WORLD_ASYNC, 5), nullptr);
}

// ---- Refused messages ----

// A message the engine would assert on, or one that would query the map between maps.
struct AgMsgDropCase {
    const char* name;
    // A function, so that the record is built when its case runs.
    std::string (*record)();
    const char* fault; // in the one Error line
    // The map is unloaded before the message is sent and loaded again after the checks.
    bool withoutMap;
};

// Edits a valid creation of a free id.
template <void (*EDIT)(AgMsgAgentCreate*)> std::string AgMsgTestCreate() {
    // Acceptable as it stands: id 7 is free, the target is inside the map and the stop time lies
    // ahead. The edit is therefore the one thing a handler can object to.
    AgMsgAgentCreate m = AgMsgTestMoving(7, 100, 900, AG_MSG_TEST_T, AG_MSG_TEST_T + 1000);
    EDIT(&m);
    return AgMsgTestBytes(m);
}
// The edit becomes a captureless lambda passed as a template argument, so each case gets its own
// plain function and fits the table's function pointer. The variable arguments keep edits that
// contain commas in one piece, such as {HUGE_VALF, HUGE_VALF}.
#define AG_MSG_TEST_CREATE(...) AgMsgTestCreate<[](AgMsgAgentCreate* m) { __VA_ARGS__; }>
// The preprocessor splits a braced record at its commas; __VA_ARGS__ puts it together again.
#define AG_MSG_TEST_RECORD(...) [] { return AgMsgTestBytes(__VA_ARGS__); }

// Has static storage, so the captureless lambdas in the table can use it.
const float AG_MSG_TEST_NAN = std::nanf("");

// The cases count on the test's two agents: 5 stands and 6 is moving, while 77 is in range but
// unused. Time set and the invisible flag are refused because of agent 6's motion. A stop time one
// millisecond before the clock is refused as passed. The infinite rotation has a bad angle as well
// but expects the fault about the rate. In the rows between maps the records are otherwise
// acceptable, so the absent map is the one reason to refuse them.
const AgMsgDropCase s_agMsgDropCases[] = {
    {"30 negative time", AG_MSG_TEST_RECORD(AgMsgTimeElapsed{AG_SRV_TIME_ELAPSED, 0x80000000}), "negative",
     false},
    {"31 under a motion", AG_MSG_TEST_RECORD(AgMsgTimeSet{AG_SRV_TIME_SET, 0}), "agents are moving", false},
    {"32 id 0", AG_MSG_TEST_CREATE(m->agentId = 0), "out of range", false},
    {"32 id at the bound", AG_MSG_TEST_CREATE(m->agentId = AGENT_ID_LIMIT), "out of range", false},
    {"32 live id", AG_MSG_TEST_CREATE(m->agentId = 5), "in use", false},
    {"32 kind 0", AG_MSG_TEST_CREATE(m->definitionKind = 0), "class factory", false},
    {"32 kind unregistered", AG_MSG_TEST_CREATE(m->definitionKind = 3), "class factory", false},
    {"32 kind beyond", AG_MSG_TEST_CREATE(m->definitionKind = 200), "class factory", false},
    {"32 no position", AG_MSG_TEST_CREATE(m->position = {HUGE_VALF, HUGE_VALF}), "outside the world", false},
    {"32 NaN position", AG_MSG_TEST_CREATE(m->position.x = AG_MSG_TEST_NAN), "outside the world", false},
    {"32 position outside", AG_MSG_TEST_CREATE(m->position.x = 50000), "outside the world", false},
    {"32 NaN facing", AG_MSG_TEST_CREATE(m->facing.y = AG_MSG_TEST_NAN), "bad facing", false},
    {"32 facing rule 16", AG_MSG_TEST_CREATE(m->facingRule = 16), "bad facing", false},
    {"32 move speed 0.005", AG_MSG_TEST_CREATE(m->moveSpeed = 0.005f), "speed", false},
    {"32 move speed 1.5", AG_MSG_TEST_CREATE(m->moveSpeed = 1.5f), "speed", false},
    {"32 negative maximum speed", AG_MSG_TEST_CREATE(m->maxSpeed = -1), "speed", false},
    {"32 infinite maximum speed", AG_MSG_TEST_CREATE(m->maxSpeed = HUGE_VALF), "speed", false},
    {"32 negative radius", AG_MSG_TEST_CREATE(m->boundingRadius = -1), "radius", false},
    {"32 team radius beyond", AG_MSG_TEST_CREATE(m->teamRadius = 30), "radius", false},
    {"32 NaN team radius", AG_MSG_TEST_CREATE(m->teamRadius = AG_MSG_TEST_NAN), "radius", false},
    {"32 stop time passed", AG_MSG_TEST_CREATE(m->stopTime = AG_MSG_TEST_T - 1), "before the world", false},
    {"32 target outside", AG_MSG_TEST_CREATE(m->targetPoint.y = -50000), "leads outside", false},
    {"32 segment outside", AG_MSG_TEST_CREATE(m->segmentPoint.x = HUGE_VALF), "leads outside", false},
    {"32 NaN velocity", AG_MSG_TEST_CREATE(m->velocity.x = AG_MSG_TEST_NAN), "velocity", false},
    {"32 target agent beyond", AG_MSG_TEST_CREATE(m->targetAgentId = AGENT_ID_LIMIT), "target agent", false},
    {"33 id 0", AG_MSG_TEST_RECORD(AgMsgAgent{AG_SRV_AGENT_DESTROY, 0}), "out of range", false},
    {"33 unknown", AG_MSG_TEST_RECORD(AgMsgAgent{AG_SRV_AGENT_DESTROY, 77}), "no such agent", false},
    {"33 beyond", AG_MSG_TEST_RECORD(AgMsgAgent{AG_SRV_AGENT_DESTROY, 9000}), "out of range", false},
    {"35 unknown", AG_MSG_TEST_RECORD(AgMsgAgentValue{AG_SRV_POSITION_CHECK, 77, 0}), "no such agent", false},
    {"36 id 0", AG_MSG_TEST_RECORD(AgMsgAgentValue{AG_SRV_CREATION_VALUE, 0, 1}), "out of range", false},
    {"37 NaN vector", AG_MSG_TEST_RECORD(AgMsgFacing{AG_SRV_FACING, 5, {AG_MSG_TEST_NAN, 0}, 1}),
     "bad facing", false},
    {"37 rule 16", AG_MSG_TEST_RECORD(AgMsgFacing{AG_SRV_FACING, 5, {0, 1}, 16}), "bad facing", false},
    {"38 invisible while moving", AG_MSG_TEST_RECORD(AgMsgAgentValue{AG_SRV_FLAGS, 6, AGENT_FLAG_INVISIBLE}),
     "while it moves", false},
    {"39 negative", AG_MSG_TEST_RECORD(AgMsgMaxSpeed{AG_SRV_MAX_SPEED, 5, -1}), "speed", false},
    {"39 NaN", AG_MSG_TEST_RECORD(AgMsgMaxSpeed{AG_SRV_MAX_SPEED, 5, AG_MSG_TEST_NAN}), "speed", false},
    {"40 unknown", AG_MSG_TEST_RECORD(AgMsgAgent{AG_SRV_STOP, 77}), "no such agent", false},
    {"41 target outside", AG_MSG_TEST_RECORD(AgMsgMoveTo{AG_SRV_MOVE_TO, 5, {100, 50000}, 0, 0}),
     "outside the world", false},
    {"41 NaN target", AG_MSG_TEST_RECORD(AgMsgMoveTo{AG_SRV_MOVE_TO, 5, {AG_MSG_TEST_NAN, 0}, 0, 0}),
     "outside the world", false},
    {"41 beyond", AG_MSG_TEST_RECORD(AgMsgMoveTo{AG_SRV_MOVE_TO, AGENT_ID_LIMIT, {0, 0}, 0, 0}),
     "out of range", false},
    {"42 target agent beyond",
     AG_MSG_TEST_RECORD(AgMsgMoveToAgent{AG_SRV_MOVE_TO_AGENT, 5, {0, 0}, 0, 0, AGENT_ID_LIMIT}),
     "target agent", false},
    {"43 move speed 1.5", AG_MSG_TEST_RECORD(AgMsgMoveSpeed{AG_SRV_MOVE_SPEED, 5, 1.5f, 0}), "speed", false},
    {"43 rule 16", AG_MSG_TEST_RECORD(AgMsgMoveSpeed{AG_SRV_MOVE_SPEED, 5, 0.5f, 16}), "bad facing", false},
    {"44 outside", AG_MSG_TEST_RECORD(AgMsgTeleport{AG_SRV_TELEPORT, 5, {-50000, 0}, 0}), "outside the world",
     false},
    {"45 unknown", AG_MSG_TEST_RECORD(AgMsgAgent{AG_SRV_ROTATE_END, 77}), "no such agent", false},
    {"46 angle 4", AG_MSG_TEST_RECORD(AgMsgRotate{AG_SRV_ROTATE, 5, 4.0f, 1}), "angle", false},
    {"46 NaN angle", AG_MSG_TEST_RECORD(AgMsgRotate{AG_SRV_ROTATE, 5, AG_MSG_TEST_NAN, 1}), "angle", false},
    {"46 rate 0", AG_MSG_TEST_RECORD(AgMsgRotate{AG_SRV_ROTATE, 5, 1, 0}), "rate", false},
    {"46 negative rate", AG_MSG_TEST_RECORD(AgMsgRotate{AG_SRV_ROTATE, 5, 1, -1}), "rate", false},
    {"46 infinite rate", AG_MSG_TEST_RECORD(AgMsgRotate{AG_SRV_ROTATE, 5, HUGE_VALF, HUGE_VALF}), "rate",
     false},
    {"47 beyond", AG_MSG_TEST_RECORD(AgMsgAgentValue{AG_SRV_TEAM_TOKEN, 0xFFFFFFFF, 1}), "out of range",
     false},
    // Between maps.
    {"30 with agents", AG_MSG_TEST_RECORD(AgMsgTimeElapsed{AG_SRV_TIME_ELAPSED, 100}), "no map", true},
    {"32", AG_MSG_TEST_CREATE((void)m), "no map", true},
    {"33", AG_MSG_TEST_RECORD(AgMsgAgent{AG_SRV_AGENT_DESTROY, 5}), "no map", true},
    {"34 for all", AG_MSG_TEST_RECORD(AgMsgAgentValue{AG_SRV_AGENT_CONTROL, 0, 0}), "no map", true},
    {"38 invisible", AG_MSG_TEST_RECORD(AgMsgAgentValue{AG_SRV_FLAGS, 5, AGENT_FLAG_INVISIBLE}), "no map",
     true},
    {"39", AG_MSG_TEST_RECORD(AgMsgMaxSpeed{AG_SRV_MAX_SPEED, 6, 50}), "no map", true},
    {"40", AG_MSG_TEST_RECORD(AgMsgAgent{AG_SRV_STOP, 6}), "no map", true},
    {"41", AG_MSG_TEST_RECORD(AgMsgMoveTo{AG_SRV_MOVE_TO, 5, {0, 0}, 0, 0}), "no map", true},
    {"42", AG_MSG_TEST_RECORD(AgMsgMoveToAgent{AG_SRV_MOVE_TO_AGENT, 5, {0, 0}, 0, 0, 6}), "no map", true},
    {"44", AG_MSG_TEST_RECORD(AgMsgTeleport{AG_SRV_TELEPORT, 5, {0, 0}, 0}), "no map", true},
};
#undef AG_MSG_TEST_CREATE
#undef AG_MSG_TEST_RECORD

// Sends each refused message to engines in one known state and compares digests of both worlds
// before and after. Since nothing may change, all cases can share the same two agents, and a case
// that did leave a trace would show at its own name.
TEST_F(AgMsgHandlerTest, EveryRefusedMessageLogsOneErrorAndLeavesBothWorlds) {
    Send(AgMsgTestStanding(5, 100, 100));
    Send(AgMsgTestMoving(6, 100, 600, AG_MSG_TEST_T, AG_MSG_TEST_T + 5000));
    for (const AgMsgDropCase& c : s_agMsgDropCases) {
        SCOPED_TRACE(c.name);
        // Done before the digest is taken, so whatever unloading changes is not blamed on the
        // message.
        if (c.withoutMap) MapUnload();
        const std::string before = AgMsgTestDigest();
        const size_t notes = g_agTestNotes.size();
        {
            // The capture covers the message alone; lines logged while the map is unloaded or
            // loaded stay out of the count.
            MapLogCapture log;
            SendBytes(c.record());
            // Counting all Error lines and then those with the expected text shows that there is
            // one line and that it names the right fault. A message refused for some other reason
            // would pass the first count and fail the second.
            EXPECT_EQ(log.Count(LOG_ERROR), 1u);
            EXPECT_EQ(log.Count(LOG_ERROR, c.fault), 1u);
        }
        EXPECT_EQ(AgMsgTestDigest(), before);
        // A refused message must not notify the game either, which the digest shows only for notes
        // that are still queued.
        EXPECT_EQ(g_agTestNotes.size(), notes);
        EXPECT_TRUE(AgCheckInvariants(AgContextGet()));
        // The following case starts with a map again, whether or not it unloads it itself.
        if (c.withoutMap) MapLoad(u"(null)", 0, nullptr, nullptr);
    }
}

} // namespace
