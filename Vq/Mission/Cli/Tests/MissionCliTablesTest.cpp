// MissionCliTablesTest.cpp: the mission message tables: every send row's record as the server decodes it,
// every receive row's description decoding the server's bytes into its record, and every server id served by
// exactly one handler group.
#include "Vq/AgentView/AvModules.h"
#include "Vq/Mission/Cli/Tests/MissionCliTestContext.h"

namespace {

using MissionCliTablesTest = MissionCliTestContext;

// Wire bytes that fill every field of a description: integers count up from 1 by field, texts "ab", blobs
// and counted blobs of bytes 1, 2, 3, struct arrays one element; and the decoded record it must give.
struct MissionTestFilled {
    std::string wire;
    std::vector<uint8_t> record;
    std::vector<bool> unspecified; // a text's past its terminator, a blob's past its count: left as they were
};
MissionTestFilled MissionTestFill(const MsgSendDesc& desc) {
    MissionTestFilled out;
    auto put = [&](std::string* s, uint32_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i) s->push_back((char)(v >> (8 * i)));
    };
    auto rec = [&](uint32_t v, unsigned n, bool unspecified = false) {
        for (unsigned i = 0; i < n; ++i) {
            out.record.push_back((uint8_t)(v >> (8 * i)));
            out.unspecified.push_back(unspecified);
        }
    };
    put(&out.wire, desc.cmds[0], 2);
    rec(desc.cmds[0], 4);
    uint32_t value = 1;
    for (unsigned i = 1; i < desc.count; ++i) {
        const uint32_t cmd = desc.cmds[i];
        const uint32_t n = MSG_FIELD_COUNT_GET(cmd);
        switch (MsgField(cmd)) {
        case MSG_FIELD_TYPE_DWORD:
            put(&out.wire, value, 4), rec(value, 4), ++value;
            break;
        case MSG_FIELD_TYPE_DWORD2:
            for (int k = 0; k < 2; ++k) put(&out.wire, value, 4), rec(value, 4), ++value;
            break;
        case MSG_FIELD_TYPE_INT:
            put(&out.wire, value, n), rec(value, 4), ++value;
            break;
        case MSG_FIELD_TYPE_BLOB:
            for (uint32_t k = 0; k < n; ++k) put(&out.wire, k + 1, 1), rec(k + 1, 1);
            break;
        case MSG_FIELD_TYPE_WSTRING:
            put(&out.wire, 2, 2), put(&out.wire, 'a', 2), put(&out.wire, 'b', 2);
            rec('a', 2), rec('b', 2), rec(0, 2);
            for (uint32_t k = 3; k < n; ++k) rec(0, 2, true);
            break;
        case MSG_FIELD_TYPE_VAR_COUNT:
            put(&out.wire, 3, 2), rec(3, 4);
            for (uint32_t k = 0; k < 3; ++k) put(&out.wire, k + 1, 1), rec(k + 1, 1);
            for (uint32_t k = 3; k < n; ++k) rec(0, 1, true);
            ++i; // the blob's data command
            break;
        case MSG_FIELD_TYPE_STRUCT:
            put(&out.wire, 1, 1), rec(1, 4);
            break;
        default:
            ADD_FAILURE() << "field type " << MsgField(cmd);
        }
    }
    return out;
}

// The records the recording handlers of the test channel received.
inline std::vector<std::vector<uint8_t>> g_missionTestRecords;
int MissionTestRecord(const void* msg, void*) {
    const uint32_t id = *(const uint32_t*)msg;
    for (const MsgSendDesc& desc : MISSION_SRV_MSGS)
        if (desc.cmds[0] == id) {
            const unsigned bytes = MsgChannelCalcMaxBytes(desc.cmds, desc.count, 4096);
            g_missionTestRecords.emplace_back((const uint8_t*)msg, (const uint8_t*)msg + bytes);
        }
    return 1;
}

TEST(MissionCliTables, EveryReceiveRowDecodesItsBytesIntoItsRecord) {
    constexpr uint32_t channel = 7; // a channel of the test's own, so the module's handlers stay out
    PeerKeyMaterial material;
    PeerKeyMaterialMake(&material);
    PeerKeyMaterialInstall(&material);
    MsgCapture::Start();
    MsgRecvDesc rows[MISSION_SRV_MSG_COUNT];
    for (unsigned i = 0; i < MISSION_SRV_MSG_COUNT; ++i)
        rows[i] = {MISSION_SRV_MSGS[i].cmds, MISSION_SRV_MSGS[i].count, MissionTestRecord};
    MsgChannelRegister(channel, nullptr, nullptr, 0, rows, MISSION_SRV_MSG_COUNT);
    MsgChannelRegister(channel, MsgTestServerOwner(), MISSION_SRV_MSGS, MISSION_SRV_MSG_COUNT, nullptr, 0);
    {
        CConnPair pair(&material, channel);
        ASSERT_TRUE(pair.Handshake());
        for (const MsgSendDesc& desc : MISSION_SRV_MSGS) {
            SCOPED_TRACE(desc.cmds[0]);
            const MissionTestFilled filled = MissionTestFill(desc);
            g_missionTestRecords.clear();
            MsgConn* server = PeerServerConn(pair.server);
            MsgConnWrite(server, (unsigned)filled.wire.size(), filled.wire.data());
            MsgConnFlush(server);
            ASSERT_EQ(pair.ToClient(), 1);
            ASSERT_EQ(g_missionTestRecords.size(), 1u);
            std::vector<uint8_t> got = g_missionTestRecords[0];
            ASSERT_GE(got.size(), filled.record.size());
            got.resize(filled.record.size());
            for (size_t b = 0; b < got.size(); ++b)
                if (filled.unspecified[b]) got[b] = 0;
            EXPECT_EQ(got, filled.record);
        }
    }
    MsgChannelUnregister(channel, nullptr);
    MsgChannelUnregister(channel, MsgTestServerOwner());
    MsgCapture::Stop();
    MsgSetKeyBlob(0, nullptr);
    MsgSetRc4Mix(nullptr);
}

// Every client message's record as the server end decodes it, from bytes the test fills by the description.
TEST_F(MissionCliTablesTest, EverySendRowReachesTheServerAsItsRecord) {
    for (const MsgSendDesc& desc : MISSION_CLI_MSGS) {
        SCOPED_TRACE(desc.cmds[0]);
        const unsigned bytes = MsgChannelCalcMaxBytes(desc.cmds, desc.count, 4096);
        const MissionTestFilled filled = MissionTestFill(desc);
        std::vector<uint8_t> record(bytes, 0);
        memcpy(record.data(), filled.record.data(), std::min<size_t>(bytes, filled.record.size()));
        MsgConnSendStruct(m_pair->client, bytes, record.data());
        const std::vector<MissionTestSent> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, desc.cmds[0]);
        std::vector<uint8_t> got(bytes - 4);
        if (!got.empty()) memcpy(got.data(), sent[0].words.data(), got.size());
        for (size_t b = 4; b < filled.unspecified.size() && b < bytes; ++b)
            if (filled.unspecified[b]) got[b - 4] = 0;
        EXPECT_EQ(got, std::vector<uint8_t>(record.begin() + 4, record.end()));
    }
}

const std::pair<const MissionRecvRow*, unsigned> s_missionTestGroups[] = {
    {MISSION_RECV_MAP, MISSION_RECV_MAP_COUNT},       {MISSION_RECV_MATCH, MISSION_RECV_MATCH_COUNT},
    {MISSION_RECV_TOURN, MISSION_RECV_TOURN_COUNT},   {MISSION_RECV_CLOCK, MISSION_RECV_CLOCK_COUNT},
    {MISSION_RECV_NOTICE, MISSION_RECV_NOTICE_COUNT}, {MISSION_RECV_TRAVEL, MISSION_RECV_TRAVEL_COUNT},
    {MISSION_RECV_MANIFEST, MISSION_RECV_MANIFEST_COUNT}};

TEST(MissionCliTables, EveryServerIdHasOneRowInOneGroup) {
    unsigned total = 0;
    for (const auto& [group, count] : s_missionTestGroups) total += count;
    EXPECT_EQ(total, MISSION_SRV_MSG_COUNT);
    for (uint32_t id = MISSION_SRV_PRIVILEGES; id <= MISSION_SRV_MISSION_NOTICE; ++id) {
        unsigned rows = 0;
        for (const auto& [group, count] : s_missionTestGroups)
            for (unsigned i = 0; i < count; ++i) rows += group[i].id == id;
        EXPECT_EQ(rows, 1u) << id;
    }
}

// Every handler takes a message whose every field is filled and keeps the stream up.
TEST_F(MissionCliTablesTest, EveryRowKeepsTheStreamUp) {
    for (const MsgSendDesc& desc : MISSION_SRV_MSGS) {
        SCOPED_TRACE(desc.cmds[0]);
        EXPECT_EQ(ServerSends(MissionTestFill(desc).wire), 1);
    }
    MissionCliResetState();
}

} // namespace
