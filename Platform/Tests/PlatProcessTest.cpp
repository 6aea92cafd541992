// PlatProcessTest.cpp: a line of standard input, and quit requests from the system reaching their procedure.
#include "Platform/Process/PlatProcess.h"
#include "Platform/Signal/PlatSignal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace {

// Runs read with standard input fed from text (then closed); restores standard input after.
template <class Read> void WithStdin(const std::string& text, Read read) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(write(pipeFds[1], text.data(), text.size()), (ssize_t)text.size());
    close(pipeFds[1]);
    const int saved = dup(STDIN_FILENO);
    dup2(pipeFds[0], STDIN_FILENO);
    close(pipeFds[0]);
    read();
    dup2(saved, STDIN_FILENO);
    close(saved);
}

TEST(PlatProcessReadStdinLine, OneLineWithoutItsBreak) {
    WithStdin("s3cret\r\nnext\n", [] {
        char line[16];
        EXPECT_TRUE(PlatProcessReadStdinLine(line, sizeof(line)));
        EXPECT_STREQ(line, "s3cret");
        EXPECT_TRUE(PlatProcessReadStdinLine(line, sizeof(line)));
        EXPECT_STREQ(line, "next");
        EXPECT_FALSE(PlatProcessReadStdinLine(line, sizeof(line))); // the end
        EXPECT_STREQ(line, "");
    });
    WithStdin("a-very-long-line\nx", [] {
        char line[5];
        EXPECT_TRUE(PlatProcessReadStdinLine(line, sizeof(line)));
        EXPECT_STREQ(line, "a-ve"); // cut; the rest of the line is dropped
        EXPECT_TRUE(PlatProcessReadStdinLine(line, sizeof(line)));
        EXPECT_STREQ(line, "x"); // a last line without a break
    });
}

TEST(PlatSignalWatchQuit, ATerminationRequestRunsTheProcedure) {
    EXPECT_EXIT(
        {
            signal(SIGTERM, SIG_IGN); // as a script's background job inherits it
            PlatSignalWatchQuit([] { _exit(7); });
            kill(getpid(), SIGTERM);
            for (;;) pause();
        },
        testing::ExitedWithCode(7), "");
}

TEST(PlatSignalWatchQuit, AQuitRequestIsSeenWhileItsProcedureIsStillBlocked) {
    EXPECT_EXIT(
        {
            alarm(60);
            PlatSignalWatchQuit([] {
                for (;;) pause(); // as on a lock that a crashed thread holds
            });
            kill(getpid(), SIGINT);
            while (!PlatSignalQuitRequested()) sched_yield();
            _exit(7);
        },
        testing::ExitedWithCode(7), "");
}

} // namespace
