// PlatKeyStateTest.cpp: the key-state table that the watchdog reads.
#include "Platform/Input/PlatKeyState.h"

#include <gtest/gtest.h>

TEST(PlatKeyState, KeysGoDownAndUpAlone) {
    for (unsigned vk : {0u, (unsigned)'D', 63u, 64u, PLAT_VK_CONTROL, 255u}) {
        SCOPED_TRACE(vk);
        PlatKeySetDown(vk, true);
        EXPECT_TRUE(PlatKeyIsDown(vk));
        EXPECT_FALSE(PlatKeyIsDown(vk ^ 1)); // a neighbour in the same word stays up
        PlatKeySetDown(vk, false);
        EXPECT_FALSE(PlatKeyIsDown(vk));
    }
    PlatKeySetDown(256, true); // out of range: ignored
    EXPECT_FALSE(PlatKeyIsDown(256));
}
