// FrameTestHarness.cpp: the recording classes, the decoding of message payloads for the log, and the
// fixture's context on the fake clock.
#include "Engine/Frame/Tests/FrameTestHarness.h"

#include "Base/Rtl/Prop.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <tuple>

namespace {

// The start handler and the step observer are plain functions without a pointer to the test, so
// they reach the running fixture through this. It is set first in SetUp and cleared last in
// TearDown.
FrameTest* s_fixture = nullptr;
std::vector<std::string> s_log;
// Keyed by frame id, message id and class number, so two classes on the same frame can have
// different actions for one message.
std::map<std::tuple<uint32_t, unsigned, unsigned>, FrameAction> s_actions;
// How many of the device's calls have already been reported. It belongs to one device and must go
// back to 0 when a new one is created.
unsigned s_deviceSeen = 0;

// What a recording class answers when it is asked for its base. The default base,
// FRAME_TEST_CLASSES, is one past the last class and means there is none.
struct BaseSetting {
    unsigned base = FRAME_TEST_CLASSES;
    uint32_t flags = 0;
    uintptr_t createParam = 0;
};
BaseSetting s_bases[FRAME_TEST_CLASSES];

// clang-format off
const char* const MSG_NAMES[FRAME_MSG_EX] = {
    "NONE", "DRAW_LAYER", "ACTIVATE", "CHAR", "CLASS_CREATE", "CLASS_REGISTER", "CLASS_UNREGISTER",
    "CLOSE_QUERY", "CONTENT", "CREATE", "POST_CREATE", "DESTROY", "ENABLE", "GAMEPAD_CONNECTED",
    "GAMEPAD_DISCONNECTED", "GAMEPAD_BUTTON", "GAMEPAD_AXIS", "GAMEPAD_DOWN", "GAMEPAD_UP", "GAMEPAD_TARGET",
    "GAMEPAD_FLICK", "GET_INSETS", "HIT_TEST_CLIENT", "HIT_TEST", "IME_CAND_CHANGE", "IME_CAND_CLOSE",
    "IME_CAND_OPEN", "IME_STATUS", "IME_READING_CLOSE", "IME_READING", "IME_SELECTION", "IME_COMPOSITION",
    "KEY_DOWN", "KEY_FOCUS", "KEY_UP", "OPACITY", "MOUSE_DOWN", "MOUSE_HOVER", "DRAG_END", "DRAG_MOVE",
    "DROP", "DRAG_HOVER", "DRAG_QUERY", "NC_STATE", "MOUSE_MOVE", "MOUSE_RELATIVE", "MOUSE_UP", "MOUSE_WHEEL",
    "MOUSE_HWHEEL", "NOTIFY", "NOTIFY_SELF", "NC_TOGGLE", "RECT_CHANGED", "RENDER_3D", "SHOW", "LAYOUT",
    "MEASURE", "TEXT_STYLE", "TEXT_DECODED", "TIMER", "TOUCH_CANCEL", "TOUCH_DOWN", "TOUCH_MOVE", "TOUCH_UP",
    "NC_MOVE_BEGIN", "NC_MOVE_END", "NC_SIZE_BEGIN", "NC_SIZE_END", "UPDATE", "TIME_STEP", "INPUT_DEVICE",
    "GAMEPAD_MODE", "GAMEPAD_BINDINGS", "GAMEPAD_MODIFIER", "IME_LANGUAGE", "KEY_REMAP", "LANGUAGE",
    "CURSOR_SHOW", "MOUSE_FOCUS", "POSTED", "OSK_DISMISSED", "PREPARE", "POST_RENDER", "SCREEN_SIZE",
    "TOOLTIP_QUERY",
};
// clang-format on
const char* const NOTIFY_NAMES[FRAME_NOTIFY_EX] = {"0",    "CLOSE",      "CREATED",   "DESTROYING",
                                                   "SIZE", "MOUSE_DOWN", "TOUCH_DOWN"};
// Indexed by the call's number, so the order must follow the numbering of the device's calls.
const char* const DEVICE_CALLS[] = {"?", "Validate", "EndFrame", "Clear", "SetMetric", "GetModeMetric"};
// The device calls numbered apart from the first ones.
const char* DeviceCallName(uint32_t call) {
    if (call < arrsize(DEVICE_CALLS)) return DEVICE_CALLS[call];
    if (call == GR_NULL_CALL_SET_CURSOR) return "SetCursor";
    if (call == GR_NULL_CALL_DRAW_MODELS) return "DrawModels";
    if (call == GR_NULL_CALL_SET_VIEWPORT) return "SetViewport";
    return "?";
}
// Why: every pass polls the gamepads; the tests must not depend on what is plugged into the machine.
CPlatGamepadFake s_noGamepads;

// Declared apart from its definition so that it can carry the attribute, with which the compiler
// checks the arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // A longer text is cut to 159 characters and still terminated.
    char text[160];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// The payload of a message as the log shows it, with a leading space; empty when there is none to show.
std::string Payload(unsigned msgId, uintptr_t msg) {
    // The id decides what msg is: for some messages a pointer to a record, for others the value
    // itself. A case under the wrong group would read a number as an address or print an address,
    // which differs from run to run.
    switch (msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        const FrameClassCreate* record = (const FrameClassCreate*)msg;
        return Format(" parent=%u", record->parentId);
    }
    case FRAME_MSG_CREATE: {
        const uintptr_t param = *(const uintptr_t*)msg;
        // A zero parameter is left out, so a frame created without one logs just "2 CREATE".
        return param ? Format(" %zu", (size_t)param) : "";
    }
    case FRAME_MSG_NOTIFY:
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
        if (record->notifyId < FRAME_NOTIFY_EX)
            return Format(" %u %s", record->childId, NOTIFY_NAMES[record->notifyId]);
        return Format(" %u N%u", record->childId, record->notifyId);
    }
    case FRAME_MSG_ACTIVATE:
    case FRAME_MSG_SHOW:
    case FRAME_MSG_ENABLE:
        // Here msg is the value, not a pointer: FrameShow with 2 gives "SHOW 2".
        return Format(" %zu", (size_t)msg);
    case FRAME_MSG_TIMER: {
        const FrameMsgTimer* record = (const FrameMsgTimer*)msg;
        // %g drops trailing zeros, so expected logs say 0.5 and 100, not 0.500000 and 100.000000.
        return Format(" %u %g", record->code, record->elapsed);
    }
    case FRAME_MSG_TIME_STEP: {
        const FrameMsgTimeStep* record = (const FrameMsgTimeStep*)msg;
        return Format(" %g %g", record->smoothed, record->raw);
    }
    case FRAME_MSG_UPDATE: {
        const FrameMsgUpdate* record = (const FrameMsgUpdate*)msg;
        return Format(" %g %g", record->smoothed, record->raw);
    }
    case FRAME_MSG_PREPARE:
        return Format(" %g", *(const float*)msg);
    case FRAME_MSG_POSTED: {
        const FrameMsgPosted* record = (const FrameMsgPosted*)msg;
        return Format(" %u %u %u", record->type, record->source, record->bytes);
    }
    case FRAME_MSG_IME_LANGUAGE: {
        const FrameMsgImeLanguage* record = (const FrameMsgImeLanguage*)msg;
        return Format(" %u %u", record->previous, record->language);
    }
    case FRAME_MSG_LANGUAGE: {
        const FrameMsgLanguage* record = (const FrameMsgLanguage*)msg;
        return Format(" %u %u", record->language, record->flag);
    }
    case FRAME_MSG_KEY_DOWN:
    case FRAME_MSG_KEY_UP: {
        const FrameMsgKey* record = (const FrameMsgKey*)msg;
        return Format(" %u %u %u", record->key, record->repeat, record->modifiers);
    }
    case FRAME_MSG_CHAR: {
        const FrameMsgChar* record = (const FrameMsgChar*)msg;
        return Format(" %u %u %u", record->character, record->repeat, record->modifiers);
    }
    case FRAME_MSG_KEY_FOCUS:
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_DRAG_HOVER:
    case FRAME_MSG_CURSOR_SHOW:
        return Format(" %zu", (size_t)msg);
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP:
    case FRAME_MSG_MOUSE_RELATIVE: {
        // button flags x y over state
        const FrameMsgMouse* record = (const FrameMsgMouse*)msg;
        return Format(" %u %u %g %g %u %u", record->button, record->flags, record->x, record->y, record->over,
                      record->buttonState);
    }
    case FRAME_MSG_MOUSE_WHEEL:
    case FRAME_MSG_MOUSE_HWHEEL: {
        const FrameMsgMouse* record = (const FrameMsgMouse*)msg;
        return Format(" %g %g %g", record->amount, record->x, record->y);
    }
    case FRAME_MSG_MOUSE_FOCUS: {
        const FrameMsgMouseFocus* record = (const FrameMsgMouseFocus*)msg;
        return Format(" %u %u", record->focus, record->previous);
    }
    case FRAME_MSG_DRAG_MOVE:
    case FRAME_MSG_DRAG_END: {
        // x y value accept
        const FrameMsgDrag* record = (const FrameMsgDrag*)msg;
        return Format(" %g %g %u %d", record->x, record->y, record->value, record->accept);
    }
    case FRAME_MSG_DRAG_QUERY:
    case FRAME_MSG_DROP: {
        const FrameMsgDrag* record = (const FrameMsgDrag*)msg;
        return Format(" %g %g %u", record->x, record->y, record->value);
    }
    case FRAME_MSG_TOUCH_DOWN:
    case FRAME_MSG_TOUCH_MOVE:
    case FRAME_MSG_TOUCH_UP:
    case FRAME_MSG_TOUCH_CANCEL: {
        // slot x y value delegated state
        const FrameMsgTouch* record = (const FrameMsgTouch*)msg;
        return Format(" %u %g %g %u %u %u", record->slot, record->x, record->y, record->value,
                      record->delegated, record->touchState);
    }
    default:
        // Ids from FRAME_MSG_EX up have no known record, so their msg is printed as a number and
        // not followed. A known message without a case above logs its name alone.
        return msgId >= FRAME_MSG_EX ? Format(" %zu", (size_t)msg) : "";
    }
}

// The procedure of each recording class. A frame procedure is not told which class it was called
// for, so the number is a template argument and each class gets a function of its own.
template <unsigned CLS> int32_t RecordProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Class 0 has no letter: it logs "2 SHOW 0" where class 1 logs "2a SHOW 0".
    static const char LETTERS[FRAME_TEST_CLASSES + 1] = "\0abc";
    std::string entry = std::to_string(hdr->frameId);
    if (CLS) entry += LETTERS[CLS];
    // Logged before the action or the base runs, so messages sent from within them come after the
    // one that caused them.
    s_log.push_back(entry + " " + FrameTestMsgName(hdr->msgId) + Payload(hdr->msgId, msg));
    // Filled in before the action is looked up, so an action for CLASS_CREATE sees these values
    // and can still change them.
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        FrameClassCreate* record = (FrameClassCreate*)msg;
        const BaseSetting& base = s_bases[CLS];
        if (base.base < FRAME_TEST_CLASSES) {
            record->baseProc = FrameTestProc(base.base);
            record->baseFlags = base.flags;
            // A zero leaves the parameter that the record came with.
            if (base.createParam) record->baseCreateParam = base.createParam;
        }
    }
    auto found = s_actions.find({hdr->frameId, hdr->msgId, CLS});
    if (found != s_actions.end()) {
        // Why: the action may replace itself (or every action) while it runs.
        FrameAction action = found->second;
        // The action takes the place of the base procedure; one that wants the usual behaviour as
        // well must call FrameCallBaseProc itself.
        return action(hdr, msg, result);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Indexed by class number; the entry at n must be RecordProc<n>, or the letters and the base
// settings would belong to another class.
const FrameProc PROCS[FRAME_TEST_CLASSES] = {RecordProc<0>, RecordProc<1>, RecordProc<2>, RecordProc<3>};

// Runs inside the new context during the first EventScheduler call of SetUp. It hands the context
// back to the fixture and starts the frame system on the device, which must exist by then.
void StartHandler(const EventHdr*, const void*) {
    s_fixture->m_context = EventContextGetActive();
    FrameSystemInit(s_fixture->m_device);
}

// The names of the calls device recorded since the last look.
std::vector<std::string> NewDeviceCalls(HGrDevice device) {
    // Called without a buffer it gives the number of calls, which sizes the vector for the second
    // call.
    const unsigned count = GrNullDeviceGetCalls(device, nullptr, 0);
    std::vector<uint32_t> calls(count);
    GrNullDeviceGetCalls(device, calls.data(), count);
    std::vector<std::string> names;
    // With 5 calls seen and 8 recorded, the names of calls 5 to 7 are returned and the mark moves
    // to 8.
    for (unsigned i = s_deviceSeen; i < count; ++i) names.push_back(DeviceCallName(calls[i]));
    s_deviceSeen = count;
    return names;
}

// Puts the device calls made since the last look ahead of the step's own mark, for example
// "dev:Clear, #3".
void LogSteps(unsigned step) {
    for (const std::string& call : NewDeviceCalls(s_fixture->m_device)) s_log.push_back("dev:" + call);
    s_log.push_back(Format("#%u", step));
}

} // namespace

// There is no range check: cls must be below FRAME_TEST_CLASSES.
FrameProc FrameTestProc(unsigned cls) {
    return PROCS[cls];
}

std::string FrameTestMsgName(unsigned msgId) {
    return msgId < FRAME_MSG_EX ? std::string(MSG_NAMES[msgId]) : Format("MSG%u", msgId);
}

// The fixture pointer, the device and the hooks have to be in place before the scheduler runs,
// because that call starts the context and with it StartHandler, which uses the first two.
void FrameTest::SetUp() {
    s_fixture = this;
    s_log.clear();
    s_actions.clear();
    for (BaseSetting& base : s_bases) base = BaseSetting();
    s_deviceSeen = 0;
    m_files.SetDefault(CGrTestFiles::Image(32, 32, 0xFFFFFFFF));
    EvtOsTestReset();
    PlatGamepadSetFake(&s_noGamepads);
    m_device = GrNullDeviceCreate();
    EvtTestSetHooks(EvtTestWindowlessHooks());
    EventContextCreate(StartHandler, 0, nullptr, nullptr);
    EventScheduler(ExeGetMs(), 1);
    // Still null if StartHandler has not run; the other helpers use the context without checking
    // it.
    ASSERT_NE(m_context, nullptr);
}

// The frame system is shut down first, then the context is run to its end, and only then are the
// hooks, the fake gamepads and the device they worked with taken away.
void FrameTest::TearDown() {
    FrameTestSetStepObserver(nullptr);
    // The settings outlive the frame system, as the player's preferences do: back to their start.
    FrameSetUiScale(0);
    FrameSetDpiScaling(0, 0);
    FrameSetFontStepBias(0);
    FrameSystemShutdown();
    EventPostQuit();
    // Quitting takes effect in later passes. The limit of four makes a context that does not end
    // fail the check below instead of hanging the tests.
    for (unsigned i = 0; i < 4 && EvtTestContextCount(); ++i) {
        m_tick.Advance(1);
        EventScheduler(ExeGetMs(), 1);
    }
    EXPECT_EQ(EvtTestContextCount(), 0u);
    EvtTestSetHooks(nullptr);
    EvtTestReset();
    EvtOsTestReset();
    PlatGamepadSetFake(nullptr);
    PropContextSet(nullptr);
    HandleClose(m_device);
    m_device = nullptr;
    DdiRecordClearCalls(); // the recording back end keeps every buffer; the next test starts empty
    m_context = nullptr;
    // Actions may hold references to locals of a finished test, so none may remain for the next
    // one, whose frames get the same ids.
    s_actions.clear();
    s_fixture = nullptr;
}

// The clock moves before the pass, so the pass already sees the ms as elapsed. With 0 it handles
// what is queued at an unchanged time.
void FrameTest::RunPass(uint32_t ms) {
    m_tick.Advance(ms);
    EventScheduler(ExeGetMs(), 1);
}

// The event is only queued; it is handled in a later RunPass. The data must have the layout that
// the event's handlers expect for that id.
void FrameTest::Inject(unsigned id, const void* data, unsigned bytes) {
    ASSERT_EQ(m_context->postQueue.Push(id, bytes, data, 0, nullptr), EVT_PUSH_DONE);
}

void FrameTest::InjectSize(uint32_t width, uint32_t height) {
    const uint32_t size[2] = {width, height};
    Inject(EVENT_SIZE, size, sizeof(size));
}

void FrameTest::InjectDpi(uint32_t dpiX, uint32_t dpiY) {
    const uint32_t dpi[2] = {dpiX, dpiY};
    Inject(EVENT_DPI, dpi, sizeof(dpi));
}

// The DPI is queued ahead of the size, so it is known when the size is handled; the pass of 0 ms
// delivers both without moving the clock.
void FrameTest::OpenWindow(uint32_t width, uint32_t height, uint32_t dpi) {
    InjectDpi(dpi, dpi);
    InjectSize(width, height);
    RunPass(0);
}

// Makes the context's properties current while f runs, for calls from outside a handler.
// Afterwards none are current, whatever was before, so it must not be nested or used within a
// handler.
void FrameTest::InContext(const std::function<void()>& f) {
    PropContextSet(m_context->property);
    f();
    PropContextSet(nullptr);
}

// Moves the mouse to the centre of a frame, or just outside the root when frameId is 0. The root
// must have a size, as the position is divided by it: a centre at 200, 150 in a root of 800 x 600
// is sent as 0.25, 0.25.
void FrameTest::PointAt(uint32_t frameId, uint32_t ms) {
    InContext([&] {
        MathVec2 root = {}, at = {-1, -1};
        FrameGetRootSize(&root);
        if (frameId) {
            MathVec2 size = {};
            FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
            FrameMapPoint(&at, frameId, {size.x * 0.5f, size.y * 0.5f}, 0);
        }
        // A fraction of the root in each direction, y upward like the frames' own coordinates.
        EventMouseData data = {};
        data.button = EVENT_NO_BUTTON;
        data.x = at.x / root.x;
        data.y = at.y / root.y;
        const EventHdr hdr = {0, EVENT_MOUSE_MOVE, sizeof data, nullptr, nullptr};
        // Handed straight to the frames' mouse handler and not queued, hence the need for
        // InContext; the pass after it runs outside.
        FrameMouseOnEvent(&hdr, &data);
    });
    RunPass(ms);
}

uint32_t FrameTest::Create(uint32_t parent, uint32_t style, uint32_t code, const wchar* name, unsigned cls,
                           uintptr_t createParam) {
    return FrameCreate(parent, style, code, PROCS[cls], createParam, name);
}

// One action per key: a second replaces the first, and an empty one, such as nullptr, removes it.
void FrameTest::On(uint32_t frameId, unsigned msgId, FrameAction action, unsigned cls) {
    if (action)
        s_actions[{frameId, msgId, cls}] = std::move(action);
    else
        s_actions.erase({frameId, msgId, cls});
}

// Read when the class receives CLASS_CREATE, so it has to be set before that; passing
// FRAME_TEST_CLASSES as base gives the class none.
void FrameTest::SetBase(unsigned cls, unsigned base, uint32_t flags, uintptr_t createParam) {
    s_bases[cls] = {base, flags, createParam};
}

void FrameTest::TraceSteps() {
    // Called for its side effect: it moves the mark past the earlier calls, so the first step does
    // not report them.
    DeviceLog();
    FrameTestSetStepObserver(LogSteps);
}

// Reading empties the log, so a second call gives only what was logged in between.
std::string FrameTest::Log() {
    std::string text;
    for (const std::string& entry : s_log) {
        if (!text.empty()) text += ", ";
        text += entry;
    }
    s_log.clear();
    return text;
}

void FrameTest::LogClear() {
    s_log.clear();
}

// Shares its mark with the step log: calls already reported by LogSteps do not appear here, and
// reading them here takes them from the next step.
std::string FrameTest::DeviceLog() {
    std::string text;
    for (const std::string& call : NewDeviceCalls(m_device)) {
        if (!text.empty()) text += ' ';
        text += call;
    }
    return text;
}
