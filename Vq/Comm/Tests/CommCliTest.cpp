// CommCliTest.cpp: the communication client in a client context with the frame toolkit and the character
// state: the ring of sent lines and message 100 as the game server receives it (over an in-memory connection
// pair, and its plain bytes before encryption), message 262's forward through a recording account-server
// send, the chat line a module shows, the result-code texts and the chat type filter.
#include "Vq/Comm/CommCli.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/Tests/MsgModulePair.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Msg/Tests/MsgTestWire.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Comm/CommCliMsg.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The account-server sends forwarding made.
std::vector<std::u16string> s_commTestForwards;
int CommTestForward(const wchar* text) {
    s_commTestForwards.push_back(text);
    return 0;
}

// The chat lines broadcast: their type and text (a copy of the coded words).
struct CommTestLine {
    uint32_t commType;
    std::u16string text;
};
std::vector<CommTestLine> s_commTestLines;
int32_t CommTestListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    if (hdr->msgId == UI_MSG_CHAT_LINE) {
        const auto* line = (const UiMsgChatLine*)msg;
        s_commTestLines.push_back({line->commType, line->text});
    }
    return 0;
}

std::vector<std::string> s_commTestErrors;
unsigned CommTestLog(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    s_commTestErrors.push_back(line);
    return 0;
}
unsigned CommTestErrorCount(const char* part) {
    unsigned count = 0;
    for (const std::string& line : s_commTestErrors) count += line.find(part) != std::string::npos;
    return count;
}

// The lines message 100 carried to the server end: {value, text}.
struct CommTestSent {
    uint32_t value;
    std::u16string text;
};
std::vector<CommTestSent> s_commTestSent;
int CommTestKeep(const void* msg, void*) {
    uint32_t value;
    memcpy(&value, (const uint8_t*)msg + 4, 4);
    s_commTestSent.push_back({value, (const char16_t*)((const uint8_t*)msg + 8)});
    return 1;
}

std::u16string CommTestLine(unsigned chars, char16_t first = u'a') {
    std::u16string line;
    for (unsigned i = 0; i < chars; ++i) line.push_back((char16_t)(first + i % 26));
    return line;
}

class CommCliTest : public ::testing::Test, protected CMsgModulePair {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_event.Open(CommTestListener, {UI_MSG_CHAT_LINE}));
        s_commTestForwards.clear();
        s_commTestLines.clear();
        s_commTestErrors.clear();
        s_commTestSent.clear();
        LogAddHandler(CommTestLog);
        CommCliTestSetForward(CommTestForward);
        CommCliReset();
        ASSERT_NO_FATAL_FAILURE(
            PairOpen({COMM_CLI_MSGS, COMM_CLI_MSG_COUNT, COMM_SRV_RECV, COMM_SRV_RECV_COUNT, COMM_SRV_MSGS,
                      COMM_SRV_MSG_COUNT, CommTestKeep, CommCliMsgTestSetConn}));
    }
    void TearDown() override {
        PairClose();
        CommCliTestSetForward(nullptr);
        CommCliReset();
        LogRemoveHandler(CommTestLog);
        m_event.Close();
    }

    // The plain bytes the client queued and not yet sent.
    std::string Queued() const {
        return std::string((const char*)m_pair->client->sendBuffer, m_pair->client->sendBytes);
    }
    // What the server end received since the last call.
    std::vector<CommTestSent> Sent() {
        FlushToServer();
        std::vector<CommTestSent> sent;
        sent.swap(s_commTestSent);
        return sent;
    }
    // Message 262 naming slot, from the server end; the client's result.
    int ServerForwards(uint32_t slot) {
        return ServerWrite(MsgTestWire().U16(COMM_SRV_FORWARD_TEXT).U32(slot));
    }

    CAvTestContext m_event;
};

// ---- The ring and message 100

TEST_F(CommCliTest, SeventeenLinesWrapTheRing) {
    for (unsigned i = 0; i < 17; ++i) CommCliSendText(CommTestLine(3, (char16_t)(u'a' + i)).c_str(), i);
    EXPECT_EQ(CommCliGetSentIndex(), 1u);
    EXPECT_EQ(std::u16string(CommCliGetSentText(0)), CommTestLine(3, u'a' + 16)); // the 17th replaced the 1st
    EXPECT_EQ(std::u16string(CommCliGetSentText(1)), CommTestLine(3, u'b'));
    EXPECT_EQ(std::u16string(CommCliGetSentText(15)), CommTestLine(3, u'a' + 15));
    const std::vector<CommTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 17u);
    EXPECT_EQ(sent[16].value, 16u);
    EXPECT_EQ(sent[16].text, CommTestLine(3, u'a' + 16));
}

TEST_F(CommCliTest, ALongLineGoesOutCutAndIsForwardedWhole) {
    const std::u16string line = CommTestLine(200);
    CommCliSendText(line.c_str(), 0x12345678);
    // Golden bytes: id 100, the value, a length of 137 and the line's first 137 characters.
    MsgTestWire golden;
    golden.U16(100).U32(0x12345678).U16(137);
    golden.Bytes(std::string((const char*)line.data(), 2 * 137));
    EXPECT_EQ(Queued(), golden.Str());
    const std::vector<CommTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, line.substr(0, 137));
    // The ring keeps all 200 characters, and message 262 forwards them all.
    EXPECT_EQ(std::u16string(CommCliGetSentText(0)), line);
    EXPECT_EQ(ServerForwards(0), 1);
    ASSERT_EQ(s_commTestForwards.size(), 1u);
    EXPECT_EQ(s_commTestForwards[0], line);
    EXPECT_EQ(std::u16string(CommCliGetSentText(0)), line); // the slot keeps its text
}

TEST_F(CommCliTest, ALineLongerThanTheAccountFieldIsForwardedCut) {
    const std::u16string line = CommTestLine(300);
    CommCliSendText(line.c_str(), 0);
    CommCliForwardSentText(0);
    ASSERT_EQ(s_commTestForwards.size(), 1u);
    EXPECT_EQ(s_commTestForwards[0], line.substr(0, COMM_FORWARD_TEXT_CHARS - 1));
}

TEST_F(CommCliTest, AForwardOfABadOrEmptySlotDoesNothing) {
    CommCliSendText(u"one", 0);
    for (uint32_t slot : {16u, 1u, 15u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(ServerForwards(slot), 1);
    }
    EXPECT_TRUE(s_commTestForwards.empty());
    EXPECT_TRUE(s_commTestErrors.empty());
    // After the texts are freed, the old slot is empty too.
    CommCliFreeSentTexts();
    EXPECT_EQ(ServerForwards(0), 1);
    EXPECT_TRUE(s_commTestForwards.empty());
}

TEST_F(CommCliTest, FreeKeepsTheIndexAndResetStartsAtSlotZero) {
    CommCliSendText(u"one", 0);
    CommCliSendText(u"two", 0);
    CommCliFreeSentTexts();
    EXPECT_EQ(CommCliGetSentIndex(), 2u);
    EXPECT_EQ(CommCliGetSentText(0), nullptr);
    CommCliSendText(u"three", 0);
    EXPECT_EQ(std::u16string(CommCliGetSentText(2)), u"three");
    CommCliReset();
    EXPECT_EQ(CommCliGetSentIndex(), 0u);
    EXPECT_EQ(CommCliGetSentText(2), nullptr);
    CommCliSendText(u"four", 0);
    EXPECT_EQ(std::u16string(CommCliGetSentText(0)), u"four");
    EXPECT_EQ(CommCliGetSentIndex(), 1u);
}

TEST_F(CommCliTest, WithoutAGameConnectionNothingIsSentOrKept) {
    CommCliSendText(u"kept", 0);
    CommCliMsgTestSetConn(nullptr); // the test context has no game connection
    CommCliSendText(u"lost", 0);
    CommCliSendText(u"lost again", 0);
    EXPECT_EQ(CommTestErrorCount("CommCliSendText"), 1u); // once until a connection is there
    EXPECT_EQ(CommCliGetSentIndex(), 1u);
    EXPECT_EQ(std::u16string(CommCliGetSentText(0)), u"kept");
    EXPECT_EQ(CommCliGetSentText(1), nullptr);
    CommCliMsgTestSetConn(m_pair->client);
    CommCliSendText(u"back", 0);
    EXPECT_EQ(std::u16string(CommCliGetSentText(1)), u"back");
    EXPECT_EQ(Sent().size(), 2u);
}

// ---- Showing a line

TEST_F(CommCliTest, ALineIsBroadcastWithPlayerIdsAsNames) {
    CharCliPlayerSetName(5, u"Rurik Stone");
    // Text 900 with player 5 as parameter type 13, an unknown player as 14 and a plain number as 1.
    const std::u16string coded = TextFormat(900, 13, 5u, 14, 6u, 1, 77u);
    CommCliDisplayCodedText(3, coded.c_str());
    ASSERT_EQ(s_commTestLines.size(), 1u);
    EXPECT_EQ(s_commTestLines[0].commType, 3u);
    const std::u16string& shown = s_commTestLines[0].text;
    EXPECT_TRUE(TextValidateCoded(shown.c_str()));
    EXPECT_NE(shown.find(u"Rurik Stone"), std::u16string::npos);
    EXPECT_NE(shown, coded);
    // A line without player parameters goes as it is.
    const std::u16string plain = TextFormat(901, 1, 12u);
    CommCliDisplayCodedText(COMM_TYPE_UNLOGGED, plain.c_str());
    ASSERT_EQ(s_commTestLines.size(), 2u);
    EXPECT_EQ(s_commTestLines[1].commType, COMM_TYPE_UNLOGGED);
    EXPECT_EQ(s_commTestLines[1].text, plain);
}

TEST_F(CommCliTest, ABadTypeOrMalformedLineIsDroppedWithAnErrorLine) {
    const std::u16string coded = TextFormat(900);
    const std::u16string malformed = {0x0001, 0xFFFF, 0};
    struct DropCase {
        const char* name;
        uint32_t commType;
        const wchar* text;
    };
    const DropCase cases[] = {
        {"type 15", COMM_TYPES, coded.c_str()},
        {"a huge type", 0xFFFFFFFF, coded.c_str()},
        {"malformed", 0, malformed.c_str()},
        {"empty", 0, u""},
        {"null", 0, nullptr},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_commTestErrors.clear();
        CommCliDisplayCodedText(c.commType, c.text);
        EXPECT_EQ(CommTestErrorCount("CommCliDisplayCodedText"), 1u);
    }
    EXPECT_TRUE(s_commTestLines.empty());
}

// ---- Texts and the filter

TEST(CommCliTexts, ResultCodesHaveTheirTexts) {
    const uint32_t cases[][2] = {
        {2, 1646},  {118, 1646}, {21, 501},   {23, 501},          {28, 715},  {31, 1275}, {36, 499},
        {37, 500},  {44, 1268},  {52, 1922},  {53, 1920},         {54, 1921}, {55, 1918}, {65, 1924},
        {91, 502},  {117, 1919}, {123, 1294}, {231, 83574},       {0, 1272},  {1, 1272},  {3, 1272},
        {22, 1272}, {119, 1272}, {232, 1272}, {0xFFFFFFFF, 1272},
    };
    for (const auto& c : cases) EXPECT_EQ(CommCliGetResultTextId(c[0]), c[1]) << "code " << c[0];
}

// The preference store up with its defaults, its seams quiet and its local copy in a folder of the test's.
class CommChatTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/CommChatTypeTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string prefs = m_folder + "/Prefs.ini";
        m_prefsPath.assign(prefs.begin(), prefs.end());
        m_seams = PrefQuietSeams();
        m_seams.localCopyPath = m_prefsPath.c_str();
        PrefResetForTest();
        ParamResetForTest();
        PrefSetSeams(&m_seams);
        PrInitialize();
        s_commTestErrors.clear();
        LogAddHandler(CommTestLog);
    }
    void TearDown() override {
        LogRemoveHandler(CommTestLog);
        PrefSetSeams(nullptr);
        PrefResetForTest();
        ParamResetForTest();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    std::string m_folder;
    std::u16string m_prefsPath;
    PrefSeams m_seams;
};

TEST_F(CommChatTypeTest, TheFilterHidesTypesByTheirFlagPreferences) {
    const uint32_t prefs[COMM_TYPES] = {4,          9, PREF_FLAGS, 8,          PREF_FLAGS,
                                        PREF_FLAGS, 6, PREF_FLAGS, PREF_FLAGS, 7,
                                        PREF_FLAGS, 9, 10,         PREF_FLAGS, PREF_FLAGS};
    for (uint32_t type = 0; type < COMM_TYPES; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ChatTypeGetFilterPref(type), prefs[type]);
        if (prefs[type] < PREF_FLAGS) PrSetFlag(prefs[type], 0);
        EXPECT_EQ(ChatTypeIsHidden(type), 0u);
    }
    PrSetFlag(9, 1); // hides types 1 and 11
    for (uint32_t type = 0; type < COMM_TYPES; ++type)
        EXPECT_EQ(ChatTypeIsHidden(type), type == 1 || type == 11 ? 1u : 0u) << type;
    // A type out of range answers "no filter" with an Error line.
    EXPECT_EQ(ChatTypeGetFilterPref(COMM_TYPES), PREF_FLAGS);
    EXPECT_EQ(ChatTypeIsHidden(0xFFFFFFFF), 0u);
    EXPECT_EQ(CommTestErrorCount("ChatTypeGetFilterPref"), 2u);
}

} // namespace
