// GcConnTest.cpp: the account connection against the account-server peer on 127.0.0.1: the address it
// chooses, retries and their errors, the keep-alive, data before a close, and the client identity.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Base/Rtl/Time.h"

#include <arpa/inet.h>

namespace {

// Writes archive file 2's last-good record {address, seconds}.
void WriteLastGood(uint32_t hostAddr, unsigned port, uint32_t seconds) {
    // The parameter is in host order while NetAddr keeps network order, so 0x7F000001 has to pass
    // through htonl to be stored as the bytes 7F 00 00 01.
    NetAddr addr = {};
    addr.family = NET_ADDR_FAMILY_INET;
    addr.addr = htonl(hostAddr);
    NetAddrSetPort(port, &addr);
    // The record is packed by hand: 24 bytes of address, then the 4-byte time at offset 24, 28
    // bytes in all.
    uint8_t record[28];
    memcpy(record, &addr, 24);
    memcpy(record + 24, &seconds, 4);
    HFile file = FileOpenId(nullptr, 2, 2, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, record, sizeof(record));
    HandleClose(file);
}

// An account request that any connection answers: record 17 with the transaction's error.
void Request() {
    GcAccountResendEmail();
}

struct AddressCase {
    const char* name;
    std::vector<uint32_t> looked; // what the resolver answers
    bool cached;                  // the last-good record names 127.0.0.1
    uint32_t cacheAge;            // seconds
    uint32_t error;               // record 17's
};

TEST_F(GcTest, TheLastGoodAddressComesFirstAndAFailedOneIsRetriedOnce) {
    // An error of 58 goes with an address that was tried and did not answer, 26 with a lookup that
    // yields nothing to try. The stale row's 43201 seconds are twelve hours and one second. Its
    // record names the working address, so only passing the record over can lead to error 58.
    const AddressCase cases[] = {
        {"last good among the looked-up ones", {0x7F000002, 0x7F000001}, true, 60, 0},
        {"only the looked-up one, no record", {0x7F000001}, false, 0, 0},
        {"a stale record is not taken", {0x7F000002}, true, 43201, 58},
        {"nothing answers", {0x7F000002}, false, 0, 58},
        {"no address at all", {}, false, 0, 26},
    };
    StartPeer();
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_gcRecords.clear();
        GcTestResetProcessState();
        // Destroys the old fake before the next one is built; a plain assignment would construct
        // the new one while the old one was still alive.
        m_resolver.reset();
        m_resolver = std::make_unique<CPlatResolverFake>();
        const std::string host = AuthHost();
        if (!c.looked.empty()) m_resolver->Add(host.c_str(), c.looked);
        // Drops whatever an earlier row left in file 2, so that rows without a cached address
        // really start without a record.
        FileDelete(nullptr, 2);
        if (c.cached) WriteLastGood(0x7F000001, m_port, TimeGetSeconds() - c.cacheAge);
        CLogRecorder log;
        // The peer outlives the loop and its hello count keeps growing, so each row compares
        // against the count taken before its own start.
        const unsigned hellos = PeerAuthHellos(m_peer);
        StartClient();
        OnGameThread(Request);
        EXPECT_EQ(WaitRecord(17).Word(0), c.error);
        EXPECT_EQ(PeerAuthHellos(m_peer), hellos + (c.error ? 0 : 1));
        // The start's attempt and the request's may each retry once.
        const unsigned retries = log.Count(LOG_ERROR, "Retrying auth server connection");
        if (c.error == 58)
            EXPECT_GE(retries, 1u);
        else
            EXPECT_EQ(retries, 0u);
        EXPECT_GE(m_resolver->Calls(host.c_str()), 1u); // again per request while none is known
        // The client has to stop inside the loop, because the next row resets the process state
        // and replaces the resolver under it.
        StopClient();
    }
}

// The resolver only knows the usual host. Success together with exactly one lookup of that host
// shows that the name given to GcSetAuthServer was not used in its place.
TEST_F(GcTest, AHostNameOnTheCommandLineIsIgnored) {
    StartPeer();
    const std::string host = AuthHost();
    m_resolver->Add(host.c_str(), {0x7F000001});
    GcSetAuthServer(u"auth.example.org");
    StartClient();
    OnGameThread(Request);
    EXPECT_EQ(WaitRecord(17).Word(0), 0u);
    EXPECT_EQ(m_resolver->Calls(host.c_str()), 1u);
}

TEST_F(GcTest, AFixedAddressIsNeverLookedUpAndKeepAliveWordsAreOdd) {
    StartPeer();
    UseFixedServer();
    StartClient();
    OnGameThread(Request);
    EXPECT_EQ(WaitRecord(17).Word(0), 0u);
    EXPECT_EQ(WaitRecord(10).Word(0), 99u); // the server hello's value
    uint32_t value = 0;
    OnGameThread([&] { EXPECT_EQ(GcGetAuthServerStatus(&value), 0); });
    EXPECT_EQ(value, 99u);
    // Counts the messages with id 0 among all that the peer has received so far, so the total only
    // grows and the steps below compare it with 1 and then 2.
    auto keepAlives = [&] {
        unsigned count = 0;
        for (uint32_t id : PeerAuthReceived(m_peer)) count += id == 0;
        return count;
    };
    ASSERT_TRUE(PumpUntil([&] { return keepAlives() == 1; }));
    // The interval is pinned from both sides: 119000 on the test clock brings no second
    // keep-alive, and 1000 more, 120000 in all, does.
    m_tick.Advance(119000);
    Pump(2);
    EXPECT_EQ(keepAlives(), 1u);
    m_tick.Advance(1000);
    ASSERT_TRUE(PumpUntil([&] { return keepAlives() == 2; }));
    // The message starts with its 4-byte id, so the time word is read at offset 4; its lowest bit
    // has to be set.
    const std::string last = PeerAuthLast(m_peer, 0);
    uint32_t time;
    memcpy(&time, last.data() + 4, 4);
    EXPECT_EQ(time & 1, 1u);
    EXPECT_EQ(m_resolver->Calls(AuthHost().c_str()), 0u);
}

TEST_F(GcTest, ANoticeIsPostedAndAClosedConnectionIsGone) {
    StartPeer();
    UseFixedServer();
    StartClient();
    // The request and its answer come first, so that the peer has a live connection to send the
    // notice on.
    OnGameThread(Request);
    WaitRecord(17);
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {13, 4, 5, (unsigned_ptr)u"first", (unsigned_ptr)u"second"}));
    const GcRecord notice = WaitRecord(46);
    // The notice is already in hand when the listener goes. Clearing the member keeps later code
    // from using the destroyed listener.
    PeerListenerDestroy(m_listener);
    m_listener = nullptr;
    // Two words and two text fields of 512 UTF-16 characters: 8 + 1024 + 1024 = 2056 bytes. The 10
    // bytes compared below are the five characters of the first text.
    EXPECT_EQ(notice.data.size(), 2056u);
    EXPECT_EQ(notice.Word(0), 4u);
    EXPECT_EQ(notice.data.substr(8, 10), std::string((const char*)u"first", 10));
    uint32_t id;
    // The client notices the loss only while it is pumped, so the status is polled until it turns
    // nonzero.
    ASSERT_TRUE(PumpUntil([&] {
        int status = 0;
        OnGameThread([&] { status = Gc::GcAuthCmdQueryServerError(&id); });
        return status != 0;
    }));
}

TEST_F(GcTest, ARenamedComputerGetsANewIdentityOnlyWhileTheCountIsBelowThree) {
    struct Step {
        const char16_t* name;
        int sameAs; // index of the earlier step whose identity it keeps; -1 for a new one
    };
    // ALPHA, BETA and GAMMA each get a new identity, and "alpha" keeps ALPHA's because case does
    // not count. With three identities made, DELTA keeps GAMMA's. So does the final ALPHA: an
    // earlier name does not bring its old identity back.
    const Step steps[] = {{u"ALPHA", -1}, {u"alpha", 0}, {u"BETA", -1},
                          {u"GAMMA", -1}, {u"DELTA", 3}, {u"ALPHA", 3}};
    std::vector<std::string> guids;
    for (const Step& step : steps) {
        // Resets the process state before each name, so an identity that stays the same was not
        // merely held over from the previous step.
        GcTestResetProcessState();
        GcTestSetComputerName(step.name);
        uint8_t guid[16];
        GcGetClientGuid(guid);
        guids.emplace_back((const char*)guid, 16);
        SCOPED_TRACE(guids.size());
        EXPECT_NE(guids.back(), std::string(16, '\0'));
        if (step.sameAs >= 0) {
            EXPECT_EQ(guids.back(), guids[step.sameAs]);
        } else {
            // A new identity must differ from every earlier one, not just from the one before it.
            for (size_t i = 0; i + 1 < guids.size(); ++i) EXPECT_NE(guids.back(), guids[i]);
        }
    }
}

} // namespace

namespace {

std::vector<std::string> s_connectRecords;

// Keeps the body of each posted connect record without its EventPostHead. The id is tested first,
// so data is read as a posted head only for EVENT_POSTED.
void KeepConnectRecords(EventContext*, unsigned id, unsigned bytes, const void* data, bool) {
    const EventPostHead* head = (const EventPostHead*)data;
    if (id == EVENT_POSTED && head->type == GC_REC_CONNECTED)
        s_connectRecords.emplace_back((const char*)data + sizeof(*head), bytes - sizeof(*head));
}

// Record 5 goes into recordings byte for byte: 60 bytes, and 32-bit handles where pointers would stand.
TEST_F(GcTest, TheConnectRecordIsSixtyBytesWithThirtyTwoBitHandles) {
    s_connectRecords.clear();
    // The observer goes in before the client starts, so that the first connection's record cannot
    // be missed.
    EvtTestSetRecordObserver(KeepConnectRecords);
    StartPeer();
    UseFixedServer();
    StartClient();
    OnGameThread([] { GcAccountResendEmail(); });
    EXPECT_EQ(WaitRecord(17).Word(0), 0u);
    ASSERT_EQ(s_connectRecords.size(), 1u);
    const std::string& record = s_connectRecords[0];
    ASSERT_EQ(record.size(), 60u);
    GcConnectedRecord connected;
    memcpy(&connected, record.data(), sizeof(connected));
    EXPECT_NE(connected.serial, 0u);
    // Both handles repeat the connection's serial, a plain 32-bit number, so the record's size and
    // content do not depend on the width of a pointer.
    EXPECT_EQ(connected.socketHandle, connected.serial);
    EXPECT_EQ(connected.recordHandle, connected.serial);
    EXPECT_EQ(connected.protocol, 3u);
    EXPECT_EQ(NetAddrGetPort(&connected.addr), m_port);
    EXPECT_EQ(connected.addr.addr, htonl(0x7F000001));
}

} // namespace
