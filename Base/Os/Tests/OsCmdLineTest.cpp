// OsCmdLineTest.cpp: the command line is the process's own arguments, joined and quoted as needed.
#include "Base/Os/Win32/OsCmdLine.h"

#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(OsCmdLine, IsTheProcessArguments) {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(raw.empty());
    std::u16string expected;
    for (size_t start = 0; start < raw.size();) {
        size_t end = raw.find('\0', start);
        std::string argument = raw.substr(start, end - start);
        bool quote = argument.empty() || argument.find_first_of(" \t\r\n\x1a") != std::string::npos;
        if (!expected.empty()) expected += u' ';
        std::u16string wide(argument.begin(), argument.end()); // the test's arguments are ASCII
        expected += quote ? u"\"" + wide + u"\"" : wide;
        start = end + 1;
    }
    const wchar* line = OsGetCommandLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u16string(line), expected);
    EXPECT_EQ(OsGetCommandLine(), line); // captured once
}

} // namespace
