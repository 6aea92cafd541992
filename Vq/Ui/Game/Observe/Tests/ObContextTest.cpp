// ObContextTest.cpp: the observer UI context made, kept through a reset and freed (a second free harmless); a
// second making, or a reset without one, is fatal.
#include "Vq/Ui/Game/Observe/ObContext.h"

#include "Vq/Ui/Game/GmContextParts.h"

#include <gtest/gtest.h>

TEST(ObContext, MadeCheckedAndFreed) {
    ASSERT_FALSE(ObContextExists());
    ObContextCreate();
    EXPECT_TRUE(ObContextExists());
    ObContextReset();
    EXPECT_TRUE(ObContextExists());
    ObContextDestroy();
    EXPECT_FALSE(ObContextExists());
    ObContextDestroy();
    EXPECT_FALSE(ObContextExists());
}

TEST(ObContext, MisuseIsFatal) {
    EXPECT_DEATH(ObContextReset(), "s_context");
    EXPECT_DEATH(
        {
            ObContextCreate();
            ObContextCreate();
        },
        "!s_context");
}
