// PartyCliTestContext.h: the party module as the client runs it, for tests: an interactive event context on
// a fake clock with the frame toolkit and a frame that keeps the party's UI messages and the chat lines, its
// property context holding the party state (slot 19) and the mission state below it, Error lines counted,
// the party messages registered on the game channel, and a server end in memory that sends wire bytes to the
// handlers and decodes what the client sends; the client's plain bytes of each send are kept too.
#pragma once

#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/Tests/MsgModulePair.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Msg/Tests/MsgTestWire.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Party/Cli/PartyCliLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// A UI message as a window saw it: its id, a copy of its record (empty without one) and the coded text the
// record pointed to, copied during the broadcast.
struct PartyTestMsg {
    unsigned id;
    std::vector<uint32_t> words; // the record's bytes as words (a pointer takes two)
    bool hasRecord;
    std::u16string text;
    bool hasText;

    template <typename T> T As() const {
        T value{};
        memcpy(&value, words.data(), std::min(sizeof(T), 4 * words.size()));
        return value;
    }
};

// The record size in bytes and the byte offset of its text pointer (-1: none) of each kept UI message.
struct PartyTestUiRow {
    unsigned id;
    unsigned bytes;
    int textAt;
};
inline const PartyTestUiRow PARTY_TEST_UI_ROWS[] = {
    {UI_MSG_PARTY_OWN, sizeof(PartyUiWords2), -1},
    {UI_MSG_PARTY_NEWEST, sizeof(PartyUiWords3), -1},
    {UI_MSG_PARTY_BATTLES, 0, -1},
    {UI_MSG_PARTY_ENTER_CODE, sizeof(PartyUiCode), 8},
    {UI_MSG_PARTY_ENTERED, sizeof(PartyUiWord), -1},
    {UI_MSG_PARTY_CODE, sizeof(PartyUiCode), 8},
    {UI_MSG_PARTY_MODE, sizeof(PartyUiWord), -1},
    {UI_MSG_PARTY_NPC_ADDED, sizeof(PartyUiEntry), -1},
    {UI_MSG_PARTY_NPC_REMOVED, sizeof(PartyUiWords2), -1},
    {UI_MSG_PARTY_NPCS_CLEARED, sizeof(PartyUiWord), -1},
    {UI_MSG_PARTY_HERO_ADDED, sizeof(PartyUiEntry), -1},
    {UI_MSG_PARTY_HERO_REMOVED, sizeof(PartyUiWords4), -1},
    {UI_MSG_PARTY_INVITE_RECEIVED, sizeof(PartyUiWord), -1},
    {UI_MSG_PARTY_INVITE_SENT, sizeof(PartyUiWord), -1},
    {UI_MSG_PARTY_LEADER, 0, -1},
    {UI_MSG_PARTY_PLAYER_ADDED, sizeof(PartyUiEntry), -1},
    {UI_MSG_PARTY_PLAYER_BIT0_SET, sizeof(PartyUiEntry), -1},
    {UI_MSG_PARTY_PLAYER_BIT2_CLEARED, sizeof(PartyUiEntry), -1},
    {UI_MSG_PARTY_PLAYER_BIT0_CLEARED, sizeof(PartyUiEntry), -1},
    {UI_MSG_PARTY_PLAYER_BIT2_SET, sizeof(PartyUiEntry), -1},
    {UI_MSG_PARTY_PLAYER_REMOVED, sizeof(PartyUiWords2), -1},
    {UI_MSG_PARTY_PLAYER_OPTION, sizeof(PartyUiEntry), -1},
    {UI_MSG_PARTY_LOCK, sizeof(PartyUiWord), -1},
    {UI_MSG_PARTY_MARKED, 0, -1},
    {UI_MSG_PARTY_CANCEL_CODE, sizeof(PartyUiCode), 8},
    {UI_MSG_PARTY_ENTRY_TEXT, sizeof(PartyUiEntryText), 0},
    {UI_MSG_PARTY_MISSION_CHOICES, sizeof(PartyMissionChoices), -1},
    {UI_MSG_PARTY_REDIRECT, 0, -1},
    {UI_MSG_PARTY_ENTRY_STATE, sizeof(PartyUiWord), -1},
    {UI_MSG_PARTY_INVITE_ENDED, sizeof(PartyUiWords2), -1},
    {UI_MSG_PARTY_EXTRA_COUNT, sizeof(PartyUiWords2), -1},
    {UI_MSG_PARTY_LISTING_ADDED, sizeof(PartyUiListing), -1},
    {UI_MSG_PARTY_SEARCH_ID, sizeof(PartyUiWord), -1},
    {UI_MSG_PARTY_LISTING_REMOVED, sizeof(PartyUiWord), -1},
    {UI_MSG_PARTY_LISTING_CHANGED, sizeof(PartyUiListing), -1},
    {UI_MSG_PARTY_REQUEST_RECEIVED, sizeof(PartyUiWords2), -1},
    {UI_MSG_PARTY_REQUEST_ENDED, sizeof(PartyUiWord), -1},
    {UI_MSG_PARTY_REQUEST_SENT, sizeof(PartyUiWords2), -1},
    {UI_MSG_PARTY_REQUEST_RESULT, sizeof(PartyUiResult), 8},
    {UI_MSG_PARTY_MINION_ADDED, sizeof(PartyUiEntry), -1},
    {UI_MSG_PARTY_MINION_REMOVED, sizeof(PartyUiWords2), -1},
    {UI_MSG_PARTY_NOTICE, sizeof(UiMsgPartyNotice), 8},
    {UI_MSG_NOTICE_TEXT, sizeof(PartyUiText), 0},
    {UI_MSG_CHAT_LINE, sizeof(UiMsgChatLine), 8},
};

// A message the server end decoded: its id and its record's words after the id.
struct PartyTestSent {
    uint32_t id;
    std::vector<uint32_t> words;
};
inline std::vector<PartyTestSent> g_partyTestSent;
inline int PartyTestKeep(const void* msg, void*) {
    const uint32_t id = *(const uint32_t*)msg;
    for (const MsgSendDesc& desc : PARTY_CLI_MSGS) {
        if (desc.cmds[0] != id) continue;
        const unsigned words = MsgChannelCalcMaxBytes(desc.cmds, desc.count, 4096) / 4;
        g_partyTestSent.push_back(
            {id, std::vector<uint32_t>((const uint32_t*)msg + 1, (const uint32_t*)msg + words)});
    }
    return 1;
}

inline std::vector<std::u16string> g_partyTestErrors;
inline unsigned PartyTestLogHandler(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) g_partyTestErrors.push_back(text);
    return 0;
}

// A coded string copied up to its terminator.
inline std::u16string PartyTestCoded(const wchar* coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

class PartyCliTestContext : public ::testing::Test, protected CMsgModulePair {
protected:
    void SetUp() override {
        std::vector<unsigned> ids;
        for (const PartyTestUiRow& row : PARTY_TEST_UI_ROWS) ids.push_back(row.id);
        ASSERT_NO_FATAL_FAILURE(m_event.Open(Listener, ids));
        m_context = PartyCliGetContext();
        ASSERT_NE(m_context, nullptr);
        s_messages.clear();
        g_partyTestErrors.clear();
        LogAddHandler(PartyTestLogHandler);
        ASSERT_NO_FATAL_FAILURE(
            PairOpen({PARTY_CLI_MSGS, PARTY_CLI_MSG_COUNT, PARTY_SRV_RECV, PARTY_SRV_RECV_COUNT,
                      PARTY_SRV_MSGS, PARTY_SRV_MSG_COUNT, PartyTestKeep, PartyCliMsgTestSetConn}));
        g_partyCliMsgSink.noConnLogged = false;
        g_partyTestSent.clear();
    }
    void TearDown() override {
        PartyCliSetTournLookup(nullptr);
        PairClose();
        LogRemoveHandler(PartyTestLogHandler);
        m_event.Close();
    }

    // The server sends the wire bytes; the client's handlers take them and keep the connection.
    void Receive(const std::string& wire) {
        ASSERT_EQ(ServerWrite(wire), 1);
        ASSERT_EQ(MsgConnGetError(m_pair->client), 0u);
    }
    // What the client sent since the last call, as the server end decoded it.
    std::vector<PartyTestSent> Sent() {
        FlushToServer();
        std::vector<PartyTestSent> sent;
        sent.swap(g_partyTestSent);
        return sent;
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const PartyTestSent& each : Sent()) ids.push_back(each.id);
        return ids;
    }

    static std::vector<PartyTestMsg> Messages(unsigned id) {
        std::vector<PartyTestMsg> found;
        for (const PartyTestMsg& msg : s_messages)
            if (msg.id == id) found.push_back(msg);
        return found;
    }
    static std::vector<unsigned> MessageIds() {
        std::vector<unsigned> ids;
        for (const PartyTestMsg& msg : s_messages) ids.push_back(msg.id);
        return ids;
    }
    static void ClearMessages() { s_messages.clear(); }
    static unsigned ErrorCount() { return (unsigned)g_partyTestErrors.size(); }

    // A party built by 466, the given players (459) and 467, then made the own party by 434 when own.
    void BuildParty(uint32_t partyId, std::vector<uint32_t> players, bool own = false, bool leader = false) {
        Receive(MsgTestWire(PARTY_SRV_BUILD_BEGIN).U16(partyId));
        for (uint32_t player : players)
            Receive(MsgTestWire(PARTY_SRV_PLAYER_ADD).U16(partyId).U16(player).U8(0));
        Receive(MsgTestWire(PARTY_SRV_BUILD_END).U16(partyId));
        if (own) Receive(MsgTestWire(PARTY_SRV_OWN).U16(partyId).U8(leader ? 1 : 0));
    }

    PartyCliContext* m_context = nullptr;

private:
    static int32_t Listener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        PartyTestMsg record = {hdr->msgId, {}, msg != 0, {}, false};
        for (const PartyTestUiRow& row : PARTY_TEST_UI_ROWS) {
            if (row.id != hdr->msgId || !msg) continue;
            record.words.resize(row.bytes / 4);
            memcpy(record.words.data(), (const void*)msg, row.bytes);
            if (row.textAt >= 0) {
                const wchar* text;
                memcpy(&text, (const uint8_t*)msg + row.textAt, sizeof(text));
                record.hasText = text != nullptr;
                record.text = PartyTestCoded(text);
            }
        }
        s_messages.push_back(record);
        return 0;
    }

    static inline std::vector<PartyTestMsg> s_messages;
    CAvTestContext m_event;
};
