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

// A table resolved in a row stops at the first entry the library lacks and names it.
TEST(PlatLibrary, ResolveNamesTheMissingEntry) {
    PlatLibrary* library = PlatLibraryOpen("libc.so.6");
    ASSERT_NE(library, nullptr);
    size_t (*length)(const char*) = nullptr;
    int (*compare)(const char*, const char*) = nullptr;
    void (*absent)() = nullptr;
    const char* missing = nullptr;
    EXPECT_TRUE(PlatLibraryResolve(library, "strlen", &length, &missing));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(length("four"), 4u);
    EXPECT_FALSE(PlatLibraryResolve(library, "no_such_entry_point", &absent, &missing) &&
                 PlatLibraryResolve(library, "strcmp", &compare, &missing));
    EXPECT_STREQ(missing, "no_such_entry_point");
    EXPECT_EQ(absent, nullptr);
    EXPECT_EQ(compare, nullptr) << "the row stops at the missing entry";
    EXPECT_TRUE(PlatLibraryClose(library));
}
