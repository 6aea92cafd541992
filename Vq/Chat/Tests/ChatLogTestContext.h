// ChatLogTestContext.h: what the chat log's and chat edit's tests run in: a client context with the frame
// toolkit on a fake clock, a frame that keeps the chat lines and name sets broadcast (and, like the UI root,
// adds each chat line to the log), the preference store up in a folder of the test's, the chat filter
// reading its rules from there, the account-client and sound calls recorded, Error lines kept, and the chat
// state created.
#pragma once

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Chat/ChatEdit.h"
#include "Vq/Chat/ChatFilter.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// A line shown in chat: its type and coded text.
using ChatTestLine = std::pair<uint32_t, std::u16string>;

struct ChatTestState {
    std::vector<ChatTestLine> lines;
    std::vector<std::vector<uint32_t>> timerWarnings;
    std::vector<std::u16string> nameSets; // each broadcast set, its words as they stand
    std::vector<std::pair<std::u16string, uint32_t>> sounds;
    std::vector<std::string> errors;
    unsigned portalLogins = 0;
    bool rootAdds = true;          // chat lines go into the log, as the UI root adds them
    GcAccountMessage message = {}; // what the account client holds; id[0] 0: none
};
inline ChatTestState s_chatTest;

inline std::string ChatTestNarrow(const wchar* text) {
    std::string narrow;
    for (; *text; ++text) narrow += (char)*text;
    return narrow;
}

inline int32_t ChatTestListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case UI_MSG_CHAT_LINE: {
        const auto* line = (const UiMsgChatLine*)msg;
        s_chatTest.lines.push_back({line->commType, line->text});
        if (s_chatTest.rootAdds) ChatLogAdd(line->text, line->commType);
        break;
    }
    case UI_MSG_ACCOUNT_TIMER_WARNING: {
        const auto* words = (const uint32_t*)msg;
        s_chatTest.timerWarnings.push_back({words[0], words[1], words[2]});
        break;
    }
    case UI_MSG_CHAT_NAME_SET: {
        const auto* set = (const TArray<wchar>*)msg;
        s_chatTest.nameSets.emplace_back(set->Ptr(), set->Count());
        break;
    }
    default:
        break;
    }
    return 0;
}

inline unsigned ChatLogTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_chatTest.errors.push_back(ChatTestNarrow(text));
    return 0;
}

inline const ChatLogCalls s_chatTestCalls = {
    [](const wchar* name, const wchar* password, const wchar* character) {
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(password, nullptr);
        EXPECT_EQ(character, nullptr);
        ++s_chatTest.portalLogins;
        return 1;
    },
    [](const uint8_t id[16], GcAccountMessage* entry) {
        if (!s_chatTest.message.id[0] || memcmp(id, s_chatTest.message.id, 16)) return 0;
        *entry = s_chatTest.message;
        return 1;
    },
    [](const wchar* fileName, uint32_t flags) {
        s_chatTest.sounds.push_back({fileName, flags});
    },
};

// An account record's bytes as the account client posts them.
struct ChatTestRecord {
    std::string bytes;
    ChatTestRecord& Word(uint32_t value) {
        bytes.append((const char*)&value, 4);
        return *this;
    }
    ChatTestRecord& Zeros(unsigned count) {
        bytes.append(count, '\0');
        return *this;
    }
    // A field of chars characters: the text, then zeros.
    ChatTestRecord& Field(const std::u16string& text, unsigned chars) {
        std::u16string field = text.substr(0, chars);
        field.resize(chars);
        bytes.append((const char*)field.data(), 2 * chars);
        return *this;
    }
    // A text with its terminator.
    ChatTestRecord& Text(const std::u16string& text) {
        bytes.append((const char*)text.c_str(), 2 * (text.size() + 1));
        return *this;
    }
    ChatTestRecord& Cut(size_t size) {
        bytes.resize(size);
        return *this;
    }
};
inline ChatTestRecord ChatTestWhisper(const std::u16string& name, const std::u16string& text) {
    return ChatTestRecord().Word(7).Field(name, CHAT_NAME_CHARS).Text(text);
}

// The chat state in the current client context: the preference store in folder, the chat filter reading
// its rules from there, the account-client and sound calls recorded, Error lines kept, the chat created.
class CChatTestEnv {
public:
    void Open(const COsTestFolder& folder) {
        LogAddHandler(ChatLogTestLog);
        m_prefsPath = folder.Wide("Prefs.ini");
        m_seams = PrefQuietSeams();
        m_seams.accountTerritory = [] { return 0u; };
        m_seams.localCopyPath = m_prefsPath.c_str();
        PrefResetForTest();
        ParamResetForTest();
        PrefSetSeams(&m_seams);
        PrInitialize();

        m_filterPath = folder.Wide("ChatFilter.ini");
        ChatFilterTestReset();
        ChatFilterTestSetSources(m_filterPath.c_str(), nullptr, [] { return 1; });
        m_userData = folder.Wide("User");
        ChatLogTestSetUserDataPath(m_userData.c_str());
        ChatLogTestSetCalls(&s_chatTestCalls);
        FriendTestSetGcCalls(&s_noFriendCalls);
        FriendClear();
        ChatCreate();
        // Why: the name set outlives the chat state (only a rebuild with tracking on changes it); every test
        // starts from an empty one.
        ChatEditEnable();
        ChatEditDisable();
        s_chatTest = ChatTestState();
    }
    void Close() {
        ChatDestroy();
        ChatEditDisable();
        FriendClear();
        FriendTestSetGcCalls(nullptr);
        ChatLogTestSetCalls(nullptr);
        ChatLogTestSetUserDataPath(nullptr);
        ChatFilterTestSetSources(nullptr, nullptr, nullptr);
        ChatFilterTestReset();
        PrefSetSeams(nullptr);
        PrefResetForTest();
        ParamResetForTest();
        LogRemoveHandler(ChatLogTestLog);
    }

    PrefSeams m_seams;
    std::u16string m_prefsPath, m_filterPath, m_userData;

private:
    static inline const FriendGcCalls s_noFriendCalls = {
        [](const wchar*, const wchar*, uint32_t) {},
        [](const uint8_t*, const wchar*, uint32_t) {},
        [](const uint8_t*, const wchar*) {},
        [](uint32_t) {},
    };
};

// Hands a record of type to the chat log's event-36 handler as the event layer would.
inline void ChatTestPost(uint32_t type, const ChatTestRecord& record) {
    const EventPostHead head = {type, 0, (uint32_t)record.bytes.size()};
    std::string data((const char*)&head, sizeof(head));
    data += record.bytes;
    uint32_t handled = 0;
    const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)data.size(), &handled, nullptr};
    ChatLogOnAccountRecord(&hdr, data.data());
}

class ChatLogTestContext : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        ASSERT_NO_FATAL_FAILURE(m_event.Open(
            ChatTestListener, {UI_MSG_CHAT_LINE, UI_MSG_ACCOUNT_TIMER_WARNING, UI_MSG_CHAT_NAME_SET}));
        m_env.Open(m_folder);
        m_userData = m_env.m_userData;
    }
    void TearDown() override {
        m_env.Close();
        m_event.Close();
    }

    static void Post(uint32_t type, const ChatTestRecord& record) { ChatTestPost(type, record); }
    // A friend record from the account server (record 38) of category, then its status (record 44).
    static void ServerFriend(const std::u16string& name, uint32_t category, uint32_t status) {
        ChatTestRecord update;
        update.Word(0).Word(category).Zeros(16).Field(name, 20).Field(name, 20);
        PostFriend(38, update);
        ChatTestRecord notice;
        notice.Zeros(16).Field(name, 20).Field(name, 20).Word(status);
        PostFriend(44, notice);
    }
    static void PostFriend(uint32_t type, const ChatTestRecord& record) {
        const EventPostHead head = {type, 0, (uint32_t)record.bytes.size()};
        std::string data((const char*)&head, sizeof(head));
        data += record.bytes;
        uint32_t handled = 0;
        const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)data.size(), &handled, nullptr};
        FriendOnAccountRecord(&hdr, data.data());
    }
    void WriteFilter(const std::string& rules) {
        std::ofstream(m_folder.Native("ChatFilter.ini"), std::ios::binary) << "[ChatFilter]\n" << rules;
    }
    // The lines in the log, oldest first, as {type, coded text}.
    static std::vector<ChatTestLine> Logged() {
        std::vector<ChatTestLine> lines;
        uint32_t position = 0, type;
        while (const wchar* text = ChatLogGetLine(&position, &type, nullptr)) lines.push_back({type, text});
        return lines;
    }
    static std::u16string Coded(const wchar* coded) { return coded; }
    // One pass of the context, ms later on the fake clock (the context's clock moves with its passes).
    static void Pass(uint32_t ms) {
        PropContext* current = PropContextGet();
        PlatClockFakeAdvance(ms);
        EventScheduler(ExeGetMs(), 1);
        PropContextSet(current);
    }

    COsTestFolder m_folder;
    CAvTestContext m_event;
    CChatTestEnv m_env;
    std::u16string m_userData;
};
