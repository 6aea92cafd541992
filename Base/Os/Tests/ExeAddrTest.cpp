// ExeAddrTest.cpp: host-name lookups through the scripted resolver: answers with their ports, failures,
// cancels that answer at once while the resolver's late answer is dropped, and the lookup thread's stop.
#include "Base/Os/Win32/Exe/ExeAddr.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Platform/Kernel/PlatThread.h"
#include "Platform/Net/PlatResolverFake.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>

namespace {

// One call of a lookup procedure, kept so that the test thread can check it later. Empty addrs
// stands for a failed or cancelled lookup.
struct LookupAnswer {
    std::string name;
    std::vector<NetAddr> addrs;
    // Found by comparing the calling thread's name with "ExeLookup". A cancel may answer from
    // elsewhere, so only the port test checks it.
    bool onLookupThread;
};

// Collects the answers of the lookups it is the parameter of.
class CLookupOwner {
public:
    // Static because the lookup takes a plain function pointer; the owner travels as param. The
    // owner must outlive its lookups, so the tests wait for their answers before it leaves scope.
    static void Proc(void* param, const wchar* name, unsigned count, const NetAddr* addrs) {
        CLookupOwner* owner = (CLookupOwner*)param;
        char narrow[512];
        StrPrintf(narrow, sizeof(narrow), "%S", name);
        char thread[16];
        PlatThreadGetCurrentName(thread, sizeof(thread));
        std::lock_guard<std::mutex> guard(owner->m_lock);
        // The addresses are copied because the test reads them after this call has returned. A
        // count of 0 gives an empty range, so a failure is stored like any other answer.
        owner->m_answers.push_back(LookupAnswer{narrow, std::vector<NetAddr>(addrs, addrs + count),
                                                std::string(thread) == "ExeLookup"});
        // Notified with the lock still held: a waiter cannot return, and perhaps destroy the
        // owner, before notify_all is done.
        owner->m_changed.notify_all();
    }

    // Returns at once if the answers are already in, and false on a timeout. More than count
    // answers also satisfy it, so a test that needs an exact number checks the size as well.
    bool WaitFor(size_t count, unsigned ms = 5000) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(ms),
                                  [&] { return m_answers.size() >= count; });
    }
    // Returns a copy made under the lock, so a caller can loop over it while the lookup thread
    // adds further answers.
    std::vector<LookupAnswer> Answers() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_answers;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<LookupAnswer> m_answers;
};

// Records just as CLookupOwner::Proc does but has its own address, so a cancel naming
// CLookupOwner::Proc must pass over lookups started with it.
void OtherProc(void* param, const wchar* name, unsigned count, const NetAddr* addrs) {
    CLookupOwner::Proc(param, name, count, addrs);
}

class ExeAddrTest : public testing::Test {
protected:
    void SetUp() override { ExeTestSetProcessorCount(1); }
    // The lookup thread goes too, so that no test after this one finds it listed.
    void TearDown() override {
        IoAddrLookupShutdown(EXE_WAIT_INFINITE);
        ExeTestStopPool();
    }

    // As a fixture member it exists from before SetUp until after TearDown, so the shutdown there
    // still finds the fake resolver in place.
    CPlatResolverFake m_resolver;
};

} // namespace

TEST_F(ExeAddrTest, AnswersCarryTheLookupsPort) {
    struct LookupCase {
        const wchar* name;
        unsigned defaultPort;
        const char* reportedName;
        std::vector<uint32_t> addrs;
        // Compared once per address, so the rows that expect no addresses just hold 0.
        unsigned port;
    };
    m_resolver.Add("localhost", {0x7F000001});
    m_resolver.Add("many", {0x0A000003, 0x0A000001, 0x0A000002});
    // 0x1F90 is 4096 + 3840 + 144 = 8080, hence the same port as in the first row. 70000 must fail
    // outright, not wrap round to 70000 - 65536 = 4464.
    const LookupCase cases[] = {
        {u"localhost:8080", 6112, "localhost:8080", {0x7F000001}, 8080}, // the suffix wins
        {u"localhost", 6112, "localhost", {0x7F000001}, 6112},
        {u"localhost:0x1F90", 6112, "localhost:0x1F90", {0x7F000001}, 8080},
        {u"localhost:0", 6112, "localhost:0", {0x7F000001}, 6112},     // a zero suffix keeps the default
        {u"many", 1, "many", {0x0A000003, 0x0A000001, 0x0A000002}, 1}, // in the resolver's order
        {u"nowhere", 6112, "nowhere", {}, 0},
        {u"localhost:70000", 6112, "localhost:70000", {}, 0}, // no port above 65535
        {u"", 6112, "", {}, 0},
    };
    // Earlier tests in the same process may have raised this counter, so only the difference is
    // compared.
    const int32_t started = IoPerfCounterGet(IOPERF_LOOKUPS);
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.reportedName);
        CLookupOwner owner;
        uint32_t cancelId = 0;
        IoAddrLookup(&cancelId, CLookupOwner::Proc, c.name, c.defaultPort, &owner);
        EXPECT_TRUE(cancelId & 1);
        // An ASSERT, since Answers()[0] below would index an empty vector after a timeout.
        ASSERT_TRUE(owner.WaitFor(1));
        const LookupAnswer answer = owner.Answers()[0];
        EXPECT_EQ(answer.name, c.reportedName);
        EXPECT_TRUE(answer.onLookupThread);
        ASSERT_EQ(answer.addrs.size(), c.addrs.size());
        for (size_t i = 0; i < c.addrs.size(); ++i) {
            EXPECT_EQ(answer.addrs[i].family, NET_ADDR_FAMILY_INET);
            EXPECT_EQ(ntohl(answer.addrs[i].addr), c.addrs[i]);
            EXPECT_EQ(NetAddrGetPort(&answer.addrs[i]), c.port);
        }
    }
    EXPECT_EQ(IoPerfCounterGet(IOPERF_LOOKUPS) - started, (int32_t)std::size(cases));
    // Five rows name localhost, yet four calls are expected: the one with port 70000 fails without
    // asking the resolver.
    EXPECT_EQ(m_resolver.Calls("localhost"), 4u); // the name without its suffix
}

// An odd id can never be 0, the value with which a cancel means every lookup of a procedure. Steps
// of 2 keep it odd: 5 is followed by 7.
TEST_F(ExeAddrTest, CancelIdsAreOddAndAdvance) {
    m_resolver.Add("a", {0x01020304});
    CLookupOwner owner;
    uint32_t first, second;
    IoAddrLookup(&first, CLookupOwner::Proc, u"a", 1, &owner);
    IoAddrLookup(&second, CLookupOwner::Proc, u"a", 1, &owner);
    EXPECT_TRUE(first & 1);
    EXPECT_EQ(second, first + 2);
    EXPECT_TRUE(owner.WaitFor(2));
}

TEST_F(ExeAddrTest, CancelAnswersAtOnceAndDropsTheLateAnswer) {
    m_resolver.Add("slow", {0x01020304});
    // Held before the first lookup starts; otherwise that lookup could be answered before the
    // cancel.
    m_resolver.Hold("slow");
    CLookupOwner mine, other;
    uint32_t firstId, secondId, otherId;
    IoAddrLookup(&firstId, CLookupOwner::Proc, u"slow", 1, &mine);
    IoAddrLookup(&secondId, CLookupOwner::Proc, u"slow", 1, &mine);
    IoAddrLookup(&otherId, OtherProc, u"slow", 1, &other);
    ASSERT_TRUE(m_resolver.WaitHeld(5000)); // the first is inside the resolver, the others queued

    // Id 0 matches by procedure alone. It has to end both of mine, one inside the resolver and one
    // still queued, while the resolver is held.
    IoAddrLookupCancel(CLookupOwner::Proc, 0);
    ASSERT_TRUE(mine.WaitFor(2));
    for (const LookupAnswer& answer : mine.Answers()) EXPECT_TRUE(answer.addrs.empty());
    EXPECT_TRUE(other.Answers().empty());

    m_resolver.Release();
    // This lookup was queued behind the held one, so once it is answered, a late answer to mine
    // would already have been recorded.
    ASSERT_TRUE(other.WaitFor(1));
    EXPECT_EQ(other.Answers()[0].addrs.size(), 1u);
    // The held lookup's answer came after its cancel: it went nowhere.
    EXPECT_EQ(mine.Answers().size(), 2u);
    IoAddrLookupShutdown(EXE_WAIT_INFINITE); // the count drops after each procedure returns
    EXPECT_EQ(IoPerfCounterGet(IOPERF_LOOKUPS_RUNNING), 0);
}

TEST_F(ExeAddrTest, CancelByIdEndsOnlyThatLookup) {
    m_resolver.Add("slow", {0x01020304});
    m_resolver.Hold("slow");
    CLookupOwner first, second;
    uint32_t firstId, secondId;
    IoAddrLookup(&firstId, CLookupOwner::Proc, u"slow", 1, &first);
    IoAddrLookup(&secondId, CLookupOwner::Proc, u"slow", 1, &second);
    ASSERT_TRUE(m_resolver.WaitHeld(5000));
    // Both lookups share a procedure, so the id alone tells them apart. Here the queued one is
    // cancelled and the one inside the resolver must still get its address.
    IoAddrLookupCancel(CLookupOwner::Proc, secondId);
    ASSERT_TRUE(second.WaitFor(1));
    EXPECT_TRUE(second.Answers()[0].addrs.empty());
    m_resolver.Release();
    ASSERT_TRUE(first.WaitFor(1));
    EXPECT_EQ(first.Answers()[0].addrs.size(), 1u);
}

TEST_F(ExeAddrTest, LongNameFailsRatherThanResolvingACutName) {
    CLogRecorder log;
    std::u16string name(IO_ADDR_NAME_CHARS + 1, u'a');
    // The fake knows the name cut by one character. A lookup that shortened the name would
    // therefore succeed and show up as an address and a resolver call.
    m_resolver.Add(std::string(IO_ADDR_NAME_CHARS, 'a').c_str(), {0x01020304});
    CLookupOwner owner;
    uint32_t cancelId;
    IoAddrLookup(&cancelId, CLookupOwner::Proc, name.c_str(), 1, &owner);
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_TRUE(owner.Answers()[0].addrs.empty());
    EXPECT_EQ(m_resolver.Calls(std::string(IO_ADDR_NAME_CHARS, 'a').c_str()), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "longer than"), 1u);
}

TEST_F(ExeAddrTest, StopAnswersWaitingLookupsAsFailedAndALaterLookupRestarts) {
    m_resolver.Add("slow", {0x01020304});
    m_resolver.Hold("slow");
    CLookupOwner owner;
    uint32_t cancelId;
    IoAddrLookup(&cancelId, CLookupOwner::Proc, u"slow", 1, &owner);
    IoAddrLookup(&cancelId, CLookupOwner::Proc, u"slow", 1, &owner);
    ASSERT_TRUE(m_resolver.WaitHeld(5000));
    // The resolver is released only further down, so a stop that waited for it would hang here.
    // Both the held and the queued lookup must be answered without it.
    IoAddrLookupShutdown(EXE_WAIT_INFINITE);
    ASSERT_EQ(owner.Answers().size(), 2u); // answered before the stop returned
    for (const LookupAnswer& answer : owner.Answers()) EXPECT_TRUE(answer.addrs.empty());
    m_resolver.Release();

    m_resolver.Add("again", {0x05060708});
    IoAddrLookup(&cancelId, CLookupOwner::Proc, u"again", 1, &owner);
    // Two failed answers plus the new one make three, so index 2 is the lookup made after the
    // stop. No separate start call is needed before it.
    ASSERT_TRUE(owner.WaitFor(3));
    EXPECT_EQ(owner.Answers()[2].addrs.size(), 1u);
}
