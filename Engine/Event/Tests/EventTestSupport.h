// EventTestSupport.h: what the event module's tests share: a fixture that stands in for the worker pool
// and drives the scheduler by hand on a fake clock near the tick's wrap, and a log of what ran.
#pragma once

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Engine/Event/EventLocal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What the stand-in hooks saw, and the fake performance counter they answer.
struct EventHookLog {
    unsigned idleAdds = 0;
    unsigned idleRemoves = 0;
    unsigned quits = 0;
    std::vector<unsigned> sleeps; // us of each sleep, 0 for a yield
    std::vector<size_t> sleptAt;  // the size of the event log at each sleep
    uint64_t counterUs = 1000000; // what the counter answers next
    uint64_t counterStepUs = 0;   // added after every reading (time passing while the limiter spins)
    unsigned counterReads = 0;
};
extern EventHookLog g_hooks;

// Events as they ran: "R<id>" recorded, "D<id>" dispatched (with "+" when its mode has the live source),
// "T<param>" a timer, and whatever a test appends itself.
extern std::vector<std::string> g_log;
std::string LogText();                                             // the log joined with spaces
void LogEntry(char kind, uint32_t value, const char* suffix = ""); // appends kind, value and suffix
void LogClear();

// Appends "D<id>" (and "+" when live) for any event.
void LogHandler(const EventHdr* hdr, const void* data);

// The context whose create handler ran last.
extern EventContext* g_context;

// The create handler of the fixture's contexts: notes g_context, logs "D4", then calls g_onStart if set.
void StartHandler(const EventHdr* hdr, const void* data);
extern void (*g_onStart)();

// Hooks instead of the pool, a fake clock 30 s before the tick's wrap, the record log; at the end every
// context is made to quit and the module is reset.
class EventTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One scheduler call as worker (1 and up) at the fake clock's tick; returns its answer.
    unsigned Schedule(unsigned worker = 1) { return EventScheduler(ExeGetMs(), worker); }
    // Creates a context with StartHandler and runs its first pass.
    EventContext* CreateStarted();
    void Advance(uint32_t ms) { m_tick.Advance(ms); }
    // Quits every context and runs them until none is left.
    void EndAll();
    // EndAll, then the module back to its start, so that new contexts can be made.
    void Restart() {
        EndAll();
        EvtTestReset();
    }

    CFakeTick m_tick{30000};
};
