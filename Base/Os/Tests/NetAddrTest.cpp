// NetAddrTest.cpp: IPv4 addresses from and to text, their order and their port.
#include "Base/Os/Win32/Exe/NetAddr.h"

#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

namespace {

// Turns IPv4 addresses into text and back, compares them, and checks how address and port lie in
// memory. Make builds the expected values from a host-order number, zeroing the whole structure
// first so that results can be compared byte by byte, padding included. Narrow converts the wide
// texts for comparison and for failure messages. The parser and the formatter are first checked
// against fixed values and then against each other; ordering, port storage and the asserts on
// wrong arguments follow.
NetAddr Make(uint32_t host, unsigned port) {
    NetAddr addr = {};
    addr.family = NET_ADDR_FAMILY_INET;
    addr.addr = htonl(host);
    NetAddrSetPort(port, &addr);
    return addr;
}

std::string Narrow(const wchar* text) {
    char narrow[128];
    StrPrintf(narrow, sizeof(narrow), "%S", text);
    return narrow;
}

} // namespace

TEST(NetAddrFromString, Cases) {
    // When parsed is false, host and port are not used: the expected result is then an all-zero
    // address.
    struct ParseCase {
        const wchar* text;
        unsigned defaultPort;
        bool parsed;
        uint32_t host; // host byte order
        unsigned port;
    };
    static const ParseCase s_cases[] = {
        {u"  192.168.0.1:6112", 80, true, 0xC0A80001, 6112},
        {u"10.1", 80, true, 0x0A010000, 80},               // missing parts are 0
        {u"\t\r\n10.0.0.1", 6112, true, 0x0A000001, 6112}, // any white space first
        {u"0x7F.0.0.01", 1, true, 0x7F000001, 1},          // hexadecimal and octal parts
        {u"1.2.3.4:0x50", 1, true, 0x01020304, 80},
        {u"1.2.3.4 trailing", 7, true, 0x01020304, 7}, // white space ends the address
        {u"1.2.3.4:65535", 1, true, 0x01020304, 65535},
        {u"256.1.1.1", 80, false, 0, 0},
        {u"0.0.0.0", 80, false, 0, 0},
        {u"1.2.3.4:0", 80, false, 0, 0},
        {u"1.2.3.4:70000", 80, false, 0, 0},
        {u"1.2.3.4.5", 80, false, 0, 0},
        {u"1.2.3.4", 0, false, 0, 0},     // no port at all
        {u"1.2.3.4", 65536, false, 0, 0}, // default port too big
        {u"", 80, false, 0, 0},
        {u"host", 80, false, 0, 0},
        {u"1..2", 80, false, 0, 0},
        {u"1.2.", 80, false, 0, 0},
        {u"1.-2", 80, false, 0, 0},
        {u"08.1.1.1", 80, false, 0, 0}, // 8 is no octal digit
        {u"1.2.3.4:", 80, false, 0, 0},
        {u"1.2.3.4:+80", 80, false, 0, 0},
        {u"1.2.3.4x", 80, false, 0, 0},
        {u"99999999999.1", 80, false, 0, 0}, // beyond 32 bits
    };
    for (const ParseCase& c : s_cases) {
        SCOPED_TRACE(Narrow(c.text));
        NetAddr addr;
        // Filled with a pattern so that a byte the parser leaves unwritten shows up in the
        // comparison, on failure as well as on success.
        memset(&addr, 0xAB, sizeof(addr));
        ASSERT_EQ(NetAddrFromString(&addr, c.text, c.defaultPort), c.parsed);
        const NetAddr expected = c.parsed ? Make(c.host, c.port) : NetAddr{};
        EXPECT_EQ(memcmp(&addr, &expected, sizeof(addr)), 0); // zeroed on failure, padding zero
    }
}

TEST(AddrToString, Formats) {
    const NetAddr addr = Make(0x0A000001, 6112);
    wchar text[32];
    EXPECT_EQ(AddrToString(&addr, text, 32, NET_ADDR_FORMAT_ADDR), 8u);
    EXPECT_EQ(Narrow(text), "10.0.0.1");
    EXPECT_EQ(AddrToString(&addr, text, 32, NET_ADDR_FORMAT_ADDR_PORT), 13u);
    EXPECT_EQ(Narrow(text), "10.0.0.1:6112");
    const NetAddr high = Make(0xFFFFFFFE, 65535);
    AddrToString(&high, text, 32, NET_ADDR_FORMAT_ADDR_PORT);
    EXPECT_EQ(Narrow(text), "255.255.255.254:65535");
    // The size counts the terminator, so room for 6 leaves 5 characters, "10.0.", and the result
    // is the cut length, not the 13 the full text would need.
    EXPECT_EQ(AddrToString(&addr, text, 6, NET_ADDR_FORMAT_ADDR_PORT), 5u); // cut to fit
    EXPECT_EQ(Narrow(text), "10.0.");
}

TEST(AddrToString, TextParsesBackToTheSameAddress) {
    const NetAddr addrs[] = {Make(0x7F000001, 1), Make(0xC0A80001, 6112), Make(0x01000000, 65535)};
    for (const NetAddr& addr : addrs) {
        wchar text[32];
        AddrToString(&addr, text, 32, NET_ADDR_FORMAT_ADDR_PORT);
        NetAddr parsed;
        // The default port 1 differs from the port of the last two addresses, so their ports can
        // only have come from the text.
        ASSERT_TRUE(NetAddrFromString(&parsed, text, 1));
        EXPECT_EQ(NetAddrCompare(&parsed, &addr), 0);
    }
}

TEST(NetAddrCompare, OrdersByStoredAddressThenStoredPort) {
    // Stored words in network order: 1.0.0.2 stores below 2.0.0.1 on this machine only by its bytes.
    const NetAddr a = Make(0x01000002, 80);
    const NetAddr b = Make(0x02000001, 80);
    EXPECT_EQ(NetAddrCompare(&a, &b) < 0, a.addr < b.addr);
    EXPECT_EQ(NetAddrCompare(&b, &a) < 0, b.addr < a.addr);
    const NetAddr c = Make(0x01000002, 81);
    // With equal addresses the result is the difference of the stored ports. On a little-endian
    // machine 80 is stored as 0x5000 and 81 as 0x5100, which gives -256 and not -1.
    EXPECT_EQ(NetAddrCompare(&a, &c), (int)a.port - (int)c.port);
    EXPECT_EQ(NetAddrCompare(&a, &a), 0);
    EXPECT_TRUE(NetAddrSameHost(&a, &c));
    EXPECT_FALSE(NetAddrSameHost(&a, &b));
}

TEST(NetAddrPort, StoredInNetworkOrder) {
    NetAddr addr = {};
    NetAddrSetPort(0x1234, &addr);
    // Read as bytes, so the check does not depend on the machine's own byte order: the high byte
    // of the port comes first, at offset 2.
    const uint8_t* bytes = (const uint8_t*)&addr;
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0x34);
    EXPECT_EQ(NetAddrGetPort(&addr), 0x1234u);
}

// The patterns match the asserted expressions as text, so renaming a parameter such as str or addr
// in the tested functions means changing them here too.
TEST(NetAddrDeathTest, CallersMistakesAssert) {
    const NetAddr addr = Make(0x0A000001, 1);
    wchar text[32];
    EXPECT_DEATH(AddrToString(&addr, text, 32, 2), "format < arrsize\\(s_fmts\\)");
    EXPECT_DEATH(AddrToString(&addr, nullptr, 32, 0), "str");
    NetAddr out;
    EXPECT_DEATH(NetAddrFromString(&out, nullptr, 1), "str");
    EXPECT_DEATH(NetAddrFromString(nullptr, u"1.2.3.4", 1), "addr");
}
