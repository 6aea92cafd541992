// VqIniTest.cpp: the settings file: reads, setters, host entries and a file that is not there.
#include "Vq/Main/VqIni.h"

#include "Base/Services/DnsName.h"
#include "Base/Services/Tests/ServicesTestSupport.h"

#include <gtest/gtest.h>

namespace {

class VqIniTest : public ::testing::Test {
protected:
    void TearDown() override { VqIniReset(); }
};

TEST_F(VqIniTest, ReadsItsSectionsAndAppliesTheBaseNames) {
    CServicesTestFolder folder;
    folder.Write("Vq.ini", ServicesUtf16(u"[Network]\r\nDnsBase0 = test.invalid\r\n"
                                         u"[Hosts]\r\nfile1.test.invalid = 127.0.0.1:6113\r\nbad = host\r\n"
                                         u"[Diag]\r\nPing = 127.0.0.1\r\n"));
    ASSERT_TRUE(VqIniLoad(folder.Wide("Vq.ini").c_str()));
    EXPECT_EQ(std::u16string(VqIniGetString(u"Diag", u"Ping", u"")), u"127.0.0.1");
    wchar name[64];
    DnsNameBuild(0, u"file", 1, 1, 64, name, 0);
    EXPECT_EQ(std::u16string(name), u"file1.test.invalid");
    NetAddr addr;
    ASSERT_TRUE(VqIniLookupHost(name, &addr, 6112));
    EXPECT_EQ(NetAddrGetPort(&addr), 6113u);
    CServicesLogRecorder log;
    EXPECT_FALSE(VqIniLookupHost(u"bad", &addr, 6112));
    EXPECT_EQ(log.At(LOG_ERROR).size(), 1u);
    EXPECT_FALSE(VqIniLookupHost(u"absent", &addr, 6112));
}

TEST_F(VqIniTest, NoFileLeavesEveryDefault) {
    EXPECT_FALSE(VqIniLoad(u"/nonexistent/Vq.ini"));
    EXPECT_EQ(VqIniGetString(u"Network", u"DnsBase0", nullptr), nullptr);
    VqIniSetString(u"Hosts", u"auth", u"10.0.0.2");
    NetAddr addr;
    ASSERT_TRUE(VqIniLookupHost(u"auth", &addr, 6112));
    EXPECT_EQ(NetAddrGetPort(&addr), 6112u);
}

TEST_F(VqIniTest, TheWebGatesPortDefaultsTo6601) {
    struct Case {
        const wchar* port; // null: no key
        unsigned expected;
        size_t errors;
    };
    const Case cases[] = {
        {nullptr, 6601, 0}, {u"7000", 7000, 0}, {u"x", 6601, 1}, {u"70000", 6601, 1}, {u"0", 6601, 1},
        {u"80 ", 6601, 1},
    };
    for (const Case& c : cases) {
        VqIniReset();
        VqIniSetString(u"Network", u"WebGate", u"gate.test.invalid");
        if (c.port) VqIniSetString(u"Network", u"WebGatePort", c.port);
        CServicesLogRecorder log;
        char host[64];
        unsigned port = 0;
        VqIniGetWebGate(host, sizeof(host), &port);
        EXPECT_STREQ(host, "gate.test.invalid");
        EXPECT_EQ(port, c.expected);
        EXPECT_EQ(log.At(LOG_ERROR).size(), c.errors);
    }
    VqIniReset();
    char host[64] = "x";
    unsigned port = 0;
    VqIniGetWebGate(host, sizeof(host), &port);
    EXPECT_STREQ(host, "");
    EXPECT_EQ(port, 6601u);
}

TEST_F(VqIniTest, RunningDownloadedProgramsIsOnOnlyForOne) {
    struct Case {
        const wchar* value; // null: no key
        uint32_t expected;
        size_t errors;
    };
    const Case cases[] = {
        {nullptr, 0, 0}, {u"0", 0, 0},  {u"1", 1, 0}, {u"yes", 0, 1},
        {u"2", 0, 1},    {u"1 ", 0, 1}, {u"", 0, 0}, // an empty value reads as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        VqIniReset();
        if (c.value) VqIniSetString(u"Update", u"RunDownloadedProgram", c.value);
        CServicesLogRecorder log;
        EXPECT_EQ(VqIniGetRunDownloadedProgram(), c.expected);
        EXPECT_EQ(log.At(LOG_ERROR).size(), c.errors);
    }
}

} // namespace
