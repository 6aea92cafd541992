// Event.h: event contexts, the scheduler that runs one pass of a context per frame, the event ids, handler
// registration, posting records from any thread, event timers and the producer ids of posted records.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// One independently scheduled world of the program: its property context, its queue, handlers and timers.
struct EventContext;

// ---- Event ids ------------------------------------------------------------------------------------------

// Ids below EVENTS may have handlers, except EVENT_TIMER. 46 and 47 are recorded, never dispatched.
enum EEventId : unsigned {
    EVENT_ACTIVATE_APP = 0,         // {active 1 or 0}
    EVENT_TIME_STEP = 1,            // {elapsed ms}
    EVENT_RENDER = 2,               // {elapsed ms}; out: the 64-bit render result
    EVENT_CHAR = 3,                 // 12 bytes
    EVENT_START = 4,                // EventStartHead, then the create data
    EVENT_MOUSE_RELATIVE = 5,       // {0 began, 1 ended}
    EVENT_QUIT = 6,                 // no data; the context ends at the end of this pass
    EVENT_PLAYBACK_DIVERGED = 7,    // {recorded, current} render results, 64-bit each
    EVENT_WINDOW_APP0 = 8,          // no data
    EVENT_WINDOW_APP1 = 9,          // no data
    EVENT_DPI = 10,                 // {x, y}
    EVENT_GAMEPAD_CONNECT = 11,     // {pad}
    EVENT_GAMEPAD_DISCONNECT = 12,  // {pad}
    EVENT_GAMEPAD_AXIS = 13,        // {pad, axis, x, y as floats}
    EVENT_GAMEPAD_BUTTON_DOWN = 14, // {pad, button bit}
    EVENT_GAMEPAD_BUTTON_UP = 15,   // {pad, button bit}
    EVENT_IME_CAND_CHANGE = 16,     // 32-byte head and its data
    EVENT_IME_CAND_CLOSE = 17,      // no data
    EVENT_IME_CAND_OPEN = 18,       // as 16
    EVENT_IME_CHAR = 19,            // as 3
    EVENT_IME_STATUS = 20,          // {source, status, language}
    EVENT_IME_READING = 21,         // 16-byte head and its text
    EVENT_IME_READING_CLOSE = 22,   // no data
    EVENT_IME_SELECTION = 23,       // {caret, selection start, selection end}
    EVENT_IME_COMPOSITION = 24,     // 36-byte head and its data
    EVENT_KEY_DOWN = 26,            // {key, repeat, modifiers}
    EVENT_KEY_UP = 27,              // {key, repeat, modifiers}
    EVENT_KILL_FOCUS = 28,          // no data
    EVENT_MOUSE_MOVE_RELATIVE = 29, // 24 bytes
    EVENT_MOUSE_DOWN = 30,          // 24 bytes
    EVENT_MOUSE_LEAVE = 31,         // no data
    EVENT_MOUSE_MOVE = 32,          // 24 bytes
    EVENT_MOUSE_UP = 33,            // 24 bytes
    EVENT_MOUSE_WHEEL = 34,         // 24 bytes
    EVENT_WINDOW_MOVE = 35,         // {x, y}
    EVENT_POSTED = 36,              // EventPostHead, then its bytes of data (EventPost)
    EVENT_OSK_DISMISSED = 37,       // no data
    EVENT_SET_FOCUS = 38,           // no data
    EVENT_SIZE = 39,                // {width, height}
    EVENT_TIMER = 41,               // {param, elapsed seconds as float}: timers only, never a handler
    EVENT_TOUCH_DOWN = 43,          // 20 bytes
    EVENT_TOUCH_MOVE = 44,          // 20 bytes
    EVENT_TOUCH_UP = 45,            // 20 bytes
    EVENTS = 46,                    // ids that may have handlers lie below
    EVENT_SIGNAL = 46,              // {signal id}; recorded only
    EVENT_RENDER_RESULT = 47,       // the frame's render result, 64-bit; recorded only
    EVENT_IDS = 48,
};

// ---- Handlers -------------------------------------------------------------------------------------------

// Mode bits of EventHdr.
constexpr uint32_t EVENT_MODE_REPLAYED = 1;    // the event is replayed from a recording
constexpr uint32_t EVENT_MODE_LIVE_SOURCE = 2; // the event arose in this run

// What a handler receives with the event's data.
struct EventHdr {
    uint32_t mode;     // EVENT_MODE_...
    uint32_t id;       // EEventId
    uint32_t bytes;    // size of the data
    uint32_t* handled; // store nonzero to stop the handlers after this one; null for timers
    void* out;         // EVENT_RENDER: the uint64_t render result; null for every other event
};

// A handler: the data is valid only during the call. Runs on the thread of the context's pass.
typedef void (*FEventHandler)(const EventHdr* hdr, const void* data);

// Adds handler for id on the active context, after every handler of a higher or equal priority. The same
// handler added twice runs twice. No active context, id >= EVENTS, EVENT_TIMER or a null handler asserts.
// The context's thread.
void EventRegisterHandler(unsigned id, FEventHandler handler, int32_t priority);
// Removes the first registration of handler for id, whatever its priority; nothing when there is none. Safe
// during a dispatch, also for the handler being called. Same assertions, same thread.
void EventUnregisterHandler(unsigned id, FEventHandler handler);

// ---- Records of events ----------------------------------------------------------------------------------

// The head of EVENT_START's data; the create data follows.
struct EventStartHead {
    uint64_t startTime;   // file time of the context's creation
    uint32_t tick;        // ExeGetMs at creation: the simulated clock starts here
    uint32_t createBytes; // bytes of create data that follow
};
static_assert(sizeof(EventStartHead) == 16, "the start event's head is 16 bytes");

// The head of EVENT_POSTED's data; bytes bytes of the poster's data follow.
struct EventPostHead {
    uint32_t type;   // the producer's own code
    uint32_t source; // producer id (EventProducerRegister); 0 for records that repeat recorded data
    uint32_t bytes;
};
static_assert(sizeof(EventPostHead) == 12, "a posted record's head is 12 bytes");

// Largest data of one queued event, and of one posted record (its head takes the rest).
constexpr unsigned EVENT_MAX_RECORD_BYTES = 0xFFFF;
constexpr unsigned EVENT_MAX_POST_BYTES = EVENT_MAX_RECORD_BYTES - sizeof(EventPostHead);

// ---- Contexts
// -----------------------------------------------------------------------------------------------

// Creates the interactive context and schedules it; its first pass calls createHandler (as the handler of
// EVENT_START) with EventStartHead and createBytes bytes copied from createData. recordFilename (null: none)
// names the file the context records to. While the program quits, the new context ends at once without
// running. Asserts that no property context is current, createHandler, and a create data that fits one
// record. Any thread.
void EventContextCreate(FEventHandler createHandler, unsigned createBytes, const void* createData,
                        const wchar* recordFilename);
// Ends a context: called by the pass that handled EVENT_QUIT. The thread of that pass.
void EventContextDestroy(EventContext* context);
// The active context, null when the current property context has none. Asserts that a property context is
// current. Any thread.
EventContext* EventContextGetActive();
// 1 when the active context replays a recording, else 0. The context's thread.
unsigned EventIsPlayback();

// Asks every context to end; ignored on a thread whose current context replays a recording. With no
// context at all, sets the exit event (ExeQuit) at once. Any thread.
void EventPostQuit();
// True once the program was asked to quit (EventPostQuit, or the end of an interactive context). A loop that
// keeps its context's thread busy (a modal window, the start-up update) asks it between passes, since its
// context cannot see the quit until the loop returns. Any thread.
bool EventQuitRequested();
// Ends the active context at its next pass, which it makes due at once. The context's thread.
void EventContextQuit();
// Makes context due no later than tickMs (ExeGetMs ticks; pass the current tick to wake it at once).
// Any thread.
void EventContextWake(EventContext* context, uint32_t tickMs);

// Frames per second the scheduler paces passes to, process-wide; 0 for none. Any thread.
void EventSetFrameRateLimit(unsigned framesPerSecond);
// The active context's map id, shown in crash reports. The context's thread.
void EventSetMapId(uint32_t mapId);
// The procedure called when an interactive context ends (one slot; null clears it). Any thread.
typedef void (*FEventEndCallback)();
void EventSetEndCallback(FEventEndCallback callback);
// Holds a duplicate of device until the interactive context ends, and validates it once. A null device, a
// second device or a failed validation asserts. The game thread.
void EventSetGrDevice(HGrDevice device);
// Asks the operating-system input layer to capture the mouse for a held button; nothing in a replay. The
// game thread.
void EventCaptureMouse(unsigned button);

// The scheduler, the worker pool's idle procedure: runs due contexts. (worker's clock in ms, worker number
// 1 and up) -> ms until it wants to run again; a worker that owns the interactive context always gets 0.
unsigned EventScheduler(uint32_t nowMs, unsigned workerNumber);
// One pass of context at tick nowMs; 1 when it lives on, 0 when it ended. The scheduler's.
unsigned EventContextRun(EventContext* context, uint32_t nowMs);

// ---- Posting --------------------------------------------------------------------------------------------

// Queues an EVENT_POSTED record {type, source, bytes} with a copy of bytes of data into context; handled
// at its next pass. 0 when the context quits (nothing copied) or bytes exceeds EVENT_MAX_POST_BYTES
// (refused, logged); else 1. A replay drops records of source 0 and answers 1. Any thread.
unsigned EventPost(EventContext* context, uint32_t source, uint32_t type, const void* data, unsigned bytes);
// Reads the posted record a handler of EVENT_POSTED was given: its head into *head, with head->bytes cut to
// the bytes the record holds after it, and *body (may be null) at those bytes. false, with nothing set, for
// a null hdr or data or a record shorter than its head. Any thread.
bool EventPostRead(const EventHdr* hdr, const void* data, EventPostHead* head, const uint8_t** body);
// Marks an asynchronous completion with signalId, so that a replay handles it in the same order. Any
// thread.
void EventSignal(EventContext* context, uint32_t signalId);

// ---- Recording and playback -----------------------------------------------------------------------------
// A context given a record file name keeps every event it handles and writes them when it ends (the file is
// readable by its owner only: it holds every key typed). A playback context replays such a file.

// Creates a context that replays the recording recordFilename and ends when it is used up; its create
// handler runs on the recorded start event. 1 when the file was taken; 0 when it cannot be opened or is
// not a recording of this build (logged at Error): the context then ends at its first pass. Asserts that
// the default property context is current, createHandler and recordFilename. Any thread.
unsigned EventContextCreatePlayback(FEventHandler createHandler, const wchar* recordFilename);
// Pushes recorded records (no header) into context's replay queue and wakes it. *streamBytes: in, the
// bytes at streamData; out, the bytes taken (a truncated last record is left; a record that breaks the
// recording's rules stops the push, logged "Event log file invalid"). 0 when the queue refused a record
// (a recorded quit closed it), else 1. Any thread.
unsigned EventStreamPush(EventContext* context, const void* streamData, unsigned* streamBytes);
// The active context's replay no longer waits for real time. The context's thread.
void EventSetPlaybackUnpaced();

// ---- Producer ids
// --------------------------------------------------------------------------------------------

// Registers the object that posts records, so that records name it by a 32-bit id instead of an address.
// Returns the id (never 0), or 0 when all EVENT_PRODUCERS ids are taken (logged). The caller keeps owning
// producer. Any thread.
constexpr unsigned EVENT_PRODUCERS = 256;
uint32_t EventProducerRegister(void* producer);
// Retires id: it is never handed out again for another producer in this run. 0 and unknown ids are
// ignored. Any thread.
void EventProducerUnregister(uint32_t id);
// The producer registered as id; null for 0, an unknown or a retired id (a handler ignores such records).
// Any thread; the object stays valid only as long as its owner keeps it.
void* EventProducerFind(uint32_t id);

// ---- Timers
// ------------------------------------------------------------------------------------------------------

// Calls handler once, seconds from now on the active context's clock (whole ms, truncated toward zero; a
// delay of 0 or less runs at the next render step; delays beyond about 12 days either way are held there),
// just before the render event. The handler receives EventTimerData and a header with EVENT_TIMER and a
// null handled pointer. A timer set while timers run waits for the next run. A null handler or no active
// context asserts. The context's thread.
void EventSetTimer(float seconds, FEventHandler handler, uint32_t param);
// Removes the first timer of the active context set with this handler and param; nothing when none. The
// context's thread.
void EventKillTimer(FEventHandler handler, uint32_t param);

// The data of a timer's call.
struct EventTimerData {
    uint32_t param;
    float elapsed; // seconds on the context's clock since the timer was set
};
static_assert(sizeof(EventTimerData) == 8, "timer data is 8 bytes");

// ---- Operating-system input -----------------------------------------------------------------------------
// The data of the input events, as the operating-system input layer builds them. Positions are normalised
// to the window: x from 0 at the left edge to 1 at the right, y from 0 at the bottom up to 1 (a pixel row r
// of a window h pixels high is 1 - (r + 1) / h); x is +infinity while the mouse is captured relatively.

// Modifier bits of the key and mouse events.
constexpr uint32_t EVENT_MOD_ALT = 0x1;
constexpr uint32_t EVENT_MOD_CTRL = 0x2;
constexpr uint32_t EVENT_MOD_SHIFT = 0x4;
// Mouse buttons of the input state (0 left, 1 middle, 2 right, 3 and 4 the extra buttons); the button
// field holds EVENT_NO_BUTTON in moves.
constexpr unsigned EVENT_BUTTONS = 5;
constexpr uint32_t EVENT_NO_BUTTON = 5;
// Touch slots the input state tells apart.
constexpr unsigned EVENT_TOUCH_SLOTS = 32;
// The repeat word of a repeated key or character.
constexpr uint32_t EVENT_REPEAT = 0x4000;

// EVENT_CHAR and EVENT_IME_CHAR.
struct EventCharData {
    uint16_t character;
    uint16_t padding;
    uint32_t repeat; // EVENT_REPEAT or 0
    uint32_t modifiers;
};
static_assert(sizeof(EventCharData) == 12, "character data is 12 bytes");
// EVENT_KEY_DOWN and EVENT_KEY_UP: the modifiers in force after the press or release.
struct EventKeyData {
    uint32_t key;    // OS key id
    uint32_t repeat; // EVENT_REPEAT or 0
    uint32_t modifiers;
};
static_assert(sizeof(EventKeyData) == 12, "key data is 12 bytes");
// The mouse events 29, 30, 32, 33 and 34: the buttons held after the event.
struct EventMouseData {
    union {
        uint32_t button; // the button, EVENT_NO_BUTTON in moves
        float wheel;     // EVENT_MOUSE_WHEEL: 120 per notch
    };
    uint32_t doubleClick; // EVENT_MOUSE_DOWN: 1 for a double click; else 0
    float x, y;           // EVENT_MOUSE_MOVE_RELATIVE: the motion in window units, y upward
    uint32_t buttons;
    uint32_t modifiers;
};
static_assert(sizeof(EventMouseData) == 24, "mouse data is 24 bytes");
// EVENT_TOUCH_DOWN, EVENT_TOUCH_MOVE and EVENT_TOUCH_UP: the slots held after the event.
struct EventTouchData {
    uint32_t slot;
    float x, y;
    uint32_t value; // EVENT_TOUCH_DOWN: the record's b word; else 0
    uint32_t slots;
};
static_assert(sizeof(EventTouchData) == 20, "touch data is 20 bytes");
// EVENT_GAMEPAD_AXIS: axis 0 left stick, 1 right stick, 2 left trigger, 3 right trigger (y 0).
struct EventGamepadAxisData {
    uint32_t pad;
    uint32_t axis;
    float x, y;
};
static_assert(sizeof(EventGamepadAxisData) == 16, "axis data is 16 bytes");
// EVENT_IME_STATUS: source 0 the input method, 1 the text services.
struct EventImeStatusData {
    uint32_t source;
    uint32_t status;
    uint32_t language;
};
static_assert(sizeof(EventImeStatusData) == 12, "input-method status data is 12 bytes");

// The state as the events dispatched so far left it. Each is 0 (or zeros) until its first event. The game
// thread.
// The window's DPI {x, y} of the last EVENT_DPI, and its client size {width, height} of the last EVENT_SIZE.
void EventGetDpi(uint32_t dpi[2]);
void EventGetWindowSize(uint32_t size[2]);
// 1 when the mouse button (asserted below EVENT_BUTTONS) or the OS key (asserted below KEYS) is down.
unsigned EvtOsIsButtonDown(unsigned button);
unsigned EvtOsIsKeyDown(unsigned key);
// The toggle state of an OS key: only Caps Lock can be asked (another key asserts). The game thread.
unsigned EvtOsIsKeyToggled(unsigned key);

// The input method's status and language as the input layer last raised them in EVENT_IME_STATUS, or as
// the edit control set them. The game thread.
uint32_t EventGetImeStatus();
uint32_t EventGetImeLang();
void EvtOsSetImeStatus(uint32_t status, uint32_t language);
