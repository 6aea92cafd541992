// GcPlatformLoginTest.cpp: the platform login against the portal and account peers (the ticket, error 11
// without a game account, 3061 without a display name, a creation with one), the game accounts kept for the
// player's choice, the link and link choice, and account creation ending at once.
#include "Vq/Net/Cli/Tests/GcPlatformFake.h"
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Vq/Net/Cli/Gc.h"
#include "Vq/Net/Cli/GcPortal.h"

#include <algorithm>

namespace {

// Takes the platform login through a fake platform library, a portal peer and an account peer, up
// to the records the game sees. Start brings up the account peer, the client and then the portal;
// Ticket must follow, since LoginPlatform logs in with the ticket it obtained. Ticket and
// LoginPlatform count the records already there and wait for one more, so several logins can run
// in one test without clearing the list. The fake reaches the running test through
// GcPlatformFake::current, which SetUp and TearDown keep valid while the library is installed.
class GcPlatformLoginTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        GcPlatformFake::current = &m_fake;
        GcPlatformSetApi(GcPlatformFakeApi());
    }
    // The base class finishes first, while the fake still answers calls. The library is then taken
    // out before current becomes null, because its functions use that pointer without a check.
    void TearDown() override {
        GcTest::TearDown();
        GcPlatformSetApi(nullptr);
        GcPlatformFake::current = nullptr;
    }
    void Start(bool linked, const std::vector<std::u16string>& aliases = {u"Main"}) {
        StartPeer();
        UseFixedServer();
        StartClient();
        // The portal gets a copy of the same account the account peer uses, so the token it hands
        // out belongs to a player that peer knows.
        m_portalAccounts = {m_account};
        PeerPortalOptions options = {false, PEER_PORTAL_NORMAL, aliases};
        options.platformTicket = GC_PLATFORM_FAKE_TICKET_TEXT;
        options.platformAccountId = GC_PLATFORM_FAKE_ACCOUNT_TEXT;
        options.platformLinked = linked;
        m_portal = PeerPortalCreate(&m_portalAccounts, &options);
        GcPortalSetWebGate("web.invalid", PeerPortalPort(m_portal));
        OnGameThread([] {
            uint32_t error = 0;
            GcPortalInitialize(u"127.0.0.1", &error);
        });
    }
    // The two steps run in this order because the fake gives the request handle 70, its default,
    // and the delivery has to name that handle.
    void Ticket() {
        const size_t before = Records(213).size();
        OnGameThread([] { GcPlatformRequestTicket(); });
        OnGameThread([] { GcPlatformFakeDeliver(70, true); });
        ASSERT_TRUE(PumpUntil([&] { return Records(213).size() > before; }));
        ASSERT_EQ(Records(213).back().Word(0), 0u);
    }
    // Returns the error word of the new record 14, or ~0u if none arrives, a value that no test
    // here expects.
    uint32_t LoginPlatform(uint32_t mode, const wchar* name) {
        const size_t before = Records(14).size();
        OnGameThread([&] { GcLoginPlatform(mode, name); });
        if (!PumpUntil([&] { return Records(14).size() > before; })) return ~0u;
        return Records(14).back().Word(0);
    }
    // Goes through the whole list so that the latest login document wins. If none matches, the
    // body found by an earlier call is returned.
    std::string LastLoginBody() {
        for (const PeerPortalRequest& request : PeerPortalRequests(m_portal))
            if (request.line.find("/users/login.xml") != std::string::npos) m_body = request.body;
        return m_body;
    }

    GcPlatformFake m_fake;
    std::string m_body;
};

} // namespace

// Mode 0 asks for an existing account only and gets 11. Mode 1 may create one but needs a display
// name: without it the answer is 3061, with it the login succeeds. The steps build on each other,
// as the last login uses the account just created.
TEST_F(GcPlatformLoginTest, WithoutAGameAccountTheRoadIsElevenThenTheDisplayNameThenTheCreation) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(Ticket());

    EXPECT_EQ(LoginPlatform(0, nullptr), 11u);
    std::string body = LastLoginBody();
    EXPECT_NE(body.find("<LoginName>76561197960287930</LoginName>"), std::string::npos) << body;
    EXPECT_NE(body.find("<NoCreate />"), std::string::npos) << "an existing account only";
    EXPECT_EQ(body.find("1400a73c"), std::string::npos) << "the ticket travels encoded, as a password";

    EXPECT_EQ(LoginPlatform(1, nullptr), 3061u);
    EXPECT_EQ(LastLoginBody().find("<NoCreate />"), std::string::npos);

    EXPECT_EQ(LoginPlatform(1, u"Tarn & Holm"), 0u);
    body = LastLoginBody();
    EXPECT_NE(body.find("<LoginName>Tarn &amp; Holm</LoginName>"), std::string::npos) << body;
    OnGameThread([] { EXPECT_EQ(GcGetLoginType(), 2u) << "another provider than the portal"; });

    // Once created, the platform account logs in directly.
    EXPECT_EQ(LoginPlatform(0, nullptr), 0u);
}

TEST_F(GcPlatformLoginTest, ALinkedAccountLogsInAndALongDisplayNameIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(Ticket());
    EXPECT_EQ(LoginPlatform(0, nullptr), 0u);
    const size_t requests = PeerPortalRequests(m_portal).size();
    const std::u16string longName(64, u'n');
    EXPECT_EQ(LoginPlatform(1, longName.c_str()), GC_ERROR_TOO_LONG);
    // Gives a request that was wrongly sent time to reach the portal before the count is compared.
    Pump(3);
    EXPECT_EQ(PeerPortalRequests(m_portal).size(), requests) << "nothing went to the portal";
}

// The aliases come back in the portal's order, Second before First, and are not sorted.
TEST_F(GcPlatformLoginTest, SeveralGameAccountsAreKeptForTheChoice) {
    ASSERT_NO_FATAL_FAILURE(Start(true, {u"Second", u"First"}));
    ASSERT_NO_FATAL_FAILURE(Ticket());
    EXPECT_EQ(LoginPlatform(0, nullptr), 245u);
    wchar names[4][64];
    unsigned count = 0;
    // The count is read right after this call, which relies on OnGameThread returning only when
    // the function has run.
    OnGameThread([&] { count = GcGetAccountAliases(names, 4); });
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::u16string(names[0]), u"Second");
    EXPECT_EQ(std::u16string(names[1]), u"First");
    OnGameThread([&] { count = GcGetAccountAliases(names, 1); });
    EXPECT_EQ(count, 1u) << "never more than asked for";

    // The choice continues the same portal session to record 14.
    const size_t before = Records(14).size();
    OnGameThread([] { GcLoginWithAlias(u"First"); });
    ASSERT_TRUE(PumpUntil([&] { return Records(14).size() > before; }));
    EXPECT_EQ(Records(14).back().Word(0), 0u);
}

TEST_F(GcPlatformLoginTest, LinkAndLinkChoiceAndCreation) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(Ticket());
    OnGameThread([] { GcPlatformLinkAccount(); });
    const GcRecord link = WaitRecord(209);
    EXPECT_EQ(link.data.size(), 28u);
    EXPECT_EQ(link.Word(0), 253u);

    ASSERT_EQ(LoginPlatform(0, nullptr), 0u);
    // Starts at a value other than the expected 0, so a call that never ran cannot pass.
    int status = -2;
    OnGameThread([&] { status = GcSendPlatformLinkChoice(1); });
    EXPECT_EQ(status, 0) << "sent on the account connection";
    EXPECT_TRUE(PumpUntil([&] {
        const std::vector<uint32_t> received = PeerAuthReceived(m_peer);
        return std::find(received.begin(), received.end(), 38u) != received.end();
    }));
    const std::string choice = PeerAuthLast(m_peer, 38);
    // Four bytes of id and one of choice are the least the message can hold; the check also guards
    // the index below.
    ASSERT_GE(choice.size(), 5u);
    EXPECT_EQ((uint8_t)choice[4], 1u) << "the choice byte after the id";

    OnGameThread([] { GcCreateAccount(u"new@example.org", u"secret7"); });
    EXPECT_EQ(WaitRecord(13).Word(0), 84u) << "the account is made on the web site";
}
