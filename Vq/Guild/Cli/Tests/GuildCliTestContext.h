// GuildCliTestContext.h: the guild module as the client runs it, for tests: an interactive event context on
// a fake clock with the frame toolkit and a frame that keeps the guild's UI messages and the chat lines, its
// property context holding the guild state (slot 15) and the mission state below it, Error lines kept, the
// guild messages registered on the game channel, and a server end in memory that sends wire bytes to the
// handlers and decodes what the client sends; the client's plain bytes of each send are kept too.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Net/Msg/Tests/MsgModulePair.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Msg/Tests/MsgTestWire.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Guild/Cli/GuildCliLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// A UI message as a window saw it: its id, a copy of its record's words (a pointer takes two; empty without
// a record), the texts its record pointed to and, for an alliance entry, the entry's guild index and rank
// as they were during the broadcast.
struct GuildTestMsg {
    unsigned id;
    std::vector<uint32_t> words;
    bool hasRecord;
    std::vector<std::u16string> texts;
    uint32_t entryIndex, entryRank;

    template <typename T> T As() const {
        T value{};
        memcpy(&value, words.data(), std::min(sizeof(T), 4 * words.size()));
        return value;
    }
};

// The record size of each kept UI message and the byte offsets of the text pointers in it.
struct GuildTestUiRow {
    unsigned id;
    unsigned bytes;
    int textAt[2];
};
inline const GuildTestUiRow GUILD_TEST_UI_ROWS[] = {
    {UI_MSG_GUILD_ALLIANCE_ENTRY, sizeof(GuildUiAllianceEntry), {-1, -1}},
    {UI_MSG_GUILD_ALLIANCE_REMOVED, sizeof(GuildUiWord), {-1, -1}},
    {UI_MSG_GUILD_ALLIANCE_CLEARED, 0, {-1, -1}},
    {UI_MSG_GUILD_OWN, sizeof(GuildUiOwn), {0, 8}},
    {UI_MSG_GUILD_RESET, 0, {-1, -1}},
    {UI_MSG_GUILD_LIST_DONE, 0, {-1, -1}},
    {UI_MSG_GUILD_HISTORY_READY, 0, {-1, -1}},
    {UI_MSG_GUILD_RANK, sizeof(GuildUiWord), {-1, -1}},
    {UI_MSG_GUILD_RECORD_SET, sizeof(GuildUiRecord), {-1, -1}},
    {UI_MSG_GUILD_RECORD_ADDED, sizeof(GuildUiRecord), {-1, -1}},
    {UI_MSG_GUILD_NUMBER_3, sizeof(GuildUiWord), {-1, -1}},
    {UI_MSG_GUILD_HISTORY_EVENT, sizeof(GuildUiEvent), {-1, -1}},
    {UI_MSG_GUILD_FACTION, sizeof(GuildUiWords2), {-1, -1}},
    {UI_MSG_GUILD_INVITE_ADDED, sizeof(GuildUiInvite), {-1, -1}},
    {UI_MSG_GUILD_INVITE_REMOVED, sizeof(GuildUiWord), {-1, -1}},
    {UI_MSG_GUILD_STATUS, sizeof(GuildUiWords2), {-1, -1}},
    {UI_MSG_GUILD_MEMBER_ADDED, sizeof(GuildUiMemberName), {0, -1}},
    {UI_MSG_GUILD_MEMBER_REMOVED, sizeof(GuildUiWord), {-1, -1}},
    {UI_MSG_GUILD_MEMBER_UPDATED, sizeof(GuildUiMemberUpdated), {0, -1}},
    {UI_MSG_GUILD_HALL, sizeof(GuildUiWord), {-1, -1}},
    {UI_MSG_GUILD_MESSAGE, sizeof(GuildUiMessage), {0, 8}},
    {UI_MSG_GUILD_NUMBER_1, sizeof(GuildUiWord), {-1, -1}},
    {UI_MSG_GUILD_NUMBER_2, sizeof(GuildUiWord), {-1, -1}},
    {UI_MSG_GUILD_RESULT, sizeof(GuildUiWords2), {-1, -1}},
    {UI_MSG_GUILD_CAPE_CHANGED, 0, {-1, -1}},
    {UI_MSG_CHAT_LINE, sizeof(UiMsgChatLine), {8, -1}},
};

// A message the server end decoded: its id and its record's words after the id.
struct GuildTestSent {
    uint32_t id;
    std::vector<uint32_t> words;
};
inline std::vector<GuildTestSent> g_guildTestSent;
inline int GuildTestKeep(const void* msg, void*) {
    const uint32_t id = *(const uint32_t*)msg;
    for (const MsgSendDesc& desc : GUILD_CLI_MSGS) {
        if (desc.cmds[0] != id) continue;
        const unsigned words = MsgChannelCalcMaxBytes(desc.cmds, desc.count, 4096) / 4;
        g_guildTestSent.push_back(
            {id, std::vector<uint32_t>((const uint32_t*)msg + 1, (const uint32_t*)msg + words)});
    }
    return 1;
}

inline std::vector<std::u16string> g_guildTestErrors;
inline unsigned GuildTestLogHandler(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) g_guildTestErrors.push_back(text);
    return 0;
}

// A guild id whose 16 bytes are all b.
inline std::string GuildTestGuid(uint8_t b) {
    return std::string(GUILD_ID_BYTES, (char)b);
}

class GuildCliTestContext : public ::testing::Test, protected CMsgModulePair {
protected:
    void SetUp() override {
        std::vector<unsigned> ids;
        for (const GuildTestUiRow& row : GUILD_TEST_UI_ROWS) ids.push_back(row.id);
        ASSERT_NO_FATAL_FAILURE(m_event.Open(Listener, ids));
        m_context = GuildCliGetContext();
        ASSERT_NE(m_context, nullptr);
        s_messages.clear();
        g_guildTestErrors.clear();
        LogAddHandler(GuildTestLogHandler);
        ASSERT_NO_FATAL_FAILURE(
            PairOpen({GUILD_CLI_MSGS, GUILD_CLI_MSG_COUNT, GUILD_SRV_RECV, GUILD_SRV_RECV_COUNT,
                      GUILD_SRV_MSGS, GUILD_SRV_MSG_COUNT, GuildTestKeep, GuildCliMsgTestSetConn}));
        g_guildCliMsgSink.noConnLogged = false;
        g_guildTestSent.clear();
    }
    void TearDown() override {
        PairClose();
        LogRemoveHandler(GuildTestLogHandler);
        m_event.Close();
    }

    // The server sends the wire bytes; the client's handlers take them and keep the connection.
    void Receive(const std::string& wire) {
        ASSERT_EQ(ServerWrite(wire), 1);
        ASSERT_EQ(MsgConnGetError(m_pair->client), 0u);
    }
    // What the client sent since the last call, as the server end decoded it.
    std::vector<GuildTestSent> Sent() {
        FlushToServer();
        std::vector<GuildTestSent> sent;
        sent.swap(g_guildTestSent);
        return sent;
    }

    static std::vector<GuildTestMsg> Messages(unsigned id) {
        std::vector<GuildTestMsg> found;
        for (const GuildTestMsg& msg : s_messages)
            if (msg.id == id) found.push_back(msg);
        return found;
    }
    static std::vector<unsigned> MessageIds() {
        std::vector<unsigned> ids;
        for (const GuildTestMsg& msg : s_messages) ids.push_back(msg.id);
        return ids;
    }
    static void ClearMessages() { s_messages.clear(); }
    static std::vector<std::u16string> TakeErrors() {
        std::vector<std::u16string> errors;
        errors.swap(g_guildTestErrors);
        return errors;
    }

    // ---- Server messages the tests send often

    // 288 for a guild: index, guid byte, name, tag, status, faction, points, flag byte; cape 1..7.
    static std::string Record(uint32_t index, uint8_t guid, const std::u16string& name = u"Guild",
                              const std::u16string& tag = u"TAG", uint32_t status = 0, uint32_t faction = 4,
                              uint32_t points = 0, uint32_t flags = 0) {
        return MsgTestWire(GUILD_SRV_RECORD)
            .U16(index)
            .Bytes(GuildTestGuid(guid))
            .Text(name)
            .Text(tag)
            .U8(status)
            .U8(1)
            .U8(2)
            .U8(3)
            .U8(4)
            .U8(5)
            .U16(0x606)
            .U8(7)
            .U8(faction)
            .U32(points)
            .U8(flags);
    }
    // 289: as Record with kind and the three numbers.
    static std::string RecordFull(uint32_t index, uint8_t guid, uint32_t kind, uint32_t number1,
                                  uint32_t number2, uint32_t number3, uint32_t status = 0,
                                  uint32_t flags = 0) {
        return MsgTestWire(GUILD_SRV_RECORD_FULL)
            .U16(index)
            .Bytes(GuildTestGuid(guid))
            .Text(u"Full")
            .Text(u"FULL")
            .U8(status)
            .U8(kind)
            .U8(1)
            .U8(2)
            .U8(3)
            .U8(4)
            .U8(5)
            .U16(6)
            .U8(7)
            .U8(1)
            .U32(9)
            .U32(number3)
            .U32(number2)
            .U32(number1)
            .U8(flags);
    }
    static std::string Own(uint32_t index, uint8_t guid, uint32_t rank) {
        return MsgTestWire(GUILD_SRV_OWN).U16(index).Bytes(GuildTestGuid(guid)).U8(rank);
    }
    static std::string AllianceAdd(uint32_t index, uint8_t guid, uint32_t rank, uint32_t value = 0) {
        return MsgTestWire(GUILD_SRV_ALLIANCE_ADD).U16(index).Bytes(GuildTestGuid(guid)).U8(rank).U32(value);
    }
    static std::string AllianceRemove(uint8_t guid) {
        return MsgTestWire(GUILD_SRV_ALLIANCE_REMOVE).Bytes(GuildTestGuid(guid));
    }
    static std::string InviteAdd(uint8_t guid, uint32_t kind, const std::u16string& name = u"Inviter",
                                 uint32_t valueA = 0, uint32_t valueB = 0) {
        return MsgTestWire(GUILD_SRV_INVITE_ADD)
            .Bytes(GuildTestGuid(guid))
            .Text(u"Inviting")
            .Text(u"INV")
            .Text(name)
            .U32(valueA)
            .U32(valueB)
            .U8(kind);
    }
    static std::string MemberAdd(const std::u16string& name, uint32_t rank,
                                 const std::u16string& charName = u"", uint32_t online = 1) {
        return MsgTestWire(GUILD_SRV_MEMBER_ADD)
            .Text(name)
            .Text(charName)
            .Text(u"Boss")
            .Text(u"hello")
            .U32(0)
            .U32(11)
            .U32(12)
            .U32(online)
            .U8(rank);
    }
    static std::string Rank(uint32_t rank) { return MsgTestWire(GUILD_SRV_RANK).U8(rank); }

    // The own guild: record 3 (guid 3) made the own guild with rank.
    void JoinGuild(uint32_t rank, uint32_t status = 0) {
        Receive(Record(3, 3, u"Own", u"OWN", status));
        Receive(Own(3, 3, rank));
        ClearMessages();
    }

    GuildCliContext* m_context = nullptr;

private:
    static int32_t Listener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        GuildTestMsg record = {hdr->msgId, {}, msg != 0, {}, 0, 0};
        for (const GuildTestUiRow& row : GUILD_TEST_UI_ROWS) {
            if (row.id != hdr->msgId || !msg) continue;
            record.words.resize(row.bytes / 4);
            memcpy(record.words.data(), (const void*)msg, row.bytes);
            for (int at : row.textAt) {
                if (at < 0) continue;
                const wchar* text;
                memcpy(&text, (const uint8_t*)msg + at, sizeof(text));
                record.texts.push_back(text ? std::u16string(text) : std::u16string());
            }
        }
        if (hdr->msgId == UI_MSG_GUILD_ALLIANCE_ENTRY && msg) {
            const GuildAllianceEntry* entry = ((const GuildUiAllianceEntry*)msg)->entry;
            record.entryIndex = entry->guildIndex;
            record.entryRank = entry->rank;
        }
        s_messages.push_back(record);
        return 0;
    }

    static inline std::vector<GuildTestMsg> s_messages;
    CAvTestContext m_event;
};
