// Run-time libraries: a system library and one of its entry points, and a name that loads nothing.
#include "Platform/Library/PlatLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PlatLibrary, OpenFindClose) {
    PlatLibrary* library = PlatLibraryOpen("libc.so.6");
    ASSERT_NE(library, nullptr);
    void* symbol = PlatLibrarySymbol(library, "strlen");
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(((size_t(*)(const char*))symbol)("four"), 4u);
    EXPECT_EQ(PlatLibrarySymbol(library, "no_such_entry_point"), nullptr);
    EXPECT_TRUE(PlatLibraryClose(library));
    EXPECT_EQ(PlatLibraryOpen("libno-such-library.so.9"), nullptr);
    EXPECT_TRUE(PlatLibraryClose(nullptr));
}
