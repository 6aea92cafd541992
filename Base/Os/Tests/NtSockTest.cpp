// NtSockTest.cpp: outgoing connections on 127.0.0.1: connect results, deadlines and cancels, the send queue,
// reading with short reads, ends and resets, notified writes, and the owner's deletes.
#include "Base/Os/Tests/NtSockTestSupport.h"

#include <thread>

namespace {

using NtSockTest = CSocketTest;

// A port nobody listens on: bound once by the system's choice, then released.
uint16_t ClosedPort() {
    // The port number is copied out before the destructor closes the listening socket, so the
    // caller gets a port that was free a moment ago.
    CPeerListener taken;
    return taken.Port();
}

// A listener whose accept queue is full: further connects get no answer at all.
class CSilentHost {
public:
    // The backlog of 0 keeps the accept queue as short as the system allows, so a few connects
    // fill it.
    CSilentHost() : m_listener(0, 0) {
        // The connects are non-blocking, so each returns at once and poll tells whether it
        // completed. The one that times out is already in m_fillers and is closed with the others.
        // Eight completed connects would mean the host still answers, which is reported as a test
        // failure.
        for (int i = 0; i < 8; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in name = {};
            name.sin_family = AF_INET;
            name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            name.sin_port = htons(m_listener.Port());
            connect(fd, (sockaddr*)&name, sizeof(name));
            m_fillers.push_back(fd);
            pollfd wait = {fd, POLLOUT, 0};
            // A connect left unanswered this long shows that the queue is full.
            if (poll(&wait, 1, 100) == 0) return;
        }
        ADD_FAILURE() << "the accept queue never filled";
    }
    ~CSilentHost() {
        // Runs before the member m_listener is destroyed, so the fillers go while the listener
        // still exists.
        for (int fd : m_fillers) close(fd);
    }
    NetAddr Addr() const { return m_listener.Addr(); }

private:
    CPeerListener m_listener;
    std::vector<int> m_fillers;
};

// Behaves like CSocketOwner::Notify but has an address of its own, which is what
// IoSocketConnectCancel tells connects apart by.
uint32_t OtherNotify(NtSocket* sock, unsigned code, void* record, void** userParam) {
    return CSocketOwner::Notify(sock, code, record, userParam);
}

// Closes the owner's socket and waits until it is deleted.
void CloseAndWait(CSocketOwner* owner) {
    // Socket() is null once IO_SOCKET_CLOSED was recorded, so a connection that has already ended
    // is not closed twice and the wait returns at once.
    if (NtSocket* sock = owner->Socket()) IoSocketClose(sock);
    EXPECT_TRUE(owner->WaitFor(IO_SOCKET_CLOSED));
}

void NoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// Yields until done() holds; false when it did not within the tests' wait.
template <class FDone> bool SpinUntil(FDone done) {
    // For conditions that no notification announces, such as counters and reference counts. The
    // condition is tested before the clock, so one that already holds succeeds at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(NT_TEST_WAIT_MS);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

// ---- Connecting ----

TEST_F(NtSockTest, RefusedConnectReportsItsUserValueAndAddress) {
    const int32_t connecting = IoPerfCounterGet(IOPERF_CONNECTING);
    const int32_t sockets = IoPerfCounterGet(IOPERF_SOCKETS);
    CSocketOwner owner;
    const NetAddr target = LoopbackAddr(ClosedPort());
    // The owner stores a socket only on IO_SOCKET_CONNECTED, so a refused connect leaves null
    // here.
    EXPECT_EQ(Connect(&owner, target, "\x05hello"), nullptr);
    EXPECT_EQ(owner.Codes(), std::vector<unsigned>{IO_SOCKET_CONNECT_FAILED});
    const IoConnectInfo info = owner.Info();
    EXPECT_EQ(info.userValue, &owner);
    // The record of a failure names the address that was tried, so an owner can tell which connect
    // it was.
    EXPECT_EQ(NetAddrCompare(&info.remoteAddr, &target), 0);
    ExeTestStopPool(); // the counters change after the notification returns
    EXPECT_EQ(IoPerfCounterGet(IOPERF_CONNECTING), connecting);
    EXPECT_EQ(IoPerfCounterGet(IOPERF_SOCKETS), sockets); // the record went with the failure
}

TEST_F(NtSockTest, SilentHostFailsAtItsDeadline) {
    CSilentHost host;
    CSocketOwner owner;
    uint32_t cancelId;
    const NetAddr target = host.Addr();
    // On the layer's own tick, whose milliseconds the deadline counts; the deadline lies past the wrap.
    CFakeTick tick(300);
    IoSocketConnect(&cancelId, &target, CSocketOwner::Notify, 0, &owner, nullptr, 0, 500, 0, 0xFFFF, 0xFFFF);
    // Brackets the 500 ms deadline: the sweep at 499 leaves the connect pending, the one at 500
    // removes it. The test calls the sweep itself, so the result does not hang on when the layer
    // would run it.
    tick.Advance(499);
    NtListenTestSweep();
    EXPECT_EQ(NtListenTestPendingConnects(), 1u);
    tick.Advance(1);
    NtListenTestSweep();
    EXPECT_EQ(NtListenTestPendingConnects(), 0u);
    ASSERT_TRUE(owner.WaitFor(IO_SOCKET_CONNECT_FAILED));
    EXPECT_EQ(owner.Count(IO_SOCKET_CONNECTED), 0u);
}

TEST_F(NtSockTest, CancelEndsTheConnectsOfItsProcedureOnly) {
    CSilentHost host;
    const NetAddr target = host.Addr();
    CSocketOwner first, second, other;
    uint32_t firstId, secondId, otherId;
    IoSocketConnect(&firstId, &target, CSocketOwner::Notify, 0, &first, nullptr, 0, 0, 0, 0, 0);
    IoSocketConnect(&secondId, &target, CSocketOwner::Notify, 0, &second, nullptr, 0, 0, 0, 0, 0);
    IoSocketConnect(&otherId, &target, OtherNotify, 0, &other, nullptr, 0, 0, 0, 0, 0);
    // The AND has its lowest bit set only if all three ids are odd. An id is therefore never 0,
    // the value that cancels without naming one connect.
    EXPECT_TRUE(firstId & secondId & otherId & 1);
    EXPECT_NE(firstId, secondId);

    // Id 0 ends both connects of this procedure; the one made with OtherNotify stays pending.
    IoSocketConnectCancel(CSocketOwner::Notify, 0);
    EXPECT_TRUE(first.WaitFor(IO_SOCKET_CONNECT_FAILED));
    EXPECT_TRUE(second.WaitFor(IO_SOCKET_CONNECT_FAILED));
    // Adding 2 keeps the id odd, so it has the form of a real id and fails only because it names
    // no connect of this procedure.
    IoSocketConnectCancel(OtherNotify, otherId + 2); // another id: nothing
    EXPECT_EQ(other.Count(IO_SOCKET_CONNECT_FAILED), 0u);
    IoSocketConnectCancel(OtherNotify, otherId);
    EXPECT_TRUE(other.WaitFor(IO_SOCKET_CONNECT_FAILED));
}

TEST_F(NtSockTest, ConnectSendsTheFirstDataAndNamesItsProtocol) {
    struct FirstDataCase {
        std::string data;
        uint32_t protocolId;
    };
    // The literals are split because a, b, c and the digits would otherwise be read as part of the
    // hex escape. The sizes are given because a plain literal would end at the leading zero. The
    // boundary is 12 bytes: 2 + 10 name protocol 7, 2 + 9 name none.
    const FirstDataCase cases[] = {
        {"", 0},
        {"\x05"
         "abc",
         5},
        {std::string("\0\x07"
                     "0123456789",
                     12),
         7}, // 0 first: the second byte, with room for a header
        {std::string("\0\x07"
                     "012345678",
                     11),
         0}, // too short for a header
    };
    CPeerListener peer;
    for (const FirstDataCase& c : cases) {
        SCOPED_TRACE(c.data.size());
        CSocketOwner owner;
        ASSERT_TRUE(Connect(&owner, peer.Addr(), c.data));
        const IoConnectInfo info = owner.Info();
        EXPECT_EQ(info.userValue, &owner);
        EXPECT_EQ(info.protocolId, c.protocolId);
        EXPECT_EQ(NetAddrGetPort(&info.remoteAddr), peer.Port());
        const int fd = peer.Accept();
        ASSERT_GE(fd, 0);
        // For the empty case PeerRecv returns an empty string without waiting.
        EXPECT_EQ(PeerRecv(fd, c.data.size()), c.data);
        CloseAndWait(&owner);
        EXPECT_TRUE(PeerSeesEnd(fd));
        close(fd);
    }
}

TEST_F(NtSockTest, FailedBindIsLoggedAndFailsTheConnect) {
    CLogRecorder log;
    CPeerListener peer;
    CSocketOwner owner;
    uint32_t cancelId;
    const NetAddr target = peer.Addr();
    // The local address and port asked for are those the peer is listening on, so the bind fails
    // with the address in use before a connect can be tried.
    IoSocketConnect(&cancelId, &target, CSocketOwner::Notify, htonl(INADDR_LOOPBACK), &owner, nullptr, 0, 0,
                    peer.Port(), 0, 0);
    EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CONNECT_FAILED));
    EXPECT_EQ(log.Count(LOG_ERROR, "Connect bind(port="), 1u);
}

TEST_F(NtSockTest, OwnerThatDeclinesTheConnectionGetsItsCloseAtOnce) {
    CPeerListener peer;
    CSocketOwner owner;
    // An answer of 0 to IO_SOCKET_CONNECTED declines the connection. The owner deletes the socket
    // when its close arrives, so the test keeps no pointer to it.
    owner.answerConnected = 0;
    uint32_t cancelId;
    const NetAddr target = peer.Addr();
    IoSocketConnect(&cancelId, &target, CSocketOwner::Notify, 0, &owner, nullptr, 0, 0, 0, 0, 0);
    EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED));
    EXPECT_EQ(owner.Codes(), (std::vector<unsigned>{IO_SOCKET_CONNECTED, IO_SOCKET_CLOSED}));
}

// ---- Sending ----

TEST_F(NtSockTest, SendQueuesWhatTheSystemCannotTakeInSharedBuffers) {
    // Small buffers on both ends: the system takes about 6,000 of the first 10,000 bytes.
    CPeerListener peer(4096);
    CSocketOwner owner;
    NtSocket* sock = Connect(&owner, peer.Addr(), "", 0, 4096, 0);
    ASSERT_TRUE(sock);
    const int fd = peer.Accept();
    ASSERT_GE(fd, 0);
    const std::string first = Pattern(10000);
    const std::string more = Pattern(3000, 1);
    const int32_t writing = IoPerfCounterGet(IOPERF_SOCKET_WRITING);
    const int32_t queued = IoPerfCounterGet(IOPERF_SOCKET_QUEUED);
    {
        // Held, the record's lock keeps the writes from being delivered and freed while they are looked at.
        CPlatCritSectScope hold(sock->conn.lock);
        ASSERT_TRUE(IoSocketSend(sock, first.data(), 10000));
        NtOpWrite* issued = (NtOpWrite*)sock->conn.opList.Head();
        ASSERT_TRUE(issued) << "the system took all 10,000 bytes at once";
        // What the system did not take. If it took 6,000 bytes, 4,000 remain and the buffer must
        // match the source from offset 6,000. More than 4,096 would not fit one buffer, and the
        // checks of the list below would no longer apply.
        const unsigned rest = issued->write.bytes;
        ASSERT_LE(rest, 4096u) << "the system took only " << 10000 - rest << " bytes at once";
        EXPECT_EQ(issued->head.opType, OP_SOCKET_WRITE);
        EXPECT_EQ(issued->capacity, 4096u);
        EXPECT_EQ(memcmp(issued->write.data, first.data() + 10000 - rest, rest), 0);

        // The issued write is not extended: these bytes start a buffer of their own, where 3 x
        // 1,000 fit into 4,096.
        for (unsigned i = 0; i < 3; ++i) ASSERT_TRUE(IoSocketSend(sock, more.data() + 1000 * i, 1000));
        NtOpWrite* waiting = (NtOpWrite*)sock->conn.opList.Next(&issued->head);
        ASSERT_TRUE(waiting);
        EXPECT_FALSE(sock->conn.opList.Next(&waiting->head)); // one buffer for the three
        EXPECT_EQ(waiting->head.opType, OP_QUEUED_SOCKET_WRITE);
        EXPECT_EQ(waiting->capacity, 4096u);
        EXPECT_EQ(waiting->write.bytes, 3000u);
        // Only bytes waiting behind the issued write are counted; the rest of the first send is
        // not among them.
        EXPECT_EQ(IoPerfCounterGet(IOPERF_SOCKET_QUEUED) - queued, 3000);
    }
    EXPECT_TRUE(SameBytes(PeerRecv(fd, 13000), first + more));
    CloseAndWait(&owner);
    // Both counters are back at their start, so delivered writes have been taken off again.
    EXPECT_EQ(IoPerfCounterGet(IOPERF_SOCKET_WRITING), writing);
    EXPECT_EQ(IoPerfCounterGet(IOPERF_SOCKET_QUEUED), queued);
    close(fd);
}

TEST_F(NtSockTest, LargeSendsArriveWholeAndInOrder) {
    CPeerListener peer(4096);
    CSocketOwner owner;
    NtSocket* sock = Connect(&owner, peer.Addr(), "", 0, 4096, 0);
    ASSERT_TRUE(sock);
    const int fd = peer.Accept();
    ASSERT_GE(fd, 0);
    std::string sent;
    // Sizes around the queue's buffer, so that pieces start, fill and split buffers.
    for (unsigned size : {1u, 4095u, 4096u, 4097u, 70000u, 3u, 12000u, 999u}) {
        // The seed is the piece's offset in the whole stream, so the pieces do not all begin with
        // the same byte and a swap is easier to see.
        const std::string part = Pattern(size, (unsigned)sent.size());
        ASSERT_TRUE(IoSocketSend(sock, part.data(), size));
        sent += part;
    }
    // The peer reads only after all 95,291 bytes were handed over, so what the small system
    // buffers cannot hold has to wait in the queue.
    EXPECT_TRUE(SameBytes(PeerRecv(fd, sent.size()), sent));
    CloseAndWait(&owner);
    close(fd);
}

TEST_F(NtSockTest, SendAfterCloseAnswersClosed) {
    CPeerListener peer;
    CSocketOwner owner;
    // The socket must outlive its close for the two calls below, so the test deletes it instead of
    // the owner.
    owner.deleteOnClose = false;
    NtSocket* sock = Connect(&owner, peer.Addr());
    ASSERT_TRUE(sock);
    IoSocketClose(sock);
    EXPECT_FALSE(IoSocketSend(sock, "x", 1));
    EXPECT_FALSE(s_api.socketWrite(sock, "x", 1, nullptr));
    EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED));
    // Only after IO_SOCKET_CLOSED was recorded, when the owner hears no more from this socket.
    IoSocketDelete(sock);
}

TEST_F(NtSockTest, StalledQueueClosesOnlyAConnectionOldEnough) {
    CFakeTick tick(1000); // the tick wraps on the way
    CLogRecorder log;
    CPeerListener peer(4096);
    CSocketOwner owner;
    // The first data byte, 9, is the protocol that the log line below shows as c:9.
    NtSocket* sock = Connect(&owner, peer.Addr(), "\x09", 0, 4096, 0);
    ASSERT_TRUE(sock);
    const int fd = peer.Accept(); // and never read: the issued write stays out
    ASSERT_GE(fd, 0);
    const std::string stuck = Pattern(30000);
    ASSERT_TRUE(IoSocketSend(sock, stuck.data(), (unsigned)stuck.size()));
    ASSERT_TRUE(IoSocketSend(sock, "q", 1)); // queued behind it
    const int32_t closes = IoPerfCounterGet(IOPERF_BACKLOG_CLOSES);

    tick.Advance(120000); // queued two minutes, but the connection is only as old
    EXPECT_TRUE(IoSocketSend(sock, "r", 1));
    EXPECT_EQ(IoPerfCounterGet(IOPERF_BACKLOG_CLOSES), closes);
    // 120,000 + 60,000 ms: queued and issued write are now both 180,000 old, the two ages in the
    // log line. The send that was still accepted at two minutes is refused at three.
    tick.Advance(60000);
    EXPECT_FALSE(IoSocketSend(sock, "s", 1));
    EXPECT_EQ(IoPerfCounterGet(IOPERF_BACKLOG_CLOSES), closes + 1);
    EXPECT_EQ(log.Count(LOG_PERF, "Backlog, c:9 q:180000, i:180000"), 1u);
    // The refused send has closed the connection itself; the test never calls IoSocketClose.
    EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED));
    close(fd);
}

TEST_F(NtSockTest, NotifiedWriteReportsItsRecordAndItsAnswerCanClose) {
    CPeerListener peer;
    CSocketOwner owner;
    NtSocket* sock = Connect(&owner, peer.Addr());
    ASSERT_TRUE(sock);
    const int fd = peer.Accept();
    ASSERT_GE(fd, 0);
    // The notification hands back the caller's own pointer, and static storage keeps it valid for
    // as long as the write is out.
    static const char s_hello[] = "hello";
    ASSERT_TRUE(s_api.socketWrite(sock, s_hello, 5, (void*)(unsigned_ptr)0x1234));
    ASSERT_TRUE(owner.WaitFor(IO_SOCKET_WRITTEN));
    const IoSocketWriteInfo written = owner.Written();
    EXPECT_EQ(written.userParam, (void*)(unsigned_ptr)0x1234);
    EXPECT_EQ(written.data, (const void*)s_hello);
    EXPECT_EQ(written.bytes, 5u);
    EXPECT_EQ(written.written, 5u);
    EXPECT_NE(written.id, 0u);
    EXPECT_EQ(PeerRecv(fd, 5), "hello");

    // The first answer was given under the owner's lock before WaitFor could return, so this
    // change affects only the next write.
    owner.answerWritten = 0;
    ASSERT_TRUE(s_api.socketWrite(sock, s_hello, 5, nullptr));
    EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED));
    // The second write is still reported although its answer ends the connection, and a null user
    // parameter does not suppress the report.
    EXPECT_EQ(owner.Count(IO_SOCKET_WRITTEN), 2u);
    close(fd);
}

// ---- Reading ----

TEST_F(NtSockTest, ShortReadsKeepTheUnconsumedPartOfARecord) {
    CPeerListener peer;
    CSocketOwner owner;
    // Trace: 4 bytes arrive and none are consumed; 8 more make 12, of which 10 are consumed and
    // "ab" is kept; 8 more make 10, all consumed. That gives the sizes 4, 12 and 10.
    owner.consume = CSocketOwner::CONSUME_RECORDS; // whole 10-byte records only
    ASSERT_TRUE(Connect(&owner, peer.Addr()));
    const int fd = peer.Accept();
    ASSERT_GE(fd, 0);
    NoDelay(fd);
    ASSERT_TRUE(PeerSend(fd, "0123"));
    // Each send waits until the owner has seen the one before; otherwise two pieces could arrive
    // in one read and the sizes would differ.
    ASSERT_TRUE(owner.WaitFor(IO_SOCKET_DATA, 1));
    ASSERT_TRUE(PeerSend(fd, "456789ab"));
    ASSERT_TRUE(owner.WaitForData(10));
    ASSERT_TRUE(PeerSend(fd, "cdefghij"));
    ASSERT_TRUE(owner.WaitForData(20));
    EXPECT_EQ(owner.Received(), "0123456789abcdefghij");
    EXPECT_EQ(owner.DataSizes(), (std::vector<uint32_t>{4, 12, 10}));
    CloseAndWait(&owner);
    close(fd);
}

TEST_F(NtSockTest, PeerEndsAndResetsReachTheOwner) {
    struct EndCase {
        const char* name;
        bool reset;
        const char* sent;     // before the end
        const char* received; // by the owner, in whole records of 10 bytes
    };
    static const EndCase s_cases[] = {
        {"orderly end after data", false, "0123456789", "0123456789"},
        {"orderly end, nothing sent", false, "", ""},
        {"reset mid-record", true, "0123", ""},
        {"reset after a record and a half", true, "012345678901234", "0123456789"},
    };
    CPeerListener peer;
    for (const EndCase& c : s_cases) {
        SCOPED_TRACE(c.name);
        CSocketOwner owner;
        owner.consume = CSocketOwner::CONSUME_RECORDS;
        ASSERT_TRUE(Connect(&owner, peer.Addr()));
        const int fd = peer.Accept();
        ASSERT_GE(fd, 0);
        if (*c.sent) {
            ASSERT_TRUE(PeerSend(fd, c.sent));
            // A reset can discard data that was not read yet, so the owner must have been given it
            // before the peer closes.
            ASSERT_TRUE(owner.WaitFor(IO_SOCKET_DATA));
        }
        if (c.reset)
            PeerResetClose(fd);
        else
            close(fd);
        EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED));
        // Only whole records count: 15 bytes give 10, and 4 bytes give none. The unfinished part
        // is dropped with the connection.
        EXPECT_EQ(owner.Received(), c.received);
    }
}

TEST_F(NtSockTest, ReadThatCannotGoOnClosesTheConnection) {
    struct StuckCase {
        CSocketOwner::EConsume consume;
        unsigned bytes;
        const char* logged;
    };
    // With nothing consumed, 1460 of the 2000 bytes fill the read buffer and leave no room for
    // another read. CONSUME_TOO_MANY claims 4 of 3 bytes, a count that cannot be applied.
    static const StuckCase s_cases[] = {
        {CSocketOwner::CONSUME_NONE, 2000, "left a full buffer of 1460 bytes unconsumed"},
        {CSocketOwner::CONSUME_TOO_MANY, 3, "SocketDispatchRead error for"},
    };
    CPeerListener peer;
    for (const StuckCase& c : s_cases) {
        SCOPED_TRACE(c.logged);
        CLogRecorder log;
        CSocketOwner owner;
        owner.consume = c.consume;
        ASSERT_TRUE(Connect(&owner, peer.Addr()));
        const int fd = peer.Accept();
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(PeerSend(fd, Pattern(c.bytes)));
        EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED));
        EXPECT_EQ(log.Count(LOG_ERROR, c.logged), 1u);
        // Closing with unread bytes can send a reset instead of an orderly end; PeerSeesEnd
        // accepts either.
        EXPECT_TRUE(PeerSeesEnd(fd));
        close(fd);
    }
}

TEST_F(NtSockTest, OwnerThatStopsReadingGetsNoMoreData) {
    CPeerListener peer;
    CSocketOwner owner;
    // An answer of 0 to IO_SOCKET_DATA means that no further read is issued.
    owner.answerData = 0;
    ASSERT_TRUE(Connect(&owner, peer.Addr()));
    const int fd = peer.Accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(PeerSend(fd, "abc"));
    EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED)); // no read and no write holds the socket
    // The connection has already ended, so this send may fail and its result is not checked. What
    // counts is that no second IO_SOCKET_DATA appears in the list below.
    PeerSend(fd, "def");
    EXPECT_EQ(owner.Codes(), (std::vector<unsigned>{IO_SOCKET_CONNECTED, IO_SOCKET_DATA, IO_SOCKET_CLOSED}));
    close(fd);
}

// ---- Deleting ----

TEST_F(NtSockTest, WritesAfterTheLastReferenceWentAreRefused) {
    CPeerListener peer;
    CSocketOwner owner;   // deletes its socket inside IO_SOCKET_CLOSED
    owner.answerData = 0; // the read's reference, the last one, goes after the data
    const int32_t connecting = IoPerfCounterGet(IOPERF_CONNECTING);
    NtSocket* sock = Connect(&owner, peer.Addr());
    ASSERT_TRUE(sock);
    const int fd = peer.Accept();
    ASSERT_GE(fd, 0);
    // The connect's completion has ended: the read is out and holds the only reference.
    ASSERT_TRUE(SpinUntil([&] { return IoPerfCounterGet(IOPERF_CONNECTING) == connecting; }));
    const std::string large = Pattern(200000); // more than the system takes at once: the rest would queue
    {
        // Held, the record's lock stops the last reference's close before it takes the socket: the moment
        // at which another thread of the owner may still write to a socket that looks open.
        CPlatCritSectScope hold(sock->conn.lock);
        ASSERT_TRUE(PeerSend(fd, "abc"));
        ASSERT_TRUE(owner.WaitFor(IO_SOCKET_DATA));
        // The read has given up its reference, but the close that follows cannot go on while this
        // thread holds the lock. The test therefore stays in that moment as long as it needs.
        ASSERT_TRUE(SpinUntil([&] { return sock->conn.refs.load() == 0; }));
        // The system socket is still there, so the refusals below must come from the reference
        // count and not from a missing handle.
        ASSERT_TRUE(sock->sock);
        EXPECT_FALSE(s_api.socketWrite(sock, "x", 1, nullptr));
        EXPECT_FALSE(IoSocketSend(sock, "y", 1));
        EXPECT_FALSE(IoSocketSend(sock, large.data(), (unsigned)large.size()));
        // A refused write must not raise the count from 0, or it could fall to 0 a second time and
        // start a second close.
        EXPECT_EQ(sock->conn.refs.load(), 0u);
        // The rest of the large send must not be queued either, since no reference is left to keep
        // the socket until it is delivered.
        EXPECT_TRUE(sock->conn.opList.Empty());
    }
    // Leaving the scope released the lock and let the close run. The owner deletes the socket
    // during this notification, so sock must not be used from here on.
    EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED));
    EXPECT_TRUE(PeerSeesEnd(fd)) << "the peer received data written after the last reference";
    EXPECT_EQ(owner.Codes(), (std::vector<unsigned>{IO_SOCKET_CONNECTED, IO_SOCKET_DATA, IO_SOCKET_CLOSED}));
    close(fd);
}

TEST_F(NtSockTest, SecondDeleteIsLoggedAndIgnored) {
    CLogRecorder log;
    CPeerListener peer;
    CSocketOwner owner;
    // Keeps the owner from deleting the socket in its close, so both deletes below are the test's
    // own.
    owner.deleteOnClose = false;
    const int32_t sockets = IoPerfCounterGet(IOPERF_SOCKETS);
    NtSocket* sock = Connect(&owner, peer.Addr());
    ASSERT_TRUE(sock);
    EXPECT_EQ(IoPerfCounterGet(IOPERF_SOCKETS), sockets + 1);
    IoSocketClose(sock);
    ASSERT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED));
    IoSocketDelete(sock);
    // The first delete has brought the count back to its start; the second shows only in the log,
    // exactly once.
    EXPECT_EQ(IoPerfCounterGet(IOPERF_SOCKETS), sockets);
    IoSocketDelete(sock);
    EXPECT_EQ(log.Count(LOG_ERROR, "NtSocketDelete 2 "), 1u);
}
