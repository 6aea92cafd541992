// GcAuthTest.cpp: the account protocol: the bytes each sender puts on the wire, and every message the
// server may send, received from the account-server peer over a live connection.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Net/Msg/MsgLocal.h"

#include <functional>

namespace {

// The wire form written out by hand: little-endian integers, u16-counted strings and blobs.
struct Wire {
    std::string bytes;
    // Low byte first, and bits above 16 are dropped: 0x1234 becomes 34 12. Like the other methods
    // it returns *this, so a chain of calls reads in wire order.
    Wire& U16(uint32_t value) {
        bytes += (char)value;
        bytes += (char)(value >> 8);
        return *this;
    }
    Wire& U32(uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
    Wire& U8(uint32_t value) {
        bytes += (char)value;
        return *this;
    }
    // The count is in characters, not bytes, and no terminator follows: u"hi" becomes 02 00 68 00
    // 69 00. The characters are copied as they lie in memory, which matches the wire on a
    // little-endian machine.
    Wire& Str(const char16_t* text) {
        const std::u16string wide = text;
        U16((uint32_t)wide.size());
        bytes.append((const char*)wide.data(), 2 * wide.size());
        return *this;
    }
    // Writes no count of its own. Blobs of fixed size go in bare; for those of variable size, such
    // as the summary, the case puts a U16 in front.
    Wire& Blk(const void* data, unsigned size) {
        bytes.append((const char*)data, size);
        return *this;
    }
    Wire& Fill(char value, unsigned size) {
        bytes.append(size, value);
        return *this;
    }
};

const uint8_t s_b16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t s_b20[20] = {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

struct GoldenCase {
    const char* name;
    std::function<void(MsgConn*)> send;
    std::string wire;
};

// Tests the senders without a peer: they write to a lone MsgConn, and the bytes are read straight
// out of its send buffer. The cipher is started, yet the cases compare plain bytes, so the tests
// depend on the senders leaving the buffer unencrypted.
class GcWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        GcAuthRegister();
        m_conn = MsgConnAlloc(nullptr, MSG_CHANNEL_AUTH, nullptr);
        const uint8_t key[MSG_SEED_BYTES] = {};
        ASSERT_TRUE(MsgConnStartCipher(m_conn, key));
    }
    // Undoes SetUp in reverse order. The key blob and the RC4 mix are set through calls that take
    // no connection, so they would otherwise stay in place for the tests that run next.
    void TearDown() override {
        MsgConnDestroy(m_conn, false, 0);
        GcAuthUnregister();
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
    }
    // Takes what has been queued and empties the buffer by resetting its count, so each case sees
    // its own bytes alone.
    std::string Written() {
        const std::string written((const char*)m_conn->sendBuffer, m_conn->sendBytes);
        m_conn->sendBytes = 0;
        return written;
    }
    PeerKeyMaterial m_material;
    MsgConn* m_conn = nullptr;
};

TEST_F(GcWireTest, EverySenderWritesItsMessage) {
    // The preference case captures this by reference, so it has to outlive the loop that runs the
    // cases.
    std::string pref(1025, 'p');
    const GoldenCase cases[] = {
        {"0 keep-alive", [](MsgConn* c) { GcAuthCmdSendKeepAlive(c, 0x12345679); },
         Wire().U16(0).U32(0x12345679).bytes},
        {"1 names", [](MsgConn* c) { GcAuthCmdSendHello(c, u"user", u"box"); },
         Wire().U16(1).Str(u"user").Str(u"box").bytes},
        {"2 build and identity", [](MsgConn* c) { GcAuthCmdSendClient(c, 38153, s_b16); },
         Wire().U16(2).U32(38153).Blk(s_b16, 16).bytes},
        {"5 name change",
         [](MsgConn* c) { GcAuthCmdSendAccountChangeName(c, 7, 0xAABBCCDD, s_b20, s_b20, u"new@x.y"); },
         Wire().U16(5).U32(7).U32(0xAABBCCDD).Blk(s_b20, 20).Blk(s_b20, 20).Str(u"new@x.y").bytes},
        {"7 delete", [](MsgConn* c) { GcAuthCmdSendCharacterDelete(c, 8, u"Old Hero"); },
         Wire().U16(7).U32(8).Str(u"Old Hero").bytes},
        {"9 summary", [](MsgConn* c) { GcAuthCmdSendCharacterSummary(c, 9, u"Hero", 3, s_b16); },
         Wire().U16(9).U32(9).Str(u"Hero").U16(3).Blk(s_b16, 3).bytes},
        {"10 select", [](MsgConn* c) { GcAuthCmdSendCharacterSelect(c, 10, u"Hero"); },
         Wire().U16(10).U32(10).Str(u"Hero").bytes},
        {"13 logout", [](MsgConn* c) { GcAuthCmdSendLogout(c); }, Wire().U16(13).U32(0).bytes},
        {"14 player status", [](MsgConn* c) { GcAuthCmdSendPlayerStatus(c, 1); },
         Wire().U16(14).U32(1).bytes},
        {"17 chat", [](MsgConn* c) { GcAuthCmdSendChatText(c, u"hi"); }, Wire().U16(17).Str(u"hi").bytes},
        {"22 language", [](MsgConn* c) { GcAuthCmdSendLanguage(c, 3); }, Wire().U16(22).U32(3).bytes},
        {"23 resend", [](MsgConn* c) { GcAuthCmdSendAccountResendEmail(c, 23); },
         Wire().U16(23).U32(23).bytes},
        {"24 reset", [](MsgConn* c) { GcAuthCmdSendAccountResetPass(c, 24, u"a@b.c"); },
         Wire().U16(24).U32(24).Str(u"a@b.c").bytes},
        {"25 password change", [](MsgConn* c) { GcAuthCmdSendAccountChangePass(c, 25, 5, s_b20, s_b20); },
         Wire().U16(25).U32(25).U32(5).Blk(s_b20, 20).Blk(s_b20, 20).bytes},
        {"33 then 32 in 512, 512 and 1",
         [&](MsgConn* c) {
             // This one call writes the whole sequence: 10 bytes for message 33, two chunks of 8 +
             // 512 and a last one of 8 + 1, 1,059 in all. They must all still be in the send
             // buffer when Written reads it. With size 0 one empty chunk follows all the same.
             GcAuthCmdSendPrefBegin(c, 33, (unsigned)pref.size(), (const uint8_t*)pref.data());
         },
         Wire()
             .U16(33)
             .U32(33)
             .U32(1025)
             .U16(32)
             .U32(33)
             .U16(512)
             .Fill('p', 512)
             .U16(32)
             .U32(33)
             .U16(512)
             .Fill('p', 512)
             .U16(32)
             .U32(33)
             .U16(1)
             .Fill('p', 1)
             .bytes},
        {"33 then one empty 32", [](MsgConn* c) { GcAuthCmdSendPrefBegin(c, 34, 0, nullptr); },
         Wire().U16(33).U32(34).U32(0).U16(32).U32(34).U16(0).bytes},
        {"35 checksum", [](MsgConn* c) { GcAuthCmdSendServerFileChecksum(c, 0xCAFE); },
         Wire().U16(35).U32(0xCAFE).bytes},
        {"37 game type 2", [](MsgConn* c) { GcAuthCmdSendPlayRequest(c, 37, 0x22, 1, 2, 3, s_b16, 9); },
         Wire().U16(37).U32(37).U32(0x22).U32(1).U32(2).U32(3).Blk(s_b16, 16).bytes},
        {"41 another game type", [](MsgConn* c) { GcAuthCmdSendPlayRequest(c, 41, 11, 1, 2, 3, s_b16, 9); },
         Wire().U16(41).U32(41).U32(11).U32(1).U32(2).U32(3).U32(9).bytes},
        {"41 a negative game word",
         [](MsgConn* c) { GcAuthCmdSendPlayRequest(c, 42, 0xFFFFFFE2, 1, 2, 3, s_b16, 9); },
         Wire().U16(41).U32(42).U32(0xFFFFFFE2).U32(1).U32(2).U32(3).U32(9).bytes},
        {"38 link choice", [](MsgConn* c) { GcAuthCmdSendPlatformLinkChoice(c, 2); },
         Wire().U16(38).U8(2).bytes},
        {"42 rename", [](MsgConn* c) { GcAuthCmdSendCharacterRename(c, 42, u"Old", u"New", false); },
         Wire().U16(42).U32(42).Str(u"Old").Str(u"New").bytes},
        {"55 paid rename", [](MsgConn* c) { GcAuthCmdSendCharacterRename(c, 55, u"Old", u"New", true); },
         Wire().U16(55).U32(55).Str(u"Old").Str(u"New").bytes},
        {"56 login", [](MsgConn* c) { GcAuthCmdSendLogin(c, 56, s_b16, s_b16, u"Hero", u"Portal"); },
         Wire().U16(56).U32(56).Blk(s_b16, 16).Blk(s_b16, 16).Str(u"Hero").Str(u"Portal").bytes},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(m_conn);
        EXPECT_EQ(Written(), c.wire);
    }
}

// A peer that sends a message of each receive row, then a notice; the connection must survive them all.
TEST_F(GcTest, EveryMessageTheServerMaySendIsTaken) {
    StartPeer();
    UseFixedServer();
    StartClient();
    // This request needs no log-in, and its record with code 0 shows that the connection is up for
    // the peer to send on. Once it has ended no transaction is waiting, so the replies below that
    // carry id 999 find none to complete.
    OnGameThread([] { GcAccountResendEmail(); });
    ASSERT_EQ(WaitRecord(17).Word(0), 0u);
    const uint8_t b8[8] = {}, b16[16] = {}, b24[24] = {}, data[64] = {};
    // The longest string a message may carry; the next test sends one character more and loses the
    // connection.
    const std::u16string long2047(2047, u'x');
    // One message as a row of words: its id first, then its fields, with strings and blobs given
    // as pointers. The arrays and texts they point to must live until the row is sent.
    typedef std::vector<unsigned_ptr> W;
    auto p = [](const void* pointer) { return (unsigned_ptr)pointer; };
    const W messages[] = {
        {0, 1},
        {1, 5, 6},
        {2, 1, 2},
        {3, 999, 4},
        {4, 999, p(long2047.c_str())},
        {7, 999, p(b16), 0, p(u"Name"), 3, p(data)},
        {8, 999, 1, p(b24), 0},
        {9, 999, 1, 2, p(b24), 3},
        {10, 999, 1, p(b16), p(u"Friend")},
        {11, 1, p(b16), p(u"a"), p(u"b")},
        {12, 1, p(u"name"), p(u"text")},
        {16, 1, 2, p(b16), p(u"a"), p(u"b"), p(u"text")},
        {17, 999, 1, 2, p(b8), p(b8), p(b16), p(b16), 1, 4, p(data), 7, 0},
        {18, 1, 2, p(b16), p(u"a"), p(u"b"), p(u"text")},
        {19, 1},
        {20, 999, 1},
        {22, 999, 5, p(data)},
        {23, 3, p(data)},
        {24, 1, p(b8), p(b8), 4, p(data)},
        {26, 999, 11, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 11, 12}, // index 11 too
        {27, 999, 1, 2, 3},
        {28, 999, 1},
        {29, 999, 1, 2},
        {32, 1, 2, 3, 4, p(u"name")},
        {33, 1, 2, 3, 4, p(u"name")},
        {35, 999, 1, p(b16)},
        {38, 999, 1},
        {13, 77, 5, p(u"last"), p(u"one")},
    };
    for (const W& words : messages) ASSERT_TRUE(PeerAuthSendArray(m_peer, words)) << words[0];
    // Message 19 with a nonzero code posts record 46 too; message 13's comes last.
    ASSERT_TRUE(PumpUntil([&] { return Records(46).size() == 2; }));
    EXPECT_EQ(Records(46).front().Word(0), 1u);
    // Message 13 is sent last, so its record also shows that the messages before it have been
    // taken.
    EXPECT_EQ(Records(46).back().Word(0), 77u);
    EXPECT_EQ(WaitRecord(10).Word(0), 6u); // the second hello's value is kept too
    uint32_t id = 0;
    // Neither 0 for connected nor -1 for still connecting, so a status that was never filled in
    // cannot pass the check.
    int status = -2;
    OnGameThread([&] { status = Gc::GcAuthCmdQueryServerError(&id); });
    EXPECT_EQ(status, 0);
}

struct BadCase {
    const char* name;
    std::string plain; // what the server sends, before encryption
};

// Messages that break their description drop the connection, and nothing of them is posted.
TEST_F(GcTest, AMessageThatBreaksItsDescriptionDropsTheConnection) {
    // The text is complete, 2,048 characters in 4,096 bytes, so it is the length that breaks the
    // description and not missing data. The district and summary cases likewise go one past the 11
    // entries and 64 bytes taken in the test above.
    std::string oversize = Wire().U16(4).U32(1).U16(2048).Fill('a', 4096).bytes;
    const BadCase cases[] = {
        {"a string of 2,048 characters", oversize},
        {"an id without a description", Wire().U16(99).bytes},
        {"a district list of 12", Wire().U16(26).U32(1).U8(12).bytes},
        {"a character summary of 65 bytes", Wire().U16(7).U32(1).Fill(0, 16).U32(0).Str(u"x").U16(65).bytes},
    };
    StartPeer();
    UseFixedServer();
    StartClient();
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends with the connection dropped, so a new request has to open another one for
        // the next.
        OnGameThread([] { GcAccountResendEmail(); });
        ASSERT_EQ(WaitRecord(17).Word(0), 0u);
        CLogRecorder log;
        ASSERT_TRUE(PeerAuthSendRaw(m_peer, c.plain));
        uint32_t id = 0;
        EXPECT_TRUE(PumpUntil([&] {
            int status = 0;
            OnGameThread([&] { status = Gc::GcAuthCmdQueryServerError(&id); });
            // 58 is the status once the connection has been dropped. Waiting for the live count to
            // reach 0 as well keeps the old socket from reaching into the next case.
            return status == 58 && !GcConnLiveCount(); // the dropped socket's record is gone too
        }));
        EXPECT_GE(log.Count(LOG_ERROR, "DispatchStream"), 1u);
        // Removes this case's record 17, which would otherwise satisfy the next case's wait before
        // its new connection is up.
        g_gcRecords.clear();
    }
}

} // namespace
