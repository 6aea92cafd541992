// MsgConnTest.cpp: the handshake and the encrypted phase, in memory with a test peer's server end and over a
// loopback socket pair through the I/O layer.
#include "Net/Msg/Tests/MsgTestSupport.h"

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Base/Os/Win32/Exe/Nt/NtSock.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/BigNum.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

// Drives one client connection through the key handshake and then through encrypted messages,
// first with captured writes carried by hand and then over real sockets. Handlers for the two ends
// and the ready callback append to one Log, reached through s_log, and the tests compare its lists
// with what was sent. The fixture registers this channel number twice, once per owner, so the
// client and the server end get different receive handlers in a single process. Socket tests also
// wait on the Log and on ClientEnd, because their callbacks run on another thread.
constexpr uint32_t CONN_CHANNEL = 130;

// Message 1: a word and a string, sent both ways.
const uint32_t s_hello[] = {1, MsgFieldMake(0, 0, 0), MsgFieldMake(7, 1, 16)};
struct Hello {
    uint32_t id;
    uint32_t value;
    // Holds 16 units including the terminator, matching the 16 in the string field of s_hello, so
    // test text may be at most 15 characters.
    char16_t text[16];
};
// Two 4-byte words plus 16 two-byte characters: 4 + 4 + 32 = 40. The handlers cast the decoded
// message straight to Hello, so padding here would misplace the fields.
static_assert(sizeof(Hello) == 40, "the decoded layout of message 1");

struct Log {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Hello> clientGot, serverGot;
    std::vector<uint32_t> ready;
    // The list must be one of this Log's own vectors, since the wait guards it with this lock. A
    // count already reached returns at once; after five seconds without it the result is false.
    bool WaitFor(const std::vector<Hello>& list, size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return list.size() >= count; });
    }
};
// Plain function handlers have no fixture pointer, so they find the log here. It is set from SetUp
// to TearDown and they use it unchecked, so a connection must not deliver outside that span.
Log* s_log;

// Copies the whole message into the log under the lock, so the test can read it after the handler
// has returned.
int ClientGot(const void* msg, void*) {
    std::lock_guard<std::mutex> guard(s_log->lock);
    s_log->clientGot.push_back(*(const Hello*)msg);
    s_log->changed.notify_all();
    return 1;
}

// Declared early because s_serverRecv below needs its address, while the body needs s_replyConn,
// which comes later.
int ServerGot(const void* msg, void*);

// Records the handshake result: 0 for success, otherwise the code from the server's error record.
// A handshake that drops without such a record leaves the list empty.
int Ready(void*, uint32_t error) {
    std::lock_guard<std::mutex> guard(s_log->lock);
    s_log->ready.push_back(error);
    s_log->changed.notify_all();
    return 1;
}

// The 3 counts the entries of s_hello: the message number and its two fields.
const MsgSendDesc s_helloSend[] = {{s_hello, 3}};
const MsgRecvDesc s_clientRecv[] = {{s_hello, 3, ClientGot}};
const MsgRecvDesc s_serverRecv[] = {{s_hello, 3, ServerGot}};

// Copies two bytes per character and no terminator; the zeroed array supplies it. "welcome" copies
// 14 bytes and leaves the remaining 18 zero.
Hello MakeHello(uint32_t value, const char16_t* text) {
    Hello hello = {1, value, {}};
    memcpy(hello.text, text, 2 * std::char_traits<char16_t>::length(text));
    return hello;
}

class MsgConnTest : public MsgKeyTest {
protected:
    void SetUp() override {
        MsgKeyTest::SetUp();
        // Set before the channels are registered, and cleared in TearDown after they are
        // unregistered, so the handlers are never registered without a log.
        s_log = &m_log;
        MsgChannelRegister(CONN_CHANNEL, nullptr, s_helloSend, 1, s_clientRecv, 1);
        // Same number and send table as the client's registration; the owner keeps the two apart
        // and selects ServerGot in place of ClientGot.
        MsgChannelRegister(CONN_CHANNEL, MsgTestServerOwner(), s_helloSend, 1, s_serverRecv, 1);
    }
    void TearDown() override {
        MsgChannelUnregister(CONN_CHANNEL, nullptr);
        MsgChannelUnregister(CONN_CHANNEL, MsgTestServerOwner());
        s_log = nullptr;
        MsgKeyTest::TearDown();
    }
    Log m_log;
};

// The server end answers each hello with the value plus one (in memory the server end is its own
// connection: the reply is written through the capture).
MsgConn* s_replyConn;
int ServerGot(const void* msg, void*) {
    Hello hello = *(const Hello*)msg;
    {
        // The lock covers just the append. It is released before the reply is sent, so no
        // connection code runs with the log locked.
        std::lock_guard<std::mutex> guard(s_log->lock);
        s_log->serverGot.push_back(hello);
        s_log->changed.notify_all();
    }
    // Null except in MessagesCrossBothWays, so in the other tests the server end records the hello
    // and sends nothing back.
    if (s_replyConn) {
        ++hello.value;
        MsgConnSendStruct(s_replyConn, sizeof(hello), &hello);
        MsgConnFlushPending(s_replyConn);
    }
    return 1;
}

// The client must finish the handshake and decrypt what follows it within a single receive call,
// since the seed record and the first message arrive in the same bytes.
TEST_F(MsgConnTest, SeedWithDataInOneReadDecodesInThatCall) {
    const Hello first = MakeHello(41, u"welcome");
    PeerServerOptions options = {PEER_SEED_WITH_DATA, 0, &first, sizeof(first)};
    CConnPair pair(&m_material, CONN_CHANNEL, options, Ready);
    ASSERT_EQ(pair.ToServer(), 1);
    ASSERT_EQ(MsgCapture::s_writes[1].size(), 1u); // one write: the seed record and the message
    // The seed record takes 22 bytes, a type, a length and 20 of seed. The message adds 2 for its
    // number, 4 for the word, 2 for the string's length and 14 for seven characters, 44 in total.
    EXPECT_EQ(MsgCapture::s_writes[1][0].size(), 22u + 2 + 4 + 2 + 14);
    ASSERT_EQ(pair.ToClient(), 1);
    ASSERT_EQ(m_log.ready.size(), 1u);
    EXPECT_EQ(m_log.ready[0], 0u);
    ASSERT_EQ(m_log.clientGot.size(), 1u);
    EXPECT_EQ(m_log.clientGot[0].value, 41u);
    EXPECT_EQ(std::u16string(m_log.clientGot[0].text), u"welcome");
}

// Each reply makes the client's receive return 0 and leaves it in handshake mode. The error record
// alone reaches Ready, with its code; the split and the 21-byte record fail without a callback.
TEST_F(MsgConnTest, HandshakeRepliesThatDrop) {
    struct Case {
        const char* what;
        PeerServerOptions options;
        std::vector<uint32_t> ready;
    };
    const Case cases[] = {
        {"split seed record", {PEER_SEED_SPLIT, 0, nullptr, 0}, {}},
        {"seed record of 21 bytes", {PEER_SEED_WRONG_LENGTH, 0, nullptr, 0}, {}},
        {"error record", {PEER_SEED_ERROR, 1234567, nullptr, 0}, {1234567}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One fixture serves the whole table, so the previous case's codes have to go before the
        // comparison.
        m_log.ready.clear();
        CConnPair pair(&m_material, CONN_CHANNEL, c.options, Ready);
        ASSERT_EQ(pair.ToServer(), 1);
        EXPECT_EQ(pair.ToClient(), 0);
        EXPECT_EQ(m_log.ready, c.ready);
        EXPECT_EQ(MsgConnGetMode(pair.client), MSGCONN_MODE_HANDSHAKE);
        if (c.options.seed == PEER_SEED_SPLIT) {
            PeerServerSendRest(pair.server); // the rest cannot revive a dropped connection
            EXPECT_EQ(pair.ToClient(), 0);
        }
    }
}

// A server that never answers is no error: the client stays in handshake mode, and Ready is not
// called with success or failure.
TEST_F(MsgConnTest, SilenceLeavesTheHandshakeWaiting) {
    CConnPair pair(&m_material, CONN_CHANNEL, {PEER_SEED_SILENT, 0, nullptr, 0}, Ready);
    ASSERT_EQ(pair.ToServer(), 1);
    EXPECT_TRUE(MsgCapture::s_writes[1].empty());
    EXPECT_EQ(MsgConnGetMode(pair.client), MSGCONN_MODE_HANDSHAKE);
    EXPECT_TRUE(m_log.ready.empty());
}

TEST_F(MsgConnTest, MalformedHandshakeRecordsDrop) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The first byte of a record is its type and the second its full length, those two bytes
    // included, so 0 and 1 are impossible lengths. 0x17 is 23: two header bytes and 21 of seed,
    // one more than a seed has. Each string is given an explicit size because a zero byte would
    // otherwise end it.
    const Case cases[] = {
        {"one byte", std::string("\x01", 1)},
        {"shorter than its length", std::string("\x01\x16\x00\x00", 4)},
        {"zero length", std::string("\x01\x00", 2)},
        {"length one", std::string("\x02\x01", 2)},
        {"unknown type", std::string("\x03\x02", 2)},
        {"client key record from the server", std::string("\x00\x03\x05", 3)},
        {"short error record", std::string("\x02\x05\x01\x00\x00", 5)},
        {"seed of 23 bytes", std::string("\x01\x17", 2) + std::string(21, '\x07')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.ready.clear();
        CConnPair pair(&m_material, CONN_CHANNEL, {}, Ready);
        // Fed straight to the client without using the server end, so the bytes under test are the
        // first it receives.
        EXPECT_EQ(MsgConnRecv(pair.client, c.bytes.data(), (unsigned)c.bytes.size(), nullptr), 0);
        EXPECT_TRUE(m_log.ready.empty());
        EXPECT_EQ(MsgConnRecv(pair.client, "\x01", 1, nullptr), 0); // and stays dropped
    }
}

// The same message sent first from each end must encrypt to identical bytes, which holds only if
// both ends use the same key and both sending streams start at the same position.
TEST_F(MsgConnTest, BothDirectionsStartAtTheSameKeystreamPosition) {
    CConnPair pair(&m_material, CONN_CHANNEL);
    ASSERT_TRUE(pair.Handshake());
    const Hello hello = MakeHello(7, u"same");
    MsgConnSendStruct(pair.client, sizeof(hello), &hello);
    MsgConnFlushPending(pair.client);
    MsgConn* server = PeerServerConn(pair.server);
    MsgConnSendStruct(server, sizeof(hello), &hello);
    MsgConnFlushPending(server);
    // Both writes are taken before either end receives, so no decryption has happened yet that
    // could move a stream.
    const std::string fromClient = MsgCapture::Take(0), fromServer = MsgCapture::Take(1);
    EXPECT_EQ(fromClient, fromServer);
    // Message number 2, word 4, string length 2 and four characters at two bytes each: 16 bytes.
    EXPECT_EQ(fromClient.size(), 2u + 4 + 2 + 8);

    // And each end decrypts the other's.
    ASSERT_EQ(MsgConnRecv(server, fromClient.data(), (unsigned)fromClient.size(), nullptr), 1);
    // The client has already encrypted 16 bytes, yet must decrypt these from the start of the
    // stream, so sending and receiving need separate cipher states.
    ASSERT_EQ(MsgConnRecv(pair.client, fromServer.data(), (unsigned)fromServer.size(), nullptr), 1);
    ASSERT_EQ(m_log.serverGot.size(), 1u);
    ASSERT_EQ(m_log.clientGot.size(), 1u);
    EXPECT_EQ(std::u16string(m_log.serverGot[0].text), u"same");
    EXPECT_EQ(std::u16string(m_log.clientGot[0].text), u"same");
}

// Creating the connection already writes the key record. The test repeats the computation with the
// same seed and expects the same public value in it.
TEST_F(MsgConnTest, KeyRecordCarriesThePublicValue) {
    const uint8_t seed[20] = {5, 4, 3, 2, 1};
    MsgConn* conn = MsgConnCreate(MsgCapture::Client(), CONN_CHANNEL, nullptr, MSG_KEY_BLOB_BYTES,
                                  m_material.blob, sizeof(seed), seed);
    ASSERT_TRUE(conn);
    const std::string record = MsgCapture::Take(0);
    BigNum shared, publicValue;
    ASSERT_TRUE(
        MsgDhComputeKeys(MSG_KEY_BLOB_BYTES, m_material.blob, sizeof(seed), seed, &shared, &publicValue));
    unsigned bytes;
    const BigNum::Val* words = publicValue.GetData(&bytes);
    // The size follows the length GetData reports rather than a fixed 64, so the record is two
    // header bytes plus that many.
    ASSERT_EQ(record.size(), 2u + bytes);
    EXPECT_EQ((uint8_t)record[0], 0);
    // The cast matters because char may be signed, and a length byte above 127 would then compare
    // as negative.
    EXPECT_EQ((uint8_t)record[1], 2 + bytes);
    EXPECT_EQ(0, memcmp(record.data() + 2, words, bytes));
    MsgConnDestroy(conn, false, 0);
}

// The last argument of MsgConnDestroy is the connection's slot in the table; that slot must be
// null afterwards, so no pointer to the destroyed connection stays behind.
TEST_F(MsgConnTest, DestroyClearsTheConnectionTableEntry) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    MsgConn* conn =
        MsgConnCreate(nullptr, CONN_CHANNEL, nullptr, MSG_KEY_BLOB_BYTES, m_material.blob, 0, nullptr);
    ASSERT_TRUE(conn);
    MsgProp* prop = MsgPropGet();
    ASSERT_TRUE(prop);
    prop->msgConns.SetCount(4);
    for (unsigned i = 0; i < 4; ++i) prop->msgConns[i] = nullptr;
    // Slot 3 holds the connection just before the destroy, so finding null there afterwards shows
    // that the call cleared it.
    prop->msgConns[3] = conn;
    MsgConnDestroy(conn, false, 3);
    EXPECT_EQ(prop->msgConns[3], nullptr);
    PropContextDestroy(context);
}

// Nothing is registered under 999, so creation returns null, and it must do so before a key record
// is written.
TEST_F(MsgConnTest, UnregisteredChannelGivesNoConnection) {
    EXPECT_EQ(
        MsgConnCreate(MsgCapture::Client(), 999, nullptr, MSG_KEY_BLOB_BYTES, m_material.blob, 0, nullptr),
        nullptr);
    EXPECT_TRUE(MsgCapture::Take(0).empty());
}

// ---- Over a loopback socket pair ----

// The client's end of a socket: its connection, fed under a lock on the socket's worker.
struct ClientEnd {
    std::mutex lock;
    std::condition_variable changed;
    MsgConn* conn = nullptr;
    NtSocket* sock = nullptr;
    bool closed = false;
    bool dropped = false;
    // Has no initial value; Connect sets it before the connection starts, because Notify reads it
    // as soon as the socket is up. The pointer is kept, not the bytes, so the blob must live until
    // then.
    const uint8_t* blob;

    // Until the socket is connected its user slot is not yet set, so the ClientEnd comes from the
    // connect record's userValue. The connected case then stores it in the slot, where later codes
    // find it.
    static uint32_t Notify(NtSocket* sock, unsigned code, void* record, void** userParam) {
        ClientEnd* end = code <= IO_SOCKET_CONNECTED ? (ClientEnd*)((IoConnectInfo*)record)->userValue
                                                     : (ClientEnd*)*userParam;
        // Held across the connection calls, whose callbacks lock the log: the order is this lock
        // first, then the log's, and the tests never take them in reverse. It is not recursive, so
        // closing a socket here relies on the closed notification arriving in a later call.
        std::lock_guard<std::mutex> guard(end->lock);
        switch (code) {
        case IO_SOCKET_CONNECTED:
            *userParam = end;
            end->sock = sock;
            end->conn = MsgConnCreate(sock, CONN_CHANNEL, Ready, MSG_KEY_BLOB_BYTES, end->blob, 0, nullptr);
            // No connection: the owner closes the socket, as the account-server client will.
            if (!end->conn) IoSocketClose(sock);
            end->changed.notify_all();
            return end->conn != nullptr;
        case IO_SOCKET_DATA: {
            IoSocketReadInfo* read = (IoSocketReadInfo*)record;
            // Reports the entire read as consumed, whether or not the connection accepts it.
            read->consumed = read->bytes;
            if (MsgConnRecv(end->conn, read->data, read->bytes, end)) return 1;
            // Set apart from closed so that a test can tell a connection the client refused from
            // one the test closed itself.
            end->dropped = true;
            IoSocketClose(sock);
            end->changed.notify_all();
            return 0;
        }
        case IO_SOCKET_CLOSED:
            // The connection goes before the socket it was created on, and closed is set last, so
            // a waiting test sees the cleanup finished.
            MsgConnDestroy(end->conn, false, 0);
            end->conn = nullptr;
            IoSocketDelete(sock);
            end->closed = true;
            end->changed.notify_all();
            return 0;
        // Other codes, which come without a usable connection, count as closed so that a waiting
        // test ends instead of timing out.
        default:
            end->closed = true;
            end->changed.notify_all();
            return 0;
        }
    }
    // The predicate runs with the lock held and must not take it again. The result is false if it
    // still fails after five seconds.
    template <class Pred> bool Wait(Pred pred) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), pred);
    }
};

class MsgConnSocketTest : public MsgConnTest {
protected:
    void SetUp() override {
        MsgConnTest::SetUp();
        MsgCapture::Stop(); // real sockets
    }
    // Only starts the connection; Notify does the rest later. The caller's ClientEnd must
    // therefore stay alive until its close has been seen.
    void Connect(ClientEnd* end, PeerListener* listener, const uint8_t* blob = nullptr) {
        end->blob = blob ? blob : m_material.blob;
        NetAddr target = {};
        target.family = NET_ADDR_FAMILY_INET;
        target.addr = htonl(INADDR_LOOPBACK);
        NetAddrSetPort(PeerListenerPort(listener), &target);
        uint32_t cancelId;
        IoSocketConnect(&cancelId, &target, ClientEnd::Notify, 0, end, nullptr, 0, 0, 0, 0, 0);
    }
};

TEST_F(MsgConnSocketTest, MessagesCrossBothWays) {
    const PeerServerOptions options = {};
    PeerListener* listener =
        PeerListenerCreate(&m_material, CONN_CHANNEL, MsgTestServerOwner(), &options, nullptr);
    ClientEnd end;
    Connect(&end, listener);
    ASSERT_TRUE(m_log.WaitFor(m_log.clientGot, 0));
    {
        // Ready runs on the socket's thread, so the test waits for its result, and reads it under
        // the same lock, before sending.
        std::unique_lock<std::mutex> guard(m_log.lock);
        ASSERT_TRUE(
            m_log.changed.wait_for(guard, std::chrono::seconds(5), [&] { return !m_log.ready.empty(); }));
        EXPECT_EQ(m_log.ready[0], 0u);
    }
    // The peer answers every hello: its connection replies through its socket.
    PeerListenerWith(
        listener, [](PeerServer* server, void*) { s_replyConn = PeerServerConn(server); }, nullptr);
    {
        // Notify uses the same connection under this lock, so sending from the test thread has to
        // take it too.
        std::lock_guard<std::mutex> guard(end.lock);
        const Hello hello = MakeHello(100, u"over the wire");
        MsgConnSendStruct(end.conn, sizeof(hello), &hello);
        MsgConnFlushPending(end.conn);
    }
    ASSERT_TRUE(m_log.WaitFor(m_log.clientGot, 1));
    // ServerGot records the hello before replying, so once the client has its answer this entry
    // must exist. The 100 comes back as 101.
    EXPECT_EQ(m_log.serverGot[0].value, 100u);
    EXPECT_EQ(m_log.clientGot[0].value, 101u);
    EXPECT_EQ(std::u16string(m_log.clientGot[0].text), u"over the wire");
    // Cleared before the socket closes, so the handler is not left with a pointer to a connection
    // that is about to go.
    s_replyConn = nullptr;

    {
        std::lock_guard<std::mutex> guard(end.lock);
        IoSocketClose(end.sock);
    }
    EXPECT_TRUE(end.Wait([&] { return end.closed; }));
    EXPECT_TRUE(PeerListenerWaitClosed(listener, 1, 5000));
    PeerListenerDestroy(listener);
}

// Runs the in-memory outcomes through real sockets. On a refused handshake the client closes the
// socket by itself; on a good one the test closes it after the expected message.
TEST_F(MsgConnSocketTest, HandshakeOutcomes) {
    const Hello first = MakeHello(5, u"first");
    struct Case {
        const char* what;
        PeerServerOptions options;
        std::vector<uint32_t> ready;
        bool dropped;
        size_t messages;
    };
    const Case cases[] = {
        {"seed with data in one write", {PEER_SEED_WITH_DATA, 0, &first, sizeof(first)}, {0}, false, 1},
        {"split seed record", {PEER_SEED_SPLIT, 0, nullptr, 0}, {}, true, 0},
        {"seed record of 21 bytes", {PEER_SEED_WRONG_LENGTH, 0, nullptr, 0}, {}, true, 0},
        {"error record", {PEER_SEED_ERROR, 17, nullptr, 0}, {17}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.ready.clear();
        m_log.clientGot.clear();
        PeerListener* listener =
            PeerListenerCreate(&m_material, CONN_CHANNEL, MsgTestServerOwner(), &c.options, nullptr);
        ClientEnd end;
        Connect(&end, listener);
        if (c.dropped) {
            // Both flags are needed: dropped shows that the client refused the bytes, closed that
            // its cleanup has run.
            EXPECT_TRUE(end.Wait([&] { return end.dropped && end.closed; }));
        } else {
            ASSERT_TRUE(m_log.WaitFor(m_log.clientGot, c.messages));
            std::lock_guard<std::mutex> guard(end.lock);
            IoSocketClose(end.sock);
        }
        EXPECT_TRUE(end.Wait([&] { return end.closed; }));
        // Read without the log's lock: the client's callbacks run inside Notify, and its close has
        // already been seen.
        EXPECT_EQ(m_log.ready, c.ready);
        EXPECT_EQ(m_log.clientGot.size(), c.messages);
        EXPECT_TRUE(PeerListenerWaitClosed(listener, 1, 5000));
        PeerListenerDestroy(listener);
    }
}

TEST_F(MsgConnSocketTest, BadKeyBlobGivesNoConnection) {
    const PeerServerOptions options = {};
    PeerListener* listener =
        PeerListenerCreate(&m_material, CONN_CHANNEL, MsgTestServerOwner(), &options, nullptr);
    // Only the client gets the changed copy; the listener keeps the good material. The copy is
    // declared in the test body so that it outlives the connection attempt that reads it.
    PeerKeyMaterial spoiled = m_material;
    spoiled.blob[0] = 2; // version 2
    ClientEnd end;
    Connect(&end, listener, spoiled.blob);
    EXPECT_TRUE(end.Wait([&] { return end.closed; }));
    // Creation failed inside the connected notification, which closed the socket, so Ready was
    // never reached either.
    EXPECT_EQ(end.conn, nullptr);
    EXPECT_TRUE(PeerListenerWaitClosed(listener, 1, 5000));
    EXPECT_TRUE(m_log.ready.empty());
    PeerListenerDestroy(listener);
}

} // namespace
