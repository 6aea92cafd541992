// EventTestSupport.cpp: the stand-in hooks, the event log and the fixture's set-up.
#include "Engine/Event/Tests/EventTestSupport.h"

#include "Base/Rtl/Prop.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <cstdio>

EventHookLog g_hooks;
std::vector<std::string> g_log;
EventContext* g_context = nullptr;
void (*g_onStart)() = nullptr;

namespace {

void HookIdleAdd(FExeIdleProc proc) {
    EXPECT_EQ(proc, EventScheduler);
    ++g_hooks.idleAdds;
}
void HookIdleRemove(FExeIdleProc proc) {
    EXPECT_EQ(proc, EventScheduler);
    ++g_hooks.idleRemoves;
}
void HookQuit() {
    ++g_hooks.quits;
}
// Logging the size of g_log ties each sleep to its place among the events: a value of 3 means
// three entries had been logged before it.
void HookSleep(unsigned us) {
    g_hooks.sleeps.push_back(us);
    g_hooks.sleptAt.push_back(g_log.size());
}
// Answers the current value and only then adds the step: from 1000000 with a step of 50, two reads
// give 1000000 and 1000050. With step 0 the counter stands still.
uint64_t HookCounter() {
    ++g_hooks.counterReads;
    const uint64_t now = g_hooks.counterUs;
    g_hooks.counterUs += g_hooks.counterStepUs;
    return now;
}
// Why: every pass polls the gamepads; the tests must not depend on what is plugged into the machine.
CPlatGamepadFake s_noGamepads;

constexpr EvtHooks STAND_IN_HOOKS = {HookIdleAdd, HookIdleRemove, HookQuit, HookSleep, HookCounter};

void ObserveRecord(EventContext*, unsigned id, unsigned, const void*, bool) {
    LogEntry('R', id);
}

} // namespace

std::string LogText() {
    std::string text;
    for (const std::string& entry : g_log) text += (text.empty() ? "" : " ") + entry;
    return text;
}

void LogEntry(char kind, uint32_t value, const char* suffix) {
    char entry[24];
    // The buffer holds the kind, up to ten digits, a suffix of up to 12 characters and the
    // terminator; snprintf cuts off anything longer.
    snprintf(entry, sizeof(entry), "%c%u%s", kind, value, suffix);
    g_log.push_back(entry);
}

void LogClear() {
    g_log.clear();
}

void LogHandler(const EventHdr* hdr, const void*) {
    LogEntry('D', hdr->id, (hdr->mode & EVENT_MODE_LIVE_SOURCE) ? "+" : "");
}

void StartHandler(const EventHdr* hdr, const void* data) {
    // Set before g_onStart runs, so that the callback can already use g_context.
    g_context = EventContextGetActive();
    LogHandler(hdr, data);
    if (g_onStart) g_onStart();
}

void EventTest::SetUp() {
    g_hooks = EventHookLog();
    g_log.clear();
    g_context = nullptr;
    g_onStart = nullptr;
    EvtTestSetHooks(&STAND_IN_HOOKS);
    EvtTestSetRecordObserver(ObserveRecord);
    PlatGamepadSetFake(&s_noGamepads);
}

void EventTest::TearDown() {
    // Must come first: the passes it runs still need the hooks, the observer and the fake gamepads
    // removed below.
    EndAll();
    EvtTestSetRecordObserver(nullptr);
    EvtTestSetHooks(nullptr);
    EvtTestReset();
    EvtOsTestReset();
    PlatGamepadSetFake(nullptr);
    PropContextSet(nullptr);
}

EventContext* EventTest::CreateStarted() {
    EventContextCreate(StartHandler, 0, nullptr, nullptr);
    // Cleared so that a context left from an earlier call cannot satisfy the check below.
    g_context = nullptr;
    Schedule();
    EXPECT_NE(g_context, nullptr);
    return g_context;
}

void EventTest::EndAll() {
    if (!EvtTestContextCount()) return;
    EventSetFrameRateLimit(0);
    EventPostQuit();
    // Bounded to four rounds, so a context that never ends fails the assertion instead of hanging
    // the test.
    for (unsigned i = 0; i < 4 && EvtTestContextCount(); ++i) {
        Advance(1);
        for (unsigned worker = 1; worker <= 4; ++worker) EventScheduler(ExeGetMs(), worker);
    }
    ASSERT_EQ(EvtTestContextCount(), 0u);
}
