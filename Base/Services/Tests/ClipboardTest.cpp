// ClipboardTest.cpp: clipboard text cut to the caller's size, the empty text when there is none or it cannot
// be read, setting it, and the process's own clipboard of headless runs.
#include "Base/Services/Clipboard.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/ClipboardLocal.h"
#include "Platform/Clipboard/PlatClipboardFake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the clipboard functions against a fake platform clipboard, whose fields decide what it
// holds and whether a read or write fails. The fixture installs the fake and a log handler before
// a test and takes both out afterwards. Since the handler is a plain function with no user
// pointer, logged errors reach the tests through this shared list, which SetUp empties. The
// headless test goes without the fixture and uses the process's own clipboard.
std::vector<std::u16string> s_clipboardErrors;

unsigned RecordClipboardError(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_clipboardErrors.push_back(text);
    return 0;
}

class Clipboard : public testing::Test {
protected:
    void SetUp() override {
        s_clipboardErrors.clear();
        LogAddHandler(RecordClipboardError);
        ClipboardSetPlatform(&m_fake);
    }
    void TearDown() override {
        // The fake is a member of the fixture, so it must be uninstalled before the fixture is
        // destroyed.
        ClipboardSetPlatform(nullptr);
        LogRemoveHandler(RecordClipboardError);
    }
    std::u16string Get(unsigned maxChars) {
        // ClipboardGetText asserts that the array comes in empty, so a new one is made for each
        // call. Returning a std::u16string copies the text before the array goes away.
        TArray<wchar> text;
        const wchar* result = ClipboardGetText(maxChars, &text);
        EXPECT_EQ(result, text.Ptr());
        return result;
    }

    CPlatClipboardFake m_fake;
};

TEST_F(Clipboard, TextIsCutToMaxChars) {
    m_fake.hasText = true;
    m_fake.text = u"Hello";
    struct Case {
        unsigned maxChars;
        const char16_t* expected;
    };
    // maxChars includes the terminating zero: 4 leaves room for three characters, 6 just fits
    // "Hello", and 1 leaves only the empty text.
    const Case cases[] = {{4, u"Hel"}, {6, u"Hello"}, {100, u"Hello"}, {1, u""}};
    for (const Case& c : cases) EXPECT_EQ(Get(c.maxChars), c.expected) << c.maxChars;
}

TEST_F(Clipboard, SurrogatePairIsNeverSplit) {
    m_fake.hasText = true;
    m_fake.text = u"ab\U0001F600c";
    // The emoji takes two units. Size 4 has room for three, which would end in half a pair, so the
    // text stops at "ab"; size 5 fits the whole pair.
    EXPECT_EQ(Get(4), u"ab");
    EXPECT_EQ(Get(5), u"ab\U0001F600");
}

TEST_F(Clipboard, NothingReadableGivesTheEmptyText) {
    EXPECT_EQ(Get(10), u""); // no text
    m_fake.hasText = true;
    m_fake.text = u"x";
    m_fake.failGet = true;
    EXPECT_EQ(Get(10), u"");
}

TEST_F(Clipboard, SetTextReplacesTheText) {
    ClipboardSetText(u"copied");
    EXPECT_EQ(m_fake.text, u"copied");
    EXPECT_EQ(Get(64), u"copied");
    EXPECT_TRUE(s_clipboardErrors.empty());

    m_fake.failSet = true;
    ClipboardSetText(u"lost");
    EXPECT_EQ(m_fake.text, u"copied");
    // A failed write leaves the old text in place and is logged once, under the function's name.
    ASSERT_EQ(s_clipboardErrors.size(), 1u);
    EXPECT_NE(s_clipboardErrors[0].find(u"ClipboardSetText"), std::u16string::npos);
}

TEST(ClipboardSystem, HeadlessRunsKeepTheTextInProcess) {
    ClipboardSetPlatform(nullptr);
    ClipboardSetText(u"caf\u00E9 \U0001F600");
    TArray<wchar> text;
    EXPECT_EQ(std::u16string(ClipboardGetText(64, &text)), u"caf\u00E9 \U0001F600");
    ClipboardSetText(u"");
    TArray<wchar> empty;
    EXPECT_EQ(std::u16string(ClipboardGetText(64, &empty)), u"");
}

TEST(ClipboardDeathTest, MisuseAsserts) {
    // In this style the child process runs the test from its start instead of continuing from a
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TArray<wchar> used;
    used.Add(u'x');
    EXPECT_EXIT(ClipboardGetText(10, &used), testing::ExitedWithCode(1), "!text->Count");
    TArray<wchar> text;
    EXPECT_EXIT(ClipboardGetText(0, &text), testing::ExitedWithCode(1), "maxChars");
}

} // namespace
