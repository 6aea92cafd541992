// GcLoginTest.cpp: the login road against the account-server peer: record 14 and the login data, its
// failures, logout, the language, and the portal's token reaching the client context from another thread.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Vq/Net/Cli/GcPortal.h"

#include <thread>

namespace {

// Runs the login client against a scripted account server and checks the numbered records it
// posts. A login begins with LogIn, through the portal, or with a portal notice or token handed in
// directly; the client then talks to the peer while the test pumps, and the outcome is record 14,
// whose first word is the error, 0 for success. The peer starts before the client, and client
// state is read inside OnGameThread once the record has arrived. A test that waits twice for one
// record number clears g_gcRecords in between, so an old record cannot end the new wait.
struct Field {
    unsigned offset;
    std::string bytes;
};

// Builds a fixed-width text field as a record holds it: the text without its terminator, then
// zeros up to chars units. Wide(u"Portal", 32) is 64 bytes, 12 of text and 52 of zeros, so a
// comparison also covers the padding. The text must fit in chars units, as the copy is not
// bounded.
std::string Wide(const char16_t* text, unsigned chars) {
    std::string bytes(2 * chars, '\0');
    memcpy(bytes.data(), text, 2 * std::char_traits<char16_t>::length(text));
    return bytes;
}

// Takes the value's bytes as they lie in memory, so T has to be a plain type whose padding, if it
// has some, compares equal.
template <class T> std::string Raw(const T& value) {
    return std::string((const char*)&value, sizeof(value));
}

unsigned CountAuthMessages(const std::vector<uint32_t>& ids, uint32_t id) {
    unsigned count = 0;
    for (uint32_t each : ids) count += each == id;
    return count;
}

// Checks the record by byte offset instead of through a struct, so a moved or resized field fails
// here.
TEST_F(GcTest, ALoginFillsRecord14AndTheAccountData) {
    StartPeer();
    UseFixedServer();
    StartClient();
    ASSERT_TRUE(LogIn());
    const GcRecord login = Records(14).back();
    // The last field checked starts at 344 and is 8 bytes long, which ends the record at 352.
    ASSERT_EQ(login.data.size(), 352u);
    const Field fields[] = {
        {0, Raw<uint32_t>(0)},
        {4, Wide(u"Portal", 32)},
        {68, Wide(m_account.loginName.c_str(), 64)},
        {196, Wide(u"", 20)}, // no character was named
        {236, Raw(m_account.gameServer)},
        {260, Raw<uint32_t>(2)},
        {264, std::string(8, '\0')},
        {272, Raw<uint32_t>(20)},
        {276, Raw<uint32_t>(17)},
        {280, Raw<uint32_t>(1)},
        {284, std::string(16, '\x33')},
        {300, std::string(16, '\0')}, // the server named no current character
        {316, Raw<uint32_t>(0)},
        {320, Raw(m_account.rights)},
        {328, Raw(m_account.rightsEx)},
        {336, Raw<uint32_t>(0x5A)},
        {340, Raw<uint32_t>(3)},
        {344, Raw<uint64_t>(0)},
    };
    for (const Field& field : fields)
        EXPECT_EQ(login.data.substr(field.offset, field.bytes.size()), field.bytes) << field.offset;
    EXPECT_EQ(WaitRecord(15).Word(0), 20u);
    EXPECT_EQ(WaitRecord(43).Word(0), 1u); // logged in, and the first character became current
    // Waiting for record 43 first matters: by then the first character is current, which the name
    // check below relies on.
    OnGameThread([&] {
        GcCharacterEntry entry;
        ASSERT_EQ(GcGetCharacterByIndex(0, &entry), 1);
        EXPECT_EQ(std::u16string(entry.name), u"First Hero");
        EXPECT_EQ(entry.summaryBytes, 3u);
        ASSERT_EQ(GcGetCharacterByIndex(1, &entry), 1);
        EXPECT_EQ(std::u16string(entry.name), u"Second Hero");
        EXPECT_EQ(entry.value, 107u);
        // The account has two characters, so index 2 is the first one past the end and returns 0.
        EXPECT_EQ(GcGetCharacterByIndex(2, &entry), 0);
        wchar name[20];
        uint8_t id[16];
        GcGetCurrentCharacter(name, id);
        EXPECT_EQ(std::u16string(name), u"First Hero");
        EXPECT_EQ(GcGetLoginType(), 1u);
        EXPECT_EQ(GcGetAccountTerritory(), 2u);
        EXPECT_EQ(GcGetFeatureCount(3), 4u);
        EXPECT_EQ(GcGetFeatureCount(89), 9u);
        // A feature without an entry in the account reads as 0 and not as an error.
        EXPECT_EQ(GcGetFeatureCount(5), 0u);
        EXPECT_EQ(GcGetAccountRights(0), m_account.rights);
        EXPECT_EQ(GcGetPrefBlockStatus(), 0);
        EXPECT_EQ(GcIsCharacterOnline(), 1);
    });
    // No character was named, so the player's friend-list status goes out as online.
    ASSERT_TRUE(PumpUntil([&] { return CountAuthMessages(PeerAuthReceived(m_peer), 14) == 1; }));
}

// One way for the server to refuse a login, with the ban minutes and reason that record 14 should
// then show. The peer is given 60 and 7 in both cases, but the values arrive only with message 27;
// by message 3 both words stay 0.
struct FailureCase {
    const char* name;
    bool byMessage3;
    uint32_t minutes, reason;
};

TEST_F(GcTest, AFailedLoginCarriesTheServersDetailAndEmptiesTheList) {
    const FailureCase cases[] = {{"message 27", false, 60, 7}, {"message 3", true, 0, 0}};
    // Each round logs in successfully first, so there is a character list to lose, and then
    // repeats the login against a peer that refuses it.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PeerAuthOptions options = {7, 99};
        StartPeer(options);
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn(u"Second Hero"));
        OnGameThread([] {
            GcCharacterEntry entry;
            EXPECT_EQ(GcGetCharacterByIndex(1, &entry), 1);
        });
        StopClient();
        StopPeer();
        // Without this the wait below would be met by the successful login's record 14.
        g_gcRecords.clear();

        options.loginError = 45;
        options.errorByMessage3 = c.byMessage3;
        options.banMinutes = 60;
        options.banReason = 7;
        StartPeer(options);
        UseFixedServer();
        StartClient();
        // The two 16-byte values go straight to the login, so no portal takes part and the error
        // can come only from the account server.
        OnGameThread([] {
            GcLoginOnToken(
                (const uint8_t*)"\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11",
                (const uint8_t*)"\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22");
        });
        const GcRecord login = WaitRecord(14);
        EXPECT_EQ(login.Word(0), 45u);
        // Word counts in 4-byte steps: offset 344 is word 86, the minutes, and offset 348 is word
        // 87, the reason.
        EXPECT_EQ(login.Word(344 / 4), c.minutes);
        EXPECT_EQ(login.Word(348 / 4), c.reason);
        EXPECT_EQ(login.data.substr(264, 8), std::string(8, '\0')); // no portal detail for the server's error
        OnGameThread([] {
            GcCharacterEntry entry;
            EXPECT_EQ(GcGetCharacterByIndex(0, &entry), 0);
            EXPECT_EQ(GcLoginHasCharacter(), 0);
        });
        StopClient();
        StopPeer();
        g_gcRecords.clear();
    }
}

// The four 16-bit numbers of a portal failure travel unchanged to offset 264 of record 14, while
// its first word carries the client's own error: portal error 42 comes out as 242.
TEST_F(GcTest, APortalFailureCarriesItsDetail) {
    StartPeer();
    UseFixedServer();
    StartClient();
    const uint16_t head[4] = {42, 3, 4, 5};
    GcOnPortalNotify(0, sizeof(head), head);
    const GcRecord login = WaitRecord(14);
    EXPECT_EQ(login.Word(0), 242u);
    const uint16_t detail[4] = {42, 3, 4, 5};
    EXPECT_EQ(login.data.substr(264, 8), std::string((const char*)detail, 8));
    g_gcRecords.clear();
    // The recorder has to exist before the notice is sent, or the logged line would be missed.
    CLogRecorder log;
    // Notice type 9 is unknown, so the login ends with 243 whatever detail the notice carries.
    GcOnPortalNotify(9, sizeof(head), head);
    EXPECT_EQ(WaitRecord(14).Word(0), 243u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Unknown PortalNotify code = PORTAL_NOTIFY_AUTH_PORTAL_ID"), 1u);
}

// With one game account the login goes on to the token by itself. With two it stops at 245 until
// the player chooses, and with none it ends with 244.
TEST_F(GcTest, TheGameAccountsDecideWhichTokenIsAskedFor) {
    struct Case {
        std::vector<std::u16string> aliases;
        uint32_t error; // of the first record 14
    };
    const Case cases[] = {
        {{u"Main"}, 0},
        {{u"Main", u"Second"}, 245},
        {{}, 244},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aliases.size());
        StartPeer();
        UseFixedServer();
        StartClient();
        StartPortal(c.aliases);
        OnGameThread([&] { GcLoginPortal(m_account.loginName.c_str(), m_account.password.c_str(), nullptr); });
        const GcRecord login = WaitRecord(14);
        EXPECT_EQ(login.Word(0), c.error);
        // The login name is in the record even though the login failed. Only its 18 characters are
        // compared, not the padding after them.
        if (c.error == 244) EXPECT_EQ(login.data.substr(68, 2 * 18), Wide(u"Player@Example.org", 18));
        if (c.error == 245) {
            g_gcRecords.clear();
            // The choice resumes the stopped login: a second record 14 follows with 0, and the
            // portal's last request names the chosen alias.
            OnGameThread([] { GcLoginWithAlias(u"Second"); });
            EXPECT_EQ(WaitRecord(14).Word(0), 0u);
            const std::vector<PeerPortalRequest> requests = PeerPortalRequests(m_portal);
            ASSERT_FALSE(requests.empty());
            EXPECT_NE(requests.back().body.find("<AccountAlias>Second</AccountAlias>"), std::string::npos);
        }
        // Both of these cases end logged in, one directly and one after the choice, so the
        // character list must be filled in both.
        if (!c.error || c.error == 245) {
            OnGameThread([] {
                GcCharacterEntry entry;
                EXPECT_EQ(GcGetCharacterByIndex(1, &entry), 1);
                EXPECT_EQ(std::u16string(entry.name), u"Second Hero");
            });
        }
        StopClient();
        StopPeer();
        g_gcRecords.clear();
    }
}

// An empty account list alone gives 244, as in the test above. Together with a portal error, here
// 48, it gives 249, and the portal's detail is kept in the record.
TEST_F(GcTest, NoGameAccountAfterAPortalErrorGives249) {
    StartPeer();
    UseFixedServer();
    StartClient();
    CLogRecorder log;
    const GcPortalAccounts accounts = {{48, 1, 2, 3}, nullptr, 0};
    GcOnPortalNotify(4, sizeof(accounts), &accounts);
    const GcRecord login = WaitRecord(14);
    EXPECT_EQ(login.Word(0), 249u);
    const uint16_t detail[4] = {48, 1, 2, 3};
    EXPECT_EQ(login.data.substr(264, 8), std::string((const char*)detail, 8));
    EXPECT_EQ(log.Count(LOG_ERROR, "No Vq1 account associated with this portal account"), 1u);
}

// A whole token notice is 24 bytes, 8 of detail and 16 of token. With 20 bytes the token lacks its
// last 4, and the login ends with 243 instead of using a partial token.
TEST_F(GcTest, AShortTokenAnswerFailsTheLogin) {
    StartPeer();
    UseFixedServer();
    StartClient();
    const std::string token = GcTestTokenRecord(m_account).substr(0, 20);
    GcOnPortalNotify(2, (unsigned)token.size(), token.data());
    EXPECT_EQ(WaitRecord(14).Word(0), 243u);
}

TEST_F(GcTest, CancellingALoginEndsItWithError1) {
    StartPeer();
    UseFixedServer();
    StartClient();
    const std::string token = GcTestTokenRecord(m_account);
    GcOnPortalNotify(2, (unsigned)token.size(), token.data());
    Pump(1); // the token's record makes the transaction, which waits for the connection
    // The 1 names the login operation, the same number that the time-out's log line below gives as
    // operation 1; the 1 in the record is the error of a cancelled operation.
    OnGameThread([] { GcCancel(1); });
    EXPECT_EQ(WaitRecord(14).Word(0), 1u);
}

TEST_F(GcTest, ALoginLeftUnansweredEndsWithError7AtItsTimeOutAndDropsItsConnection) {
    PeerAuthOptions options = {7, 99};
    // The peer receives message 56, the login request, but leaves it without an answer.
    options.silentRequests = {56};
    StartPeer(options);
    UseFixedServer();
    StartClient();
    CLogRecorder log;
    const std::string token = GcTestTokenRecord(m_account);
    GcOnPortalNotify(2, (unsigned)token.size(), token.data());
    // The clock stands while the request goes out: the time-out counts from the login's start.
    ASSERT_TRUE(PumpUntil([&] { return CountAuthMessages(PeerAuthReceived(m_peer), 56) == 1; }, 0));
    EXPECT_EQ(PeerAuthHellos(m_peer), 1u);
    // One millisecond short of the 30000 ms limit nothing may be posted yet; the single
    // millisecond added below reaches it.
    m_tick.Advance(29999);
    Pump(2, 0);
    EXPECT_FALSE(Has(14));
    m_tick.Advance(1);
    EXPECT_EQ(WaitRecord(14).Word(0), 7u);
    EXPECT_EQ(log.Count(LOG_ERROR, "GcTransTimeout: operation 1 had no answer within 30000 ms"), 1u)
        << log.Text(LOG_ERROR);
    // Dropping the connection after the time-out must not report the same login a second time.
    EXPECT_EQ(Records(14).size(), 1u);

    // The silent connection was dropped: once it is gone, the next login dials a new one.
    ASSERT_TRUE(PumpUntil([] { return GcConnLiveCount() == 0; }, 0));
    GcOnPortalNotify(2, (unsigned)token.size(), token.data());
    ASSERT_TRUE(PumpUntil([&] { return CountAuthMessages(PeerAuthReceived(m_peer), 56) == 2; }, 0));
    // A second hello shows that the new login did not reuse the silent connection.
    EXPECT_EQ(PeerAuthHellos(m_peer), 2u);
}

TEST_F(GcTest, LogoutSendsItsMessageAndPostsNoCharacter) {
    StartPeer();
    UseFixedServer();
    StartClient();
    ASSERT_TRUE(LogIn());
    // The login posts its own record 43, with 1. It has to arrive and be cleared before the
    // logout, whose record 43 carries 0.
    WaitRecord(43);
    g_gcRecords.clear();
    OnGameThread([] { GcLogout(); });
    EXPECT_EQ(WaitRecord(43).Word(0), 0u);
    ASSERT_TRUE(PumpUntil([&] { return CountAuthMessages(PeerAuthReceived(m_peer), 13) == 1; }));
    OnGameThread([] {
        EXPECT_EQ(GcIsLoggedIn(), 0);
        GcCharacterEntry entry;
        EXPECT_EQ(GcGetCharacterByIndex(0, &entry), 0);
        EXPECT_EQ(GcGetAccountRights(1), 0u);
    });
}

TEST_F(GcTest, TheLanguageGoesOutOnceAndOnlyWhenValid) {
    StartPeer();
    UseFixedServer();
    StartClient();
    OnGameThread([] { GcAccountResendEmail(); });
    WaitRecord(17);
    // Language 11 is refused and the repeated 3 is not sent again, so three calls make one message
    // 22. The e-mail request comes after them, and its record 17 tells when the peer's messages
    // can be counted.
    OnGameThread([] {
        GcSetLanguage(11);
        GcSetLanguage(3);
        GcSetLanguage(3);
        GcAccountResendEmail();
    });
    g_gcRecords.clear();
    WaitRecord(17);
    const std::vector<uint32_t> ids = PeerAuthReceived(m_peer);
    EXPECT_EQ(CountAuthMessages(ids, 22), 1u);
    const std::string last = PeerAuthLast(m_peer, 22);
    // The first 4 bytes of a message are its id, so the language starts at byte 4.
    EXPECT_EQ(last.substr(4, 4), Raw<uint32_t>(3));
}

// Of 300 characters the first 256 are kept, indices 0 to 255, and the login still succeeds.
TEST_F(GcTest, TheCharacterListKeeps256Entries) {
    m_account.characters.clear();
    for (unsigned i = 0; i < 300; ++i) {
        const std::string name = "Hero " + std::to_string(i);
        m_account.characters.push_back({std::u16string(name.begin(), name.end()), {}, 0, {}});
    }
    StartPeer();
    UseFixedServer();
    StartClient();
    CLogRecorder log;
    ASSERT_TRUE(LogIn());
    OnGameThread([] {
        GcCharacterEntry entry;
        EXPECT_EQ(GcGetCharacterByIndex(255, &entry), 1);
        EXPECT_EQ(std::u16string(entry.name), u"Hero 255");
        EXPECT_EQ(GcGetCharacterByIndex(256, &entry), 0);
    });
    // At least one line is asked for, so the test holds whether the overflow is logged once or for
    // each of the 44 dropped characters.
    EXPECT_GE(log.Count(LOG_ERROR, "more than 256 characters"), 1u);
}

} // namespace
