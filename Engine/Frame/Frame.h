// Frame.h: the frame toolkit's public calls: the frame system, frames and their ids, class chains and
// messages, the frame tree, frame state and styles, and frame timers.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// Every call below runs on the game thread only (the thread of the interactive event context) and takes
// no lock. Frames are named by 32-bit ids; no frame has id 0, the root has id 1. A call that takes a frame
// id asserts that it is nonzero (unless it says "or 0") and that it names a live frame ("Validate(id)").

// ---- Messages -------------------------------------------------------------------------------------------

// Messages below FRAME_MSG_EX belong to the toolkit; each class numbers its own messages from FRAME_MSG_EX,
// so an id of FRAME_MSG_EX or more means something different to every class.
enum EFrameMsg : unsigned {
    FRAME_MSG_DRAW_LAYER = 1,
    FRAME_MSG_ACTIVATE = 2, // msg: 1 activated, 0 deactivated
    FRAME_MSG_CHAR = 3,
    FRAME_MSG_CLASS_CREATE = 4,     // msg: FrameClassCreate*; header all zero but msgId
    FRAME_MSG_CLASS_REGISTER = 5,   // header all zero but msgId
    FRAME_MSG_CLASS_UNREGISTER = 6, // header all zero but msgId
    FRAME_MSG_CLOSE_QUERY = 7,      // result: uint32_t*; nonzero refuses
    FRAME_MSG_CONTENT = 8,
    FRAME_MSG_CREATE = 9, // msg: uintptr_t* to the class's create parameter
    FRAME_MSG_POST_CREATE = 10,
    FRAME_MSG_DESTROY = 11,
    FRAME_MSG_ENABLE = 12, // msg: the enable argument
    FRAME_MSG_GAMEPAD_CONNECTED = 13,
    FRAME_MSG_GAMEPAD_DISCONNECTED = 14,
    FRAME_MSG_GAMEPAD_BUTTON = 15,
    FRAME_MSG_GAMEPAD_AXIS = 16,
    FRAME_MSG_GAMEPAD_DOWN = 17,
    FRAME_MSG_GAMEPAD_UP = 18,
    FRAME_MSG_GAMEPAD_TARGET = 19,
    FRAME_MSG_GAMEPAD_FLICK = 20,
    FRAME_MSG_GET_INSETS = 21,
    FRAME_MSG_HIT_TEST_CLIENT = 22,
    FRAME_MSG_HIT_TEST = 23,
    FRAME_MSG_IME_CAND_CHANGE = 24,
    FRAME_MSG_IME_CAND_CLOSE = 25,
    FRAME_MSG_IME_CAND_OPEN = 26,
    FRAME_MSG_IME_STATUS = 27, // msg: FrameMsgImeStatus*
    FRAME_MSG_IME_READING_CLOSE = 28,
    FRAME_MSG_IME_READING = 29,
    FRAME_MSG_IME_SELECTION = 30,
    FRAME_MSG_IME_COMPOSITION = 31,
    FRAME_MSG_KEY_DOWN = 32,
    FRAME_MSG_KEY_FOCUS = 33,
    FRAME_MSG_KEY_UP = 34,
    FRAME_MSG_OPACITY = 35,
    FRAME_MSG_MOUSE_DOWN = 36,
    FRAME_MSG_MOUSE_HOVER = 37,
    FRAME_MSG_DRAG_END = 38,
    FRAME_MSG_DRAG_MOVE = 39,
    FRAME_MSG_DROP = 40,
    FRAME_MSG_DRAG_HOVER = 41,
    FRAME_MSG_DRAG_QUERY = 42,
    FRAME_MSG_NC_STATE = 43,
    FRAME_MSG_MOUSE_MOVE = 44,
    FRAME_MSG_MOUSE_RELATIVE = 45,
    FRAME_MSG_MOUSE_UP = 46,
    FRAME_MSG_MOUSE_WHEEL = 47,
    FRAME_MSG_MOUSE_HWHEEL = 48,
    FRAME_MSG_NOTIFY = 49,      // to the parent; msg: FrameNotifyRecord*
    FRAME_MSG_NOTIFY_SELF = 50, // to the child; msg: FrameNotifyRecord*; result: uint32_t*, set stops
    FRAME_MSG_NC_TOGGLE = 51,
    FRAME_MSG_RECT_CHANGED = 52,
    FRAME_MSG_RENDER_3D = 53,
    FRAME_MSG_SHOW = 54, // msg: the show argument
    FRAME_MSG_LAYOUT = 55,
    FRAME_MSG_MEASURE = 56,
    FRAME_MSG_TEXT_STYLE = 57,
    FRAME_MSG_TEXT_DECODED = 58,
    FRAME_MSG_TIMER = 59, // msg: FrameMsgTimer*
    FRAME_MSG_TOUCH_CANCEL = 60,
    FRAME_MSG_TOUCH_DOWN = 61,
    FRAME_MSG_TOUCH_MOVE = 62,
    FRAME_MSG_TOUCH_UP = 63,
    FRAME_MSG_NC_MOVE_BEGIN = 64,
    FRAME_MSG_NC_MOVE_END = 65,
    FRAME_MSG_NC_SIZE_BEGIN = 66,
    FRAME_MSG_NC_SIZE_END = 67,
    FRAME_MSG_UPDATE = 68,    // broadcast; msg: FrameMsgUpdate*
    FRAME_MSG_TIME_STEP = 69, // broadcast; msg: FrameMsgTimeStep*
    FRAME_MSG_INPUT_DEVICE = 70,
    FRAME_MSG_GAMEPAD_MODE = 71,
    FRAME_MSG_GAMEPAD_BINDINGS = 72,
    FRAME_MSG_GAMEPAD_MODIFIER = 73,
    FRAME_MSG_IME_LANGUAGE = 74, // broadcast; msg: FrameMsgImeLanguage*
    FRAME_MSG_KEY_REMAP = 75,
    FRAME_MSG_LANGUAGE = 76, // broadcast; msg: FrameMsgLanguage*
    FRAME_MSG_CURSOR_SHOW = 77,
    FRAME_MSG_MOUSE_FOCUS = 78,
    FRAME_MSG_POSTED = 79,        // broadcast; msg: FrameMsgPosted*
    FRAME_MSG_OSK_DISMISSED = 80, // broadcast
    FRAME_MSG_PREPARE = 81,       // broadcast; msg: float* to the render time in seconds, at most 1
    FRAME_MSG_POST_RENDER = 82,   // broadcast
    FRAME_MSG_SCREEN_SIZE = 83,   // broadcast
    FRAME_MSG_TOOLTIP_QUERY = 84,
    FRAME_MSG_EX = 85,
};

// Notify codes below FRAME_NOTIFY_EX belong to the toolkit.
enum EFrameNotify : unsigned {
    FRAME_NOTIFY_CLOSE = 1, // lparam: uint32_t* refusal word
    FRAME_NOTIFY_CREATED = 2,
    FRAME_NOTIFY_DESTROYING = 3,
    FRAME_NOTIFY_SIZE = 4,
    FRAME_NOTIFY_MOUSE_DOWN = 5,
    FRAME_NOTIFY_TOUCH_DOWN = 6,
    FRAME_NOTIFY_EX = 7,
};

// What a frame procedure receives with every message. param points at this class's instance word, where a
// class keeps its per-frame object (pointer-sized); it is valid only during the call.
struct FrameMsgHdr {
    uint32_t frameId; // 0 in the three registry messages
    uint32_t msgId;
    uintptr_t* param;    // null in the three registry messages
    uint32_t styles;     // the frame's style word when the message was sent
    uint32_t classFlags; // this class's flags
    uint32_t reserved;   // this class's index in the chain, 0 the base; FrameCallBaseProc goes on below it
};

// A class of a frame: answers a message through result (message-specific, may be null) and its value; msg
// is a message-specific pointer or small value. Passes what it does not consume to FrameCallBaseProc.
typedef int32_t (*FrameProc)(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Flag bit of a class that has been created and may receive messages; the other 31 bits are the callers'.
constexpr uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000;

// FRAME_MSG_CLASS_CREATE: a class names its base (and the base's flags and create parameter) here.
struct FrameClassCreate {
    uint32_t parentId;         // 0 when there is no parent
    uint32_t* style;           // the frame's style word; the class may change it here
    uintptr_t createParam;     // this class's create parameter
    FrameProc baseProc;        // out: the class below, null for none
    uint32_t baseFlags;        // out: its flags, without CLASS_FLAG_DISPATCHABLE
    uintptr_t baseCreateParam; // out: its create parameter; starts as createParam
};

// FRAME_MSG_NOTIFY and FRAME_MSG_NOTIFY_SELF.
struct FrameNotifyRecord {
    uint32_t childId;
    uint32_t childCode;
    uint32_t notifyId;
    uintptr_t wparam;
    uintptr_t lparam;
};

// The record FrameSendTextMsg sends; its values belong to the receiving class.
struct FrameTextMsg {
    const wchar* text;
    uint32_t value;
    MathRect rect;
    uint32_t a, b, c;
    void* data;
    void* out;
};

struct FrameMsgTimer {
    uint32_t code;
    float elapsed; // seconds counted when the timer fired, at least its period
};
struct FrameMsgTimeStep {
    float smoothed; // seconds
    float raw;      // seconds
};
struct FrameMsgUpdate {
    float smoothed;
    float raw;
    uint64_t* renderResult; // the render event's result, which the subscribers may set
};
struct FrameMsgPosted {
    uint32_t type;
    uint32_t source;
    uint32_t bytes;
    const void* data; // bytes bytes, valid during the broadcast
};
struct FrameMsgImeStatus {
    uint32_t status;
    uint32_t language;
};
struct FrameMsgImeLanguage {
    uint32_t previous;
    uint32_t language;
};
struct FrameMsgLanguage {
    uint32_t language;
    uint32_t flag; // bit 1 of FrameSetLanguage's flags, as 0 or 1
};

// ---- Styles and state -------------------------------------------------------------------------------------

// Style bits the toolkit reads; every other bit belongs to the frame's classes.
enum : uint32_t {
    FRAME_STYLE_HIDDEN = 0x1,   // created hidden
    FRAME_STYLE_DISABLED = 0x2, // created disabled
    FRAME_STYLE_EPHEMERAL = 0x8,
    FRAME_STYLE_MODAL = 0x10,
    FRAME_STYLE_POPUP = 0x20,
    FRAME_STYLE_3D = 0x40,
    FRAME_STYLE_FILL_PARENT = 0x80,
    FRAME_STYLE_LAYOUT_PARENT = 0x100,
    FRAME_STYLE_SIZES_PARENT = 0x200,
    FRAME_STYLE_OVERLAY = 0x400,
};

// State bits.
enum : uint32_t {
    FRAME_STATE_SCROLLED = 0x1,
    FRAME_STATE_CLIPPED = 0x2,
    FRAME_STATE_CREATED = 0x4,
    FRAME_STATE_DESTROYING = 0x8,
    FRAME_STATE_DISABLED = 0x10,
    FRAME_STATE_KEY_FOCUS = 0x20,
    FRAME_STATE_MOUSE_FOCUS = 0x40,
    FRAME_STATE_DRAG_HOVER = 0x80,
    FRAME_STATE_HIDDEN = 0x200,
    FRAME_STATE_OWN_OPACITY = 0x400,
    FRAME_STATE_LAID_OUT = 0x800,
    FRAME_STATE_NO_RENDER_3D = 0x1000,
    FRAME_STATE_LAYOUT_PENDING = 0x2000,
    FRAME_STATE_INTERFACE = 0x4000,
    FRAME_STATE_MOVING = 0x8000,
    FRAME_STATE_SIZING = 0x10000,
    FRAME_STATE_TRANSPARENT = 0x20000,
    FRAME_STATE_INITIAL = 0x4100,
    FRAME_STATE_INVISIBLE = FRAME_STATE_CLIPPED | FRAME_STATE_HIDDEN | FRAME_STATE_TRANSPARENT,
};

// ---- The frame system -----------------------------------------------------------------------------------

// Starts the toolkit on device (kept referenced until shutdown) inside the active event context: registers
// its event handlers there and creates the root. Asserts "!s_initialized" and "device".
void FrameSystemInit(HGrDevice device);
// Destroys every frame and ends the toolkit; nothing when it is not started.
void FrameSystemShutdown();

// Creates a frame under parentId (0: the root) and returns its id. proc (null: no class) and createParam
// build its class chain; name (null: none) registers it for lookups by name under its parent.
uint32_t FrameCreate(uint32_t parentId, uint32_t style, uint32_t childCode, FrameProc proc,
                     uintptr_t createParam, const wchar* name);
// Destroys the frame and its subtree, children before parents; nothing when the id is no longer valid.
void FrameDestroy(uint32_t frameId);
// Destroys every child of the frame, last created first; nothing when the id is no longer valid.
void FrameDestroyChildren(uint32_t frameId);
// 1 when the id names a live frame, else 0; never asserts.
unsigned FrameIsValid(uint32_t frameId);

// Frame units per screen pixel (1 / UI scale).
float FrameGetPixelSize();
// length rounded up to whole pixels (a hundredth of a pixel of slack).
float FrameRoundToPixels(float length);
// Each edge of rect rounded up as FrameRoundToPixels does; returns out.
MathRect* FrameSnapRect(MathRect* out, const MathRect& rect);
// Each coordinate rounded to the nearest whole pixel; returns out.
MathVec2* FrameSnapPoint(MathVec2* out, const MathVec2& point);
// point divided by the root size (0..1 across the root); returns out.
MathVec2* FrameScreenToUnit(MathVec2* out, const MathVec2& point);

// Display DPI scaling on or off, and a DPI to use instead of the display's (0: the display's). A change
// recomputes the root size and resets every frame's rectangles.
void FrameSetDpiScaling(unsigned enabled, unsigned overrideDpi);
// Unless flags bit 0 is set, the language becomes the font family and the root size is recomputed; then
// broadcasts FRAME_MSG_LANGUAGE {language, flags bit 1}.
void FrameSetLanguage(uint32_t language, uint32_t flags);
// The UI scale preference as a font step; recomputes the root size.
void FrameSetUiScale(int32_t step);
int32_t FrameGetUiScale(); // the step last given to FrameSetUiScale
// Enlarges text by bias font steps without enlarging the layout; a change resets every frame's rectangles.
void FrameSetFontStepBias(int32_t bias);

// ---- Messages and class chains ----------------------------------------------------------------------------

// Sends msgId (FRAME_MSG_EX or more, asserted) to the frame's top dispatchable class; its answer, or 0 when
// the frame has no class ready.
int32_t FrameSendMsg(uint32_t frameId, unsigned msgId, uintptr_t msg, void* result);
// Sends msgId (FRAME_MSG_EX or more) with a FrameTextMsg built from the arguments; text is asserted.
int32_t FrameSendTextMsg(uint32_t frameId, unsigned msgId, const wchar* text, uint32_t value,
                         const MathRect& rect, uint32_t a, uint32_t b, uint32_t c, void* data, void* out);
// Sends msgId (FRAME_MSG_EX or more) to every frame subscribed to it, in the order they subscribed.
void FrameBroadcastMsg(unsigned msgId, uintptr_t msg, void* result);
// Subscribes the frame to broadcasts of msgId; a second subscription is a no-op.
void FrameSubscribeMsg(uint32_t frameId, unsigned msgId);
// Ends the subscription; nothing when there is none.
void FrameUnsubscribeMsg(uint32_t frameId, unsigned msgId);
// Tells the child itself (FRAME_MSG_NOTIFY_SELF) and then, unless it set the result word or went away, its
// parent (FRAME_MSG_NOTIFY); the parent's answer, else 0. 0 for the root. notifyId >= FRAME_NOTIFY_EX.
int32_t FrameNotify(uint32_t childId, unsigned notifyId, uintptr_t wparam, uintptr_t lparam);
// From inside a frame procedure: the message to the next lower class that has a procedure; 0 when there
// is none, when the frame is gone, and for FRAME_MSG_CREATE and FRAME_MSG_DESTROY.
int32_t FrameCallBaseProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Puts proc on top of the chain (created at once, without a base of its own); returns its index.
unsigned FrameAddClass(uint32_t frameId, FrameProc proc, uint32_t flags);
// Replaces the class at index, whose instance word must be 0: the old one gets FRAME_MSG_DESTROY, proc (may
// be null) FRAME_MSG_CREATE; returns the answer to the latter, 0 for null.
int32_t FrameSetClass(uint32_t frameId, unsigned index, FrameProc proc, uint32_t flags);
// Drops the top class (index must be the top's) without a message.
void FrameRemoveClass(uint32_t frameId, unsigned index);
// flags := set | (flags & ~clear) for every class of the chain whose procedure is proc.
void FrameSetClassFlags(uint32_t frameId, FrameProc proc, uint32_t set, uint32_t clear);
// 1 when a class of the chain has proc, else 0.
unsigned FrameHasClass(uint32_t frameId, FrameProc proc);
// The child code given at creation.
uint32_t FrameGetChildCode(uint32_t frameId);

// ---- The frame tree ---------------------------------------------------------------------------------------

// Relations of FrameGetRelated.
enum EFrameRelation : unsigned {
    FRAME_REL_DEPTH_FIRST = 0,
    FRAME_REL_CHILD_FIRST = 1,
    FRAME_REL_DEPTH_NEXT = 2, // needs a reference frame
    FRAME_REL_CHILD_LAST = 3,
    FRAME_REL_DEPTH_PREV = 4, // needs a reference frame
    FRAME_REL_CHILD_NEXT = 5, // needs a reference frame
    FRAME_REL_CHILD_PREV = 6, // needs a reference frame
    FRAME_REL_DEPTH_LAST = 7,
};

// The earliest created live child of frameId (0: the root) with childCode; 0 when none.
uint32_t FrameGetChild(uint32_t frameId, uint32_t childCode);
// The parent's id; 0 for the root.
uint32_t FrameGetParent(uint32_t frameId);
// A child of frameId by relation, from the reference child fromFrameId (0: none) where the relation needs
// one; 0 when there is none.
uint32_t FrameGetRelated(uint32_t frameId, unsigned relation, uint32_t fromFrameId);
// 1 when frameId is otherId or one of its ancestors; 0 otherwise and when otherId is 0.
unsigned FrameIsAncestor(uint32_t frameId, uint32_t otherId);
// Moves the frame among its siblings' drawing order: ascending layers, equal layers in insertion order.
void FrameSetDepthLayer(uint32_t frameId, int32_t layer);
// where 0: right after the sibling (0: first); where 1: right before it (0: last); other values nothing.
void FrameReorder(uint32_t frameId, unsigned where, uint32_t siblingId);
// Brings the popup that holds the frame in front of the other popups (behind the tooltip).
void FrameActivate(uint32_t frameId);

// ---- Frame state ------------------------------------------------------------------------------------------

// Shows (nonzero) or hides the frame, with FRAME_MSG_SHOW carrying show; nothing when already so.
void FrameShow(uint32_t frameId, unsigned show);
void FrameShowIfAny(uint32_t frameId, unsigned show); // as FrameShow; 0 is ignored
// Enables (nonzero) or disables the frame, with FRAME_MSG_ENABLE carrying enable; nothing when already so.
void FrameEnable(uint32_t frameId, unsigned enable);
// Asks the frame (FRAME_MSG_CLOSE_QUERY) and its parent (FRAME_NOTIFY_CLOSE), then destroys it unless one
// of them refused.
void FrameClose(uint32_t frameId);
unsigned FrameIsShown(uint32_t frameId);   // 1 when its own hidden bit is clear
unsigned FrameIsVisible(uint32_t frameId); // 1 when neither it nor an ancestor is invisible
unsigned FrameIsEnabled(uint32_t frameId); // 1 when its own disabled bit is clear
// 1 when no frame from it up to its popup, overlay or the root is disabled.
unsigned FrameIsEnabledInTree(uint32_t frameId);
unsigned FrameIsDestroying(uint32_t frameId);              // nonzero once its destruction began
unsigned FrameHasKeyFocus(uint32_t frameId);               // nonzero while it holds the key focus
unsigned FrameHasMouseFocus(uint32_t frameId);             // nonzero while the mouse is over it
uint32_t FrameTestStyles(uint32_t frameId, uint32_t mask); // style & mask
void FrameSetOwnOpacity(uint32_t frameId, unsigned on);
void FrameEnableRender3D(uint32_t frameId, unsigned enable);
void FrameSetCacheExclude(uint32_t frameId, unsigned exclude);
// One step up (show) or down (0) of the interface-hiding count; FRAME_STATE_INTERFACE frames are drawn
// while it is 0 or more.
void FrameShowInterface(unsigned show);
unsigned FrameIsInterfaceShown(); // 1 while the count is 0 or more
void FrameSetUserData(uint32_t frameId, uint32_t value);
uint32_t FrameGetUserData(uint32_t frameId);

// ---- Frame timers -----------------------------------------------------------------------------------------

// Sends the frame FRAME_MSG_TIMER {code, elapsed} once seconds (finite, >= 0, asserted) of raw frame time
// have been counted. Timers never replace one another; they go with their frame.
void FrameSetTimer(uint32_t frameId, uint32_t code, float seconds);
// Removes every timer of the frame with code.
void FrameKillTimer(uint32_t frameId, uint32_t code);
