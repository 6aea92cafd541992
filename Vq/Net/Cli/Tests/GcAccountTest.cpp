// GcAccountTest.cpp: account edits, character commands and the preference block against the
// account-server peer: the proofs the peer checks, what each command changes in the login data, and text
// that does not fit its field.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

namespace {

// Drives the client's account and character calls on the game thread and checks them from both
// ends: the records the client posts back and the messages the peer has received. The fixture logs
// in as First Hero and empties g_gcRecords, so a test starts with a current character and no old
// records. A test then makes its call, waits for a record by number and mostly reads word 0 as the
// result, 0 for success. Where nothing may be sent, it compares the peer's message count before
// and after, pumping in between so that a stray message could arrive.
unsigned CountAccountMessages(const std::vector<uint32_t>& ids, uint32_t id) {
    unsigned count = 0;
    for (uint32_t each : ids) count += each == id;
    return count;
}

class GcAccountTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        StartPeer();
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn(u"First Hero"));
        // The log-in's own record 43 has to be in before the clear. If it came later, the tests
        // that wait for 43 after a delete or a select could read the log-in's state instead of
        // their own.
        WaitRecord(43);
        g_gcRecords.clear();
    }
};

TEST_F(GcAccountTest, NameAndPasswordChangesCarryAProofTheServerAccepts) {
    OnGameThread([&] { GcAccountChangeName(u"Player@Example.org", m_account.password.c_str()); });
    const GcRecord renamed = WaitRecord(16);
    EXPECT_EQ(renamed.Word(0), 0u);
    EXPECT_EQ(renamed.data.size(), 260u);
    EXPECT_EQ(std::u16string((const char16_t*)(renamed.data.data() + 4)), u"player@example.org");
    // The unchanged name goes out empty.
    const std::string sent = PeerAuthLast(m_peer, 5);
    EXPECT_EQ(sent[52] | sent[53], 0);
    OnGameThread([&] { GcAccountChangePassword(m_account.password.c_str(), u"new secret"); });
    EXPECT_EQ(WaitRecord(19).Word(0), 0u);
    OnGameThread([&] { GcAccountChangePassword(u"wrong", u"new secret"); });
    // WaitRecord leaves what it found in g_gcRecords, so the success of the first change would
    // answer the next wait. Clearing after the call works only as long as the reply is not
    // recorded before the wait begins.
    g_gcRecords.clear();
    EXPECT_EQ(WaitRecord(19).Word(0), 3u);
    EXPECT_EQ(PeerAuthProofsOk(m_peer), 2u);
}

TEST_F(GcAccountTest, ThePreferenceBlockGoesInChunksAndTheSameBlockOnce) {
    // 1,025 is one byte past two full chunks of 512, so one message 33 is followed by three of
    // message 32, with 512, 512 and 1 byte.
    const std::string block(1025, 'b');
    uint32_t stored = 0;
    OnGameThread([&] { stored = GcStorePrefBlock((unsigned)block.size(), block.data()); });
    EXPECT_EQ(stored, 1u);
    EXPECT_EQ(WaitRecord(21).Word(0), 0u);
    OnGameThread([&] { stored = GcStorePrefBlock((unsigned)block.size(), block.data()); });
    EXPECT_EQ(stored, 1u);
    // Gives a second copy time to reach the peer; without it the counts below could pass before a
    // wrong resend had arrived.
    Pump(20);
    const std::vector<uint32_t> ids = PeerAuthReceived(m_peer);
    EXPECT_EQ(CountAccountMessages(ids, 33), 1u);
    EXPECT_EQ(CountAccountMessages(ids, 32), 3u);
    EXPECT_EQ(Records(21).size(), 1u);
}

TEST_F(GcAccountTest, DeletingTheCurrentCharacterEndsWithNoCharacter) {
    OnGameThread([] { GcCharacterDelete(u"First Hero"); });
    EXPECT_EQ(WaitRecord(33).Word(0), 0u);
    EXPECT_EQ(WaitRecord(43).Word(0), 0u);
    OnGameThread([] {
        GcCharacterEntry entry;
        GcGetCharacterByName(u"First Hero", &entry);
        // entry is not initialized before the lookup, so the status has to be written even for a
        // name that is no longer there.
        EXPECT_EQ(entry.status, 3600u);
    });
}

TEST_F(GcAccountTest, SelectingACharacterTakesItsIdAndServer) {
    OnGameThread([] { GcCharacterSelect(u"Second Hero"); });
    const GcRecord selected = WaitRecord(35);
    ASSERT_EQ(selected.data.size(), 88u);
    EXPECT_EQ(selected.Word(0), 0u);
    // The id follows the 4-byte code and a name of 20 UTF-16 units: 4 + 40 = 44. The server is the
    // last word, at byte 84 of 88.
    EXPECT_EQ(selected.data.substr(44, 16), std::string(16, '\xA2'));
    EXPECT_EQ(selected.Word(84 / 4), 7u);
    EXPECT_EQ(WaitRecord(43).Word(0), 1u); // the selected character is current
}

// A character made after the log-in (the creation server adds it to the account) is selected and played
// without a play request; once its summary is stored it is the account's current character, with that
// summary, as character select asks for it on the way back from the game.
TEST_F(GcAccountTest, ACharacterMadeAfterTheLogInIsCurrentOnceSelected) {
    PeerAuthCharacter made = {u"Made Later", {}, 0, {}};
    memset(made.id, 0xC0, sizeof(made.id));
    // Added at the peer after the log-in, so the list the client got when logging in does not hold
    // this character.
    ASSERT_TRUE(PeerAuthAddCharacter(m_peer, m_account.sessionKey, &made));
    OnGameThread([] { GcCharacterSelect(u"Made Later"); });
    ASSERT_EQ(WaitRecord(35).Word(0), 0u);
    const uint8_t summary[37] = {8, 0, 148};
    OnGameThread([&] { GcCharacterSetSummary(u"Made Later", made.id, sizeof(summary), summary); });
    ASSERT_EQ(WaitRecord(36).Word(0), 0u);
    GcCharacterEntry current;
    OnGameThread([&] { GcGetCharacterByName(nullptr, &current); });
    EXPECT_EQ(std::u16string(current.name), u"Made Later");
    EXPECT_EQ(std::string((const char*)current.id, 16), std::string(16, '\xC0'));
    EXPECT_EQ(current.summaryBytes, sizeof(summary));
    EXPECT_EQ(current.summary[2], 148u);
    OnGameThread([] { EXPECT_EQ(GcIsCharacterOnline(), 1); });
}

TEST_F(GcAccountTest, RenamingACharacterNotInTheListAppendsIt) {
    OnGameThread([] { GcCharacterRename(u"Nobody", u"Somebody"); });
    EXPECT_EQ(WaitRecord(37).Word(0), 0u);
    OnGameThread([] {
        GcCharacterEntry entry;
        GcGetCharacterByName(u"Somebody", &entry);
        EXPECT_EQ(std::u16string(entry.name), u"Somebody");
    });
}

const uint8_t s_friendId[16] = {0xF1, 0xF1};

struct TooLongCase {
    const char* name;
    std::function<void()> call;
    uint32_t record;
    size_t bytes;
};

TEST_F(GcAccountTest, TextLongerThanItsFieldIsRefusedBeforeAnythingIsSent) {
    // A name field holds 20 units with the terminator, so 20 characters are one too many and 19
    // are the most that fit. The 64 units of an e-mail field work the same way: the reset's record
    // is 4 + 128 = 132 bytes.
    const std::u16string name20(20, u'n');
    const std::u16string email64(64, u'e');
    const TooLongCase cases[] = {
        {"select", [&] { GcCharacterSelect(name20.c_str()); }, 35, 88},
        {"delete", [&] { GcCharacterDelete(name20.c_str()); }, 33, 44},
        {"rename", [&] { GcCharacterRename(u"First Hero", name20.c_str()); }, 37, 84},
        {"paid rename", [&] { GcCharacterPaidRename(name20.c_str(), u"x"); }, 203, 84},
        {"password reset", [&] { GcAccountResetPassword(email64.c_str()); }, 18, 132},
        {"name change", [&] { GcAccountChangeName(email64.c_str(), u"pw"); }, 16, 260},
        {"friend by name", [&] { GcFriendUpdateByName(u"First Hero", name20.c_str(), 1); }, 38, 104},
        {"friend's character", [&] { GcFriendUpdateByName(name20.c_str(), u"f", 1); }, 38, 104},
        {"friend by id", [&] { GcFriendUpdate(s_friendId, name20.c_str(), 2); }, 38, 104},
        {"friend rename", [&] { GcFriendRename(s_friendId, name20.c_str()); }, 39, 60},
        {"login character", [&] { GcLoginPortal(u"Player@Example.org", u"pw", name20.c_str()); }, 14, 352},
        {"login name", [&] { GcLoginPortal(email64.c_str(), u"pw", nullptr); }, 14, 352},
    };
    for (const TooLongCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share a record number, such as 38 or 14, and an earlier refusal would
        // satisfy the wait.
        g_gcRecords.clear();
        const size_t before = PeerAuthReceived(m_peer).size();
        CLogRecorder log;
        OnGameThread(c.call);
        const GcRecord refused = WaitRecord(c.record);
        EXPECT_EQ(refused.Word(0), 30u);
        EXPECT_EQ(refused.data.size(), c.bytes);
        EXPECT_EQ(log.Count(LOG_ERROR, "longer than its field"), 1u);
        Pump(10);
        EXPECT_EQ(PeerAuthReceived(m_peer).size(), before);
    }
    // A chat line past its 255 characters is refused with 30 and never reaches the encoder.
    const std::u16string chat256(256, u'c');
    const size_t before = PeerAuthReceived(m_peer).size();
    int chatResult = -1;
    {
        CLogRecorder log;
        OnGameThread([&] { chatResult = GcSendChatText(chat256.c_str()); });
        EXPECT_EQ(chatResult, 30);
        EXPECT_EQ(log.Count(LOG_ERROR, "GcSendChatText"), 1u);
    }
    Pump(10);
    EXPECT_EQ(PeerAuthReceived(m_peer).size(), before);
    // Stepping past the first character leaves 255, the most a line may hold.
    OnGameThread([&] { chatResult = GcSendChatText(chat256.c_str() + 1); });
    EXPECT_EQ(chatResult, 0);
    // The longest text that fits still goes.
    const std::u16string name19(19, u'n');
    OnGameThread([&] { GcCharacterRename(u"First Hero", name19.c_str()); });
    g_gcRecords.clear();
    EXPECT_EQ(WaitRecord(37).Word(0), 0u);
}

// The summary's size comes from the server's character record: one over 64 bytes is dropped, the list and
// the server untouched.
TEST_F(GcAccountTest, ASummaryOver64BytesIsDroppedWithAnErrorLine) {
    const uint8_t id[16] = {0x5E};
    const uint8_t summary[65] = {1, 2, 3};
    const size_t before = PeerAuthReceived(m_peer).size();
    CLogRecorder log;
    OnGameThread([&] { GcCharacterSetSummary(u"First Hero", id, sizeof(summary), summary); });
    EXPECT_EQ(log.Count(LOG_ERROR, "GcCharacterSetSummary"), 1u);
    Pump(10);
    EXPECT_EQ(PeerAuthReceived(m_peer).size(), before);
    // An over-long name is answered by a record with code 30, but a dropped summary posts no
    // record 36 at all.
    EXPECT_FALSE(Has(36));
    // 64 bytes still go out and land in the list.
    OnGameThread([&] { GcCharacterSetSummary(u"First Hero", id, 64, summary); });
    EXPECT_EQ(WaitRecord(36).Word(0), 0u);
    GcCharacterEntry entry;
    OnGameThread([&] { GcGetCharacterByName(u"First Hero", &entry); });
    EXPECT_EQ(entry.summaryBytes, 64u);
    EXPECT_EQ(entry.summary[2], 3u);
}

} // namespace

namespace {

struct PlayCase {
    const char* name;
    uint32_t gameWord;
    uint32_t message;
};

// The game word picks the message: 0x22 goes out as 37 and 11 as 41. 0xFFFFFFE2 ends in the same
// hex digit as 0x22 but is -30 when signed, and it goes out as 41, so the low digit alone must not
// decide.
TEST_F(GcAccountTest, APlayRequestAsksByTheGameTypeAndTakesTheReply) {
    const PlayCase cases[] = {
        {"game type 2", 0x22, 37},
        {"another type", 11, 41},
        {"a negative word", 0xFFFFFFE2, 41},
    };
    const uint8_t characterId[16] = {0xA2}, id[16] = {0x51};
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_gcRecords.clear();
        const std::vector<uint32_t> before = PeerAuthReceived(m_peer);
        OnGameThread(
            [&] { GcRequestGameServer(c.gameWord, 1, 2, (uint32_t)-3, u"Second Hero", characterId, id, 9); });
        const GcRecord play = WaitRecord(29);
        ASSERT_EQ(play.data.size(), 84u);
        EXPECT_EQ(play.Word(0), 0u);
        EXPECT_EQ(play.Word(4), 2u); // the current territory
        const std::vector<uint32_t> after = PeerAuthReceived(m_peer);
        // Only if something new has arrived can back() be this case's play request; the check also
        // keeps back() off an empty list.
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.back(), c.message);
        EXPECT_EQ(WaitRecord(43).Word(0), 1u); // the named character is current and online
    }
}

} // namespace
