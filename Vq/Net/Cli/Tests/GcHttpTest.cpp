// The HTTP client against the portal peer on loopback: methods, headers, bodies, certificates, failures.
#include "Vq/Net/Cli/GcHttp.h"

#include "Net/Peers/PeerPortal.h"
#include "Vq/Net/Cli/Tests/GcWebTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// What the callback received, kept as a copy so that a test can read it after the request is over.
// A status of 0 and an empty body mean that the callback came without a response.
struct Answer {
    unsigned result;
    uint32_t status;
    std::string body;
};

// Runs as the request's callback, with the handoff in Request as its user pointer. The body is
// copied by its length, not up to a terminating zero, and before returning, so no pointer into the
// response is kept.
void OnDone(unsigned result, const GcWebResponse* response, void* user) {
    Answer answer = {result, 0, {}};
    if (response) {
        answer.status = response->status;
        answer.body.assign((const char*)response->body, response->bytes);
    }
    ((GcHandoff<Answer>*)user)->Put(answer);
}

class GcHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Why: a proxy from the environment would take loopback requests elsewhere.
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        unsetenv("HTTPS_PROXY");
        unsetenv("ALL_PROXY");
        unsetenv("all_proxy");
        GcWebInitialize();
    }
    // The client stops before the peer it talks to is destroyed. The authority file is set outside
    // the fixture, so it is cleared here to keep it out of the next test. A test that started no
    // peer leaves m_peer null.
    void TearDown() override {
        GcWebShutdown();
        GcWebSetCaFile(nullptr);
        if (m_peer) PeerPortalDestroy(m_peer);
    }
    void StartPeer(bool secure, EPeerPortalSwitch mode = PEER_PORTAL_NORMAL) {
        PeerPortalOptions options = {secure, mode, {}};
        m_peer = PeerPortalCreate(&m_accounts, &options);
    }
    // Turns the callback interface into a blocking call. The headers alternate name and value, and
    // the client is given the number of pairs: the four strings "Authorization", "Corva 0",
    // "X-Empty", "" count as 2.
    Answer Request(const char* host, bool secure, unsigned method, unsigned port, const char* path,
                   std::vector<const char*> headers, const std::string& body = {}) {
        void* copy = nullptr;
        // The bytes go over in a malloc block that is not freed here. An empty body passes null
        // with a size of 0.
        if (!body.empty()) {
            copy = malloc(body.size());
            memcpy(copy, body.data(), body.size());
        }
        GcHandoff<Answer> done;
        GcWebRequest(host, secure, method, port, path, (unsigned)headers.size() / 2, headers.data(),
                     (unsigned)body.size(), copy, OnDone, &done);
        // The callback holds the address of the local handoff, so the wait has to come before the
        // return.
        EXPECT_TRUE(done.Wait());
        return done.Values().at(0);
    }

    std::vector<PeerAuthAccount> m_accounts;
    PeerPortal* m_peer = nullptr;
};

TEST_F(GcHttpTest, GetCarriesHeadersLeavingOutEmptyValues) {
    StartPeer(false);
    const Answer answer = Request("127.0.0.1", false, GC_WEB_GET, PeerPortalPort(m_peer),
                                  "/Spawned/WebGate/session/create.xml",
                                  {"Authorization", "Corva 0", "X-Empty", ""});
    EXPECT_EQ(answer.result, 0u);
    EXPECT_EQ(answer.status, 200u);
    EXPECT_NE(answer.body.find("<Session>"), std::string::npos);
    const PeerPortalRequest request = PeerPortalRequests(m_peer).at(0);
    EXPECT_EQ(request.line, "GET /Spawned/WebGate/session/create.xml");
    EXPECT_EQ(request.authorization, "Corva 0");
    // Searches for the name alone, so a line with the name and a blank value would fail here too.
    EXPECT_EQ(request.head.find("X-Empty"), std::string::npos);
    EXPECT_NE(request.head.find("User-Agent: Vq/38153.0 (Linux)"), std::string::npos);
}

TEST_F(GcHttpTest, PostSendsTheWholeBodyAndReadsTheStatus) {
    StartPeer(false);
    const std::string body = "<Request>\n\t<LoginName>nobody</LoginName>\n</Request>\n";
    const Answer answer = Request("localhost", false, GC_WEB_POST, PeerPortalPort(m_peer),
                                  "/Spawned/WebGate/users/login.xml", {"Authorization", "Corva 1"}, body);
    EXPECT_EQ(answer.result, 0u);
    EXPECT_EQ(answer.status, 401u); // not the peer's session
    const PeerPortalRequest request = PeerPortalRequests(m_peer).at(0);
    EXPECT_EQ(request.line, "POST /Spawned/WebGate/users/login.xml");
    EXPECT_EQ(request.body, body);
}

TEST_F(GcHttpTest, AnEmptyBodyGivesZeroBytes) {
    StartPeer(false, PEER_PORTAL_EMPTY);
    const Answer answer = Request("127.0.0.1", false, GC_WEB_GET, PeerPortalPort(m_peer), "/x", {});
    EXPECT_EQ(answer.result, 0u);
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.body.size(), 0u);
}

TEST_F(GcHttpTest, HttpsPassesWithTheTrustedAuthorityOnly) {
    StartPeer(true);
    // Has to come before the first request, since the peer's certificate is accepted only through
    // this authority. Both the address and the name must pass with it.
    GcWebSetCaFile(PeerPortalCaFile(m_peer).c_str());
    for (const char* host : {"127.0.0.1", "localhost"}) {
        const Answer answer = Request(host, true, GC_WEB_GET, PeerPortalPort(m_peer),
                                      "/Spawned/WebGate/session/create.xml", {"Authorization", "Corva 0"});
        EXPECT_EQ(answer.result, 0u) << host;
        EXPECT_EQ(answer.status, 200u) << host;
    }

    GcWebSetCaFile(nullptr); // the system's store does not know the test authority
    GcLogWatch log;
    // Same peer and host as a request that passed above. Only the authority file differs, so the
    // failure comes from the certificate check.
    const Answer answer = Request("127.0.0.1", true, GC_WEB_GET, PeerPortalPort(m_peer), "/x", {});
    EXPECT_EQ(answer.result, 1u);
    EXPECT_TRUE(log.Saw(LOG_ERROR, u"Web request invalid certificate"));
}

TEST_F(GcHttpTest, FailuresCallBackWithOne) {
    // A port that refuses: bound, never listened on, closed.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zeroed address leaves the port at 0, which lets the system pick a free one. getsockname
    // then reads back which it was, in network byte order, hence the ntohs below.
    ASSERT_EQ(bind(socket, (sockaddr*)&address, sizeof(address)), 0);
    ASSERT_EQ(getsockname(socket, (sockaddr*)&address, &length), 0);
    close(socket);

    GcLogWatch log;
    EXPECT_EQ(Request("127.0.0.1", false, GC_WEB_GET, ntohs(address.sin_port), "/x", {}).result, 1u);
    EXPECT_TRUE(log.Saw(LOG_ERROR, u"Web request error"));
    // Plain HTTP leaves this machine never: refused before any connection.
    EXPECT_EQ(Request("portal.example.invalid", false, GC_WEB_POST, 0, "/x", {}, "secret").result, 1u);
    EXPECT_TRUE(log.Saw(LOG_ERROR, u"plain HTTP to portal.example.invalid refused"));
}

TEST(GcHttpLoopback, TellsLoopbackHosts) {
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {{"127.0.0.1", true}, {"127.1.2.3", true}, {"localhost", true}, {"::1", true},
                 {"[::1]", true},     {"128.0.0.1", false}, {"127.0.0.1.example.com", false},
                 {"localhost.example.com", false}, {"", false}, {"10.0.0.1", false}};
    for (const auto& entry : cases) EXPECT_EQ(GcWebIsLoopbackHost(entry.host), entry.loopback) << entry.host;
}

} // namespace
