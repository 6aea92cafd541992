// The portal's operations against the portal peer, its reply scanner and its reduction of HTTP answers.
#include "Vq/Net/Cli/GcPortal.h"

#include "Net/Peers/PeerPortal.h"
#include "Vq/Net/Cli/Tests/GcWebTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Tests the portal client in two parts: its operations over HTTP against a portal peer, and its
// reply parsing and error reduction as plain functions on literal text. In the first part an
// operation returns before its result is known; the result comes as a notice, which OnNotify
// copies into a GcHandoff and the test collects with Next. Start has to run before the first
// operation, and Next once for each notice, in order. The peer also records the requests it
// received, so the tests can check the exact documents sent as well as the answers.
struct Notice {
    uint32_t type;
    unsigned bytes;
    GcPortalDetail detail;
    uint32_t authType;
    std::vector<uint8_t> token;
    std::vector<std::u16string> aliases;
};

// Copies everything the test needs out of the record, so that a notice does not depend on the
// record's memory after the call returns. The type decides which struct the record is read as.
void OnNotify(uint32_t type, unsigned bytes, const void* record, void* user) {
    Notice notice = {type, bytes, {}, 0, {}, {}};
    // The record types read here start with the same 8-byte detail, so it can be copied before the
    // type is looked at.
    memcpy(&notice.detail, record, sizeof(notice.detail));
    if (type == PORTAL_NOTIFY_SECOND_STEP) notice.authType = ((const GcPortalSecondStep*)record)->authType;
    if (type == PORTAL_NOTIFY_TOKEN) {
        const auto* token = (const GcPortalToken*)record;
        notice.token.assign(token->token, token->token + 16);
    }
    if (type == PORTAL_NOTIFY_GAME_ACCOUNTS) {
        const auto* accounts = (const GcPortalAccounts*)record;
        // The record holds pointers to the alias texts, so the texts themselves are copied, not
        // the pointers.
        for (uint32_t i = 0; i < accounts->count; ++i) notice.aliases.push_back(accounts->aliases[i]);
    }
    ((GcHandoff<Notice>*)user)->Put(notice);
}

class GcPortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy set in the environment would receive the requests in place of the peer on this
        // machine.
        unsetenv("http_proxy");
        unsetenv("all_proxy");
        unsetenv("ALL_PROXY");
        PeerAuthAccount account = {};
        // The id and the token get different bytes, 10 to 1F and A0 to AF in hex, so mixing them
        // up cannot go unnoticed.
        for (int i = 0; i < 16; ++i) {
            account.userId[i] = (uint8_t)(0x10 + i);
            account.token[i] = (uint8_t)(0xA0 + i);
        }
        account.loginName = u"player@example.com";
        // The letter outside ASCII shows which encoding is used: in UTF-8 it is the two bytes C3
        // 9F, which makes the password 8 bytes and its Base64 form cGHDn3dvcmQ=.
        account.password = u"pa\u00dfword";
        m_accounts.push_back(account);
    }
    // The operations are ended and the web client is shut down first, so that no notice can reach
    // m_notices while the rest is taken apart. The receive time-out is global and is put back for
    // the next test. The peer goes last, after the client that talks to it.
    void TearDown() override {
        GcPortalAbort();
        GcWebShutdown();
        GcWebSetReceiveTimeout(0);
        GcPortalSetNotify(nullptr, nullptr);
        GcPortalFreeAliases();
        if (m_peer) PeerPortalDestroy(m_peer);
    }
    // A port other than 0 replaces the peer's own port, which lets a test point the client at a
    // place where nobody listens.
    void Start(EPeerPortalSwitch mode, unsigned port = 0,
               std::vector<std::u16string> aliases = {u"Main", u"Second\u00e9"}) {
        PeerPortalOptions options = {false, mode, std::move(aliases)};
        m_peer = PeerPortalCreate(&m_accounts, &options);
        GcPortalSetWebGate("web.invalid", port ? port : PeerPortalPort(m_peer));
        // Starts at 99 so that the 0 checked below must have been written by the call.
        uint32_t error = 99;
        ASSERT_EQ(GcPortalInitialize(u"127.0.0.1", &error), 1);
        EXPECT_EQ(error, 0u);
        GcPortalSetNotify(OnNotify, &m_notices);
    }
    // The next notice (waiting for it by handshake).
    Notice Next() {
        // m_seen counts the notices already taken, so raising it first waits for the next one even
        // if several have arrived. If the wait fails, the test is marked failed and an empty
        // notice is returned, so the caller does not read past the end.
        EXPECT_TRUE(m_notices.Wait(++m_seen));
        const std::vector<Notice> all = m_notices.Values();
        return all.size() >= m_seen ? all[m_seen - 1] : Notice{};
    }
    Notice LogIn(const wchar* name = u"player@example.com", const wchar* password = u"pa\u00dfword") {
        GcPortalLogin(name, password);
        return Next();
    }

    std::vector<PeerAuthAccount> m_accounts;
    PeerPortal* m_peer = nullptr;
    GcHandoff<Notice> m_notices;
    size_t m_seen = 0;
};

TEST_F(GcPortalTest, LoginThenGameAccountsThenToken) {
    Start(PEER_PORTAL_NORMAL);
    const Notice login = LogIn();
    EXPECT_EQ(login.type, PORTAL_NOTIFY_LOGIN);
    EXPECT_EQ(login.bytes, 8u);
    EXPECT_EQ(login.detail.error, 0u);
    uint8_t userId[16];
    GcGetPortalUserId(userId);
    EXPECT_EQ(0, memcmp(userId, m_accounts[0].userId, 16));

    // The login has to come first: the requests for the accounts and the token are sent under the
    // session it opened.
    GcPortalGetGameAccounts(u"vq1");
    const Notice accounts = Next();
    EXPECT_EQ(accounts.type, PORTAL_NOTIFY_GAME_ACCOUNTS);
    EXPECT_EQ(accounts.detail.error, 0u);
    EXPECT_EQ(accounts.aliases, (std::vector<std::u16string>{u"Main", u"Second\u00e9"}));

    GcPortalGetToken(u"vq1", u"Main");
    const Notice token = Next();
    EXPECT_EQ(token.type, PORTAL_NOTIFY_TOKEN);
    EXPECT_EQ(token.bytes, 24u);
    EXPECT_EQ(token.detail.error, 0u);
    EXPECT_EQ(token.token, std::vector<uint8_t>(m_accounts[0].token, m_accounts[0].token + 16));

    const std::vector<PeerPortalRequest> requests = PeerPortalRequests(m_peer);
    // Four requests for three operations, because the login first creates a session with a request
    // of its own.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].line, "GET /Spawned/WebGate/session/create.xml");
    // No session exists yet at this point, so the header carries 0 in its place.
    EXPECT_EQ(requests[0].authorization, "Corva 0");
    EXPECT_EQ(requests[1].line, "POST /Spawned/WebGate/users/login.xml");
    // The password travels as Base64 of its UTF-8 bytes, never as it stands.
    EXPECT_EQ(requests[1].body, "<Request>\n\t<GameCode>vq1</GameCode>\n\t<LoginName>player@example.com</LoginName>\n"
                                "\t<Provider>Portal</Provider>\n\t<Password>cGHDn3dvcmQ=</Password>\n</Request>\n");
    EXPECT_EQ(requests[2].body, "<Request>\n\t<GameCode>vq1</GameCode>\n</Request>\n");
    EXPECT_EQ(requests[3].body,
              "<Request>\n\t<GameCode>vq1</GameCode>\n\t<AccountAlias>Main</AccountAlias>\n</Request>\n");
    // The token request carries the same session as the login request, and the check below makes
    // sure that it is a real one and not the 0 of the first request.
    EXPECT_EQ(requests[3].authorization, requests[1].authorization);
    EXPECT_EQ(requests[1].authorization.rfind("Corva S", 0), 0u);
}

TEST_F(GcPortalTest, SecondStepTypeThenOneTimeCode) {
    Start(PEER_PORTAL_TOTP);
    const Notice step = LogIn();
    EXPECT_EQ(step.type, PORTAL_NOTIFY_SECOND_STEP);
    // The 8 bytes of detail and the 4-byte type of the second step.
    EXPECT_EQ(step.bytes, 12u);
    EXPECT_EQ(step.detail.error, 0u);
    EXPECT_EQ(step.authType, 5u);

    // The login is still open after the second-step notice, and the code completes it, so the next
    // notice is the login's own. The true adds the AllowlistIp element; with false it is left out.
    GcPortalSubmitOtp(u"123456", true);
    const Notice login = Next();
    EXPECT_EQ(login.type, PORTAL_NOTIFY_LOGIN);
    EXPECT_EQ(login.detail.error, 0u);
    EXPECT_EQ(PeerPortalRequests(m_peer).back().body,
              "<Request>\n\t<Otp>123456</Otp>\n\t<AllowlistIp/>\n</Request>\n");
}

// Texts holding markup stay text: each request still parses to its own fields, the text escaped within one.
TEST_F(GcPortalTest, MarkupInTextsStaysText) {
    Start(PEER_PORTAL_TOTP);
    EXPECT_EQ(LogIn(u"a</LoginName><x>&\"'@example.com").detail.error,
              13u); // no such player; the document counts
    ASSERT_EQ(LogIn().type, PORTAL_NOTIFY_SECOND_STEP);
    GcPortalSubmitOtp(u"1</Otp><x>", false);
    ASSERT_EQ(Next().detail.error, 0u);
    GcPortalGetGameAccounts(u"vq1<x/>");
    Next();
    GcPortalGetToken(u"vq1", u"</AccountAlias><x>");
    Next();

    // Each login sends two requests here, the session and the document. The refused login is
    // therefore 0 and 1, the accepted one 2 and 3, and the code, the accounts and the token follow
    // as 4, 5 and 6, seven in all.
    const struct {
        size_t request;                                          // index in the peer's requests
        std::vector<std::pair<std::string, std::string>> fields; // the root's children: name, raw content
    } cases[] = {
        {1,
         {{"GameCode", "vq1"},
          {"LoginName", "a&lt;/LoginName&gt;&lt;x&gt;&amp;&quot;&apos;@example.com"},
          {"Provider", "Portal"},
          {"Password", "cGHDn3dvcmQ="}}},
        {4, {{"Otp", "1&lt;/Otp&gt;&lt;x&gt;"}}},
        {5, {{"GameCode", "vq1&lt;x/&gt;"}}},
        {6, {{"GameCode", "vq1"}, {"AccountAlias", "&lt;/AccountAlias&gt;&lt;x&gt;"}}},
    };
    const std::vector<PeerPortalRequest> requests = PeerPortalRequests(m_peer);
    ASSERT_EQ(requests.size(), 7u);
    for (const auto& entry : cases) {
        const std::string& body = requests[entry.request].body;
        SCOPED_TRACE(body);
        const char* cursor = body.data();
        GcPortalElement root;
        // The reader moves the cursor past the element it has read, and name and content point
        // into the body, which therefore has to outlive them.
        ASSERT_TRUE(GcPortalReadElement(&cursor, body.data() + body.size(), &root));
        EXPECT_EQ(std::string(root.name, root.nameChars), "Request");
        std::vector<std::pair<std::string, std::string>> fields;
        const char* children = root.content;
        GcPortalElement child;
        // Collects the root's children until no further element can be read. Markup that was not
        // escaped would show up as an extra child or as cut content. For a self-closing tag the
        // content begins right after "/>", so the character two before it is the slash; an empty
        // pair such as <A></A> has a letter there and is kept.
        while (GcPortalReadElement(&children, root.content + root.contentChars, &child))
            if (child.contentChars || child.content[-2] != '/') // self-closing flags such as <NoSync /> aside
                fields.emplace_back(std::string(child.name, child.nameChars),
                                    std::string(child.content, child.contentChars));
        EXPECT_EQ(fields, entry.fields);
    }
}

// An alias arrives escaped in the reply, reaches the player as its text, and goes back escaped once.
TEST_F(GcPortalTest, AliasesRoundTripTheirEscapes) {
    // The peer puts the alias into its reply as given, so the text here is already in its escaped
    // form.
    Start(PEER_PORTAL_NORMAL, 0, {u"R&amp;D &lt;1&gt; &quot;&apos;"});
    ASSERT_EQ(LogIn().detail.error, 0u);
    GcPortalGetGameAccounts(u"vq1");
    const Notice accounts = Next();
    EXPECT_EQ(accounts.aliases, (std::vector<std::u16string>{u"R&D <1> \"'"}));
    GcPortalGetToken(u"vq1", u"R&D <1> \"'");
    EXPECT_EQ(Next().detail.error, 0u);
    EXPECT_EQ(PeerPortalRequests(m_peer).back().body,
              "<Request>\n\t<GameCode>vq1</GameCode>\n\t<AccountAlias>R&amp;D &lt;1&gt; "
              "&quot;&apos;</AccountAlias>\n"
              "</Request>\n");
}

TEST_F(GcPortalTest, FailuresOfTheLoginReachTheRecord) {
    // The detail lists error, server, module and line in that order. An answer without a usable
    // Error element has only the error set, and the other three stay 0.
    const struct {
        EPeerPortalSwitch mode;
        const wchar* password;
        GcPortalDetail detail;
    } cases[] = {
        {PEER_PORTAL_ERROR_ELEMENT, u"pa\u00dfword", {42, 7, 16, 0xFFFF}},
        {PEER_PORTAL_CLIENT_ERROR, u"pa\u00dfword", {243, 0, 0, 0}},
        {PEER_PORTAL_NOT_FOUND, u"pa\u00dfword", {52, 0, 0, 0}},
        {PEER_PORTAL_SERVER_ERROR, u"pa\u00dfword", {48, 0, 0, 0}},
        {PEER_PORTAL_WRONG_ROOT, u"pa\u00dfword", {243, 0, 0, 0}},
        {PEER_PORTAL_EMPTY, u"pa\u00dfword", {243, 0, 0, 0}},
        {PEER_PORTAL_NORMAL, u"wrong", {13, 1, 2, 3}}, // the peer's own error for a bad password
    };
    // One peer serves all the cases and only its mode changes, so the test also shows that a
    // failed login does not stop the next one from starting.
    Start(PEER_PORTAL_NORMAL);
    for (const auto& entry : cases) {
        PeerPortalSetMode(m_peer, entry.mode);
        const Notice notice = LogIn(u"player@example.com", entry.password);
        EXPECT_EQ(notice.type, PORTAL_NOTIFY_LOGIN) << entry.mode;
        EXPECT_EQ(notice.detail.error, entry.detail.error) << entry.mode;
        EXPECT_EQ(notice.detail.server, entry.detail.server) << entry.mode;
        EXPECT_EQ(notice.detail.module, entry.detail.module) << entry.mode;
        EXPECT_EQ(notice.detail.line, entry.detail.line) << entry.mode;
    }
}

TEST_F(GcPortalTest, NoAnswerGives58) {
    // Binding to port 0 lets the system choose a free port. The socket never listens and is closed
    // again, so a connection to that port is refused.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(socket, (sockaddr*)&address, sizeof(address)), 0);
    ASSERT_EQ(getsockname(socket, (sockaddr*)&address, &length), 0);
    close(socket);
    // The peer runs all the same, but the client is sent to the closed port and gets no answer
    // there.
    Start(PEER_PORTAL_NORMAL, ntohs(address.sin_port));
    const Notice notice = LogIn();
    EXPECT_EQ(notice.type, PORTAL_NOTIFY_LOGIN);
    EXPECT_EQ(notice.detail.error, 58u);
}

TEST_F(GcPortalTest, AbortDuringTheTokenEndsTheSession) {
    Start(PEER_PORTAL_HOLD_TOKEN);
    ASSERT_EQ(LogIn().detail.error, 0u);
    GcPortalGetToken(u"vq1", u"Main");
    // Session, login and token make three requests. Waiting for the third ensures that the abort
    // meets a token request the peer is already holding, not one that is still to be sent.
    ASSERT_TRUE(PeerPortalWaitRequests(m_peer, 3, 30000));
    GcPortalAbort();
    const Notice aborted = Next();
    EXPECT_EQ(aborted.type, PORTAL_NOTIFY_TOKEN);
    EXPECT_EQ(aborted.detail.error, 1u);

    // The abort ended the session, so later operations are refused with the same error 1. They
    // still post a notice of their own type, and a caller waiting for one is not left hanging.
    GcPortalGetToken(u"vq1", u"Main");
    const Notice refused = Next();
    EXPECT_EQ(refused.type, PORTAL_NOTIFY_TOKEN);
    EXPECT_EQ(refused.detail.error, 1u);
    GcPortalGetGameAccounts(u"vq1");
    EXPECT_EQ(Next().detail.error, 1u);

    // The held reply arrives after the abort and is dropped: shutting the client down finds no more notices.
    PeerPortalRelease(m_peer);
    // The shutdown comes before the count, so a late notice from the released reply would already
    // be in the list. m_seen is the number of notices taken, and equality means there was no
    // other.
    GcWebShutdown();
    EXPECT_EQ(m_notices.Values().size(), m_seen);
}

TEST_F(GcPortalTest, ATokenThatNeverComesEndsWith58AtTheReceiveTimeOut) {
    // Shortens the wait for a held reply; TearDown sets it back to 0.
    GcWebSetReceiveTimeout(1);
    Start(PEER_PORTAL_HOLD_TOKEN);
    ASSERT_EQ(LogIn().detail.error, 0u);
    GcPortalGetToken(u"vq1", u"Main");
    const Notice notice = Next();
    EXPECT_EQ(notice.type, PORTAL_NOTIFY_TOKEN);
    // The same error as for a refused connection: the record does not tell a reply that came too
    // late from a server that could not be reached.
    EXPECT_EQ(notice.detail.error, 58u);
    // Lets the peer finish the reply it is holding before it is destroyed.
    PeerPortalRelease(m_peer);
}

TEST_F(GcPortalTest, DomainLoginWithoutPasswordUsesTheSystemLogin) {
    Start(PEER_PORTAL_NORMAL);
    // The platform has no NTLM package: the stand-in refuses, and the login ends with 48.
    const Notice notice = LogIn(u"dom\\user;x", u"");
    EXPECT_EQ(notice.type, PORTAL_NOTIFY_LOGIN);
    EXPECT_EQ(notice.detail.error, 48u);
    EXPECT_EQ(PeerPortalRequests(m_peer).size(), 1u); // the session only; no login document was sent
}

// ---- The reply scanner and the reduction of HTTP answers ----

TEST(GcPortalReply, FieldsAreDirectChildrenOfReply) {
    // The root matches in either case, but the field name must match exactly. White space may come
    // before the root, other text may not. A self-closing field is found with an empty value,
    // which differs from not found. Nested elements of the same name are matched by depth, so the
    // outer A yields "<A>in</A>", and a field deeper than the root's children is not seen. A root
    // without its end tag fails the search even when the field itself is complete.
    const struct {
        const char* body;
        const char* field;
        const char* value; // null: not found
    } cases[] = {
        {"<Reply><UserId>abc</UserId></Reply>", "UserId", "abc"},
        {" \r\n\t<rEPLY>\n <A>1</A>\n <UserId>x y</UserId></rEPLY>", "UserId", "x y"},
        {"<Reply><UserId/></Reply>", "UserId", ""},
        {"<Reply><NoCreate /><UserId>v</UserId></Reply>", "UserId", "v"},
        {"<Reply><A><A>in</A></A><B>b</B></Reply>", "B", "b"},
        {"<Reply><A><A>in</A></A></Reply>", "A", "<A>in</A>"},
        {"<Reply><A><UserId>deep</UserId></A></Reply>", "UserId", nullptr},
        {"<Reply><userid>case</userid></Reply>", "UserId", nullptr},
        {"<Answer><UserId>abc</UserId></Answer>", "UserId", nullptr},
        {"<Reply><UserId>abc</UserId>", "UserId", nullptr},
        {"<Reply><UserId>abc</Reply>", "UserId", nullptr},
        {"text<Reply><UserId>abc</UserId></Reply>", "UserId", nullptr},
        {"<Reply", "UserId", nullptr},
        {"", "UserId", nullptr},
    };
    for (const auto& entry : cases) {
        // The starting text makes a match that leaves the buffer alone fail the comparison, above
        // all where an empty value is expected.
        char value[64] = "untouched";
        const bool found = GcPortalReplyField(entry.body, (unsigned)strlen(entry.body), entry.field, value,
                                              sizeof(value));
        EXPECT_EQ(found, entry.value != nullptr) << entry.body;
        if (entry.value && found) EXPECT_STREQ(value, entry.value) << entry.body;
    }
}

// A buffer of 5 takes 4 characters and the terminator, so "0123456789" becomes "0123". The cut is
// not reported: the call still returns true.
TEST(GcPortalReply, LongFieldsAreCut) {
    const char body[] = "<Reply><Session>0123456789</Session></Reply>";
    char value[5];
    // The length leaves out the terminator that sizeof counts for a string literal.
    ASSERT_TRUE(GcPortalReplyField(body, sizeof(body) - 1, "Session", value, sizeof(value)));
    EXPECT_STREQ(value, "0123");
}

TEST(GcPortalReply, HttpAnswersReduceToDetails) {
    const struct {
        unsigned result;
        uint32_t status;
        const char* body;
        GcPortalDetail detail;
    } cases[] = {
        {0, 200, "<Reply/>", {0, 0, 0, 0}},
        {0, 204, "", {0, 0, 0, 0}},
        {0, 404, "<Error code=\"42\"/>", {52, 0, 0, 0}},
        {0, 400, "plain", {243, 0, 0, 0}},
        {0, 403, "<Error code=\"42\"/>", {42, 0, 0, 0}},
        {0, 403, "<error code='0x2A' server=7 module=\"65537\" line=\"-2\"/>", {42, 7, 1, 0xFFFE}},
        {0, 409, "<Error code=\"4x\" server=\"\" line=\"3\"></Error>", {243, 0, 0, 3}},
        {0, 409, "<Errors code=\"42\"/>", {243, 0, 0, 0}},
        {0, 409, "<Other/><Error code=\"42\"/>", {243, 0, 0, 0}},
        {0, 500, "<Error code=\"42\"/>", {48, 0, 0, 0}},
        {0, 599, "", {48, 0, 0, 0}},
        {0, 302, "", {243, 0, 0, 0}},
        {0, 100, "", {243, 0, 0, 0}},
        {1, 0, nullptr, {58, 0, 0, 0}},
    };
    for (const auto& entry : cases) {
        const GcWebResponse response = {entry.status, entry.body ? (uint32_t)strlen(entry.body) : 0,
                                        (const uint8_t*)entry.body};
        // Filled with nines so that a field the call leaves unset shows up where 0 is expected.
        GcPortalDetail detail = {9, 9, 9, 9};
        // A result other than 0 means there was no HTTP answer, so the response is passed as null
        // and must not be read.
        GcPortalResultToDetail(entry.result, entry.result ? nullptr : &response, &detail);
        EXPECT_EQ(detail.error, entry.detail.error) << entry.status << " " << (entry.body ? entry.body : "");
        EXPECT_EQ(detail.server, entry.detail.server) << entry.body;
        EXPECT_EQ(detail.module, entry.detail.module) << entry.body;
        EXPECT_EQ(detail.line, entry.detail.line) << entry.body;
    }
}

} // namespace
