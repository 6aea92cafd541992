// ParamTest.cpp: the option table's syntax, the unset values, a second parse, and the password's forms.
#include "Vq/Param/Param.h"
#include "Vq/Param/ParamLocal.h"

#include "Base/Rtl/Str.h"
#include "Base/Services/Tests/ServicesTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Drives the parser through ParamParseText and checks what the accessors, the result and the Error
// log then show. The parsed state is shared by the whole process and a second parse does nothing,
// so SetUp resets it and tests that loop over cases reset it again for each one. TearDown also
// puts back the standard-input reader, which the reset leaves alone. The password tests swap in
// ReadScripted, whose line and call count are file-level variables that a test sets before it
// parses.
class ParamTest : public ::testing::Test {
protected:
    void SetUp() override { ParamResetForTest(); }
    void TearDown() override {
        ParamResetForTest();
        ParamSetReadLine(nullptr);
    }
    static void Parse(const std::u16string& text) { ParamParseText(text.c_str()); }
};

struct ValueCase {
    const char16_t* text;
    const char16_t* email;
    uint32_t fps;
};

TEST_F(ParamTest, ValuesComeAfterEqualsColonOrAsTheNextWord) {
    // The cases cover the three ways to give a value and both option prefixes. All expect 31, the
    // last one from hexadecimal: 0x1f is 16 + 15.
    static const ValueCase cases[] = {
        {u"-email=a@b.c -fps=31", u"a@b.c", 31},   {u"-email:a@b.c -fps:31", u"a@b.c", 31},
        {u"-email a@b.c -fps 31", u"a@b.c", 31},   {u"/email a@b.c /fps 31", u"a@b.c", 31},
        {u"/email=a@b.c /fps:0x1f", u"a@b.c", 31},
    };
    for (const ValueCase& c : cases) {
        // Copies the UTF-16 text character by character into a narrow string, which works because
        // the cases are plain ASCII.
        SCOPED_TRACE(std::string(c.text, c.text + StrLen(c.text)));
        ParamResetForTest();
        Parse(c.text);
        EXPECT_EQ(std::u16string(ParamGetString(PARAM_EMAIL)), std::u16string(c.email));
        EXPECT_EQ(ParamGetValue(PARAM_FPS), c.fps);
    }
}

TEST_F(ParamTest, FlagsTakePlusAndMinus) {
    Parse(u"-log+ -windowed- -mute -nosound");
    EXPECT_EQ(ParamGetFlag(PARAM_LOG), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_WINDOWED), 0u);
    EXPECT_EQ(ParamGetFlag(PARAM_MUTE), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_NOSOUND), 1u);
}

TEST_F(ParamTest, AStrayWordEndsTheParse) {
    // "-log" comes before the stray word and keeps its value; "-windowed" comes after it and is
    // never reached.
    Parse(u"-log stray -windowed");
    EXPECT_EQ(ParamGetFlag(PARAM_LOG), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_WINDOWED), 0u);
}

TEST_F(ParamTest, TheParseTellsAWholeLineFromHelpAndFromAProblem) {
    struct Case {
        const char16_t* text;
        EParamParse result;
        const char16_t* logged; // the Error line names this; null: no Error line
    };
    const Case cases[] = {
        {u"", PARAM_PARSE_OK, nullptr},
        {u"-log -fps 30 -windowed-", PARAM_PARSE_OK, nullptr},
        {u"-help", PARAM_PARSE_HELP, nullptr},
        {u"--help", PARAM_PARSE_HELP, nullptr},
        {u"-log -?", PARAM_PARSE_HELP, nullptr},
        {u"/?", PARAM_PARSE_HELP, nullptr},
        {u"-log --frobnicate", PARAM_PARSE_BAD, u"--frobnicate"},
        {u"-log stray", PARAM_PARSE_BAD, u"stray"},
        {u"help", PARAM_PARSE_BAD, u"help"}, // a bare word asks for nothing
        {u"-fps=fast", PARAM_PARSE_BAD, u"fast"},
        {u"-passwrd=secret", PARAM_PARSE_BAD, u"-passwrd=***"}, // a misspelt password never shown
        {u"-bogus -help", PARAM_PARSE_BAD, u"-bogus"},          // the first problem decides
        {u"@/nonexistent/login.rsp", PARAM_PARSE_BAD, u"/nonexistent/login.rsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + StrLen(c.text)));
        ParamResetForTest();
        // A new recorder for each case keeps the lines of earlier cases out of the checks below.
        CServicesLogRecorder log;
        EXPECT_EQ(ParamParseText(c.text), c.result);
        // ParamParseText has dropped its text by now, so this would parse the test program's own
        // command line if s_parsed did not return the stored result first.
        EXPECT_EQ(ParamParse(), c.result); // a later call answers the same
        if (!c.logged) {
            EXPECT_TRUE(log.At(LOG_ERROR).empty());
            continue;
        }
        ASSERT_FALSE(log.At(LOG_ERROR).empty());
        const std::u16string line = log.At(LOG_ERROR).back();
        EXPECT_NE(line.find(c.logged), std::u16string::npos) << std::string(line.begin(), line.end());
        // Holds for every case, but matters for "-passwrd=secret": the misspelt name has no row
        // marked as secret, and its value must still be masked.
        EXPECT_EQ(line.find(u"secret"), std::u16string::npos);
    }
}

TEST_F(ParamTest, TheUsageListsEveryOptionTheParseTakes) {
    char usage[4096];
    const unsigned bytes = ParamGetUsage(usage, sizeof(usage));
    ASSERT_EQ(bytes, StrLen(usage));
    // A cut text would return exactly sizeof(usage) - 1, so a smaller count shows that it all
    // fitted.
    ASSERT_LT(bytes, sizeof(usage) - 1); // nothing cut
    std::istringstream lines(usage);
    std::string line;
    std::getline(lines, line);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind("usage: Vq ", 0), 0u);
    unsigned options = 0;
    for (; std::getline(lines, line); ++options) {
        SCOPED_TRACE(line);
        // Each line's option, with a value where it takes one, parses without a problem.
        ASSERT_EQ(line.rfind("  -", 0), 0u);
        // For "  -fps <number>" the space is found at 6, and 4 characters from 2 give "-fps". A
        // flag's line has no further space; the count is then huge and substr takes the rest of
        // the line.
        std::string word = line.substr(2, line.find(' ', 2) - 2);
        // The password's hint holds no " <", so it is tried as a bare "-password", without the "-"
        // that would ask for standard input. The value " 1" used for the others suits both text
        // and numbers.
        const bool takesValue = line.find(" <") != std::string::npos;
        ParamResetForTest();
        const std::u16string text(word.begin(), word.end());
        EXPECT_EQ(ParamParseText((text + (takesValue ? u" 1" : u"")).c_str()), PARAM_PARSE_OK);
    }
    // The same count as the static_assert below the option table; both change together.
    EXPECT_EQ(options, 42u);
    // What a short buffer holds is cut and terminated.
    char small[16];
    EXPECT_EQ(ParamGetUsage(small, sizeof(small)), sizeof(small) - 1);
    EXPECT_EQ(StrLen(small), sizeof(small) - 1);
}

TEST_F(ParamTest, UnsetValuesReadEmptyOrZero) {
    Parse(u"");
    // Goes over the whole string range, including ids without an option such as 44 and 52, which
    // no row writes and which stay as the reset left them.
    for (uint32_t id = PARAM_STRING_FIRST; id < PARAM_STRING_FIRST + PARAM_STRINGS; ++id) {
        ASSERT_NE(ParamGetString(id), nullptr);
        EXPECT_EQ(ParamGetString(id)[0], 0);
    }
    EXPECT_EQ(ParamGetValue(PARAM_FPS), 0u);
    EXPECT_EQ(ParamGetFlag(13), 0u); // an id without an option
}

TEST_F(ParamTest, ASecondParseKeepsWhatCodeSet) {
    Parse(u"-nofqdn");
    ParamSetFlag(PARAM_FQDN, 1);
    // This text is ignored because s_parsed is set. A real second parse would store every row
    // again and turn the flag set by code back to 0.
    Parse(u"-log");
    EXPECT_EQ(ParamGetFlag(PARAM_FQDN), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_LOG), 0u);
    EXPECT_EQ(ParamGetFlag(PARAM_NOFQDN), 1u);
}

TEST_F(ParamTest, StringsAreCutToTheirSize) {
    // Of 400 characters 259 are kept, the last place being the terminator's.
    std::u16string longText(400, u'x');
    ParamSetString(PARAM_MAP, longText.c_str());
    EXPECT_EQ(StrLen(ParamGetString(PARAM_MAP)), PARAM_STRING_CHARS - 1);
}

TEST_F(ParamTest, AnIdOutsideItsRangeIsFatal) {
    // 44 is the first id past the flags. Below, 57 is one past the strings, and 44 lies under the
    // numbers, where 44 - 57 wraps and fails the same check. The patterns match the assertion
    // texts in Param.cpp, so rewording those breaks this test.
    EXPECT_DEATH(ParamGetFlag(PARAM_FLAGS), "flag - PARAM_FLAG_FIRST");
    EXPECT_DEATH(ParamGetString(PARAM_VALUE_FIRST), "string - PARAM_STRING_FIRST");
    EXPECT_DEATH(ParamGetValue(PARAM_STRING_FIRST), "value - PARAM_VALUE_FIRST");
}

// ---- The password ----

const char* s_stdinLine;
unsigned s_stdinReads;
// Stands in for the reader of standard input: a null s_stdinLine plays the end of the input, and
// the count rises for a failed read too.
bool ReadScripted(char* dest, unsigned bytes) {
    ++s_stdinReads;
    if (!s_stdinLine) return false;
    StrCopy(dest, s_stdinLine, bytes);
    return true;
}

TEST_F(ParamTest, APasswordOnTheCommandLineIsRefused) {
    static const char16_t* const direct[] = {u"-password secret", u"-password=secret", u"/password:secret",
                                             u"-log -passwordsecret"};
    for (const char16_t* text : direct) {
        SCOPED_TRACE(std::string(text, text + StrLen(text)));
        ParamResetForTest();
        CServicesLogRecorder log;
        Parse(text);
        EXPECT_EQ(ParamGetString(PARAM_PASSWORD)[0], 0);
        // Exactly one line, the refusal from SettlePassword; the parser itself has nothing to
        // report about these forms.
        ASSERT_EQ(log.At(LOG_ERROR).size(), 1u);
        EXPECT_EQ(log.At(LOG_ERROR)[0].find(u"secret"), std::u16string::npos); // never logged
    }
}

TEST_F(ParamTest, APasswordComesFromAResponseFile) {
    CServicesTestFolder folder;
    folder.Write("login.rsp", ServicesUtf16(u"-email a@b.c -password s3cret"));
    CServicesLogRecorder log;
    // The command line proper holds just "-log" and the "@" word, so FindPasswordForm finds no
    // password there and the value from the file is kept.
    Parse(u"-log @" + folder.Wide("login.rsp"));
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_PASSWORD)), u"s3cret");
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_EMAIL)), u"a@b.c");
    EXPECT_TRUE(log.At(LOG_ERROR).empty());
    ParamWipePassword();
    EXPECT_EQ(ParamGetString(PARAM_PASSWORD)[0], 0);
}

TEST_F(ParamTest, APasswordOfDashIsALineOfStandardInput) {
    ParamSetReadLine(ReadScripted);
    static const char16_t* const forms[] = {u"-password -", u"-password=-", u"/password:-"};
    for (const char16_t* text : forms) {
        SCOPED_TRACE(std::string(text, text + StrLen(text)));
        ParamResetForTest();
        // The bytes C3 A4 are UTF-8 for U+00E4, so this also checks that the line is converted and
        // not just widened byte by byte.
        s_stdinLine = "p\xC3\xA4ss";
        s_stdinReads = 0;
        Parse(text);
        EXPECT_EQ(std::u16string(ParamGetString(PARAM_PASSWORD)), u"p\u00E4ss");
        EXPECT_EQ(s_stdinReads, 1u);
    }
    ParamResetForTest();
    s_stdinLine = nullptr; // the input ended
    Parse(u"-password -");
    // The failed read must replace the "-" that the parse had stored.
    EXPECT_EQ(ParamGetString(PARAM_PASSWORD)[0], 0);
}

TEST_F(ParamTest, NoPasswordReadsNoInput) {
    ParamSetReadLine(ReadScripted);
    s_stdinReads = 0;
    Parse(u"-email a@b.c");
    // The slot is empty and not "-", so the reader is not called; a program started without a
    // password must not wait for input.
    EXPECT_EQ(s_stdinReads, 0u);
}

} // namespace
