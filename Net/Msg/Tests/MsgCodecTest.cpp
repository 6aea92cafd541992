// MsgCodecTest.cpp: both encoders and the resumable decoder, on a client connection paired in memory with
// a test peer's server end.
#include "Net/Msg/Tests/MsgTestSupport.h"

#include "Base/Rtl/Log.h"

#include <cstring>

namespace {

// Sends messages from a client connection to a test server end in memory and compares what the
// server decodes with records built by hand. The client registers the descriptions for sending and
// the server's owner registers them for receiving, both under this channel number. SetUp pairs the
// two ends and completes the handshake, without which sends are dropped. A test then sends records
// or word arrays, Deliver flushes them and feeds the server, and the Keep handlers append the
// decoded bytes to s_received.
constexpr uint32_t CHANNEL = 120;

// Message 10 holds every field type; its struct item is a 2-byte int and a string of 4.
const uint32_t s_every[] = {10,
                            MsgFieldMake(0, 0, 0),  MsgFieldMake(1, 0, 0),  MsgFieldMake(2, 0, 0),
                            MsgFieldMake(3, 0, 0),  MsgFieldMake(4, 0, 1),  MsgFieldMake(4, 0, 2),
                            MsgFieldMake(8, 0, 4),  MsgFieldMake(5, 0, 3),  MsgFieldMake(9, 0, 2),
                            MsgFieldMake(11, 2, 4), MsgFieldMake(6, 0, 0),  MsgFieldMake(11, 0, 5),
                            MsgFieldMake(10, 0, 0), MsgFieldMake(7, 1, 8),  MsgFieldMake(12, 0, 3),
                            MsgFieldMake(4, 0, 2),  MsgFieldMake(7, 1, 4)};
const uint32_t s_string16[] = {11, MsgFieldMake(7, 1, 16)};
// The wire form has a 2-byte id and no padding: 2 + 512 + 512 + 434 = 1,460.
const uint32_t s_bigA[] = {12, MsgFieldMake(5, 0, 512), MsgFieldMake(5, 0, 512),
                           MsgFieldMake(5, 0, 434)}; // 1,460 bytes on the wire
const uint32_t s_bigB[] = {13, MsgFieldMake(5, 0, 512), MsgFieldMake(5, 0, 512),
                           MsgFieldMake(5, 0, 433)}; // 1,459
const uint32_t s_idOnly[] = {14};
const uint32_t s_failing[] = {15, MsgFieldMake(0, 0, 0)};
const uint32_t s_list[] = {16, MsgFieldMake(4, 0, 2), MsgFieldMake(4, 0, 1), MsgFieldMake(12, 0, 64),
                           MsgFieldMake(4, 0, 4)};

// What the server end received.
struct Received {
    std::vector<std::string> messages; // decoded forms, cut to their description's worst case
};
// The handlers are plain functions, so they reach this as a global; SetUp empties it so that one
// test's messages do not count in the next.
Received s_received;

// The worst case includes one spare struct item, so message 16 is kept with 276 bytes although its
// record has 272. Tests of messages with lists therefore compare a prefix.
unsigned DecodedBytes(const uint32_t* cmds, unsigned count) {
    return MsgChannelCalcMaxBytes(cmds, count, 4096);
}

// The description is a template argument, so each message gets its own handler that knows how much
// to copy. Returning 1 lets the connection go on; 0 makes it fail.
template <const uint32_t* CMDS, unsigned COUNT> int Keep(const void* msg, void*) {
    s_received.messages.push_back(std::string((const char*)msg, DecodedBytes(CMDS, COUNT)));
    return 1;
}

#define DESC(cmds) cmds, sizeof(cmds) / sizeof(*cmds)
#define RECV(cmds)                                                                                           \
    { DESC(cmds), Keep<cmds, sizeof(cmds) / sizeof(*cmds)> }

const MsgSendDesc s_send[] = {{DESC(s_every)},  {DESC(s_string16)}, {DESC(s_bigA)}, {DESC(s_bigB)},
                              {DESC(s_idOnly)}, {DESC(s_failing)},  {DESC(s_list)}};
const MsgRecvDesc s_recv[] = {RECV(s_every),  RECV(s_string16),
                              RECV(s_bigA),   RECV(s_bigB),
                              RECV(s_idOnly), {DESC(s_failing), [](const void*, void*) { return 0; }},
                              RECV(s_list)};

// A record in the decoded layout.
struct Record {
    std::string bytes;
    // Integers take 4 bytes in a record whatever their wire width, so the 1-byte field 0xEE is
    // appended with this too.
    Record& U32(uint32_t value) {
        bytes.append((const char*)&value, 4);
        return *this;
    }
    // Pads with zeros to the field's full room, as "xyz" to 5 bytes; data longer than the room
    // would be cut.
    Record& Raw(const std::string& data, unsigned room) {
        std::string field = data;
        field.resize(room, '\0');
        bytes += field;
        return *this;
    }
    // The room is in characters and includes the terminator, so "Tarn" in 8 takes 16 bytes. A text
    // that fills the room ends up without a terminator, which the death test uses.
    Record& Text(const std::u16string& text, unsigned chars) {
        std::u16string field = text;
        field.resize(chars, u'\0');
        bytes.append((const char*)field.data(), 2 * chars);
        return *this;
    }
};

// Message 10 with items items (up to 3), in the record form and as the array form's words.
struct Every {
    Record record;
    // Blobs and strings are stored as addresses into this object's own members, so the object must
    // outlive the send, and the words of a copy would still point into the original.
    std::vector<unsigned_ptr> words;
    std::string blob3 = "abc", blob2 = "de", var4 = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8),
                var5 = "xyz";
    std::u16string text = u"Tarn", itemText[3] = {u"a", u"bc", u"def"};

    explicit Every(uint32_t items) {
        record.U32(10).U32(0xA1A2A3A4).U32(0xB1B2B3B4).U32(1).U32(2).U32(3).U32(4).U32(5);
        record.U32(0xEE).U32(0xBEEF).U32(0xCAFEF00D).Raw(blob3, 3).Raw(blob2, 2);
        record.U32(2).Raw(var4, 16).U32(3).Raw(var5, 5).Text(text, 8).U32(items);
        // One word per field, or two and three for the wider dword fields. Tests overwrite words
        // by position: 13 and 15 are the variable counts and 18 is the struct count, so a new
        // field must keep these in step.
        words = {10,
                 0xA1A2A3A4,
                 0xB1B2B3B4,
                 1,
                 2,
                 3,
                 4,
                 5,
                 0xEE,
                 0xBEEF,
                 0xCAFEF00D,
                 (unsigned_ptr)blob3.data(),
                 (unsigned_ptr)blob2.data(),
                 2,
                 (unsigned_ptr)var4.data(),
                 3,
                 (unsigned_ptr)var5.data(),
                 (unsigned_ptr)text.c_str(),
                 items};
        // The record gets room for three items whatever the count, with unused ones zeroed, while
        // the array form holds just the used ones. With one item the record still has 134 bytes
        // and the array 19 + 2 = 21 words.
        for (uint32_t i = 0; i < 3; ++i) {
            record.U32(i < items ? 0x100 + i : 0).Text(i < items ? itemText[i] : u"", 4);
            if (i < items) {
                words.push_back(0x100 + i);
                words.push_back((unsigned_ptr)itemText[i].c_str());
            }
        }
    }
};

class MsgCodecTest : public MsgKeyTest {
protected:
    void SetUp() override {
        MsgKeyTest::SetUp();
        s_received = {};
        // The client gets a send table and no receive table, and the server's owner the reverse.
        // Both must be registered before the pair is made.
        MsgChannelRegister(CHANNEL, nullptr, s_send, sizeof(s_send) / sizeof(*s_send), nullptr, 0);
        MsgChannelRegister(CHANNEL, MsgTestServerOwner(), nullptr, 0, s_recv,
                           sizeof(s_recv) / sizeof(*s_recv));
        m_pair = new CConnPair(&m_material, CHANNEL);
        ASSERT_TRUE(m_pair->Handshake());
        // Discards the handshake's bytes, so that the writes and wire bytes a test looks at come
        // from its own messages.
        MsgCapture::Take(0);
    }
    void TearDown() override {
        delete m_pair;
        MsgChannelUnregister(CHANNEL, nullptr);
        MsgChannelUnregister(CHANNEL, MsgTestServerOwner());
        MsgKeyTest::TearDown();
    }
    // The client's pending output, flushed and delivered to the server in one read.
    int Deliver() {
        // Small messages wait in the client's buffer until it is full, so without the flush the
        // server would see nothing of them. The result is 1 while the connection is good and 0
        // once it has failed.
        MsgConnFlushPending(m_pair->client);
        return m_pair->ToServer();
    }
    CConnPair* m_pair = nullptr;
};

TEST_F(MsgCodecTest, EveryFieldTypeRoundTripsInStructAndArrayForm) {
    for (uint32_t items : {0u, 1u, 3u}) {
        SCOPED_TRACE(items);
        s_received = {};
        Every every(items);
        MsgConnSendStruct(m_pair->client, (unsigned)every.record.bytes.size(), every.record.bytes.data());
        MsgConnSendArray(m_pair->client, every.words.data(), (unsigned)every.words.size());
        ASSERT_EQ(Deliver(), 1);
        ASSERT_EQ(s_received.messages.size(), 2u);
        // Only the received items are meaningful in a decoded message.
        const size_t meaningful = every.record.bytes.size() - (3 - items) * 12;
        // An item takes 12 bytes, a 4-byte integer and 4 characters, so with one item the
        // comparison covers 134 - 24 = 110 bytes.
        for (const std::string& got : s_received.messages)
            EXPECT_EQ(got.substr(0, meaningful), every.record.bytes.substr(0, meaningful));
    }
}

TEST_F(MsgCodecTest, OneBytePerReadDecodesLikeOneRead) {
    Every every(3);
    MsgConnSendStruct(m_pair->client, (unsigned)every.record.bytes.size(), every.record.bytes.data());
    MsgConnSendStruct(m_pair->client, (unsigned)every.record.bytes.size(), every.record.bytes.data());
    MsgConnFlushPending(m_pair->client);
    const std::string wire = MsgCapture::Take(0);
    for (size_t i = 0; i < wire.size(); ++i) {
        ASSERT_EQ(PeerServerRecv(m_pair->server, wire.data() + i, 1, nullptr), 1) << i;
        // Both messages have the same wire length, so the first must appear exactly with the last
        // byte of the first half and the second with the final byte. Earlier would mean
        // dispatching an incomplete message, later a byte too many consumed.
        EXPECT_EQ(s_received.messages.size(), i + 1 < wire.size() / 2 ? 0u
                                              : i + 1 < wire.size()   ? 1u
                                                                      : 2u)
            << i;
    }
    ASSERT_EQ(s_received.messages.size(), 2u);
    EXPECT_EQ(s_received.messages[0].substr(0, every.record.bytes.size()), every.record.bytes);
    EXPECT_EQ(s_received.messages[1].substr(0, every.record.bytes.size()), every.record.bytes);
}

TEST_F(MsgCodecTest, SendBufferFlushesWhenFull) {
    std::string blobs(1458, 'q');
    Record a;
    a.U32(12).Raw(blobs, 1458);
    MsgConnSendStruct(m_pair->client, (unsigned)a.bytes.size(), a.bytes.data());
    ASSERT_EQ(MsgCapture::s_writes[0].size(), 1u); // a 1,460-byte message flushes once, at once
    EXPECT_EQ(MsgCapture::s_writes[0][0].size(), 1460u);
    EXPECT_EQ(m_pair->client->sendBytes, 0u);

    Record b;
    b.U32(13).Raw(blobs, 1457);
    const uint32_t idOnly = 14;
    MsgConnSendStruct(m_pair->client, (unsigned)b.bytes.size(), b.bytes.data());
    // The buffer holds 1,460 bytes: 1,459 wait from message 13, the first id byte fills it and the
    // second stays behind. The server thus has to join an id split over two writes.
    MsgConnSendStruct(m_pair->client, 4, &idOnly);
    ASSERT_EQ(MsgCapture::s_writes[0].size(), 2u); // 1,461 bytes: one flush, one byte waiting
    EXPECT_EQ(m_pair->client->sendBytes, 1u);
    EXPECT_EQ(Deliver(), 1);
    ASSERT_EQ(s_received.messages.size(), 3u);
    EXPECT_EQ(s_received.messages[2], std::string((const char*)&idOnly, 4));
}

TEST_F(MsgCodecTest, StringOfSixteenTakesFifteenCharacters) {
    Record ok;
    ok.U32(11).Text(u"fifteen-chars!!", 16);
    MsgConnSendStruct(m_pair->client, (unsigned)ok.bytes.size(), ok.bytes.data());
    ASSERT_EQ(Deliver(), 1);
    ASSERT_EQ(s_received.messages.size(), 1u);
    EXPECT_EQ(s_received.messages[0], ok.bytes);

    // Sixteen characters on the wire: error 2.
    const uint8_t wire[] = {11, 0, 16, 0};
    // Written raw because the encoder itself refuses sixteen characters. The header is id 11 and
    // length 16, both low byte first, and the 32 bytes after it are the sixteen characters.
    MsgConnWrite(m_pair->client, sizeof(wire), wire);
    MsgConnWrite(m_pair->client, 32, std::string(32, 'x').data());
    EXPECT_EQ(Deliver(), 0);
    EXPECT_EQ(MsgConnGetError(PeerServerConn(m_pair->server)), MSGCONN_ERROR_COUNT);
}

TEST_F(MsgCodecTest, StructCountZeroEndsTheMessage) {
    Record list;
    list.U32(16).U32(0x1234).U32(0x56).U32(0).Raw("", 4 * 64);
    MsgConnSendStruct(m_pair->client, (unsigned)list.bytes.size(), list.bytes.data());
    EXPECT_EQ(m_pair->client->sendBytes, 2u + 2 + 1 + 1); // no item bytes follow
    // A second message right behind the first proves that the decoder expects no item bytes after
    // a count of 0; otherwise it would swallow this id.
    const uint32_t idOnly = 14;
    MsgConnSendStruct(m_pair->client, 4, &idOnly);
    ASSERT_EQ(Deliver(), 1);
    ASSERT_EQ(s_received.messages.size(), 2u);
    EXPECT_EQ(s_received.messages[0].substr(0, 16), list.bytes.substr(0, 16));
}

TEST_F(MsgCodecTest, VariableBlobOfCountZeroSendsOnlyItsCount) {
    Every every(0);
    every.words[13] = 0; // first variable count
    every.words[15] = 0; // second
    MsgConnSendArray(m_pair->client, every.words.data(), (unsigned)every.words.size());
    // id 2, dwords 4 + 4 + 8 + 12, ints 1 + 2 + 4, blobs 3 + 2, counts 2 + 2, string 2 + 8, struct count 1
    EXPECT_EQ(m_pair->client->sendBytes, 2u + 28 + 7 + 5 + 4 + 10 + 1);
    ASSERT_EQ(Deliver(), 1);
    ASSERT_EQ(s_received.messages.size(), 1u);
    uint32_t count;
    // The offset counts the id, 28 bytes of dwords, three integers of 4 and blobs of 3 + 2, which
    // gives 49. That is not a multiple of 4, so the count is copied out instead of read through a
    // pointer.
    memcpy(&count, s_received.messages[0].data() + 4 + 28 + 12 + 5, 4);
    EXPECT_EQ(count, 0u);
}

struct DecodeErrorCase {
    const char* what;
    std::string wire;
    uint32_t error;
};

TEST_F(MsgCodecTest, ProtocolErrorsDropTheConnection) {
    // The strings hold zero bytes, so their lengths are given explicitly. The struct count is
    // 0x41, 65 where 64 fit, and the variable count is 5 where 4 fit; in the latter, zeros stand
    // for the 40 bytes of fields before the count.
    const DecodeErrorCase cases[] = {
        {"unknown id", std::string("\x63\x00", 2), MSGCONN_ERROR_UNKNOWN_ID},
        {"id beyond the table", std::string("\xFF\xFF", 2), MSGCONN_ERROR_UNKNOWN_ID},
        {"failing handler", std::string("\x0F\x00\x01\x02\x03\x04", 6), MSGCONN_ERROR_HANDLER},
        {"struct count above its maximum", std::string("\x10\x00\x01\x00\x02\x41", 6), MSGCONN_ERROR_COUNT},
        {"variable count above its maximum",
         std::string("\x0A\x00", 2) + std::string(28 + 7 + 5, '\0') + std::string("\x05\x00", 2),
         MSGCONN_ERROR_COUNT},
    };
    for (const DecodeErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed connection stays failed, so each case needs a new pair; TearDown deletes the
        // last one.
        delete m_pair;
        m_pair = new CConnPair(&m_material, CHANNEL);
        ASSERT_TRUE(m_pair->Handshake());
        MsgConnWrite(m_pair->client, (unsigned)c.wire.size(), c.wire.data());
        EXPECT_EQ(Deliver(), 0);
        EXPECT_EQ(MsgConnGetError(PeerServerConn(m_pair->server)), c.error);
        // Once failed, every later receive fails.
        const uint32_t idOnly = 14;
        MsgConnSendStruct(m_pair->client, 4, &idOnly);
        EXPECT_EQ(Deliver(), 0);
    }
}

std::vector<std::string> s_lines;
unsigned CatchLines(unsigned severity, const wchar* text) {
    std::string narrow;
    for (; *text; ++text) narrow += (char)*text;
    if (severity == LOG_ERROR) s_lines.push_back(narrow);
    return 0;
}

TEST_F(MsgCodecTest, FailingHandlerLogsItsId) {
    s_lines.clear();
    LogAddHandler(CatchLines);
    const uint32_t failing[] = {15, 7};
    MsgConnSendStruct(m_pair->client, sizeof(failing), failing);
    EXPECT_EQ(Deliver(), 0);
    // Removed before the assertions, because a failing ASSERT_EQ leaves the test and would keep
    // the handler installed for later ones.
    LogRemoveHandler(CatchLines);
    EXPECT_EQ(MsgConnGetError(PeerServerConn(m_pair->server)), MSGCONN_ERROR_HANDLER);
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0], "DispatchStream - msgId = {15}");
}

TEST_F(MsgCodecTest, MessageBeforeTheHandshakeIsDropped) {
    CConnPair fresh(&m_material, CHANNEL);
    // Clears the capture after the pair is made, so that anything found in it below was written by
    // the two sends.
    MsgCapture::Take(0);
    const uint32_t idOnly = 14;
    MsgConnSendStruct(fresh.client, 4, &idOnly);
    Every every(1);
    MsgConnSendArray(fresh.client, every.words.data(), (unsigned)every.words.size());
    // An empty buffer as well as an empty capture shows that the messages were not queued for
    // later.
    EXPECT_EQ(fresh.client->sendBytes, 0u);
    EXPECT_TRUE(MsgCapture::s_writes[0].empty());
}

TEST_F(MsgCodecTest, ItemsTakeTheirRecordRoomWhateverTheCount) {
    // Two list records, one item of 64 used: the walk must land at each record's end.
    Record list;
    // The record has 16 + 4 * 64 = 272 bytes although one item is used. An encoder that stepped
    // over the used item alone would end 252 bytes short of the size passed in.
    list.U32(16).U32(7).U32(8).U32(1).U32(0xDEADBEEF).Raw("", 4 * 63);
    MsgConnSendStruct(m_pair->client, (unsigned)list.bytes.size(), list.bytes.data());
    MsgConnSendStruct(m_pair->client, (unsigned)list.bytes.size(), list.bytes.data());
    ASSERT_EQ(Deliver(), 1);
    ASSERT_EQ(s_received.messages.size(), 2u);
    EXPECT_EQ(s_received.messages[1].substr(0, 20), list.bytes.substr(0, 20));
}

using MsgCodecDeathTest = MsgCodecTest;

TEST_F(MsgCodecDeathTest, RecordsThatDoNotMatchTheirDescriptionAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Every every(1);
    // Four bytes too many: the description is used up before the record is, and the two must end
    // together.
    std::string longer = every.record.bytes + "xxxx";
    EXPECT_DEATH(MsgConnSendStruct(m_pair->client, (unsigned)longer.size(), longer.data()), "MsgDefErr: 10");
    EXPECT_DEATH(MsgConnSendArray(m_pair->client, every.words.data(), (unsigned)every.words.size() + 1),
                 "MsgDefErr: 10");
    Record sixteen;
    sixteen.U32(11).Text(u"sixteen-chars!!!", 16);
    EXPECT_DEATH(MsgConnSendStruct(m_pair->client, (unsigned)sixteen.bytes.size(), sixteen.bytes.data()),
                 "strLen < MSG_FIELD_COUNT_GET");
    // Word 18 is the struct count, and the description of message 10 allows three items.
    every.words[18] = 4; // four items where three fit
    EXPECT_DEATH(MsgConnSendArray(m_pair->client, every.words.data(), (unsigned)every.words.size()),
                 "structCount <= MSG_FIELD_COUNT_GET");
    const uint32_t unknown = 99;
    EXPECT_DEATH(MsgConnSendStruct(m_pair->client, 4, &unknown), "messageId < channel");
}

} // namespace
