// AccountCliTestContext.h: the account module as the client runs it, for tests: an interactive event context
// on a fake clock with the frame toolkit and a frame that keeps the module's UI messages, its property
// context holding the account state (slot 10), Error lines and stand-in calls recorded, and the account
// messages registered on the game channel with a server end in memory that sends wire bytes to them.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/StandIn.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Net/Msg/Tests/MsgModulePair.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Msg/Tests/MsgTestWire.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Account/Cli/AccountCliLocal.h"
#include "Vq/Account/Cli/AccountCliMsg.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// A UI message the module broadcast: its id and the words of its record (for UI_MSG_ITEM_UNLOCK_SET: the
// unlock index, the value and the icon, the text's presence in text; for UI_MSG_ACCOUNT_TEXT the text).
struct AccountTestMsg {
    uint32_t id;
    std::vector<uint32_t> words;
    std::u16string text;
    bool operator==(const AccountTestMsg&) const = default;
};
inline void PrintTo(const AccountTestMsg& msg, std::ostream* out) {
    char id[16];
    snprintf(id, sizeof(id), "0x%X", (unsigned)msg.id);
    *out << id << " {";
    for (size_t i = 0; i < msg.words.size(); ++i) *out << (i ? ", " : "") << msg.words[i];
    *out << "} \"" << std::string(msg.text.begin(), msg.text.end()) << "\"";
}
inline AccountTestMsg AccountTestUi(uint32_t id, std::vector<uint32_t> words = {}, std::u16string text = {}) {
    return {id, std::move(words), std::move(text)};
}

// The account UI messages and the words of their plain records.
inline const std::map<uint32_t, unsigned> ACCOUNT_TEST_UI_WORDS = {
    {UI_MSG_ACCOUNT_COUNTER, 3},      {UI_MSG_ACCOUNT_FLAG_CLEARED, 1},  {UI_MSG_ITEM_UNLOCK_REMOVED, 1},
    {UI_MSG_SKILL_UNLOCK_CLEARED, 1}, {UI_MSG_ACCOUNT_FLAG_SET, 4},      {UI_MSG_ACCOUNT_FLAGS_REPLACED, 0},
    {UI_MSG_ITEM_UNLOCK_SET, 0},      {UI_MSG_SKILL_UNLOCK_SET, 1},      {UI_MSG_SKILL_UNLOCKS_REPLACED, 0},
    {UI_MSG_ACCOUNT_TEXT, 0},         {UI_MSG_ITEM_UNLOCKS_REPLACED, 0}, {UI_MSG_ACCOUNT_TIMER_REMOVED, 1},
    {UI_MSG_ACCOUNT_TIMER, 4},        {UI_MSG_ACCOUNT_TIMER_WARNING, 3},
};
inline std::vector<AccountTestMsg> g_accountTestUi;
inline int32_t AccountTestListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    AccountTestMsg record = {hdr->msgId, {}, {}};
    if (hdr->msgId == UI_MSG_ITEM_UNLOCK_SET) {
        const auto* unlock = (const AccountCliUiUnlock*)msg;
        record.words = {unlock->unlockIndex, unlock->iconFileId};
        if (unlock->description) record.text = unlock->description;
    } else if (hdr->msgId == UI_MSG_ACCOUNT_TEXT) {
        record.text = ((const AccountCliUiText*)msg)->text;
    } else if (const unsigned words = ACCOUNT_TEST_UI_WORDS.at(hdr->msgId)) {
        record.words.assign((const uint32_t*)msg, (const uint32_t*)msg + words);
    }
    g_accountTestUi.push_back(record);
    return 0;
}

inline std::vector<std::string> g_accountTestErrors;
inline unsigned AccountTestLog(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    g_accountTestErrors.push_back(line);
    return 0;
}
inline std::vector<std::string> g_accountTestStandIns;
inline void AccountTestStandIn(const char* receiver, const char* args) {
    g_accountTestStandIns.push_back(std::string(receiver) + " " + args);
}

class AccountCliTestContext : public ::testing::Test, protected CMsgModulePair {
protected:
    void SetUp() override {
        std::vector<unsigned> ids;
        for (const auto& [id, words] : ACCOUNT_TEST_UI_WORDS) ids.push_back(id);
        ASSERT_NO_FATAL_FAILURE(m_event.Open(AccountTestListener, ids));
        m_context = AcctCliGetContext();
        ASSERT_NE(m_context, nullptr);
        g_accountTestUi.clear();
        g_accountTestErrors.clear();
        g_accountTestStandIns.clear();
        LogAddHandler(AccountTestLog);
        StandInSetRecorder(AccountTestStandIn);
        ASSERT_NO_FATAL_FAILURE(
            PairOpen({ACCOUNT_CLI_MSGS, ACCOUNT_CLI_MSG_COUNT, ACCOUNT_SRV_RECV, ACCOUNT_SRV_RECV_COUNT,
                      ACCOUNT_SRV_MSGS, ACCOUNT_SRV_MSG_COUNT, nullptr, nullptr}));
    }
    void TearDown() override {
        PairClose();
        LogRemoveHandler(AccountTestLog);
        StandInSetRecorder(nullptr);
        m_event.Close();
        if (m_tablesChanged) LoadUnlockRecord(0, 0, {});
    }

    // A server message decoded by the client's handlers; every one must answer 1.
    void ServerSends(const MsgTestWire& wire) { EXPECT_EQ(ServerWrite(wire), 1); }
    // The UI messages since the last call.
    static std::vector<AccountTestMsg> Posted() {
        std::vector<AccountTestMsg> posted;
        posted.swap(g_accountTestUi);
        return posted;
    }
    static std::vector<std::string> StandIns() {
        std::vector<std::string> calls;
        calls.swap(g_accountTestStandIns);
        return calls;
    }
    static unsigned Errors(const char* part) {
        unsigned count = 0;
        for (const std::string& line : g_accountTestErrors) count += line.find(part) != std::string::npos;
        return count;
    }
    // The calendar clock moves on by seconds, the event context taking a step every 100 s (its property
    // context current again afterwards). Why: a step moves the context's clock on by at most a few minutes.
    static void AdvanceSeconds(uint32_t seconds) {
        PropContext* property = PropContextGet();
        const uint32_t before = TimeGetSeconds();
        for (uint32_t done = 0; done < seconds;) {
            const uint32_t step = seconds - done < 100 ? seconds - done : 100;
            PlatClockFakeAdvance(step * 1000);
            EventScheduler(ExeGetMs(), 1);
            done += step;
        }
        PropContextSet(property);
        EXPECT_EQ(TimeGetSeconds() - before, seconds) << "the context's calendar clock";
    }
    // The item tables from their placeholder rows, with PvP unlock record index given an icon and its default
    // data words (no words: the placeholders back). Call under ASSERT_NO_FATAL_FAILURE.
    void LoadUnlockRecord(unsigned index, uint32_t iconFileId, std::vector<uint32_t> words) {
        m_tablesChanged = !words.empty() || iconFileId;
        const ConstTableList list = ConstItemTables();
        for (unsigned n = 0; n < list.count; ++n) {
            TArray<uint8_t> bytes;
            ConstWriter writer(&bytes);
            list.tables[n].writePlaceholder(writer);
            if (n == 1) {
                // The record's words: icon, name text, six values, the key, the word count, the words.
                uint8_t* record = bytes.Ptr() + index * list.tables[n].recordBytes;
                const uint32_t count = (uint32_t)words.size();
                memcpy(record, &iconFileId, 4);
                memcpy(record + 32, &count, 4);
                if (count) memcpy(record + 36, words.data(), 4 * count);
            }
            ConstReader reader(bytes.Ptr(), bytes.Count());
            ASSERT_TRUE(list.tables[n].read(reader));
        }
        for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
    }

    AcctCliContext* m_context = nullptr;
    CAvTestContext m_event;
    bool m_tablesChanged = false;
};

// Wire bytes of the account messages.
inline MsgTestWire AccountWireCounter(uint32_t id, uint32_t total, uint32_t used) {
    return MsgTestWire(ACCOUNT_SRV_COUNTER).U16(id).U16(total).U16(used);
}
inline MsgTestWire AccountWireWords(uint32_t msgId, const std::vector<uint32_t>& words) {
    MsgTestWire wire(msgId);
    wire.U16((uint32_t)words.size());
    for (uint32_t w : words) wire.U32(w);
    return wire;
}
inline MsgTestWire AccountWireUnlockAdd(uint32_t index, uint32_t silent, const std::vector<uint32_t>& words) {
    MsgTestWire wire(ACCOUNT_SRV_UNLOCK_ADD);
    wire.U16(index).U8(silent).U8((uint32_t)words.size());
    for (uint32_t w : words) wire.U32(w);
    return wire;
}
inline MsgTestWire AccountWireUnlockPending(uint32_t index, const std::vector<uint32_t>& words) {
    MsgTestWire wire(ACCOUNT_SRV_UNLOCK_PENDING);
    wire.U16(index).U8((uint32_t)words.size());
    for (uint32_t w : words) wire.U32(w);
    return wire;
}
