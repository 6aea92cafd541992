// DiagTestsTest.cpp: whole runs of the diagnostic with scripted programs, the resolver's fake and a loopback
// HTTP peer: the report's sections and lines, the posts to the dialog, and a run cancelled in its first test.
#include "Net/DiagLib/DiagLocal.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Platform/Net/PlatResolverFake.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// An HTTP peer on 127.0.0.1: each connection gets the next answer once its request has arrived, then is
// closed.
class CHttpPeer {
public:
    // Binding to port 0 lets the system pick a free port, which getsockname then reads back. The
    // socket listens before the constructor returns, so a connect made at once waits in the
    // backlog even if Serve has not reached accept yet. The thread starts last because Serve uses
    // the answers and the listener.
    explicit CHttpPeer(std::vector<std::string> answers) : m_answers(std::move(answers)) {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, (sockaddr*)&addr, sizeof(addr));
        socklen_t length = sizeof(addr);
        getsockname(m_listener, (sockaddr*)&addr, &length);
        m_port = ntohs(addr.sin_port);
        listen(m_listener, 4);
        m_thread = std::thread([this] { Serve(); });
    }
    // Serve ends only after one connection per answer, so a test must cause at least as many
    // connections as it gives answers, or this join blocks. The listener stays open until then
    // because accept uses it.
    ~CHttpPeer() {
        m_thread.join();
        close(m_listener);
    }
    unsigned Port() const { return m_port; }
    std::vector<std::string> requests;

private:
    void Serve() {
        for (const std::string& answer : m_answers) {
            const int conn = accept(m_listener, nullptr, nullptr);
            std::string request;
            char buffer[512];
            // A request may arrive in pieces, so reading goes on until the empty line that ends
            // its headers. When the client closes early, what came is still recorded and answered.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(conn, buffer, sizeof(buffer), 0);
                if (got <= 0) break;
                request.append(buffer, (size_t)got);
            }
            // Recorded before the answer is sent, so a client that has its answer can rely on the
            // request being in the list.
            requests.push_back(request);
            // With MSG_NOSIGNAL, a client that has already gone gives an error here instead of a
            // SIGPIPE that would end the test program.
            send(conn, answer.data(), answer.size(), MSG_NOSIGNAL);
            // The close is what ends the HTTP step: its test event is set when the socket's last
            // notification comes. If the connection stayed open, each fetch would last the full 10
            // seconds of STEP_MS.
            close(conn);
        }
    }

    std::vector<std::string> m_answers;
    int m_listener;
    unsigned m_port = 0;
    std::thread m_thread;
};

struct Post {
    unsigned msg, a, b;
    bool operator==(const Post& o) const { return msg == o.msg && a == o.a && b == o.b; }
};

// What the test thread posts; waits for the run's last post.
class CPosts {
public:
    // Called on the "Diag" thread with the recorder as param, so the recorder must live until
    // DiagTestsStop has joined that thread.
    static void Proc(void* param, unsigned msg, unsigned a, unsigned b) {
        CPosts* self = (CPosts*)param;
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_posts.push_back({msg, a, b});
        self->m_changed.notify_all();
    }
    // A run posts DIAG_MSG_TEST around each test and exactly one other message, as its last, so
    // the first post of another kind means the end. The report is written before that post, so the
    // file can be read once this returns. There is no time limit.
    std::vector<Post> WaitEnd() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] {
            return !m_posts.empty() && m_posts.back().msg != DIAG_MSG_TEST;
        });
        return m_posts;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Post> m_posts;
};

// Binary mode keeps each CR as it stands in the file. A file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class DiagTestsTest : public ::testing::Test {
protected:
    // Commands and hosts are static in the diagnostic and outlast a run, so each test starts from
    // known ones. With no hosts, the three network tests leave only their headings and timing
    // lines.
    void SetUp() override {
        DiagSetCommand(0, {"echo", "adapter settings"});
        DiagSetCommand(1, {"sh", "-c", "echo connections; echo warning >&2; exit 3"});
        DiagSetCommand(DIAG_TEST_TRACE, {"sh", "-c", "echo hop $0"});
        for (unsigned test : {DIAG_TEST_HTTP, DIAG_TEST_SERVER, DIAG_TEST_TRACE}) DiagSetHosts(test, nullptr, 0);
    }
    // Empty lists bring back the system's tools and zeros the ports 6112 and 80. DiagSetHosts
    // asserts that no run exists, so a test must call DiagTestsStop before it ends.
    void TearDown() override {
        for (unsigned test : {0u, 1u, DIAG_TEST_TRACE}) DiagSetCommand(test, {});
        for (unsigned test : {DIAG_TEST_HTTP, DIAG_TEST_SERVER, DIAG_TEST_TRACE}) DiagSetHosts(test, nullptr, 0);
        DiagSetAppendHook(nullptr);
        DiagSetServerPorts(0, 0);
    }
    // Runs to the end; the report file's text.
    std::string RunAll(std::vector<Post>* posts) {
        CPosts recorder;
        DiagTestsStart(CPosts::Proc, &recorder, m_folder.Wide("NetworkDiag.log").c_str());
        *posts = recorder.WaitEnd();
        // Joins the test thread while the recorder it posts to still exists. The cancel inside
        // changes nothing now, as the last post has been made.
        DiagTestsStop();
        return ReadFile(m_folder.Native("NetworkDiag.log"));
    }

    COsTestFolder m_folder;
    CPlatResolverFake m_resolver;
};

TEST_F(DiagTestsTest, ACompleteRunWritesSixSectionsWithCrLfLines) {
    // Two answers for the two resolvable entries in the HTTP list: the first has a body to
    // extract, the second has none and must be reported as invalid.
    CHttpPeer peer({"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>198.51.100.4</body></html>",
                    "HTTP/1.1 200 OK\r\n\r\nno body here"});
    m_resolver.Add("echo.test", {0x7F000001});
    m_resolver.Add("trace.test", {0x7F000001, 0x7F000002});
    // The HTTP test asks its lookup for port 80, so the peer's own port has to travel inside the
    // host name. It then appears in the Host header too.
    const std::string web = "echo.test:" + std::to_string(peer.Port());
    const char* http[] = {"unknown.test", web.c_str(), web.c_str()};
    DiagSetHosts(DIAG_TEST_HTTP, http, 3);
    const char* server[] = {"echo.test"};
    DiagSetHosts(DIAG_TEST_SERVER, server, 1);
    const char* trace[] = {"trace.test"};
    DiagSetHosts(DIAG_TEST_TRACE, trace, 1);

    std::vector<Post> posts;
    const std::string report = RunAll(&posts);

    // Each test posts 0 when it starts and 1 when it ends, so six tests give twelve posts, and the
    // closing state makes thirteen.
    std::vector<Post> expected;
    for (unsigned test = 0; test < DIAG_TESTS; ++test) {
        expected.push_back({DIAG_MSG_TEST, test, 0});
        expected.push_back({DIAG_MSG_TEST, test, 1});
    }
    expected.push_back({DIAG_MSG_STATE, 2, 0});
    EXPECT_EQ(posts, expected);

    ASSERT_EQ(report.find("\r\r"), std::string::npos);
    for (size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1))
        ASSERT_EQ(report[at - 1], '\r') << "a line end without CR at " << at;
    EXPECT_EQ(report.rfind("Corvane diagnostic utility [", 0), 0u);
    const std::string separator(78, '=');
    const char* inOrder[] = {
        "= Gathering adapter settings\r\n",
        "*--> echo adapter settings <--*\r\nadapter settings\r\n",
        "Completed in ",
        "= Detecting network connections\r\n",
        "connections\r\n",
        "'sh -c echo connections; echo warning >&2; exit 3' exit code 3",
        "= Discovering external address\r\n",
        "unknown.test - address lookup failed\r\n",
        "198.51.100.4\r\n\r\n",
        "Invalid http response\r\n",
        "= Checking server connectivity\r\n",
        "echo.test\r\n",
        "= Tracing network paths\r\n",
        "hop 127.0.0.1\r\n",
        "hop 127.0.0.2\r\n",
        "= Running DirectX diagnostic\r\n",
        "not available",
        "= Result\r\n",
    };
    // Each search starts where the previous piece was found, which checks order as well as
    // presence. The two hops can be listed in order although their programs run at once, because
    // their outputs are appended in address order.
    size_t at = 0;
    for (const char* piece : inOrder) {
        const size_t found = report.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << report;
        at = found;
    }
    EXPECT_NE(report.find(separator + "\r\n= Result\r\n" + separator + "\r\n"), std::string::npos);
    // Checked apart from the ordered list: the error output has a reader thread of its own, so
    // this line may land before or after "connections".
    EXPECT_NE(report.find("warning\r\n"), std::string::npos);
    // Only the address and port are checked, since whatever listens on 6112 and 80 of the machine
    // decides between succeeded and failed.
    EXPECT_NE(report.find("     127.0.0.1:6112 - connect "), std::string::npos) << report;
    EXPECT_NE(report.find("       127.0.0.1:80 - connect "), std::string::npos) << report;
    const std::string end = "Test complete\r\n<EOF>\r\n";
    EXPECT_EQ(report.substr(report.size() - end.size()), end);
    ASSERT_EQ(peer.requests.size(), 2u);
    EXPECT_EQ(peer.requests[0], "GET /index.html HTTP/1.1\r\nHost: " + web + "\r\n\r\n");
}

// A port on 127.0.0.1 that accepts and at once closes what it accepted, and one where nothing listens.
class CClosingPeer {
public:
    CClosingPeer() {
        for (int* sock : {&m_listener, &m_refusing}) {
            *sock = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr = {};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(*sock, (sockaddr*)&addr, sizeof(addr));
            socklen_t length = sizeof(addr);
            getsockname(*sock, (sockaddr*)&addr, &length);
            (sock == &m_listener ? m_open : m_closed) = ntohs(addr.sin_port);
        }
        listen(m_listener, 4); // the other is bound, never listening: connects to it are refused
        // Takes exactly one connection, so the join in the destructor needs the test to connect
        // once to the open port. Closing at once can bring the closed notification while the other
        // connect is still pending, which must not end the step.
        m_thread = std::thread([this] { close(accept(m_listener, nullptr, nullptr)); });
    }
    ~CClosingPeer() {
        m_thread.join();
        close(m_listener);
        // Held until now so that the refusing port stays bound and no other program can start
        // listening on it during the test.
        close(m_refusing);
    }
    unsigned m_open = 0, m_closed = 0;

private:
    int m_listener, m_refusing;
    std::thread m_thread;
};

TEST_F(DiagTestsTest, TheConnectTestReportsEachAddressAndPort) {
    CClosingPeer peer;
    DiagSetServerPorts(peer.m_open, peer.m_closed);
    m_resolver.Add("server.test", {0x7F000001});
    const char* server[] = {"server.test", "nowhere.test"};
    DiagSetHosts(DIAG_TEST_SERVER, server, 2);
    std::vector<Post> posts;
    const std::string report = RunAll(&posts);
    char succeeded[64], failed[64];
    snprintf(succeeded, sizeof(succeeded), "%20s - connect succeeded\r\n",
             ("127.0.0.1:" + std::to_string(peer.m_open)).c_str());
    snprintf(failed, sizeof(failed), "%20s - connect failed\r\n",
             ("127.0.0.1:" + std::to_string(peer.m_closed)).c_str());
    const size_t host = report.find("server.test\r\n");
    ASSERT_NE(host, std::string::npos) << report;
    // Both searches start at the host's line because either attempt may end first.
    const size_t ok = report.find(succeeded, host), refused = report.find(failed, host);
    ASSERT_NE(ok, std::string::npos) << report;
    ASSERT_NE(refused, std::string::npos) << report;
    // Both attempts, then one empty line, then the next host.
    const size_t blank = report.find("\r\n\r\nnowhere.test - address lookup failed\r\n", host);
    ASSERT_NE(blank, std::string::npos) << report;
    // The empty line is written when the last pending attempt ends, so the later of the two lines
    // must still come before it.
    EXPECT_LT(std::max(ok, refused), blank);
}

TEST_F(DiagTestsTest, CancellingInTheFirstTestEndsTheReportAsCanceled) {
    // With exec, sleep replaces the shell, so ending the program leaves no child of it holding the
    // output pipes, which the readers read to their end.
    DiagSetCommand(0, {"sh", "-c", "echo partial; exec sleep 60"});
    CPosts recorder;
    // Why from the hook: the cancel comes once the program has certainly printed and is still running.
    DiagSetAppendHook([](const char* data, size_t bytes) {
        // The line end in the search matters: the report first gets the command line itself, which
        // contains "partial;" and must not trigger the cancel before the program has started.
        if (std::string(data, bytes).find("partial\n") != std::string::npos) DiagTestsCancel();
    });
    DiagTestsStart(CPosts::Proc, &recorder, m_folder.Wide("NetworkDiag.log").c_str());
    const std::vector<Post> posts = recorder.WaitEnd();
    DiagTestsStop();
    // The cancelled test still posts its end, because the flag is looked at again only before the
    // next test starts.
    const std::vector<Post> expected = {{DIAG_MSG_TEST, 0, 0}, {DIAG_MSG_TEST, 0, 1}, {DIAG_MSG_CANCELED, 0, 0}};
    EXPECT_EQ(posts, expected);
    const std::string report = ReadFile(m_folder.Native("NetworkDiag.log"));
    EXPECT_EQ(report.rfind("Corvane diagnostic utility [", 0), 0u);
    EXPECT_NE(report.find("partial\r\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("Detecting network connections"), std::string::npos);
    const std::string end = "= Result\r\n" + std::string(78, '=') + "\r\nTest canceled\r\n<EOF>\r\n";
    EXPECT_EQ(report.substr(report.size() - end.size()), end);
}

TEST_F(DiagTestsTest, AReportThatCannotBeWrittenIsLoggedAndTheRunStillEnds) {
    std::vector<Post> posts;
    CPosts recorder;
    // The folder "missing" does not exist, so saving fails. WriteReport only logs that, and the
    // run still ends with the complete state.
    DiagTestsStart(CPosts::Proc, &recorder, m_folder.Wide("missing\\NetworkDiag.log").c_str());
    posts = recorder.WaitEnd();
    DiagTestsStop();
    EXPECT_EQ(posts.back(), (Post{DIAG_MSG_STATE, 2, 0}));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Native("missing/NetworkDiag.log")));
}

} // namespace
