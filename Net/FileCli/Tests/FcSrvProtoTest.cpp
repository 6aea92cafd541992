// FcSrvProtoTest.cpp: records from a file server fed to a current server record without a socket: reassembly,
// sequences, the file in progress, protocol errors, acknowledgements and the adaptive window.
#include "Net/FileCli/FcLocal.h"

#include "Base/Rtl/Mem.h"
#include "Net/Peers/PeerFile.h"
#include "Platform/Clock/PlatClockFake.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// OnFile copies the payload into data, so a test can inspect it after the buffer handed over by
// the server code has been freed.
struct Received {
    uint32_t fileId, checkWord, outputBytes, compressedBytes;
    Bytes data;
};

std::vector<Received> s_received;
std::vector<Bytes> s_sent;
bool s_wanted = true;

// Takes ownership of data: the bytes are copied first, then freed here whatever the answer is. The
// returned s_wanted stands for the client's verdict, and a false one makes FcSrvReceive fail in
// the "unrequested file" case.
bool OnFile(uint32_t fileId, uint32_t checkWord, uint32_t outputBytes, uint32_t compressedBytes,
            uint8_t* data) {
    s_received.push_back(
        {fileId, checkWord, outputBytes, compressedBytes, Bytes(data, data + compressedBytes)});
    MemFree(data);
    return s_wanted;
}

const FcSrvClientProcs s_procs = {nullptr, OnFile, nullptr};

// One entry is kept per write, not per record, so the size of s_sent shows whether two records
// went out together.
void Spy(const uint8_t* data, unsigned bytes) {
    s_sent.emplace_back(data, data + bytes);
}

// Low byte first, as the records carry their words: 0x1234 becomes 34 12 00 00.
void Put32(Bytes& out, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) out.push_back((uint8_t)(value >> (8 * i)));
}

// The length field counts its own four header bytes and is stored low byte first. A body of 100
// bytes gives length 104, sent as 68 00.
Bytes Record(uint8_t seq, uint8_t type, const Bytes& body) {
    const unsigned length = 4 + (unsigned)body.size();
    Bytes out = {seq, type, (uint8_t)length, (uint8_t)(length >> 8)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Four words of body make this record 20 bytes long, a number the split test relies on. The order
// is file id, output size, compressed size, check word.
Bytes Header(uint8_t seq, uint32_t fileId, uint32_t outputBytes, uint32_t compressedBytes,
             uint32_t check = 7) {
    Bytes body;
    Put32(body, fileId);
    Put32(body, outputBytes);
    Put32(body, compressedBytes);
    Put32(body, check);
    return Record(seq, 5, body);
}

Bytes Data(uint8_t seq, unsigned payload, uint8_t fill = 0x5A) {
    return Record(seq, 6, Bytes(payload, fill));
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

class FcSrvProtoTest : public ::testing::Test {
public:
    // The table tests call SetUp and TearDown by hand around each case, on top of the calls gtest
    // makes. Both must therefore bear repetition, and every piece of state a case can change has
    // to be reset here.
    void SetUp() override {
        // The clock starts 0x1000 (4096) below the 32-bit wrap, so cases that advance it by 20000
        // carry it past zero and check that elapsed times survive the wrap.
        PlatClockFakeStart(0xFFFFF000u, 0);
        FcSrvTestReset();
        FcSrvSetClientProcs(&s_procs);
        FcSrvTestSetSendSpy(Spy);
        FcSrvSetWindowMode(0);
        s_received.clear();
        s_sent.clear();
        s_wanted = true;
        pending.clear();
        NetAddr addr = {};
        addr.family = NET_ADDR_FAMILY_INET;
        addr.addr = 0x0100007F;
        server = FcSrvTestMakeCurrent(&addr);
    }
    // The procs and the spy point at functions of this test, so they are unhooked before another
    // test uses the server code.
    void TearDown() override {
        FcSrvTestReset();
        FcSrvSetClientProcs(nullptr);
        FcSrvTestSetSendSpy(nullptr);
        PlatClockFakeStop();
    }
    // Feeds bytes as the socket layer does: what is not consumed comes again with the next bytes.
    bool Feed(const Bytes& bytes) {
        // Bytes left over from an earlier call stay in front of the new ones, which is how a
        // record split across two calls is joined.
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        while (!pending.empty()) {
            const unsigned take =
                pending.size() < FC_RECEIVE_CHUNK ? (unsigned)pending.size() : FC_RECEIVE_CHUNK;
            unsigned consumed = 0;
            FcSrvLock();
            const bool ok = FcSrvReceive(server, pending.data(), take, &consumed);
            FcSrvUnlock();
            if (!ok) return false;
            pending.erase(pending.begin(), pending.begin() + consumed);
            // Nothing consumed means that the record is still incomplete. The loop has to stop
            // here, as offering the same bytes again would never end.
            if (!consumed) break;
        }
        return true;
    }
    // The error tests read this record after the server has been dropped, so they rely on it
    // outliving the drop until the next reset.
    FcServer* server = nullptr;
    Bytes pending;
};

TEST_F(FcSrvProtoTest, SplitHeaderWaitsAndSplitRecordDispatchesOnce) {
    const Bytes noop = Record(0xF1, 9, {});
    // Starts at a value the call would not produce, so the zero checked below must have been
    // written by FcSrvReceive. The two bytes offered hold only sequence and type, not the length.
    unsigned consumed = 99;
    FcSrvLock();
    EXPECT_TRUE(FcSrvReceive(server, noop.data(), 2, &consumed));
    FcSrvUnlock();
    EXPECT_EQ(consumed, 0u);

    const Bytes file = Cat({Header(0xF1, 10, 100, 100), Data(0xF1, 100)});
    // The cut at 30 takes the whole 20-byte header record, then the data record's 4 header bytes
    // and 6 of its 100 payload bytes. The file may be delivered only after the remaining 94
    // arrive.
    ASSERT_TRUE(Feed(Bytes(file.begin(), file.begin() + 30)));
    EXPECT_TRUE(s_received.empty());
    ASSERT_TRUE(Feed(Bytes(file.begin() + 30, file.end())));
    ASSERT_EQ(s_received.size(), 1u);
    EXPECT_EQ(s_received[0].data, Bytes(100, 0x5A));
}

TEST_F(FcSrvProtoTest, LongRecordsAreReassembled) {
    struct Case {
        unsigned length;
        bool reassembled;
        unsigned split; // 0: whole
    };
    // 1460 is the longest record handled without a reassembly buffer and 1461 the first that needs
    // one. 32772 is the longest accepted at all, since the protocol error test refuses 32773.
    const Case cases[] = {
        {1460, false, 0},
        {1461, true, 0},
        {32772, true, 0},
        {20000, true, 7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // A fresh server for each case, as a buffer allocated for a longer record would otherwise
        // still be there when msgAlloc is checked.
        SetUp();
        const unsigned payload = c.length - 4;
        ASSERT_TRUE(Feed(Header(0xF1, 20, payload, payload)));
        const Bytes data = Data(0xF1, payload, 0x33);
        if (c.split) {
            ASSERT_TRUE(Feed(Bytes(data.begin(), data.begin() + c.split)));
            EXPECT_TRUE(s_received.empty());
            ASSERT_TRUE(Feed(Bytes(data.begin() + c.split, data.end())));
        } else {
            ASSERT_TRUE(Feed(data));
        }
        // Checked after the file was delivered: the buffer is expected to stay with the server
        // once the record has been dispatched.
        EXPECT_EQ(server->msgAlloc != nullptr, c.reassembled);
        ASSERT_EQ(s_received.size(), 1u);
        EXPECT_EQ(s_received[0].data, Bytes(payload, 0x33));
        TearDown();
    }
}

TEST_F(FcSrvProtoTest, Sequences) {
    struct Case {
        uint8_t before, next;
        bool kept;
    };
    // A record may repeat the last sequence or be one ahead of it, counted modulo 256, so 0x00
    // follows 0xFF. Skipping one or going back drops the server.
    const Case cases[] = {
        {0xF1, 0xF1, true}, {0xF1, 0xF2, true}, {0xF1, 0xF3, false}, {0xFF, 0x00, true}, {0xF1, 0xF0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.before << " " << (int)c.next);
        SetUp();
        server->receiveSeq = c.before;
        EXPECT_EQ(Feed(Record(c.next, 9, {})), c.kept);
        EXPECT_EQ(FcSrvCurrent() == server, c.kept);
        if (c.kept) {
            EXPECT_EQ(server->receiveSeq, c.next);
        }
        TearDown();
    }
}

TEST_F(FcSrvProtoTest, ProtocolErrorsDropTheServer) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool unwanted;
    };
    // Each case must fail by itself from a fresh server. The two length cases supply just the four
    // header bytes, so a bad length has to be refused at once and not waited on; 05 80 reads as
    // 0x8005, or 32773. In the cases built from two records, the first is valid and sets up the
    // state that makes the second an error.
    const Case cases[] = {
        {"type 4", Record(0xF1, 4, {}), false},
        {"type 0", Record(0xF1, 0, Bytes(12)), false},
        {"type 16 long", Record(0xF1, 16, Bytes(1500)), false},
        {"length 3", Bytes{0xF1, 9, 3, 0}, false},
        {"length 32773", Bytes{0xF1, 9, 0x05, 0x80}, false},
        {"short header", Record(0xF1, 5, Bytes(12)), false},
        {"short hello", Record(0xF1, 2, Bytes(20)), false},
        {"header during a file", Cat({Header(0xF1, 1, 10, 10), Header(0xF1, 2, 10, 10)}), false},
        {"data without header", Data(0xF1, 10), false},
        {"empty data", Cat({Header(0xF1, 1, 10, 10), Record(0xF1, 6, {})}), false},
        {"data past the end", Cat({Header(0xF1, 1, 10, 10), Data(0xF1, 11)}), false},
        {"zero output", Header(0xF1, 1, 0, 10), false},
        {"output too large", Header(0xF1, 1, FC_FILE_MAX_BYTES + 1, 10), false},
        {"stream longer than output", Header(0xF1, 1, 10, 11), false},
        {"unrequested file", Cat({Header(0xF1, 1, 10, 10), Data(0xF1, 10)}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s_wanted = !c.unwanted;
        EXPECT_FALSE(Feed(c.bytes));
        EXPECT_EQ(FcSrvCurrent(), nullptr);
        EXPECT_FALSE(server->flags & FC_SERVER_READY);
        // Nonzero starting values show that the zeros come from the call: a dropped server must
        // leave no file in progress behind.
        uint32_t received = 1, expected = 1, total = 0;
        FcSrvGetFileProgress(&received, &expected, &total);
        EXPECT_EQ(received, 0u);
        EXPECT_EQ(expected, 0u);
        TearDown();
    }
}

TEST_F(FcSrvProtoTest, FileRecordsFromAServerNotCurrentAreErrors) {
    NetAddr other = {};
    other.family = NET_ADDR_FAMILY_INET;
    other.addr = 0x0200007F;
    FcSrvLock();
    FcServer* second = FcSrvAdd(&other, 1);
    FcSrvResetProtocol(second);
    const Bytes header = Header(0xF1, 1, 10, 10);
    unsigned consumed = 0;
    // A file header is refused on a server that is not current, while a type 1 record on the same
    // server still passes. The failure must not touch the current server either, which the last
    // check confirms.
    EXPECT_FALSE(FcSrvReceive(second, header.data(), (unsigned)header.size(), &consumed));
    const Bytes ignored = Record(0xF1, 1, Bytes(4));
    EXPECT_TRUE(FcSrvReceive(second, ignored.data(), (unsigned)ignored.size(), &consumed));
    FcSrvUnlock();
    EXPECT_EQ(FcSrvCurrent(), server);
}

TEST_F(FcSrvProtoTest, FileOfOneByteCompletesOnItsFirstRecord) {
    // One byte is the smallest file possible, as a zero output size is refused. Header and data
    // arrive in the same chunk, so both must be dispatched from one buffer.
    ASSERT_TRUE(Feed(Cat({Header(0xF1, 0x1234, 1, 1, 0xABCD), Data(0xF1, 1, 0x7E)})));
    ASSERT_EQ(s_received.size(), 1u);
    EXPECT_EQ(s_received[0].fileId, 0x1234u);
    EXPECT_EQ(s_received[0].checkWord, 0xABCDu);
    EXPECT_EQ(s_received[0].data, Bytes(1, 0x7E));
}

TEST_F(FcSrvProtoTest, AcknowledgementsWaitForTheWindowWhileAFileIsInProgress) {
    // Nothing outstanding and the file complete: acknowledged at once, the sequence unchanged.
    ASSERT_TRUE(Feed(Cat({Header(0xF1, 1, 100, 100), Data(0xF1, 100)})));
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0], Cat({Bytes{0xF1, 7, 8, 0}, Bytes{100, 0, 0, 0}}));

    // A file in progress: quiet until the window (16,384) is reached, then the sequence advances.
    s_sent.clear();
    ASSERT_TRUE(Feed(Header(0xF1, 2, 20000, 20000)));
    // Eleven records make 15,400 payload bytes, still under 16,384; the twelfth brings 16,800 and
    // releases the acknowledgement.
    for (unsigned i = 0; i < 11; ++i) ASSERT_TRUE(Feed(Data(0xF1, 1400)));
    EXPECT_TRUE(s_sent.empty());
    ASSERT_TRUE(Feed(Data(0xF1, 1400)));
    ASSERT_EQ(s_sent.size(), 1u);
    Bytes expected = {0xF2, 7, 8, 0};
    // The acknowledged count covers payload alone; the 4-byte headers of the twelve records are
    // not in it.
    Put32(expected, 12 * 1400);
    EXPECT_EQ(s_sent[0], expected);
}

TEST_F(FcSrvProtoTest, RequestsCarryThePendingAckInTheSameWrite) {
    // Only 50 of the 500 bytes arrive, so the file stays in progress and its acknowledgement is
    // held back until the request goes out.
    ASSERT_TRUE(Feed(Cat({Header(0xF1, 1, 500, 500), Data(0xF1, 50)})));
    s_sent.clear();
    // Two words per request, so the count passed below is 2. The set top bit in the last word must
    // reach the server unchanged.
    const uint32_t entries[] = {5, 0, 6, 0x80000003};
    FcSrvLock();
    ASSERT_TRUE(FcSrvSendRequests(2, entries));
    FcSrvUnlock();
    ASSERT_EQ(s_sent.size(), 1u);
    // First the 8-byte acknowledgement of 50 bytes, then the request header with length 20: 4 plus
    // four words. Both carry 0xF2, so the sequence advances once for the whole write.
    Bytes expected = {0xF2, 7, 8, 0, 50, 0, 0, 0, 0xF2, 3, 20, 0};
    for (uint32_t word : entries) Put32(expected, word);
    EXPECT_EQ(s_sent[0], expected);
}

// One turnaround: the client advances its sequence, time passes, the server echoes the new sequence.
void Turnaround(FcSrvProtoTest* test, FcServer* server, uint32_t ms, bool* ok) {
    FcSrvLock();
    FcSrvAdvanceSeq(server);
    FcSrvUnlock();
    PlatClockFakeAdvance(ms);
    *ok = test->Feed(Record(server->sendSeq, 9, {}));
}

TEST_F(FcSrvProtoTest, WindowAdaptsToTurnaroundTimes) {
    struct Case {
        const char* name;
        unsigned mode;
        std::vector<uint32_t> turnarounds;
        uint32_t window;
        std::vector<uint32_t> announced;
    };
    // The window moves after four turnarounds of the same kind in a row. In the two "between
    // resets" cases a slow or a middling time interrupts the run, so six fast ones in total change
    // nothing. In mode 0 eight fast ones would double 0x4000 twice, but it stops at 0x8000 and is
    // announced once. Mode 1 starts at 512 and goes no lower.
    const Case cases[] = {
        {"four fast double", 0, {10, 10, 10, 10}, 0x8000, {0x8000}},
        {"three fast do not", 0, {10, 10, 10}, 0x4000, {}},
        {"a slow one between resets", 0, {10, 10, 10, 25000, 10, 10, 10}, 0x4000, {}},
        {"a middle one between resets", 0, {10, 10, 15000, 10, 10, 10}, 0x4000, {}},
        {"capped and not resent", 0, {1, 1, 1, 1, 1, 1, 1, 1}, 0x8000, {0x8000}},
        {"four slow halve", 0, {20000, 20000, 20000, 20000}, 0x2000, {0x2000}},
        {"mode 1 floor", 1, {1000, 1000, 1000, 1000}, 512, {}},
        {"mode 1 doubles", 1, {500, 500, 500, 500}, 1024, {1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FcSrvSetWindowMode(c.mode);
        // Switching to mode 1 sends a window record of its own, which must not count among those
        // caused by turnarounds.
        s_sent.clear();
        for (uint32_t ms : c.turnarounds) {
            bool ok = false;
            Turnaround(this, server, ms, &ok);
            ASSERT_TRUE(ok);
        }
        EXPECT_EQ(server->window[c.mode], c.window);
        std::vector<uint32_t> announced;
        // Byte 1 is the record type, and the window is the second body word, starting at byte 8.
        // Three of its bytes are enough for the values here: 00 80 00 gives 0x8000.
        for (const Bytes& write : s_sent)
            if (write[1] == 16) announced.push_back(write[8] | write[9] << 8 | write[10] << 16);
        EXPECT_EQ(announced, c.announced);
        TearDown();
    }
}

TEST_F(FcSrvProtoTest, WindowModeAnnouncesOnlyAChange) {
    FcSrvSetWindowMode(1);
    FcSrvSetWindowMode(1);
    FcSrvSetWindowMode(0);
    // Three calls but two writes, as the repeated mode 1 sends nothing. The windows read 00 02, or
    // 512, and then 00 40, or 16,384, and the sequence stays at 0xF1.
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[0], Cat({Bytes{0xF1, 16, 12, 0}, Bytes{4, 0, 0, 0}, Bytes{0, 2, 0, 0}}));
    EXPECT_EQ(s_sent[1], Cat({Bytes{0xF1, 16, 12, 0}, Bytes{4, 0, 0, 0}, Bytes{0, 0x40, 0, 0}}));
}

TEST(FcSrvPrefix, Bytes) {
    uint8_t prefix[FC_PREFIX_BYTES];
    FcSrvBuildPrefix(prefix);
    const uint8_t expected[FC_PREFIX_BYTES] = {1, 0, 0, 0, 0, 0xF1, 0, 16, 0, 1, 0,
                                               0, 0, 0, 0, 0, 0,    0, 0,  0, 0};
    // Compared as vectors so that gtest checks the contents and not the array addresses.
    EXPECT_EQ(Bytes(prefix, prefix + FC_PREFIX_BYTES), Bytes(expected, expected + FC_PREFIX_BYTES));
}

} // namespace
