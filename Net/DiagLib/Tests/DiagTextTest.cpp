// DiagTextTest.cpp: the line splitter of program output, the HTTP body, the report's file form, and
// programs run with their output, error, exit code, start failure and cancellation.
#include "Net/DiagLib/DiagLocal.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Feeds the chunks through a splitter; the pieces the report received, in order.
std::vector<std::string> Split(const std::vector<std::string>& chunks, bool finish) {
    std::vector<std::string> pieces;
    static std::vector<std::string>* s_pieces;
    s_pieces = &pieces;
    DiagSetAppendHook([](const char* data, size_t bytes) { s_pieces->emplace_back(data, bytes); });
    CDiagText report;
    CDiagLineSplitter splitter;
    for (const std::string& chunk : chunks) {
        unsigned space;
        char* into = splitter.Space(&space);
        EXPECT_GE(space, chunk.size());
        memcpy(into, chunk.data(), chunk.size());
        splitter.Commit((unsigned)chunk.size(), &report);
    }
    if (finish) splitter.Finish(&report);
    DiagSetAppendHook(nullptr);
    return pieces;
}

TEST(DiagLineSplitter, HandsOnCompleteLinesOnly) {
    struct Case {
        std::vector<std::string> chunks;
        bool finish;
        std::vector<std::string> pieces;
    };
    const std::string full(CDiagLineSplitter::BLOCK_BYTES, 'x');
    const Case cases[] = {
        {{"ab\ncd", "ef\n"}, false, {"ab\n", "cdef\n"}},
        {{"one\ntwo\nthr"}, false, {"one\ntwo\n"}},              // up to the last line end
        {{"no end"}, false, {}},                                  // held back
        {{"no end"}, true, {"no end"}},                           // what is left goes at the end
        {{full.substr(0, 100), full.substr(100)}, false, {full}}, // a full block without a line end
        {{"a\r\n", ""}, true, {"a\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunks[0].substr(0, 16));
        EXPECT_EQ(Split(c.chunks, c.finish), c.pieces);
    }
}

TEST(DiagHttpBody, TakesTheTextBetweenTheTags) {
    struct Case {
        std::string answer;
        bool found;
        std::string body;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n<html><body>198.51.100.4</body></html>", true, "198.51.100.4"},
        {"<body></body>", true, ""},
        {"<body>a</body>b</body>", true, "a"},
        {std::string("<body>a\0b</body>", 16), true, std::string("a\0b", 3)},
        {"<html>198.51.100.4</html>", false, ""},
        {"<body>198.51.100.4", false, ""},         // cut short
        {"</body><body>198.51.100.4", false, ""},  // the end tag before the start
        {"<BODY>x</BODY>", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        size_t offset = 99, length = 99;
        ASSERT_EQ(DiagHttpBody(c.answer.data(), c.answer.size(), &offset, &length), c.found);
        if (c.found) {
            EXPECT_EQ(c.answer.substr(offset, length), c.body);
        }
    }
}

TEST(DiagReportForFile, LineEndsBecomeCrLfAndStrayBytesGo) {
    EXPECT_EQ(DiagReportForFile(std::string("a\nb\r\n\0c\n\n", 9)), "a\r\nb\r\nc\r\n\r\n");
    EXPECT_EQ(DiagReportForFile(""), "");
}

TEST(DiagExecRun, OutputErrorAndExitCode) {
    CDiagText report;
    DiagExecRun({"sh", "-c", "echo out; echo err >&2; exit 3"}, &report, nullptr);
    const std::string text = report.Text();
    EXPECT_EQ(text.rfind("*--> sh -c echo out; echo err >&2; exit 3 <--*\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nout\n"), std::string::npos) << text;
    EXPECT_NE(text.find("err\n"), std::string::npos) << text;
    const std::string tail = "'sh -c echo out; echo err >&2; exit 3' exit code 3";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(DiagExecRun, ASuccessfulProgramAddsNoExitLine) {
    CDiagText report;
    DiagExecRun({"echo", "fine"}, &report, nullptr);
    EXPECT_EQ(report.Text(), "*--> echo fine <--*\nfine\n");
}

TEST(DiagExecRun, AProgramThatCannotStartIsReported) {
    CDiagText report;
    DiagExecRun({"/nonexistent/diag-tool", "-x"}, &report, nullptr);
    EXPECT_EQ(report.Text().rfind("*--> /nonexistent/diag-tool -x <--*\nExec() failed 2\n", 0), 0u)
        << report.Text();
}

TEST(DiagExecRun, CancellingEndsTheProgramWithoutAnExitLine) {
    CDiagText report;
    CDiagSignal signal;
    signal.Cancel(); // before the start: the program is ended at once
    DiagExecRun({"sleep", "60"}, &report, &signal);
    EXPECT_EQ(report.Text(), "*--> sleep 60 <--*\n");

    // While it runs: the program has printed, then waits until the cancel ends it.
    CDiagSignal running;
    static CDiagSignal* s_running;
    s_running = &running;
    DiagSetAppendHook([](const char* data, size_t bytes) {
        if (std::string(data, bytes).find("started\n") != std::string::npos) s_running->Cancel();
    });
    CDiagText second;
    DiagExecRun({"sh", "-c", "echo started; exec sleep 60"}, &second, &running);
    DiagSetAppendHook(nullptr);
    EXPECT_EQ(second.Text(), "*--> sh -c echo started; exec sleep 60 <--*\nstarted\n");
}

TEST(DiagSignal, WaitsForTheTestEventOrTheCancel) {
    CDiagSignal signal;
    signal.SetTest();
    EXPECT_TRUE(signal.WaitTest(0, false));
    EXPECT_FALSE(signal.WaitTest(0, false)); // cleared by the wait
    signal.Cancel();
    EXPECT_FALSE(signal.WaitTest(60000, true)); // the cancel ends the wait
    EXPECT_TRUE(signal.Cancelled());
    signal.Reset();
    EXPECT_FALSE(signal.Cancelled());
}

} // namespace
