// PlatMemoryTest.cpp: pages from the system and the readability probe the crash report relies on.
#include "Platform/Kernel/PlatMemory.h"

#include <gtest/gtest.h>

TEST(PlatMemory, PagesAreZeroedAndReadable) {
    const size_t bytes = 1 << 16;
    char*        pages = (char*)PlatVirtualAlloc(bytes);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages[bytes - 1], 0);
    EXPECT_TRUE(PlatMemoryIsReadable(pages, bytes));
    PlatVirtualFree(pages, bytes);
}

TEST(PlatMemory, ProbeRefusesUnmappedAddresses) {
    EXPECT_FALSE(PlatMemoryIsReadable((const void*)0x10, 4));
    int local = 7;
    EXPECT_TRUE(PlatMemoryIsReadable(&local, sizeof(local)));
}
