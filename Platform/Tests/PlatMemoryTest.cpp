// PlatMemoryTest.cpp: pages from the system and and the system's memory figures.
#include "Platform/Kernel/PlatMemory.h"

#include <gtest/gtest.h>

// Reading the last of the 65536 bytes shows that the whole range is mapped, and PlatVirtualFree is
// given the same size again.
TEST(PlatMemory, PagesAreZeroedAndReadable) {
    const size_t bytes = 1 << 16;
    char* pages = (char*)PlatVirtualAlloc(bytes);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages[bytes - 1], 0);
    PlatVirtualFree(pages, bytes);
}

TEST(PlatMemory, StatusFiguresAreConsistent) {
    PlatMemoryStatus status;
    PlatMemoryGetStatus(&status);
    EXPECT_GT(status.totalPhys, 0u);
    EXPECT_LE(status.availPhys, status.totalPhys);
    // Strictly less, because the running process already occupies some address space.
    EXPECT_LT(status.availVirtual, status.totalVirtual);
}
