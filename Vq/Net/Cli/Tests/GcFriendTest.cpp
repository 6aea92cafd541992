// GcFriendTest.cpp: friends, notices, account messages, rights updates, district counts and the server file
// against the account-server peer, whose answers the tests send themselves.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Handle.h"
#include "Net/Msg/MsgRules.h"
#include "Vq/Net/Cli/Tests/GcWebTestSupport.h"

#include <algorithm>

namespace {

// Turns a pointer into a message word for Send. What it points to has to live until Send returns;
// a literal or a temporary in the same call does.
unsigned_ptr P(const void* pointer) {
    return (unsigned_ptr)pointer;
}

// Reads up to the first zero character without checking the record's size, so it is meant for
// fields known to be terminated.
std::u16string Text(const GcRecord& record, unsigned offset) {
    return std::u16string((const char16_t*)(record.data.data() + offset));
}

class GcFriendTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        StartPeer(PeerAuthOptions{7, 99, PEER_AUTH_TEST_REPLIES});
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn(u"First Hero"));
        WaitRecord(43);
        // Drops the records of the login, so that the tests can count records from zero.
        g_gcRecords.clear();
    }
    // A failed ASSERT leaves only Send itself; the calling test goes on and fails at its next
    // wait.
    void Send(const std::vector<unsigned_ptr>& words) { ASSERT_TRUE(PeerAuthSendArray(m_peer, words)); }
    // The transaction id of the last message id the peer received, once it arrived.
    uint32_t Received(uint32_t id) {
        // Ids already received stay in the list, so wait for a given id only once per test. A
        // second wait could end at once with the older message's transaction.
        EXPECT_TRUE(PumpUntil([&] {
            const std::vector<uint32_t> ids = PeerAuthReceived(m_peer);
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        }));
        const std::string last = PeerAuthLast(m_peer, id);
        uint32_t transId = 0;
        if (last.size() >= 8) memcpy(&transId, last.data() + 4, 4);
        return transId;
    }
    std::string ServerFile() {
        HFile file = FileOpenId(nullptr, 10, 0, FILE_OPEN_READ, nullptr);
        // The marker keeps a missing file apart from one that exists but is empty.
        if (!file) return "<none>";
        unsigned bytes = 0;
        const void* data = FileLock(file, &bytes);
        // The content is copied while the file is locked, because the pointer from FileLock is
        // given back by FileUnlock.
        std::string content((const char*)data, bytes);
        FileUnlock(file, data);
        HandleClose(file);
        return content;
    }
    // A whole transfer: the header and plain data (a plain copy has the length of the file) in chunks, then
    // the empty chunk.
    void Transfer(uint32_t size, uint32_t checksum, const std::string& data, unsigned chunk = 4096) {
        std::string whole(8, '\0');
        memcpy(whole.data(), &size, 4);
        memcpy(whole.data() + 4, &checksum, 4);
        whole += data;
        // The 8-byte header is cut up along with the data, so a chunk smaller than 8 splits the
        // header too.
        for (size_t at = 0; at < whole.size(); at += chunk) {
            const std::string part = whole.substr(at, chunk);
            Send({23, (unsigned_ptr)part.size(), P(part.data())});
        }
        Send({23, 0, P("")});
    }
};

TEST_F(GcFriendTest, AFriendUpdateTakesTheServersNameAndReportsStatesOnTheWay) {
    OnGameThread([] { GcFriendUpdateByName(u"First Hero", u"frend", 1); });
    const uint32_t transId = Received(26);
    const uint8_t friendId[16] = {1, 2, 3};
    Send({4, transId, P(u"Friend Name")});
    Send({10, transId, 2, P(friendId), P(u"Friend Name")});
    const GcRecord onTheWay = WaitRecord(GC_REC_FRIEND);
    // Two words, the 16-byte id at 8, and two names of 20 characters at 24 and 64 make 104 bytes.
    EXPECT_EQ(onTheWay.data.size(), 104u);
    EXPECT_EQ(onTheWay.Word(0), 0u);
    EXPECT_EQ(onTheWay.Word(1), 2u);
    EXPECT_EQ(onTheWay.data.substr(8, 3), std::string("\1\2\3"));
    EXPECT_EQ(Text(onTheWay, 24), u"");
    EXPECT_EQ(Text(onTheWay, 64), u"Friend Name");

    // Message 3 ends the transaction, here with error 0. The second record then carries the
    // requested state 1 and both names, with the server's "Friend Name" in place of the "frend"
    // that was asked for.
    Send({3, transId, 0});
    ASSERT_TRUE(PumpUntil([&] { return Records(GC_REC_FRIEND).size() == 2; }));
    const GcRecord done = Records(GC_REC_FRIEND).back();
    EXPECT_EQ(done.Word(1), 1u);
    EXPECT_EQ(Text(done, 24), u"First Hero");
    EXPECT_EQ(Text(done, 64), u"Friend Name");

    // By id: message 12 with the id; a server error reaches the record.
    OnGameThread([&] { GcFriendUpdate(friendId, u"Friend Name", 0); });
    Send({3, Received(12), 7});
    ASSERT_TRUE(PumpUntil([&] { return Records(GC_REC_FRIEND).size() == 3; }));
    EXPECT_EQ(Records(GC_REC_FRIEND).back().Word(0), 7u);
    EXPECT_EQ(PeerAuthLast(m_peer, 12).substr(12, 3), std::string("\1\2\3"));
}

TEST_F(GcFriendTest, NoticesArePostedByTheirLayouts) {
    const uint8_t id[16] = {9, 8, 7};
    Send({11, 5, P(id), P(u"One"), P(u"Two")});
    const GcRecord r44 = WaitRecord(44);
    // The id takes 16 bytes and the two names 40 each, so the number sent first in the message
    // lands last, at byte 96, which is word 24.
    ASSERT_EQ(r44.data.size(), 100u);
    EXPECT_EQ(r44.data.substr(0, 3), std::string("\x09\x08\x07"));
    EXPECT_EQ(Text(r44, 16), u"One");
    EXPECT_EQ(Text(r44, 56), u"Two");
    EXPECT_EQ(r44.Word(24), 5u);

    Send({12, 6, P(u"Speaker"), P(u"hello")});
    const GcRecord r45 = WaitRecord(45);
    // The record grows with its text: "hello" and its zero take 12 bytes, and the 255-character
    // text below takes 512.
    EXPECT_EQ(r45.data.size(), 46u + 12u);
    EXPECT_EQ(r45.Word(0), 6u);
    EXPECT_EQ(Text(r45, 4), u"Speaker");
    EXPECT_EQ(Text(r45, 44), u"hello");
    const std::u16string longest(255, u'x');
    Send({12, 6, P(u"Speaker"), P(longest.c_str())});
    ASSERT_TRUE(PumpUntil([&] { return Records(45).size() == 2; }));
    EXPECT_EQ(Records(45).back().data.size(), 46u + 512u);

    // Messages 32 and 33 share one layout and differ only in their record, 40 or 41. The second
    // value sent, 0xBEEF, comes last in the record, after 0x11 and 0x22.
    for (const uint32_t message : {32u, 33u}) {
        Send({message, 0x01020304, 0xBEEF, 0x11, 0x22, P(u"Named")});
        const GcRecord record = WaitRecord(message == 32 ? 40 : 41);
        ASSERT_EQ(record.data.size(), 56u);
        EXPECT_EQ(Text(record, 0), u"Named");
        EXPECT_EQ(record.Word(10), 0x01020304u);
        EXPECT_EQ(record.Word(11), 0x11u);
        EXPECT_EQ(record.Word(12), 0x22u);
        EXPECT_EQ(record.Word(13), 0xBEEFu);
    }
}

TEST_F(GcFriendTest, AccountMessagesAreStoredAndBatchesReported) {
    // A batch that ends with nothing stored says nothing.
    Send({19, 0});
    Send({13, 1, 2, P(u"a"), P(u"b")}); // a marker that the batch end was handled
    WaitRecord(46);
    EXPECT_FALSE(Has(50));

    const uint8_t first[16] = {1}, second[16] = {2};
    // Message 16 stores its entry without a record of its own, while 18 also announces the id in
    // record 48. Both count towards the 2 in record 50.
    Send({16, 11, (1u << 16) | 60, P(first), P(u"From"), P(u"To"), P(u"quiet")});
    Send({18, 12, 0, P(second), P(u"From"), P(u"To"), P(u"loud")});
    const GcRecord announced = WaitRecord(48);
    EXPECT_EQ(announced.data, std::string((const char*)second, 16));
    Send({19, 0});
    EXPECT_EQ(WaitRecord(50).Word(0), 2u);
    // The marker above already left a record 46; unless it is cleared, the wait for the failed
    // batch could return that one.
    g_gcRecords.clear();
    Send({19, 9});
    const GcRecord failed = WaitRecord(46);
    EXPECT_EQ(failed.Word(0), 9u);
    EXPECT_EQ(failed.Word(1), 0u);

    GcAccountMessage entry = {};
    OnGameThread([&] { EXPECT_EQ(GcGetAccountMessage(first, &entry), 1); });
    EXPECT_EQ(entry.first, 11u);
    EXPECT_EQ(std::u16string(entry.name1), u"From");
    EXPECT_EQ(std::u16string(entry.text), u"quiet");
    EXPECT_NE(entry.time, 0u);
    const uint8_t absent[16] = {3};
    OnGameThread([&] { EXPECT_EQ(GcGetAccountMessage(absent, &entry), 0); });
}

TEST_F(GcFriendTest, StoredAccountMessagesAreBounded) {
    GcLogWatch log;
    uint8_t id[16] = {};
    // Ids 0 to 256 make 257 distinct messages for 256 places. The one that arrives last is
    // dropped, and the stored ones are not pushed out.
    for (uint32_t i = 0; i < 257; ++i) {
        memcpy(id, &i, 4);
        Send({16, i, 0, P(id), P(u"a"), P(u"b"), P(u"c")});
    }
    Send({19, 0});
    EXPECT_EQ(WaitRecord(50).Word(0), 256u);
    EXPECT_TRUE(log.Saw(LOG_ERROR, u"more than 256 stored messages"));
    GcAccountMessage entry;
    const uint32_t last = 256;
    memcpy(id, &last, 4);
    OnGameThread([&] { EXPECT_EQ(GcGetAccountMessage(id, &entry), 0); });
}

TEST_F(GcFriendTest, ARightsUpdateReplacesMasksAndFeatures) {
    const uint64_t rights = 0x00F0000000000F0Full, rightsEx = 0x0102030405060708ull;
    // The count sits in the upper 16 bits and the id in the lower: (5 << 16) | 9 is read back as a
    // count of 5 for feature 9. The 12 in the message is the size of the three words in bytes.
    const uint32_t features[3] = {(5u << 16) | 9, (2u << 16) | 3, (1u << 16) | 7}; // {id, count}
    Send({24, 77, P(&rights), P(&rightsEx), 12, P(features)});
    WaitRecord(26);
    uint64_t expected = rights, expectedEx = rightsEx;
    // Argument 0 returns the masks as the server sent them, and argument 1 returns them after
    // GmAccountRightsApply for the account's type.
    GmAccountRightsApply(&expected, &expectedEx, GcGetAccountType());
    OnGameThread([&] {
        EXPECT_EQ(GcGetAccountRights(0), rights);
        EXPECT_EQ(GcGetAccountRightsEx(0), rightsEx);
        EXPECT_EQ(GcGetAccountRights(1), expected);
        EXPECT_EQ(GcGetAccountRightsEx(1), expectedEx);
        EXPECT_EQ(GcGetFeatureCount(9), 5u);
        EXPECT_EQ(GcGetFeatureCount(3), 2u);
        EXPECT_EQ(GcGetFeatureCount(7), 1u);
    });
}

TEST_F(GcFriendTest, DistrictCountsFillElevenSlotsAndTheTotal) {
    OnGameThread([] { GcQueryDistrictCounts(1, 2, 3); });
    const uint32_t transId = Received(11);
    const std::string sent = PeerAuthLast(m_peer, 11);
    uint32_t words[5];
    memcpy(words, sent.data(), sizeof(words));
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(words[3], 3u); // the second and third values swapped
    EXPECT_EQ(words[4], 2u);
    // Four pairs of slot and count follow. Slots 11 and 200 lie outside the eleven slots 0 to 10,
    // yet their counts still enter the total: 3 + 4 + 7 + 1 = 15.
    Send({26, transId, 4, 0, 3, 10, 4, 11, 7, 200, 1});
    const GcRecord record = WaitRecord(GC_REC_DISTRICT_COUNTS);
    // Five words and eleven slots make 16 words, 64 bytes.
    ASSERT_EQ(record.data.size(), 64u);
    EXPECT_EQ(record.Word(0), 0u);
    EXPECT_EQ(record.Word(1), 1u);
    EXPECT_EQ(record.Word(4), 15u);
    EXPECT_EQ(record.Word(5 + 0), 3u);
    EXPECT_EQ(record.Word(5 + 10), 4u);
    for (unsigned slot = 1; slot < 10; ++slot) EXPECT_EQ(record.Word(5 + slot), 0u);
}

TEST_F(GcFriendTest, TheServerFileChangesOnlyOnAWholeMatchingTransfer) {
    const std::string words = "alpha\nbeta\n";
    const uint32_t crc = CrcCompute(0, words.data(), (unsigned)words.size());
    // The state is -1 until a transfer has ended; even an empty one, which leaves no file, turns
    // it to 0.
    OnGameThread([] { EXPECT_EQ(GcGetServerFileState(), -1); });
    Send({23, 0, P("")}); // an empty transfer
    WaitRecord(51);
    OnGameThread([] { EXPECT_EQ(GcGetServerFileState(), 0); });
    EXPECT_EQ(ServerFile(), "<none>");

    // The 8-byte header and 11 bytes of data go out as chunks of 5, 5, 5 and 4, so the header
    // arrives in two parts.
    Transfer((uint32_t)words.size(), crc, words, 5);
    ASSERT_TRUE(PumpUntil([&] { return Records(51).size() == 2; }));
    EXPECT_EQ(ServerFile(), words);

    // Each row breaks one rule. The chunk cap is passed by a single byte: 8 + 32769 = 32777
    // against 32776, the largest file plus its header.
    const struct {
        const char* name;
        uint32_t size;
        uint32_t checksum;
        std::string data;
    } bad[] = {
        {"bad checksum", (uint32_t)words.size(), crc ^ 1, words},
        {"oversize", 40000, 0, words},
        {"over the chunk cap", 32768, 0, std::string(32769, 'x')},
        {"compressed part longer than the file", 4, 0, words},
        {"header cut short", 0, 0, std::string()},
    };
    GcLogWatch log;
    size_t seen = Records(51).size();
    for (const auto& entry : bad) {
        if (!strcmp(entry.name, "header cut short")) {
            Send({23, 3, P("abc")});
            Send({23, 0, P("")});
        } else {
            Transfer(entry.size, entry.checksum, entry.data);
        }
        // A refused transfer posts record 51 as well, so the count tells when the client is done
        // with it and the file can be checked.
        ASSERT_TRUE(PumpUntil([&] { return Records(51).size() == seen + 1; })) << entry.name;
        ++seen;
        EXPECT_EQ(ServerFile(), words) << entry.name;
    }
    for (const char16_t* line : {u"checksum mismatch", u"for a file of 40000 bytes", u"passes 32776 bytes",
                                 u"a transfer of 11 bytes for a file of 4 bytes"})
        EXPECT_TRUE(log.Saw(LOG_ERROR, line)) << (const char*)line;

    // Size 0 with the checksum of nothing deletes the file.
    Transfer(0, 0, std::string());
    ASSERT_TRUE(PumpUntil([&] { return Records(51).size() == seen + 1; }));
    EXPECT_EQ(ServerFile(), "<none>");
}

} // namespace
