// EventLocal.h: what the event module's files share: the context record, handler nodes, timers, the
// scheduler's state, the hooks that recording, replay and operating-system input fill, and test seams.
#pragma once

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Engine/Event/Event.h"
#include "Engine/Event/EvtQueue.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <atomic>

struct PropContext;

// Context flags.
enum : uint32_t {
    EVT_FLAG_INTERACTIVE = 0x1,      // polls the system, pinned to one worker, paced by the frame-rate limit
    EVT_FLAG_PLAYBACK = 0x4,         // replays a recording
    EVT_FLAG_QUIT_AT_END = 0x10,     // ends when the replayed recording is used up
    EVT_FLAG_STARTED = 0x40,         // EVENT_START was handled: the simulated clock runs
    EVT_FLAG_QUITTING = 0x80,        // EVENT_QUIT was handled: the context ends at the end of the pass
    EVT_FLAG_REPLAY_WAITING = 0x400, // the replay waits for real time to catch up
    EVT_FLAG_UNPACED = 0x1000,       // the replay never waits for real time
};

// What the scheduler and the contexts' lifecycle call outside the module.
struct EvtHooks {
    void (*idleAdd)(FExeIdleProc proc);    // ExeIdleProcAdd
    void (*idleRemove)(FExeIdleProc proc); // ExeIdleProcRemove
    void (*quit)();                        // ExeQuit: the last context ended
    void (*sleepUs)(unsigned us);          // the pinned worker's nap (at most 1 ms), or a yield (0)
    uint64_t (*counterUs)();               // the performance counter in microseconds
};
// Longest elapsed time of one time step, in ms.
constexpr uint32_t EVT_MAX_ELAPSED_MS = 600000;
// Characters of a record file name, terminator included.
constexpr unsigned EVT_FILENAME_CHARS = 260;

// One registration in a handler list, or the cursor of a dispatch in progress.
struct EvtHandlerNode {
    TLink<EvtHandlerNode> link;
    FEventHandler handler;
    int32_t priority;
    uint32_t cursor; // 1 for a dispatch's cursor, which the walks skip
};
typedef LIST_DECLARE(EvtHandlerNode, link) EvtHandlerList;

// One pending timer, owned by its context's timer queue.
struct EvtTimer {
    CPriority priority; // due, on the context's clock
    FEventHandler handler;
    uint32_t param;
    uint32_t start; // the context's clock when set
};

// A context's place in the scheduler queue; the priority is its due tick.
struct EvtSchedNode {
    CPriority priority;
    EventContext* context;
    uint32_t sequence; // taken at creation, every wake and every insertion after a pass
};

// Recording and replay (EvtRec*.cpp): the recording's buffers, the playback reader and the signals a replay
// has seen, each private to its file.
struct EvtRecorder;
struct EventPlaybackFile;

// What a replayed stream holds down so far: a record that releases what is not held, presses what is, or
// comes before the start event is refused, as the input layer never makes one.
struct EvtStreamCheck {
    bool started;
    uint32_t keys[4]; // KEYS bits
    uint32_t buttons;
    uint32_t touches;
    uint32_t padsConnected;
    uint32_t padButtons[4];
};

struct EventContext {
    // Why: producer threads read the playback bit and the crash filter reads them all while the pass sets
    // bits, so the word is atomic.
    std::atomic<uint32_t> flags{0};
    PropContext* property = nullptr;
    EvtHandlerList handlers[EVENTS];
    CEvtQueue postQueue;
    CEvtQueue streamQueue; // recorded events waiting to be replayed
    TPriQ<EvtTimer> timers{offsetof(EvtTimer, priority)};
    TArray<EvtTimer*> timersLate; // set while timers run; they join the queue when the run ends
    bool timersRunning = false;
    EvtSchedNode sched = {};
    uint64_t renderResult = 0;
    uint32_t now = 0;        // tick of the last pass
    uint32_t created = 0;    // tick at creation
    uint32_t clock = 0;      // simulated clock after the last time step
    uint32_t clockStart = 0; // simulated clock when EVENT_START was handled
    uint64_t frameStartUs = 0;
    uint32_t mapId = 0;
    EventPlaybackFile* reader = nullptr; // the replay's source, owned by the context
    uint32_t ownerWorker = 0;
    wchar recordFilename[EVT_FILENAME_CHARS] = {};
    EvtRecorder* recorder = nullptr; // the recording kept for recordFilename; null when none
    CPlatCritSect replayLock;        // guards signals, awaitedSignal and streamCheck: any thread signals or
                                     // pushes recorded records
    TArray<uint32_t> signals;        // the signal ids a replay has seen, ascending
    uint32_t awaitedSignal = 0;      // the signal the replay waits for; 0 for none
    EvtStreamCheck streamCheck = {};

    bool Has(uint32_t flag) const { return (flags.load(std::memory_order_relaxed) & flag) != 0; }
    void Set(uint32_t flag) { flags.fetch_or(flag, std::memory_order_relaxed); }
};

// The active context; none asserts "context". Any thread with a current property context.
EventContext* EvtActive();

// ---- The scheduler's state (EvtContext.cpp) -------------------------------------------------------------

// The event lock: guards the scheduler queue, the due times and sequence numbers of its nodes, the context
// count and the idle-procedure registration. Never held while a pass runs, nor taken under a queue's lock.
extern CPlatCritSect s_eventLock;
// Contexts waiting for their due time, earliest first; a running context is out of it.
extern TPriQ<EvtSchedNode> s_schedQueue;
// Why: atomic, so that a scheduler call fixes its own number before it looks at the queue.
extern std::atomic<uint32_t> s_sequence;
// Set once by a quit request, never cleared (except by EvtTestReset).
extern std::atomic<bool> s_quit;
// Why: written by any thread without the lock and read by every scheduler call, so atomic. 0: no limit.
extern std::atomic<uint64_t> s_framePeriodUs;
extern EvtHooks s_hooks;

// Microseconds the frame limiter still holds context back for (negative once its period passed).
int64_t EvtRemainingUs(const EventContext* context, uint64_t periodUs);

// ---- The crash report's section of the running pass (EvtSched.cpp) --------------------------------------

// Chains the filter that adds the running context's "Game Context" section to crash reports; once.
void EvtInstallCrashFilter();
// The context is going away: a crash from here on reports no section for it.
void EvtCrashForget(EventContext* context);

// ---- Dispatch and the post queue (EvtDispatch.cpp)
// ----------------------------------------------------------

// Calls id's handlers in order until one sets the handled word. id >= EVENTS asserts.
void EvtDispatch(EventContext* context, uint32_t mode, unsigned id, unsigned bytes, const void* data,
                 void* out);
// The mode of the events a pass raises itself: live in a live context, nothing in a replay.
uint32_t EvtPassMode(const EventContext* context);
// Handles one record taken from a queue: the context's own work for its id, recording, and dispatch when
// the id has handlers. mode is EVENT_MODE_REPLAYED for a replayed record, else 0.
void EvtHandleRecord(EventContext* context, const EvtQueueRecord& record, uint32_t mode);
// Handles every record of the post queue that was there when it began.
void EvtProcessPostQueue(EventContext* context);
// Frees every handler registration of the context.
void EvtFreeHandlers(EventContext* context);

// ---- Timers (EvtTimer.cpp) ------------------------------------------------------------------------------

// Calls every timer that was due at clock when the run began, in due order.
void EvtTimerRun(EventContext* context, uint32_t clock);
// Frees every timer of the context without calling it.
void EvtTimerFreeAll(EventContext* context);

// ---- Recording and replay (EvtRec*.cpp) -----------------------------------------------------------------

// Bytes of records a context records at most; a recording that would pass it is dropped.
constexpr uint32_t EVT_RECORD_LIMIT = 5242880;
// The recording file: the magic "rtve" and the recording build's number, then the records. A record is the
// id byte (bit 7: the event had a live source), a 16-bit length for the ids of variable size, the data.
constexpr uint8_t EVT_RECORD_MAGIC[4] = {'r', 't', 'v', 'e'};
constexpr unsigned EVT_RECORD_HEADER_BYTES = 8;
constexpr uint8_t EVT_RECORD_SOURCE = 0x80;
// Size of each event id's data in a record; EVT_RECORD_VAR for ids whose size varies.
constexpr uint32_t EVT_RECORD_VAR = 0xFFFFFFFF;
extern const uint32_t s_recordSizes[EVENT_IDS];

// A posted record whose type carries a secret (EventSecret.h): true with copy (bytes long) holding the
// record with the secret's bytes zeroed; false, copy untouched, for every other event.
bool EvtSecretMask(unsigned id, unsigned bytes, const void* data, uint8_t* copy);
// After the handlers of a queued record ran: a secret-carrying posted record's data is wiped in place.
void EvtSecretWipe(unsigned id, unsigned bytes, const void* data);
// Records one handled event: called just before its dispatch (and for 46 and 47, which have no handlers).
void EvtRecord(EventContext* context, unsigned id, unsigned bytes, const void* data, bool source);
// Saves the context's recording when it records to a file; true when saved.
bool EvtRecordSave(EventContext* context);
// The same from the crash path: no heap, no lock, no log; async-signal-safe. True with the native path in
// path (pathBytes) when saved.
bool EvtRecordSaveInCrash(const EventContext* context, char* path, unsigned pathBytes);
// One pass of a context that has a reader or replayed records waiting.
void EvtReplay(EventContext* context);
// A signal arrived for a replaying context.
void EvtReplaySignal(EventContext* context, uint32_t signalId);
// Deletes the context's reader, if any.
void EvtReplayDeleteReader(EventContext* context);
// Starts keeping the recording for the context's recordFilename, up to limitBytes of records; logs that
// recording is on. The creating thread.
void EvtRecordStart(EventContext* context, uint32_t limitBytes);
// Frees the recording. The context's end.
void EvtRecordFree(EventContext* context);

// The playback reader (EvtRecFile.cpp). Over a file, read whole when it is attached; or over a copy of bytes
// in memory (tests, the fuzz target). The caller owns it until a context takes it.
EventPlaybackFile* EvtReaderCreateFile(const wchar* path);
EventPlaybackFile* EvtReaderCreateMemory(const void* data, unsigned bytes);
// Reads and checks the header; false (logged at Error) when the recording cannot be replayed.
bool EvtReaderAttach(EventPlaybackFile* reader, EventContext* context);
// Keeps the context's stream queue fed from what is left (queuedBytes: what it holds now); false once
// nothing more can be delivered.
bool EvtReaderFill(EventPlaybackFile* reader, unsigned queuedBytes);
void EvtReaderDestroy(EventPlaybackFile* reader); // null is ignored

// Follows one recorded record through check (EvtRecStream.cpp): false when the input layer could never
// have made it (a value out of range, a release of what is not held, anything before the start event);
// check is then left as it was. Under the context's replayLock.
bool EvtStreamCheckRecord(EvtStreamCheck* check, unsigned id, unsigned bytes, const uint8_t* data);

// Why a push of recorded records stopped.
enum EEvtStreamStop : unsigned {
    EVT_STREAM_END,     // every byte was taken
    EVT_STREAM_CUT,     // the last record is cut short: the rest may follow
    EVT_STREAM_INVALID, // a record broke the rules (logged "Event log file invalid")
    EVT_STREAM_CLOSED,  // a recorded quit closed the replay queue
};
// EventStreamPush without the wake: *bytes in, the bytes at data; out, the bytes taken. The context's lock.
EEvtStreamStop EvtStreamPush(EventContext* context, const uint8_t* data, unsigned* bytes);

// Creates a playback context over reader, which it takes (EvtContext.cpp); 1 when the reader was attached,
// 0 when its recording was refused: the context then ends at its first pass. No current property context.
unsigned EvtContextCreatePlayback(FEventHandler createHandler, EventPlaybackFile* reader);

// ---- Operating-system input (EvtOs.cpp) -----------------------------------------------------------------

// Pumps the system's messages and input into the context's post queue; a quit message queues EVENT_QUIT.
void EvtOsPoll(EventContext* context);
// Lets the input layer follow its state from an event about to be recorded and dispatched.
void EvtOsUpdateState(unsigned id, unsigned bytes, const void* data);
// Begins relative mouse capture for a held button.
void EvtOsCaptureMouse(unsigned button);

// ---- Operating-system input records into events (EvtOsInput.cpp) ----------------------------------------

struct OsMsg;
// Turns one input record into events queued on context (an EventContext*), keeping the input state; frees
// the record's data block. Records that break the rules, or name a key, button or touch slot out of range,
// give nothing. Also the post procedure of the input providers. The context's thread.
void EvtOsDispatchMsg(const OsMsg& msg, void* context);
// Reads the four gamepads and queues what changed since the last poll.
void EvtOsPollGamepads(EventContext* context);
// Starts relative capture for button when it is held (asserts that some button is down as dispatched).
void EvtOsBeginRelative(unsigned button, EventContext* context);
// Follows an event about to be dispatched into the state the queries read.
void EvtOsTrackDispatched(unsigned id, unsigned bytes, const void* data);
// Back to the start: nothing held, no window, no gamepad, no input-method status. The context's thread.
void EvtOsTestReset();

// ---- Test seams -----------------------------------------------------------------------------------------

// Replaces the hooks (null: the real ones). Only while no context exists.
void EvtTestSetHooks(const EvtHooks* hooks);
// Hooks for contexts that tests, benchmarks and fuzzers drive by hand without a window: no idle procedures,
// no quit, no sleep, a counter that never moves. Static storage, for EvtTestSetHooks.
const EvtHooks* EvtTestWindowlessHooks();
// Back to the start: the quit flag, the frame-rate limit, the end callback. Asserts that no context exists.
void EvtTestReset();
// Sees every recorded event (null: none). Only while no context exists.
typedef void (*FEvtRecordObserver)(EventContext* context, unsigned id, unsigned bytes, const void* data,
                                   bool source);
void EvtTestSetRecordObserver(FEvtRecordObserver observer);
// Live contexts.
unsigned EvtTestContextCount();
