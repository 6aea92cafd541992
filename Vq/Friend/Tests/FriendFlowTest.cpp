// FriendFlowTest.cpp: the friend list against the account-server peer, which keeps the account's list and
// answers the friend transactions: ids reused, one record per friend name, the server's status notices, a
// removal of a name nobody has, local records that never reach the server, and the player's status.
#include "Vq/Friend/Friend.h"

#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

unsigned_ptr FriendFlowP(const void* pointer) {
    return (unsigned_ptr)pointer;
}

class FriendFlowTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        StartPeer();
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn(u"First Hero"));
        WaitRecord(43);
        OnGameThread([] { FriendInit(); });
    }
    void TearDown() override {
        OnGameThread([] { FriendShutdown(); });
        GcTest::TearDown();
    }
    // The record's id once the name is listed (0 when it never was); the state read on the game thread.
    uint32_t WaitFor(const char16_t* name) {
        uint32_t id = 0;
        PumpUntil([&] {
            OnGameThread([&] {
                const FriendRecord* record = FriendFindByName(name);
                id = record ? record->id : 0;
            });
            return id != 0;
        });
        return id;
    }
    const FriendRecord* Find(const char16_t* name) {
        const FriendRecord* record = nullptr;
        OnGameThread([&] { record = FriendFindByName(name); });
        return record;
    }
    uint32_t Count(uint32_t category) {
        uint32_t count = 0;
        OnGameThread([&] { count = FriendGetCategoryCount(category); });
        return count;
    }
    size_t Received() { return PeerAuthReceived(m_peer).size(); }
    // Waits until the peer received n messages with id.
    bool PeerGot(uint32_t id, size_t n) {
        return PumpUntil([&] {
            const std::vector<uint32_t> ids = PeerAuthReceived(m_peer);
            return (size_t)std::count(ids.begin(), ids.end(), id) >= n;
        });
    }
};

TEST_F(FriendFlowTest, AFreedIdIsReusedAndAFriendNameIsOneRecord) {
    OnGameThread([] {
        for (const char16_t* name : {u"A", u"B", u"C"}) FriendAdd(name, name, FRIEND_CATEGORY_LOCAL);
        FriendRemove(3);
        EXPECT_EQ(FriendAdd(u"First Hero", u"Pal", FRIEND_CATEGORY_FRIEND), nullptr);
    });
    EXPECT_EQ(WaitFor(u"Pal"), 3u);
    ASSERT_TRUE(PeerGot(26, 1));

    // Listed again as ignored: the same record moves, and the server keeps one entry.
    OnGameThread([] { FriendAdd(u"First Hero", u"Pal", FRIEND_CATEGORY_IGNORED); });
    ASSERT_TRUE(PumpUntil([&] { return Count(FRIEND_CATEGORY_IGNORED) == 1; }));
    EXPECT_EQ(Count(FRIEND_CATEGORY_FRIEND), 0u);
    EXPECT_EQ(Find(u"Pal")->id, 3u);
    const std::vector<PeerAuthFriend> friends = PeerAuthFriends(m_peer);
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0].category, 2u);
    uint8_t userId[16];
    memcpy(userId, friends[0].id, 16);
    EXPECT_EQ(memcmp(Find(u"Pal")->userId, userId, 16), 0);
    OnGameThread([] { EXPECT_EQ(FriendIsIgnored(u"First Hero"), 1u); });

    // Renamed and removed by id through the server.
    OnGameThread([] { FriendRename(3, u"Mate"); });
    EXPECT_EQ(WaitFor(u"Mate"), 3u);
    EXPECT_EQ(PeerAuthFriends(m_peer)[0].friendName, u"Mate");
    OnGameThread([] { FriendRemove(3); });
    ASSERT_TRUE(PumpUntil([&] { return !Find(u"Mate"); }));
    EXPECT_TRUE(PeerAuthFriends(m_peer).empty());
}

TEST_F(FriendFlowTest, StatusNoticesAndRemovingANameNobodyHas) {
    OnGameThread([] { FriendAdd(u"Pal Hero", u"Pal", FRIEND_CATEGORY_FRIEND); });
    const uint32_t id = WaitFor(u"Pal");
    ASSERT_NE(id, 0u);
    const std::vector<PeerAuthFriend> friends = PeerAuthFriends(m_peer);
    ASSERT_EQ(friends.size(), 1u);
    uint8_t copy[16];
    memcpy(copy, friends[0].id, 16);
    for (const uint32_t sent : {1u, 9u}) {
        SCOPED_TRACE(sent);
        ASSERT_TRUE(PeerAuthSendArray(
            m_peer, {11, sent, FriendFlowP(copy), FriendFlowP(u"Pal"), FriendFlowP(u"Pal Now")}));
        const uint32_t kept = sent > 3 ? 4 : sent;
        ASSERT_TRUE(PumpUntil([&] { return Find(u"Pal")->status == kept; }));
    }
    EXPECT_EQ(std::u16string(Find(u"Pal")->characterName), u"Pal Now");
    // Where the friend is (message 32: record 40); a name without a record is ignored.
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {32, 77, 0xBEEF, 1, 2, FriendFlowP(u"Stranger")}));
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {32, 812, 0xBEEF, 1, 2, FriendFlowP(u"Pal")}));
    ASSERT_TRUE(PumpUntil([&] { return Find(u"Pal")->map == 812; }));
    EXPECT_EQ(Find(u"Stranger"), nullptr);

    // The server removes a name it does not list: records 38 {0, category 0} for a name without a record.
    const size_t before = Records(38).size();
    OnGameThread([] { FriendAdd(u"Nobody", u"Nobody", FRIEND_CATEGORY_REMOVE); });
    ASSERT_TRUE(PumpUntil([&] { return Records(38).size() >= before + 2; }));
    EXPECT_EQ(Count(FRIEND_CATEGORY_FRIEND), 1u);
    EXPECT_EQ(Find(u"Nobody"), nullptr);
    EXPECT_EQ(Find(u"Pal")->id, id);
}

TEST_F(FriendFlowTest, LocalRecordsStayLocalAndTheStatusIsSent) {
    OnGameThread([] { FriendAdd(u"Pal Hero", u"Pal", FRIEND_CATEGORY_FRIEND); });
    ASSERT_NE(WaitFor(u"Pal"), 0u);
    const size_t received = Received();
    OnGameThread([] {
        const FriendRecord* record = FriendFindByName(u"Pal");
        EXPECT_EQ(FriendAdd(u"Trader", u"Pal", FRIEND_CATEGORY_PARTNER), record);
        EXPECT_NE(FriendAdd(u"Trader", u"Trader", FRIEND_CATEGORY_PARTNER), nullptr);
        FriendSetPlayerStatus(2);
    });
    ASSERT_TRUE(PeerGot(14, 1));
    EXPECT_EQ(Received(), received + 1); // only the status
    EXPECT_EQ(PeerAuthLast(m_peer, 14).substr(4, 4), std::string("\2\0\0\0", 4));

    OnGameThread([] {
        FriendClear();
        EXPECT_EQ(FriendGetPlayerStatus(), 4u);
        EXPECT_EQ(FriendFindByName(u"Pal"), nullptr);
    });
}

} // namespace
