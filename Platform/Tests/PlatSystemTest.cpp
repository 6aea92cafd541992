// PlatSystemTest.cpp: the machine's figures agree with what the system says.
#include "Platform/System/PlatSystem.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <sys/utsname.h>

namespace {

// Compares the machine queries with what the system itself reports, uname for the host name and
// kernel release, and holds the processor and network figures to plain plausibility rules. The
// cases share no state, so their order does not matter.
TEST(PlatSystem, NameIsTheHostNameAndIsCut) {
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    char got[256];
    EXPECT_EQ(PlatSystemGetComputerName(got, sizeof(got)), strlen(name.nodename));
    EXPECT_STREQ(got, name.nodename);
    char small[3] = {'x', 'x', 'x'};
    EXPECT_EQ(PlatSystemGetComputerName(small, sizeof(small)),
              strlen(name.nodename) < 2 ? strlen(name.nodename) : 2u);
    // Three bytes leave room for two characters and the terminator; the array starts as x, so a
    // zero here was written by the call.
    EXPECT_EQ(small[2], 0);
    EXPECT_EQ(PlatSystemGetComputerName(small, 0), 0u);
}

TEST(PlatSystem, OsVersionIsTheKernelRelease) {
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    unsigned major = 0, minor = 0, wantMajor = 0, wantMinor = 0;
    ASSERT_EQ(sscanf(name.release, "%u.%u", &wantMajor, &wantMinor), 2);
    ASSERT_TRUE(PlatSystemGetOsVersion(&major, &minor));
    EXPECT_EQ(major, wantMajor);
    EXPECT_EQ(minor, wantMinor);
    EXPECT_TRUE(PlatSystemIs64Bit());
}

TEST(PlatSystem, ProcessorFigures) {
    EXPECT_GE(PlatSystemGetProcessorCount(), 1u);
    PlatCpuId cpu;
    PlatSystemGetCpuId(&cpu);
    EXPECT_EQ(strlen(cpu.vendor), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(isprint((unsigned char)cpu.vendor[i])) << cpu.vendor;
    EXPECT_NE(cpu.signature, 0u);
}

TEST(PlatSystem, AddressesLeaveOutLoopback) {
    uint32_t addresses[16];
    unsigned count = PlatSystemGetIpv4Addresses(addresses, 16);
    // The addresses are in network byte order; after ntohl the first octet is the top byte, which
    // is 127 for loopback.
    for (unsigned i = 0; i < count; ++i) EXPECT_NE(ntohl(addresses[i]) >> 24, 127u);
    EXPECT_EQ(PlatSystemGetIpv4Addresses(addresses, 0), 0u);
}

} // namespace
