// DiagExec.cpp: programs of the diagnostic run with fixed argument lists, their output and error read line
// by line into the report on two "Reader" threads.
#include "Net/DiagLib/DiagLocal.h"

#include "Base/Rtl/Mem.h"

#include <cstring>

namespace {

struct Reader {
    int pipe;
    CDiagText* report;
};

unsigned ReaderProc(ThreadRec* thread) {
    const Reader* reader = (const Reader*)thread->param;
    CDiagLineSplitter splitter;
    for (;;) {
        unsigned space;
        char* into = splitter.Space(&space);
        const int got = PlatChildRead(reader->pipe, into, space);
        if (got <= 0) break;
        splitter.Commit((unsigned)got, reader->report);
    }
    splitter.Finish(reader->report);
    return 0;
}

std::string CommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty()) line += ' ';
        line += arg;
    }
    return line;
}

struct AsyncRun {
    std::vector<std::string> argv;
    CDiagText* report;
    CDiagSignal* cancel;
};

unsigned ExecProc(ThreadRec* thread) {
    AsyncRun* run = (AsyncRun*)thread->param;
    DiagExecRun(run->argv, run->report, run->cancel);
    delete run;
    return 0;
}

} // namespace

void DiagExecRun(const std::vector<std::string>& argv, CDiagText* report, CDiagSignal* cancel) {
    const std::string line = CommandLine(argv);
    report->Printf("*--> %s <--*\n", line.c_str());
    if (argv.empty()) return;
    std::vector<const char*> args;
    for (const std::string& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    PlatChild child;
    int error = 0;
    if (!PlatChildStart(args.data(), &child, &error)) {
        report->Printf("%s() failed %u\n%.128s\n", "Exec", (unsigned)error, strerror(error));
        return;
    }
    const bool registered = !cancel || cancel->AddChild(&child);
    if (!registered) PlatChildKill(&child); // cancelled before it started
    Reader out = {child.out, report}, err = {child.err, report};
    HThread outThread = ThreadCreate(ReaderProc, &out, u"Reader");
    HThread errThread = ThreadCreate(ReaderProc, &err, u"Reader");
    PlatChildWaitEnd(&child);
    if (cancel && registered) cancel->RemoveChild(&child);
    ThreadWaitClose(outThread);
    ThreadWaitClose(errThread);
    int code = 0;
    // Why only when it ended by itself: a program this run ended has no code of its own to report.
    if (PlatChildReap(&child, &code) && code != 0) report->Printf("'%s' exit code %d", line.c_str(), code);
}

HThread DiagExecRunAsync(const std::vector<std::string>& argv, CDiagText* report, CDiagSignal* cancel) {
    return ThreadCreate(ExecProc, new AsyncRun{argv, report, cancel}, u"Exec");
}
