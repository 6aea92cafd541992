// GcTransTest.cpp: the transaction list on a scripted connection status: order, waiting, replies,
// replacement of the connection and cancellation.
#include "Vq/Net/Cli/GcLocal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> s_log;
int s_status;      // what the status answers
uint32_t s_connId; // and the connection id it gives

int Status(uint32_t, uint32_t* connId) {
    *connId = s_connId;
    return s_status;
}

// Logs what the list asks of it: "B<n>" begin, "S<n>" send, "E<n>:<error>" the end.
class CTestTrans : public Gc::GcTrans {
public:
    CTestTrans(int name, uint32_t operation = 0x80000003, int* beginGate = nullptr)
        // No client context runs here to keep a time-out's timer.
        : GcTrans(operation, GC_PROTOCOL_AUTH, 0), m_name(name), m_gate(beginGate) {}
    int Begin() override {
        s_log.push_back("B" + std::to_string(m_name));
        return m_gate ? *m_gate : 1;
    }
    void Send() override { s_log.push_back("S" + std::to_string(m_name)); }
    void OnPostEvent() override {
        s_log.push_back("E" + std::to_string(m_name) + ":" + std::to_string(m_error));
    }
    int m_name;
    int* m_gate;
};

class GcTransTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_log.clear();
        s_status = 0;
        s_connId = 5;
        GcTestSetStatus(Status);
    }
    void TearDown() override {
        Gc::GcTransDeleteAll();
        GcTestSetStatus(nullptr);
    }
    static std::string Log() {
        std::string text;
        for (const std::string& entry : s_log) text += (text.empty() ? "" : " ") + entry;
        return text;
    }
};

TEST_F(GcTransTest, OnlyTheHeadRunsAndRepliesEndItInOrder) {
    CTestTrans* first = new CTestTrans(1);
    GcProcessTransactions();
    CTestTrans* second = new CTestTrans(2);
    GcProcessTransactions();
    EXPECT_EQ(Log(), "B1 S1");                                // the second waits behind the first
    EXPECT_EQ(GcTransComplete(first->m_transId + 100, 0), 0); // no such waiting id: ignored
    EXPECT_EQ(GcTransComplete(second->m_transId, 0), 0);      // not sent yet: not waiting
    EXPECT_EQ(Log(), "B1 S1");
    EXPECT_EQ(GcTransComplete(first->m_transId, 0), 1);
    GcProcessTransactions();
    EXPECT_EQ(Log(), "B1 S1 E1:0 B2 S2");
    EXPECT_EQ(GcTransComplete(second->m_transId, 44), 0); // an error completes it too, and reports 0
    GcProcessTransactions();
    EXPECT_EQ(Log(), "B1 S1 E1:0 B2 S2 E2:44");
}

TEST_F(GcTransTest, ABeginThatSaysNotYetBlocksEveryLaterTransaction) {
    int gate = 0;
    new CTestTrans(1, 0x80000003, &gate);
    new CTestTrans(2);
    GcProcessTransactions();
    GcProcessTransactions();
    EXPECT_EQ(Log(), "B1 B1");
    gate = 1;
    GcProcessTransactions();
    EXPECT_EQ(Log(), "B1 B1 B1 S1");
}

struct StatusCase {
    const char* name;
    int statusAtSend;
    int statusAfter;
    uint32_t idAfter;
    const char* log;
};

TEST_F(GcTransTest, TheConnectionStatusDecidesTheError) {
    const StatusCase cases[] = {
        {"connecting, then up", -1, 0, 5, "B1 S1"},        {"no address known", 26, 0, 5, "B1 E1:26"},
        {"every address failed", 58, 0, 5, "B1 E1:58"},    {"lost after sending", 0, -1, 0, "B1 S1 E1:7"},
        {"replaced after sending", 0, 0, 6, "B1 S1 E1:7"}, {"failed after sending", 0, 58, 0, "B1 S1 E1:58"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_log.clear();
        s_status = c.statusAtSend;
        s_connId = 5;
        new CTestTrans(1);
        GcProcessTransactions();
        s_status = c.statusAfter;
        s_connId = c.idAfter;
        GcProcessTransactions();
        EXPECT_EQ(Log(), c.log);
        Gc::GcTransDeleteAll();
    }
}

TEST_F(GcTransTest, CancellingMatchesTheCodeOrTheGroup) {
    new CTestTrans(1, 0x80000001); // a login
    new CTestTrans(2, 0xC000000F); // a play request: game travel
    new CTestTrans(3, 0x80000011); // a selection
    GcProcessTransactions();
    GcCancel(1);
    EXPECT_EQ(Log(), "B1 S1 E1:1 B2 S2");
    GcCancelMatching(0x40000000);
    GcProcessTransactions();
    EXPECT_EQ(Log(), "B1 S1 E1:1 B2 S2 E2:1 B3 S3");
}

} // namespace
