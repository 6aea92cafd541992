// PlatSocketTest.cpp: the sockets' completions on 127.0.0.1 (each operation completes once, closing completes
// what is pending) and the resolver's thread (cancels, numeric names without a name server).
#include "Platform/Net/PlatSocket.h"
#include "Platform/Net/PlatResolver.h"

#include "Platform/Kernel/PlatCompletion.h"
#include "Platform/Kernel/PlatEvent.h"
#include "Platform/Net/PlatResolverLocal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr unsigned WAIT_MS = 5000;

// A connected pair: one end through the layer, the other a plain blocking socket.
class PlatSocketTest : public testing::Test {
protected:
    void SetUp() override {
        m_queue.Open();
        int error = 0;
        m_listener = PlatSocketCreate(&error);
        ASSERT_TRUE(m_listener);
        ASSERT_TRUE(PlatSocketBind(m_listener, htonl(INADDR_LOOPBACK), 0, &error));
        ASSERT_TRUE(PlatSocketListen(m_listener, 4, &m_ready, &error));
        uint32_t addr;
        ASSERT_TRUE(PlatSocketGetLocal(m_listener, &addr, &m_port));
    }
    void TearDown() override {
        PlatSocketClose(m_listener);
        m_queue.Close();
    }

    // Connects a new layer socket to the listener and accepts it as a plain socket.
    PlatSocket* Connect(int* peer) {
        int error = 0;
        PlatSocket* sock = PlatSocketCreate(&error);
        PlatSocketAttach(sock, &m_queue, this);
        EXPECT_TRUE(PlatSocketConnect(sock, htonl(INADDR_LOOPBACK), m_port, "hi", 2, &m_connectOp, &error));
        PlatCompletion done;
        EXPECT_TRUE(m_queue.Wait(WAIT_MS, &done));
        EXPECT_EQ(done.op, &m_connectOp);
        EXPECT_EQ(done.bytes, 2u);
        EXPECT_TRUE(PlatSocketIsConnected(sock));
        EXPECT_TRUE(m_ready.Wait(WAIT_MS));
        uint32_t addr;
        uint16_t port;
        PlatSocket* accepted = PlatSocketAccept(m_listener, &addr, &port, &error);
        EXPECT_TRUE(accepted);
        *peer = dup(PlatSocketDescriptor(accepted));
        PlatSocketClose(accepted);
        // The close left the shared socket resetting; the peer ends in order unless a test says otherwise.
        const linger orderly = {0, 0};
        setsockopt(*peer, SOL_SOCKET, SO_LINGER, &orderly, sizeof(orderly));
        return sock;
    }

    CPlatCompletionQueue m_queue;
    CPlatEvent m_ready{false};
    PlatSocket* m_listener = nullptr;
    uint16_t m_port = 0;
    int m_connectOp = 0;
};

} // namespace

TEST_F(PlatSocketTest, PendingReadCompletesWhenDataComes) {
    int peer;
    PlatSocket* sock = Connect(&peer);
    char greeting[2];
    ASSERT_EQ(recv(peer, greeting, 2, 0), 2);
    char buffer[16];
    int readOp;
    ASSERT_TRUE(PlatSocketRead(sock, buffer, sizeof(buffer), &readOp));
    PlatCompletion done;
    EXPECT_FALSE(m_queue.Wait(0, &done)); // nothing there yet
    ASSERT_EQ(send(peer, "abc", 3, 0), 3);
    ASSERT_TRUE(m_queue.Wait(WAIT_MS, &done));
    EXPECT_EQ(done.op, &readOp);
    EXPECT_EQ(done.key, this);
    EXPECT_EQ(std::string(buffer, done.bytes), "abc");

    close(peer); // an orderly end reads as 0 bytes without an error
    ASSERT_TRUE(PlatSocketRead(sock, buffer, sizeof(buffer), &readOp));
    ASSERT_TRUE(m_queue.Wait(WAIT_MS, &done));
    EXPECT_EQ(done.bytes, 0u);
    EXPECT_EQ(PlatSocketReadError(sock), 0);
    PlatSocketClose(sock);
}

TEST_F(PlatSocketTest, ReceiveTakesWhatHasArrivedWithoutWaiting) {
    int peer;
    PlatSocket* sock = Connect(&peer);
    char greeting[2];
    ASSERT_EQ(recv(peer, greeting, 2, 0), 2);
    char buffer[16];
    int error = -1;
    EXPECT_EQ(PlatSocketReceive(sock, buffer, sizeof(buffer), &error), 0); // nothing yet
    ASSERT_EQ(send(peer, "abcde", 5, 0), 5);
    int got = 0;
    // The bytes are in the system's buffer once send returned on loopback; poll only for the scheduler.
    for (int i = 0; i < 1000 && got == 0; ++i) got = PlatSocketReceive(sock, buffer, 3, &error);
    EXPECT_EQ(std::string(buffer, size_t(got)), "abc");
    EXPECT_EQ(PlatSocketReceive(sock, buffer, sizeof(buffer), &error), 2);
    close(peer); // an orderly end: -1 with no error
    int end = 0;
    for (int i = 0; i < 1000 && end == 0; ++i) end = PlatSocketReceive(sock, buffer, sizeof(buffer), &error);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(error, 0);
    PlatSocketClose(sock);
}

TEST_F(PlatSocketTest, CloseCompletesWhatIsPendingOnce) {
    int peer;
    PlatSocket* sock = Connect(&peer);
    char buffer[16];
    int readOp, writeOp;
    ASSERT_TRUE(PlatSocketRead(sock, buffer, sizeof(buffer), &readOp));
    // More than the system takes while the peer reads nothing: the write stays pending.
    const std::string big(8 << 20, 'x');
    ASSERT_TRUE(PlatSocketWrite(sock, big.data(), (unsigned)big.size(), &writeOp));
    PlatCompletion done;
    EXPECT_FALSE(m_queue.Wait(0, &done));

    PlatSocketClose(sock);
    unsigned reads = 0, writes = 0;
    while (m_queue.Wait(0, &done)) {
        if (done.op == &readOp) {
            ++reads;
            EXPECT_EQ(done.bytes, 0u);
        }
        if (done.op == &writeOp) {
            ++writes;
            EXPECT_LT(done.bytes, big.size());
        }
    }
    EXPECT_EQ(reads, 1u);
    EXPECT_EQ(writes, 1u);
    close(peer);
}

TEST_F(PlatSocketTest, RefusedConnectCompletesUnconnected) {
    int error = 0;
    PlatSocket* sock = PlatSocketCreate(&error);
    PlatSocketAttach(sock, &m_queue, this);
    // The listener's port once it is gone.
    PlatSocket* gone = PlatSocketCreate(&error);
    ASSERT_TRUE(PlatSocketBind(gone, htonl(INADDR_LOOPBACK), 0, &error));
    uint32_t addr;
    uint16_t port;
    ASSERT_TRUE(PlatSocketGetLocal(gone, &addr, &port));
    PlatSocketClose(gone);
    int op;
    if (PlatSocketConnect(sock, htonl(INADDR_LOOPBACK), port, nullptr, 0, &op, &error)) {
        PlatCompletion done;
        ASSERT_TRUE(m_queue.Wait(WAIT_MS, &done));
        EXPECT_EQ(done.op, &op);
        EXPECT_EQ(done.bytes, 0u);
    } else {
        EXPECT_EQ(error, ECONNREFUSED); // refused at once: nothing is posted
    }
    EXPECT_FALSE(PlatSocketIsConnected(sock));
    PlatSocketClose(sock);
}

TEST_F(PlatSocketTest, AcceptWithNothingPendingSaysSo) {
    uint32_t addr;
    uint16_t port;
    int error = 0;
    EXPECT_EQ(PlatSocketAccept(m_listener, &addr, &port, &error), nullptr);
    EXPECT_EQ(error, EAGAIN);
}

namespace {

struct ResolveLog {
    std::atomic<unsigned> calls{0};
    std::atomic<int> error{-1};
    std::atomic<uint32_t> first{0};
    CPlatEvent done{true};
};

void NoteAnswer(void* param, const PlatResolveAnswer* answer) {
    ResolveLog* log = (ResolveLog*)param;
    log->error.store(answer->error);
    log->first.store(answer->count ? answer->addrs[0] : 0);
    log->calls.fetch_add(1);
    log->done.Set();
}

CPlatEvent s_gate{true};
int GatedResolve(const char* host, uint32_t* addrs, unsigned, unsigned* count) {
    s_gate.Wait(PLAT_WAIT_INFINITE);
    addrs[0] = htonl(0x01020304);
    *count = std::string(host) == "known" ? 1 : 0;
    return *count ? 0 : EAI_NONAME;
}

} // namespace

TEST(PlatResolver, NumericNameNeedsNoNameServer) {
    PlatResolverSetProc(nullptr);
    ResolveLog log;
    ASSERT_NE(PlatResolveStart("127.0.0.1", NoteAnswer, &log), 0u);
    ASSERT_TRUE(log.done.Wait(WAIT_MS));
    EXPECT_EQ(log.error.load(), 0);
    EXPECT_EQ(log.first.load(), htonl(INADDR_LOOPBACK));
}

TEST(PlatResolver, CancelledRequestsAreNeverAnswered) {
    s_gate.Reset();
    PlatResolverSetProc(GatedResolve);
    ResolveLog running, queued, kept;
    const uint32_t runningId = PlatResolveStart("known", NoteAnswer, &running);
    const uint32_t queuedId = PlatResolveStart("known", NoteAnswer, &queued);
    ASSERT_NE(PlatResolveStart("known", NoteAnswer, &kept), 0u);
    EXPECT_NE(runningId, queuedId);
    PlatResolveCancel(runningId); // whether it already runs or still waits
    PlatResolveCancel(queuedId);
    s_gate.Set();
    ASSERT_TRUE(kept.done.Wait(WAIT_MS)); // answered in order, so the cancelled ones are past
    EXPECT_EQ(kept.first.load(), htonl(0x01020304));
    EXPECT_EQ(running.calls.load(), 0u);
    EXPECT_EQ(queued.calls.load(), 0u);
    PlatResolverSetProc(nullptr);
}

TEST(PlatResolver, EmptyOrOverlongNameIsRefused) {
    ResolveLog log;
    EXPECT_EQ(PlatResolveStart("", NoteAnswer, &log), 0u);
    EXPECT_EQ(PlatResolveStart(std::string(PLAT_RESOLVE_NAME_BYTES + 1, 'a').c_str(), NoteAnswer, &log), 0u);
    EXPECT_EQ(log.calls.load(), 0u);
}
