// DiagTests.cpp: the "Diag" thread: the report's header, the six tests in order with their timing, the
// closing line, the report file and the posts to the dialog; host lookups and connects with their waits.
#include "Net/DiagLib/DiagLocal.h"

#include "Base/Os/Win32/Exe/ExeAddr.h"
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Exe/Nt/NtSock.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/System/PlatSystem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned STEP_MS = 10000;   // a lookup or a connect step that takes longer is cancelled
constexpr unsigned RETRY_MS = 1000;   // then cancelled again this often until it has answered
constexpr unsigned HTTP_PORT = 80;
constexpr unsigned SERVER_PORTS[] = {6112, 80};
unsigned s_serverPorts[2] = {SERVER_PORTS[0], SERVER_PORTS[1]};
constexpr unsigned SOCKET_BUFFER_BYTES = 65535;
// Why a limit: a peer that never stops sending would otherwise grow the answer until memory runs out.
constexpr size_t HTTP_ANSWER_LIMIT = 1u << 20;

const char* const LABELS[DIAG_TESTS] = {
    "Gathering adapter settings",   "Detecting network connections", "Discovering external address",
    "Checking server connectivity", "Tracing network paths",         "Running DirectX diagnostic",
};
const std::vector<std::string> DEFAULT_COMMANDS[DIAG_TESTS] = {
    {"ip", "addr"}, {"ss", "-tn"}, {}, {}, {"tracepath", "-n"}, {},
};
const char SEPARATOR[] = "==============================================================================\n";

std::vector<std::string> s_commands[DIAG_TESTS];
std::vector<std::string> s_hosts[DIAG_TESTS];

struct Run {
    FDiagPost post;
    void* param;
    std::u16string reportPath;
    CDiagText report;
    CDiagSignal signal;
    HThread thread = nullptr;
};
Run* s_run;

const std::vector<std::string>& Command(unsigned test) {
    return s_commands[test].empty() ? DEFAULT_COMMANDS[test] : s_commands[test];
}

// ---- Lookup step ----

struct Lookup {
    CDiagSignal* signal;
    std::vector<NetAddr> addrs;
};

void LookupDone(void* param, const wchar*, unsigned count, const NetAddr* addrs) {
    Lookup* lookup = (Lookup*)param;
    lookup->addrs.assign(addrs, addrs + count);
    lookup->signal->SetTest();
}

// The host's addresses with port; none when it does not resolve, or the step was cancelled.
std::vector<NetAddr> LookupHost(Run* run, const std::string& host, unsigned port) {
    wchar name[IO_ADDR_NAME_CHARS + 2];
    StrFromUtf8(name, host.c_str(), (unsigned)std::size(name));
    Lookup lookup = {&run->signal, {}};
    run->signal.ClearTest();
    uint32_t cancelId = 0;
    IoAddrLookup(&cancelId, LookupDone, name, port, &lookup);
    // Why wait again after cancelling: the answer names this step's record, so it must have come first.
    if (!run->signal.WaitTest(STEP_MS, true))
        do IoAddrLookupCancel(LookupDone, cancelId);
        while (!run->signal.WaitTest(RETRY_MS, false));
    return lookup.addrs;
}

// ---- Connect steps ----

// One connect of a step; the step's attempts share its lock.
struct Attempt {
    struct Step* step;
    NetAddr addr;
    NtSocket* sock = nullptr;
    bool ended = false;  // connected or failed
    bool closed = false; // its socket's last notification came
    std::string received;
};

struct Step {
    Run* run;
    std::mutex lock;
    std::vector<Attempt*> attempts;
    unsigned pending = 0; // attempts not yet ended
    unsigned open = 0;    // sockets not yet closed
};

// Waits for the step's test event; past the time limit (or on cancel) cancels the connects still being
// made and closes the open sockets, again each second, until the event comes.
void WaitStep(Step* step, FIoSocketNotify proc) {
    CDiagSignal& signal = step->run->signal;
    if (signal.WaitTest(STEP_MS, true)) return;
    do {
        IoSocketConnectCancel(proc, 0);
        std::lock_guard<std::mutex> hold(step->lock);
        for (Attempt* attempt : step->attempts)
            if (attempt->sock && !attempt->closed) IoSocketClose(attempt->sock);
    } while (!signal.WaitTest(RETRY_MS, false));
}

// Closes every open socket of the step (whose attempts have all ended) and waits until their last
// notifications came, after which nothing names the step any more.
void CloseStep(Step* step) {
    {
        std::lock_guard<std::mutex> hold(step->lock);
        ASSERT(step->pending == 0);
        for (Attempt* attempt : step->attempts)
            if (attempt->sock && !attempt->closed) IoSocketClose(attempt->sock);
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(step->lock);
            if (step->open == 0) break;
        }
        step->run->signal.WaitTest(RETRY_MS, false);
    }
    for (Attempt* attempt : step->attempts) {
        if (attempt->sock) IoSocketDelete(attempt->sock);
        delete attempt;
    }
    step->attempts.clear();
}

// A socket's last notification: the step's test event once no attempt is pending and none is open.
// Why not while attempts are pending: a peer that closes early must not end the step's wait.
void SocketClosed(Attempt* attempt) {
    std::lock_guard<std::mutex> hold(attempt->step->lock);
    attempt->closed = true;
    if (--attempt->step->open == 0 && attempt->step->pending == 0) attempt->step->run->signal.SetTest();
}

uint32_t HttpNotify(NtSocket* sock, unsigned code, void* record, void** userParam) {
    switch (code) {
    case IO_SOCKET_CONNECT_FAILED: {
        Attempt* attempt = (Attempt*)((IoConnectInfo*)record)->userValue;
        std::lock_guard<std::mutex> hold(attempt->step->lock);
        attempt->ended = true;
        attempt->step->pending = 0;
        attempt->step->run->signal.SetTest();
        return 0;
    }
    case IO_SOCKET_CONNECTED: {
        Attempt* attempt = (Attempt*)((IoConnectInfo*)record)->userValue;
        *userParam = attempt;
        std::lock_guard<std::mutex> hold(attempt->step->lock);
        attempt->sock = sock;
        attempt->ended = true;
        attempt->step->pending = 0;
        ++attempt->step->open;
        return 1;
    }
    case IO_SOCKET_DATA: {
        Attempt* attempt = (Attempt*)*userParam;
        IoSocketReadInfo* info = (IoSocketReadInfo*)record;
        std::lock_guard<std::mutex> hold(attempt->step->lock);
        const size_t room = HTTP_ANSWER_LIMIT - attempt->received.size();
        attempt->received.append((const char*)info->data, std::min<size_t>(room, info->bytes));
        info->consumed = info->bytes;
        return 1;
    }
    case IO_SOCKET_CLOSED:
        SocketClosed((Attempt*)*userParam);
        return 0;
    default:
        return 0;
    }
}

void TestHttp(Run* run, const std::string& host) {
    const std::vector<NetAddr> addrs = LookupHost(run, host, HTTP_PORT);
    if (addrs.empty()) {
        run->report.Printf("%s - address lookup failed\n", host.c_str());
        return;
    }
    Step step;
    step.run = run;
    Attempt* attempt = new Attempt;
    attempt->step = &step;
    attempt->addr = addrs[0];
    step.attempts.push_back(attempt);
    step.pending = 1;
    char request[512];
    StrPrintf(request, sizeof(request), "GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\n", host.c_str());
    run->signal.ClearTest();
    uint32_t cancelId = 0;
    IoSocketConnect(&cancelId, &attempt->addr, HttpNotify, 0, attempt, request, (unsigned)strlen(request), 0, 0,
                    SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES);
    WaitStep(&step, HttpNotify);
    bool connected;
    std::string received;
    {
        std::lock_guard<std::mutex> hold(step.lock);
        connected = attempt->sock != nullptr;
        received.swap(attempt->received);
    }
    CloseStep(&step);
    size_t offset, length;
    if (!connected)
        run->report.Printf("Connect failed\n");
    else if (!DiagHttpBody(received.data(), received.size(), &offset, &length))
        run->report.Printf("Invalid http response\n");
    else {
        run->report.Append(received.data() + offset, length);
        run->report.Printf("\n\n");
    }
}

// One attempt of the server test has ended: its line, and the test event after the last.
void ServerAttemptEnded(Attempt* attempt, bool succeeded) {
    wchar text[32];
    AddrToString(&attempt->addr, text, (unsigned)std::size(text), NET_ADDR_FORMAT_ADDR_PORT);
    char narrow[32];
    StrToUtf8(narrow, text, sizeof(narrow));
    std::lock_guard<std::mutex> hold(attempt->step->lock);
    attempt->ended = true;
    attempt->step->run->report.Printf("%20s - connect %s\n", narrow, succeeded ? "succeeded" : "failed");
    if (--attempt->step->pending == 0) {
        attempt->step->run->report.Printf("\n");
        attempt->step->run->signal.SetTest();
    }
}

uint32_t ServerNotify(NtSocket* sock, unsigned code, void* record, void** userParam) {
    switch (code) {
    case IO_SOCKET_CONNECT_FAILED:
        ServerAttemptEnded((Attempt*)((IoConnectInfo*)record)->userValue, false);
        return 0;
    case IO_SOCKET_CONNECTED: {
        Attempt* attempt = (Attempt*)((IoConnectInfo*)record)->userValue;
        *userParam = attempt;
        {
            std::lock_guard<std::mutex> hold(attempt->step->lock);
            attempt->sock = sock;
            ++attempt->step->open;
        }
        ServerAttemptEnded(attempt, true);
        return 0; // stays open, unread, until the step ends
    }
    case IO_SOCKET_CLOSED:
        SocketClosed((Attempt*)*userParam);
        return 0;
    default:
        return 0;
    }
}

void TestServer(Run* run, const std::string& host) {
    std::vector<NetAddr> addrs = LookupHost(run, host, s_serverPorts[0]);
    if (addrs.empty()) {
        run->report.Printf("%s - address lookup failed\n", host.c_str());
        return;
    }
    run->report.Printf("%s\n", host.c_str());
    Step step;
    step.run = run;
    for (unsigned port : s_serverPorts)
        for (NetAddr addr : addrs) {
            Attempt* attempt = new Attempt;
            attempt->step = &step;
            NetAddrSetPort(port, &addr);
            attempt->addr = addr;
            step.attempts.push_back(attempt);
        }
    step.pending = (unsigned)step.attempts.size();
    // Why a copy of the list: the first answers may come while later connects are being started.
    const std::vector<Attempt*> attempts = step.attempts;
    run->signal.ClearTest();
    for (Attempt* attempt : attempts) {
        uint32_t cancelId = 0;
        IoSocketConnect(&cancelId, &attempt->addr, ServerNotify, 0, attempt, nullptr, 0, 0, 0,
                        SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES);
    }
    WaitStep(&step, ServerNotify);
    CloseStep(&step);
}

void TestTrace(Run* run, const std::string& host) {
    const std::vector<NetAddr> addrs = LookupHost(run, host, HTTP_PORT);
    if (addrs.empty()) {
        run->report.Printf("%s - address lookup failed\n", host.c_str());
        return;
    }
    // Every address at once, each into its own buffer, appended in address order.
    std::vector<CDiagText> outputs(addrs.size());
    std::vector<HThread> threads;
    for (size_t i = 0; i < addrs.size(); ++i) {
        wchar text[32];
        AddrToString(&addrs[i], text, (unsigned)std::size(text), NET_ADDR_FORMAT_ADDR);
        char narrow[32];
        StrToUtf8(narrow, text, sizeof(narrow));
        std::vector<std::string> argv = Command(DIAG_TEST_TRACE);
        argv.push_back(narrow);
        threads.push_back(DiagExecRunAsync(argv, &outputs[i], &run->signal));
    }
    for (size_t i = 0; i < threads.size(); ++i) {
        ThreadWaitClose(threads[i]);
        const std::string text = outputs[i].Text();
        run->report.Append(text.data(), text.size());
    }
}

void RunTest(Run* run, unsigned test) {
    if (test == DIAG_TEST_HTTP || test == DIAG_TEST_SERVER || test == DIAG_TEST_TRACE) {
        for (const std::string& host : s_hosts[test]) {
            if (run->signal.Cancelled()) return;
            if (test == DIAG_TEST_HTTP) TestHttp(run, host);
            if (test == DIAG_TEST_SERVER) TestServer(run, host);
            if (test == DIAG_TEST_TRACE) TestTrace(run, host);
        }
        return;
    }
    if (test == 5) {
        // Why: this system has no graphics diagnostic tool to run.
        run->report.Printf("The graphics diagnostic is not available on this system.\n");
        return;
    }
    DiagExecRun(Command(test), &run->report, &run->signal);
}

void Section(Run* run, const char* title) {
    run->report.Printf("\n%s= %s\n%s", SEPARATOR, title, SEPARATOR);
}

void WriteReport(Run* run) {
    const std::string text = DiagReportForFile(run->report.Text());
    char path[PLAT_PATH_NATIVE_BYTES];
    const PlatFilePiece piece = {text.data(), text.size()};
    if (!PlatPathToNative(path, sizeof(path), run->reportPath.c_str()) ||
        !PlatFileSaveAtomic(path, 0644, &piece, 1))
        LogMsg(LOG_ERROR, u"DiagTests: cannot write the report %s; it is not kept", run->reportPath.c_str());
}

unsigned DiagThread(ThreadRec* thread) {
    Run* run = (Run*)thread->param;
    unsigned major = 0, minor = 0;
    PlatSystemGetOsVersion(&major, &minor);
    run->report.Printf("Corvane diagnostic utility [%u]\n\n", ExeGetBuildNumber());
    run->report.Printf("System version: %u.%u\nBuild %u\n\n\n", major, minor, PlatSystemGetOsBuild());
    for (unsigned test = 0; test < DIAG_TESTS && !run->signal.Cancelled(); ++test) {
        run->post(run->param, DIAG_MSG_TEST, test, 0);
        Section(run, LABELS[test]);
        const uint32_t start = ExeGetMs();
        RunTest(run, test);
        run->report.Printf("Completed in %3.2f seconds\n\n", (double)(ExeGetMs() - start) / 1000);
        run->post(run->param, DIAG_MSG_TEST, test, 1);
    }
    const bool cancelled = run->signal.Cancelled();
    Section(run, "Result");
    run->report.Printf("Test %s\n<EOF>\n", cancelled ? "canceled" : "complete");
    WriteReport(run);
    if (cancelled)
        run->post(run->param, DIAG_MSG_CANCELED, 0, 0);
    else
        run->post(run->param, DIAG_MSG_STATE, 2, 0);
    return 0;
}

} // namespace

const wchar* DiagGetReportName() {
    return u"NetworkDiag.log";
}

const char* DiagGetTestLabel(unsigned test) {
    ASSERT(test < DIAG_TESTS);
    return LABELS[test];
}

void DiagSetHosts(unsigned test, const char* const* hosts, unsigned count) {
    ASSERT(test == DIAG_TEST_HTTP || test == DIAG_TEST_SERVER || test == DIAG_TEST_TRACE);
    ASSERT(!s_run);
    s_hosts[test].clear();
    for (unsigned i = 0; i < count; ++i)
        if (hosts[i] && hosts[i][0]) s_hosts[test].push_back(hosts[i]);
}

void DiagSetCommand(unsigned test, const std::vector<std::string>& argv) {
    ASSERT(test == 0 || test == 1 || test == DIAG_TEST_TRACE);
    s_commands[test] = argv;
}

void DiagSetServerPorts(unsigned first, unsigned second) {
    s_serverPorts[0] = first ? first : SERVER_PORTS[0];
    s_serverPorts[1] = second ? second : SERVER_PORTS[1];
}

void DiagTestsStart(FDiagPost post, void* param, const wchar* reportPath) {
    ASSERT(!s_run);
    s_run = new Run;
    s_run->post = post;
    s_run->param = param;
    s_run->reportPath = reportPath;
    s_run->thread = ThreadCreate(DiagThread, s_run, u"Diag");
}

void DiagTestsCancel() {
    if (s_run) s_run->signal.Cancel();
}

void DiagTestsStop() {
    if (!s_run) return;
    s_run->signal.Cancel();
    ThreadWaitClose(s_run->thread);
    delete s_run;
    s_run = nullptr;
}
