// PlatChildTest.cpp: programs started with their output and error on pipes: what they print, their exit
// codes, standard input that ends at once, a program that cannot start, and one ended while it runs.
#include "Platform/Process/PlatChild.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ReadAll(int pipe) {
    std::string text;
    char buffer[64];
    for (int got; (got = PlatChildRead(pipe, buffer, sizeof(buffer))) > 0;) text.append(buffer, (size_t)got);
    return text;
}

TEST(PlatChild, OutputErrorAndExitCode) {
    struct Case {
        const char* script;
        std::string out, err;
        bool exited;
        int code;
    };
    const Case cases[] = {
        {"echo out; echo err >&2", "out\n", "err\n", true, 0},
        {"exit 7", "", "", true, 7},
        {"cat; echo after", "after\n", "", true, 0}, // standard input ends at once
        {"kill -9 $$", "", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const char* argv[] = {"sh", "-c", c.script, nullptr};
        PlatChild child;
        ASSERT_TRUE(PlatChildStart(argv, &child, nullptr));
        EXPECT_EQ(ReadAll(child.out), c.out); // one pipe after the other: the outputs are small
        EXPECT_EQ(ReadAll(child.err), c.err);
        PlatChildWaitEnd(&child);
        int code = -1;
        EXPECT_EQ(PlatChildReap(&child, &code), c.exited);
        if (c.exited) {
            EXPECT_EQ(code, c.code);
        }
        EXPECT_EQ(child.out, -1);
        EXPECT_EQ(child.err, -1);
    }
}

TEST(PlatChild, AProgramThatCannotStartLeavesNothingOpen) {
    const char* argv[] = {"/nonexistent/tool", nullptr};
    PlatChild child;
    int error = 0;
    EXPECT_FALSE(PlatChildStart(argv, &child, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(child.pid, -1);
    EXPECT_EQ(child.out, -1);
}

TEST(PlatChild, KillEndsARunningProgram) {
    const char* argv[] = {"sh", "-c", "echo ready; exec sleep 60", nullptr};
    PlatChild child;
    ASSERT_TRUE(PlatChildStart(argv, &child, nullptr));
    char line[6];
    ASSERT_EQ(PlatChildRead(child.out, line, sizeof(line)), 6); // "ready\n": it runs
    PlatChildKill(&child);
    PlatChildWaitEnd(&child);
    EXPECT_EQ(ReadAll(child.out), "");
    int code = -1;
    EXPECT_FALSE(PlatChildReap(&child, &code));
}

} // namespace
