// NtListenTest.cpp: listening ports on 127.0.0.1: accepting with a procedure, dispatch of first data by
// protocol, the first-data deadline of accepted sockets, and the exit's check of the protocol table.
#include "Base/Os/Tests/NtSockTestSupport.h"

namespace {

using NtListenTest = CSocketTest;

// Port 0 leaves the choice to the system, so the tests learn the real port only from the returned
// record. On failure the port is set to 0 and null is returned, which callers check before they
// connect.
IoListenPort* Listen(FIoSocketNotify proc, uint16_t* port) {
    IoListenPort* record = s_api.listen(0, proc, 0, 0, htonl(INADDR_LOOPBACK));
    *port = record ? record->port : 0;
    return record;
}

// Asks the system which port it gave the client's end, in host order so that it compares with
// NetAddrGetPort. The name starts zeroed, so a failed getsockname yields 0.
uint16_t LocalPort(int fd) {
    sockaddr_in name = {};
    socklen_t length = sizeof(name);
    getsockname(fd, (sockaddr*)&name, &length);
    return ntohs(name.sin_port);
}

// Without this the system may hold back a small send until earlier data is acknowledged, which
// would delay the second piece of a test's data.
void PeerNoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// Builds the 12-byte header: a zero byte, the protocol, the length in two bytes and two words of
// four bytes, all low byte first. Header(7, 14, 2, 0x55) gives 00 07 0E 00 02 00 00 00 55 00 00
// 00. The length is written as given, so a case can claim more or less than it sends.
std::string Header(uint8_t protocolId, uint16_t length, uint32_t wordA, uint32_t wordB) {
    std::string header(12, 0);
    header[1] = (char)protocolId;
    header[2] = (char)(length & 0xFF);
    header[3] = (char)(length >> 8);
    for (unsigned i = 0; i < 4; ++i) {
        header[4 + i] = (char)(wordA >> (8 * i));
        header[8 + i] = (char)(wordB >> (8 * i));
    }
    return header;
}

} // namespace

TEST_F(NtListenTest, PortZeroGetsAPortAndItsProcedureHearsAccepts) {
    CSocketOwner owner;
    // An accepted socket has no user value from a connect, so Notify takes its owner from here. It
    // must be set before the peer connects, because the accept is reported from then on.
    CSocketOwner::s_acceptOwner = &owner;
    const int32_t accepts = IoPerfCounterGet(IOPERF_ACCEPTS);
    uint16_t port;
    IoListenPort* listener = Listen(CSocketOwner::Notify, &port);
    ASSERT_TRUE(listener);
    EXPECT_NE(port, 0);

    const int fd = PeerConnect(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(owner.WaitFor(IO_SOCKET_ACCEPTED));
    const IoConnectInfo info = owner.Info();
    EXPECT_EQ(info.localPort, port);
    // The remote address in the record is the peer's own end, so its port must equal the one the
    // client's socket was given.
    EXPECT_EQ(NetAddrGetPort(&info.remoteAddr), LocalPort(fd));
    EXPECT_EQ(ntohl(info.remoteAddr.addr), (uint32_t)INADDR_LOOPBACK);
    // The peer has sent nothing yet: with a procedure on the port, the accept is reported without
    // waiting for data.
    EXPECT_EQ(info.bytes, 0u);
    EXPECT_EQ(IoPerfCounterGet(IOPERF_ACCEPTS), accepts + 1);

    ASSERT_TRUE(PeerSend(fd, "abc"));
    ASSERT_TRUE(owner.WaitForData(3));
    EXPECT_EQ(owner.Received(), "abc");
    IoSocketClose(owner.Socket());
    // Notifications reach the owner through a plain pointer, so the closing one must have come
    // before the local owner goes out of scope.
    EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED));
    EXPECT_TRUE(PeerSeesEnd(fd));
    close(fd);
    s_api.listenClose(listener);
    CSocketOwner::s_acceptOwner = nullptr;
}

TEST_F(NtListenTest, ProcedureThatRefusesEndsTheConnection) {
    CSocketOwner owner;
    // An answer of 0 to IO_SOCKET_ACCEPTED refuses the connection; the test itself never calls
    // IoSocketClose.
    owner.answerAccepted = 0;
    CSocketOwner::s_acceptOwner = &owner;
    uint16_t port;
    IoListenPort* listener = Listen(CSocketOwner::Notify, &port);
    ASSERT_TRUE(listener);
    const int fd = PeerConnect(port);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED));
    EXPECT_EQ(owner.Codes(), (std::vector<unsigned>{IO_SOCKET_ACCEPTED, IO_SOCKET_CLOSED}));
    EXPECT_TRUE(PeerSeesEnd(fd));
    close(fd);
    s_api.listenClose(listener);
    CSocketOwner::s_acceptOwner = nullptr;
}

TEST_F(NtListenTest, FirstDataIsDispatchedByProtocol) {
    struct DispatchCase {
        const char* name;
        std::string sent;
        uint32_t protocolId; // 0: nothing matches
        uint32_t wordA;
        uint32_t wordB;
        std::string firstData; // given with IO_SOCKET_ACCEPTED
    };
    // The length field counts the header itself: 14 means 12 fixed bytes and 2 more to skip, so of
    // "abcd" only "cd" is first data. A length of 11 is below the fixed part and 40 exceeds the 14
    // bytes sent, so neither matches. The explicit size in the last case keeps its embedded zero
    // bytes.
    const DispatchCase cases[] = {
        {"one-byte header", "\x09hello", 9, 0, 0, "hello"},
        {"long header, any word A", Header(7, 12, 1, 0x55) + "xy", 7, 1, 0x55, "xy"},
        {"header longer than 12 bytes", Header(7, 14, 2, 0x55) + "abcd", 7, 2, 0x55, "cd"},
        {"unknown protocol", "\x08hello", 0, 0, 0, ""},
        {"other word B", Header(7, 12, 1, 0x56) + "xy", 0, 0, 0, ""},
        {"header length below 12", Header(7, 11, 1, 0x55) + "xy", 0, 0, 0, ""},
        {"header longer than what came", Header(7, 40, 1, 0x55) + "xy", 0, 0, 0, ""},
        {"zero byte and too short for a header", std::string("\0\x07\x0c\0\x01", 5), 0, 0, 0, ""},
    };
    NtProtocol byteHeader = {9, 0, 0, CSocketOwner::Notify, {}};
    // Word B of the data must equal this 0x55, so the case with 0x56 fails. Word A is not
    // compared: 1 and 2 both reach this entry.
    NtProtocol longHeader = {7, 0, 0x55, CSocketOwner::Notify, {}};
    NtProtocolTestAdd(&byteHeader);
    NtProtocolTestAdd(&longHeader);
    uint16_t port;
    // With no procedure on the port, only the protocol table can find a receiver for the
    // connection, and that needs the first data.
    IoListenPort* listener = Listen(nullptr, &port);
    ASSERT_TRUE(listener);
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSocketOwner owner;
        // Taking a single byte shows that the unconsumed rest is delivered again: of "hello", "h"
        // is consumed with the accept and "ello" follows as data.
        owner.acceptConsumes = c.firstData.empty() ? 0 : 1; // the rest comes with IO_SOCKET_DATA
        CSocketOwner::s_acceptOwner = &owner;
        const int32_t failures = IoPerfCounterGet(IOPERF_DISPATCH_FAILURES);
        const int fd = PeerConnect(port);
        ASSERT_GE(fd, 0);
        PeerNoDelay(fd);
        ASSERT_TRUE(PeerSend(fd, c.sent));
        if (!c.protocolId) {
            // Nobody to tell: the connection just ends.
            EXPECT_TRUE(PeerSeesEnd(fd));
            EXPECT_EQ(IoPerfCounterGet(IOPERF_DISPATCH_FAILURES), failures + 1);
            // The owner was in place for an accept, so an empty list proves that no procedure was
            // called.
            EXPECT_TRUE(owner.Codes().empty());
            close(fd);
            continue;
        }
        ASSERT_TRUE(owner.WaitForData(c.firstData.size() - 1));
        const IoConnectInfo info = owner.Info();
        EXPECT_EQ(info.protocolId, c.protocolId);
        EXPECT_EQ(info.headerA, c.wordA);
        EXPECT_EQ(info.headerB, c.wordB);
        EXPECT_EQ(info.localPort, port);
        EXPECT_EQ(owner.FirstData(), c.firstData);
        EXPECT_EQ(owner.Received(), c.firstData.substr(1));
        EXPECT_EQ(IoPerfCounterGet(IOPERF_DISPATCH_FAILURES), failures);
        ASSERT_TRUE(PeerSend(fd, "more"));
        // Received() leaves out the byte consumed with the accept. For "hello" that makes 4 bytes,
        // and 8 once "more" has arrived.
        ASSERT_TRUE(owner.WaitForData(c.firstData.size() - 1 + 4));
        IoSocketClose(owner.Socket());
        EXPECT_TRUE(owner.WaitFor(IO_SOCKET_CLOSED));
        close(fd);
    }
    s_api.listenClose(listener);
    // Both entries are locals whose addresses were added to the table, so they are taken out
    // before the function returns.
    NtProtocolTestRemove(&byteHeader);
    NtProtocolTestRemove(&longHeader);
    CSocketOwner::s_acceptOwner = nullptr;
}

TEST_F(NtListenTest, AcceptedSocketWithoutFirstDataIsClosedAfterTenSeconds) {
    CFakeTick tick(3000); // the tick wraps on the way
    const int32_t closes = IoPerfCounterGet(IOPERF_FIRST_DATA_CLOSES);
    uint16_t port;
    IoListenPort* listener = Listen(CSocketOwner::Notify, &port);
    ASSERT_TRUE(listener);

    CSocketOwner silent, talking;
    CSocketOwner::s_acceptOwner = &silent;
    const int silentFd = PeerConnect(port);
    // Waiting here, before the owner is switched, makes sure the first connection is recorded by
    // silent and not by talking.
    ASSERT_TRUE(silent.WaitFor(IO_SOCKET_ACCEPTED));
    CSocketOwner::s_acceptOwner = &talking;
    const int talkingFd = PeerConnect(port);
    ASSERT_TRUE(talking.WaitFor(IO_SOCKET_ACCEPTED));
    ASSERT_TRUE(PeerSend(talkingFd, "hi"));
    ASSERT_TRUE(talking.WaitForData(2));

    // Brackets the limit: at 9999 ms the silent socket must still be open, and one more
    // millisecond closes it.
    tick.Advance(9999);
    ExeTimerTestSync();
    EXPECT_EQ(silent.Count(IO_SOCKET_CLOSED), 0u);
    tick.Advance(1);
    ExeTimerTestSync();
    EXPECT_TRUE(silent.WaitFor(IO_SOCKET_CLOSED));
    EXPECT_TRUE(PeerSeesEnd(silentFd));
    EXPECT_EQ(IoPerfCounterGet(IOPERF_FIRST_DATA_CLOSES), closes + 1);

    // The one that sent data is no longer subject to the deadline.
    ASSERT_TRUE(PeerSend(talkingFd, "there"));
    // 2 bytes of "hi" and 5 of "there" make 7.
    ASSERT_TRUE(talking.WaitForData(7));
    EXPECT_EQ(talking.Count(IO_SOCKET_CLOSED), 0u);
    IoSocketClose(talking.Socket());
    EXPECT_TRUE(talking.WaitFor(IO_SOCKET_CLOSED));
    close(silentFd);
    close(talkingFd);
    s_api.listenClose(listener);
    CSocketOwner::s_acceptOwner = nullptr;
}

// A plain TEST, since the fixture would start the pool in the parent process. The threadsafe style
// runs the statement in a freshly started process. That process calls exit(0), so the expected
// code 1 and the text on stderr can only come from the check made during the exit.
TEST(NtListenDeathTest, ProtocolLeftAtExitAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ExeTestSetProcessorCount(1);
            ExeInitialize();
            // Never freed: a static's destructor would take it out of the table before the exit looks.
            NtProtocol* protocol = new (MEM_ALLOC(sizeof(NtProtocol))) NtProtocol();
            protocol->protocolId = 1;
            protocol->proc = CSocketOwner::Notify;
            NtProtocolTestAdd(protocol);
            exit(0);
        },
        testing::ExitedWithCode(1), "NotifyProc");
}
