// Run-time libraries: a system library and one of its entry points, a name that loads nothing, and tables
// of entry points bound at once.
#include "Platform/Library/PlatLibrary.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The last check fixes that closing a null library counts as success, so a caller can close
// whatever PlatLibraryOpen returned without testing it first.
TEST(PlatLibrary, OpenFindClose) {
    PlatLibrary* library = PlatLibraryOpen("libc.so.6");
    ASSERT_NE(library, nullptr);
    void* symbol = PlatLibrarySymbol(library, "strlen");
    ASSERT_NE(symbol, nullptr);
    // The symbol comes back as an untyped pointer, so the cast must match strlen's real signature;
    // nothing checks it at run time.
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
    // Success leaves missing as it was, so it still holds null here and can show below that only a
    // failure writes the name.
    EXPECT_TRUE(PlatLibraryResolve(library, "strlen", &length, &missing));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(length("four"), 4u);
    // The && is what makes this a row: the first call returns false, so the one for strcmp is not
    // evaluated. That keeps compare null and stops a later call from touching the name stored in
    // missing.
    EXPECT_FALSE(PlatLibraryResolve(library, "no_such_entry_point", &absent, &missing) &&
                 PlatLibraryResolve(library, "strcmp", &compare, &missing));
    EXPECT_STREQ(missing, "no_such_entry_point");
    EXPECT_EQ(absent, nullptr);
    EXPECT_EQ(compare, nullptr) << "the row stops at the missing entry";
    EXPECT_TRUE(PlatLibraryClose(library));
}

namespace {

// LogAddHandler is given only a function and no context pointer, so the handler leaves its lines
// here for the test to read.
std::vector<std::string> s_platLibraryErrors;

// Lines of other severities are skipped, because the test counts entries and an unrelated message
// would upset the count.
unsigned PlatLibraryRecordError(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    // One UTF-16 unit takes at most three bytes in UTF-8 (a surrogate pair takes four for two
    // units), so this holds LOG_MAX_CHARS units and the ending zero.
    char narrow[LOG_MAX_CHARS * 3 + 1];
    StrToUtf8(narrow, text, sizeof(narrow));
    s_platLibraryErrors.push_back(narrow);
    return 0;
}

// The resolve procedures are plain function pointers, so their lambdas cannot capture; the entry
// points they fill have to live outside the test.
size_t (*s_platLibraryLength)(const char*);
void (*s_platLibraryAbsent)();

} // namespace

// A table is bound whole, or not at all with one Error line naming the library or the entry it lacks.
TEST(PlatLibrary, BindLogsWhatKeepsATableFromBinding) {
    struct Case {
        const char* name;
        const char* library;
        bool (*resolve)(PlatLibrary* library, const char** missing);
        bool bound;
        const char* logged;
    };
    // The middle row finds strlen before it fails, so a table that is partly resolved must still
    // report false. In the last row resolve would return true, so the false result can come only
    // from the library that does not load.
    const Case cases[] = {
        {"every entry", "libc.so.6",
         [](PlatLibrary* library, const char** missing) {
             return PlatLibraryResolve(library, "strlen", &s_platLibraryLength, missing);
         },
         true, nullptr},
        {"an entry missing", "libc.so.6",
         [](PlatLibrary* library, const char** missing) {
             return PlatLibraryResolve(library, "strlen", &s_platLibraryLength, missing) &&
                    PlatLibraryResolve(library, "no_such_entry_point", &s_platLibraryAbsent, missing);
         },
         false, "Test: libc.so.6 lacks no_such_entry_point; nothing works"},
        {"no library", "libno-such-library.so.9", [](PlatLibrary*, const char**) { return true; }, false,
         "Test: libno-such-library.so.9 cannot be loaded; nothing works"},
    };
    LogAddHandler(PlatLibraryRecordError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_platLibraryErrors.clear();
        EXPECT_EQ(PlatLibraryBind(c.library, "Test", "nothing works", c.resolve), c.bound);
        // This has to stop the test on a wrong count, since the next line reads element 0.
        ASSERT_EQ(s_platLibraryErrors.size(), c.logged ? 1u : 0u);
        if (c.logged) EXPECT_EQ(s_platLibraryErrors[0], c.logged);
    }
    LogRemoveHandler(PlatLibraryRecordError);
    // The pointer is used after PlatLibraryBind has returned, so the entry points must stay valid
    // beyond the call.
    ASSERT_NE(s_platLibraryLength, nullptr);
    EXPECT_EQ(s_platLibraryLength("four"), 4u);
}
