// Frame.h: the frame toolkit's public calls: the frame system, frames and their ids, class chains and
// messages, the frame tree, frame state and styles, frame timers, rectangles and layout, fonts and text
// styles, and forms.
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

// ---- Styles and state -----------------------------------------------------------------------------------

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
    FRAME_STATE_HIDDEN_ALT = 0x40000, // FrameShowAlt's hidden bit, kept apart from FrameShow's
    FRAME_STATE_INITIAL = 0x4100,
    FRAME_STATE_INVISIBLE =
        FRAME_STATE_CLIPPED | FRAME_STATE_HIDDEN | FRAME_STATE_TRANSPARENT | FRAME_STATE_HIDDEN_ALT,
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
// The handheld layout (a screen held in the hands) on for a nonzero flag, off for 0; kept as given.
void FrameSetHandheldLayout(uint32_t handheld);
// Enlarges text by bias font steps without enlarging the layout; a change resets every frame's rectangles.
void FrameSetFontStepBias(int32_t bias);

// ---- Messages and class chains --------------------------------------------------------------------------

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

// ---- The frame tree -------------------------------------------------------------------------------------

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

// ---- Frame state ----------------------------------------------------------------------------------------

// Shows (nonzero) or hides the frame, with FRAME_MSG_SHOW carrying show; nothing when already so.
void FrameShow(uint32_t frameId, unsigned show);
void FrameShowIfAny(uint32_t frameId, unsigned show); // as FrameShow; 0 is ignored
// The same over a second hidden bit that FrameShow leaves alone: the frame is visible only while both are
// clear. A frame id of 0 is ignored; FRAME_MSG_SHOW {show} is sent only when the bit flips.
void FrameShowAlt(uint32_t frameId, unsigned show);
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

// ---- Frame timers ---------------------------------------------------------------------------------------

// Sends the frame FRAME_MSG_TIMER {code, elapsed} once seconds (finite, >= 0, asserted) of raw frame time
// have been counted. Timers never replace one another; they go with their frame.
void FrameSetTimer(uint32_t frameId, uint32_t code, float seconds);
// Removes every timer of the frame with code.
void FrameKillTimer(uint32_t frameId, uint32_t code);

// ---- Rectangles and margins -----------------------------------------------------------------------------
// Frame units are floats with the origin at the bottom-left corner of the screen and y upward; a rectangle
// is {left, bottom, right, top} (MathRect x0, y0, x1, y1). The setters only queue the frame: its rectangles
// are recomputed by the layout pass of the next rendered frame, which then sends FRAME_MSG_LAYOUT and
// FRAME_MSG_RECT_CHANGED. Calls that take a required pointer assert it by its name.

// Which parent edges a frame follows (its anchor flags).
enum : uint32_t {
    FRAME_PIN_FORM = 0x1, // placed by its form control when it has one, else at (0, 0)
    FRAME_PIN_LEFT = 0x2,
    FRAME_PIN_BOTTOM = 0x4,
    FRAME_PIN_RIGHT = 0x8,
    FRAME_PIN_TOP = 0x10,
    FRAME_PIN_MARK = 0x20, // the callers' own mark: kept, never interpreted
};

// Anchor flags and the four edge values, whose meaning depends on the flags (distances from the parent's
// edges or centre). Copied unchanged by FrameSetPosition and FrameGetPosition.
struct FramePosition {
    uint32_t pinFlags;
    float left, bottom, right, top;
};

// A size in whole frame units, of which the low 16 bits are kept.
struct FrameIntSize {
    int32_t x, y;
};

// FRAME_MSG_RECT_CHANGED: the window's origin less the parent's client origin, its size, the parent's
// client size.
struct FrameMsgRectChanged {
    MathVec2 position;
    MathVec2 size;
    MathVec2 parentSize;
};
// FRAME_MSG_LAYOUT: the client size and the window rectangle relative to the client origin.
struct FrameMsgLayout {
    float width, height;
    MathRect window;
};
// FRAME_MSG_MEASURE: the available size less the insets; the class writes what it needs into *result,
// which starts at (0, 0). A dimension left 0 is taken from the frame's form, then from its layout items.
struct FrameMsgMeasure {
    float width, height;
    MathVec2* result;
};
// FRAME_MSG_HIT_TEST (point relative to the window origin, window size) and FRAME_MSG_HIT_TEST_CLIENT
// (relative to the client origin, client size). *result starts 1 when the point lies inside, else 0; the
// class may change it. FRAME_MSG_GET_INSETS: result is a MathRect* of insets {left, bottom, right, top},
// zero before the send.
struct FrameMsgHitTest {
    MathVec2 point;
    MathVec2 size;
    uint32_t* result;
};

// Places the frame at position (its bottom-left corner, relative to the parent's client origin) with size,
// anchored left and bottom.
void FrameSetRect(uint32_t frameId, const MathVec2& position, const MathVec2& size);
// The same with the given anchor flags: the edge values keep these distances as the parent changes.
void FrameSetRectAnchored(uint32_t frameId, const MathVec2& position, const MathVec2& size,
                          uint32_t pinFlags);
// Moves the frame to position keeping its size; it becomes anchored left and bottom only.
void FrameMove(uint32_t frameId, const MathVec2& position);
// Resizes keeping the anchors: the anchored edge stays, a centred frame keeps its centre, a frame anchored
// on both sides of an axis does not change on that axis. A negative length becomes 1.
void FrameSetSize(uint32_t frameId, const MathVec2& size);
void FrameSetWidth(uint32_t frameId, float width);
void FrameSetHeight(uint32_t frameId, float height);
void FrameSetPosition(uint32_t frameId, const FramePosition* position);
void FrameGetPosition(uint32_t frameId, FramePosition* position);
// Minimum and maximum size in whole units (0: the form control's minimum / no limit); the maximum binds
// only interactive resizing. Queue the frame only when a value changed.
void FrameSetMinSize(uint32_t frameId, const FrameIntSize& size);
void FrameSetMaxSize(uint32_t frameId, const FrameIntSize& size);
// The minimum size, each 0 replaced by the form control's minimum.
void FrameGetMinSize(FrameIntSize* size, uint32_t frameId);
// Scrolls the children by offset (rounded to whole units, kept within 16 bits).
void FrameSetContentOffset(uint32_t frameId, const MathVec2& offset);
// frameId or 0 (the root). Each out may be null: the window's origin less the parent's client origin, the
// window's size, the parent's client size (the root size for the root), the anchor flags.
void FrameGetGeometry(uint32_t frameId, MathVec2* position, MathVec2* size, MathVec2* parentSize,
                      uint32_t* pinFlags);
// The insets the frame's classes report (FRAME_MSG_GET_INSETS); returns out.
MathRect* FrameGetInsets(MathRect* out, uint32_t frameId);
// The rectangle that clips the frame's children and content (root coordinates); returns out.
MathRect* FrameGetClipRect(MathRect* out, uint32_t frameId);
// The root's size in frame units; returns out.
MathVec2* FrameGetRootSize(MathVec2* out);
// The size the frame needs within available (a dimension <= 0: unbounded), insets included; (0, 0) when a
// handler destroyed the frame. Returns out.
MathVec2* FrameMeasure(MathVec2* out, uint32_t frameId, const MathVec2& available);
MathVec2* FrameGetPreferredSize(MathVec2* out, uint32_t frameId); // FrameMeasure with nothing bounded
// Sends the frame FRAME_MSG_LAYOUT at the next layout pass even when its size stays.
void FrameInvalidateLayout(uint32_t frameId);
// The frame's size may have changed: tells its parent as its styles ask (FRAME_STYLE_LAYOUT_PARENT,
// FRAME_STYLE_SIZES_PARENT), notifies FRAME_NOTIFY_SIZE and queues a frame that sizes to its content.
void FrameInvalidateSize(uint32_t frameId);
// point relative to the client origin of srcFrameId (0: the root) made relative to that of dstFrameId (0:
// the root); the two must differ. Returns out.
MathVec2* FrameMapPoint(MathVec2* out, uint32_t srcFrameId, const MathVec2& point, uint32_t dstFrameId);
// Between -1..1 coordinates of the client rectangle and units from the client origin. Return out.
MathVec2* FrameNormalizedToLocal(MathVec2* out, uint32_t frameId, const MathVec2& point);
MathVec2* FrameLocalToNormalized(MathVec2* out, uint32_t frameId, const MathVec2& point);
// Perspective projection over the frame's clip rectangle for its 3D content: fov (> 0) of the perspective
// type (converted from type 0 at aspect 4:3 when nonzero), far distance zFar (> 0).
void FrameSetProjection(uint32_t frameId, float fov, float zFar, unsigned perspectiveType);

// Placement flags of the margins calls; the edge flags of FrameMarginsShrink are BOTTOM, LEFT, RIGHT, TOP.
enum : uint32_t {
    FRAME_MARGINS_BOTTOM = 0x1,
    FRAME_MARGINS_CENTER = 0x2,
    FRAME_MARGINS_LEFT = 0x4,
    FRAME_MARGINS_RIGHT = 0x8,
    FRAME_MARGINS_TOP = 0x10,
    FRAME_MARGINS_FILL_X = 0x20,
    FRAME_MARGINS_FILL_Y = 0x40,
    FRAME_MARGINS_CONSUME_X = 0x80, // take the frame's width off the margins (all of it with FILL_X)
    FRAME_MARGINS_CONSUME_Y = 0x100,
    FRAME_MARGINS_EDGE_FLAGS = 0x1d,
};
// FrameMarginsParams::inputMask bits; the mask stays below FRAME_MARGINS_INPUT_ILLEGAL_BIT_FIRST.
enum : uint32_t {
    FRAME_MARGINS_INPUT_WIDTH = 0x1,     // the width is fixed at width
    FRAME_MARGINS_INPUT_MAX_WIDTH = 0x2, // at most width
    FRAME_MARGINS_INPUT_MIN_WIDTH = 0x4, // at least width
    FRAME_MARGINS_INPUT_HEIGHT = 0x8,    // the height is fixed at height
    FRAME_MARGINS_INPUT_MAX_HEIGHT = 0x10,
    FRAME_MARGINS_INPUT_MIN_HEIGHT = 0x20,
    FRAME_MARGINS_INPUT_ILLEGAL_BIT_FIRST = 0x40,
};
struct FrameMarginsParams {
    uint32_t inputMask;
    float width;
    float height;
    MathVec2 placedPosition; // out: where the frame was placed (relative to the parent's client origin)
    MathVec2 placedSize;     // out
};

// Places the frame inside *margins (parent client coordinates) by flags, measuring it unless both sizes are
// fixed, then takes what CONSUME_X / CONSUME_Y ask off the margins. params may be null.
void FrameMarginsPlace(uint32_t frameId, uint32_t flags, MathRect* margins, FrameMarginsParams* params);
// The same without moving the frame; the size used is added to *occupiedDims.
void FrameMarginsMeasure(uint32_t frameId, uint32_t flags, MathRect* margins, MathVec2* occupiedDims,
                         FrameMarginsParams* params);
// Moves the edges of edgeFlags (at least one) inward by amount; an edge never passes the opposite one.
void FrameMarginsShrink(float amount, uint32_t edgeFlags, MathRect* margins);
// The same, adding to *occupiedDims what the margins lost.
void FrameMarginsConsume(float amount, uint32_t edgeFlags, MathRect* margins, MathVec2* occupiedDims);

// ---- Relation layout ------------------------------------------------------------------------------------

// Where a layout item puts its child: inside the frame at one of nine alignment points (IN_PARENT), or
// next to an item placed before it.
enum : uint32_t {
    FRAME_LAYOUT_ABOVE = 0x1,
    FRAME_LAYOUT_RIGHT_OF = 0x2,
    FRAME_LAYOUT_LEFT_OF = 0x4,
    FRAME_LAYOUT_BELOW = 0x8,
    FRAME_LAYOUT_BAND = 0x10,   // next to the sibling's whole row or column band
    FRAME_LAYOUT_SPACED = 0x20, // one spacing unit (the line height of text style 0) from the sibling
    FRAME_LAYOUT_ALIGN_BOTTOM = 0x40,
    FRAME_LAYOUT_ALIGN_CENTER = 0x80,
    FRAME_LAYOUT_ALIGN_LEFT = 0x100,
    FRAME_LAYOUT_ALIGN_RIGHT = 0x200,
    FRAME_LAYOUT_ALIGN_TOP = 0x400,
    FRAME_LAYOUT_IN_PARENT = 0x800,
    FRAME_LAYOUT_FILL_X = 0x10000,
    FRAME_LAYOUT_FILL_Y = 0x20000,
    FRAME_LAYOUT_MEASURE_NO_Y = 0x40000,
    FRAME_LAYOUT_MEASURE_NO_X = 0x80000,
    FRAME_LAYOUT_MATCH_SIBLING = 0x100000,
    FRAME_LAYOUT_MAX_SIBLING = 0x200000,
    FRAME_LAYOUT_MIN_SIBLING = 0x400000,
    FRAME_LAYOUT_MAX_SIZE = 0x800000,
    FRAME_LAYOUT_MIN_SIZE = 0x1000000,
    FRAME_LAYOUT_OFFSET = 0x2000000,
    FRAME_LAYOUT_SKIP_HIDDEN = 0x4000000, // an invisible child takes no room
};
// The sibling reference that names the item placed just before.
constexpr uint32_t FRAME_LAYOUT_PREVIOUS = 0xFFFFFFFF;

// Appends an item placing the child of childCode (the first item is always IN_PARENT); re-evaluates the
// frame's size and queues it for layout.
void FrameLayoutAdd(uint32_t frameId, uint32_t childCode, uint32_t flags, uint32_t siblingReference);

// ---- Fonts and text styles ------------------------------------------------------------------------------

// One glyph file's characters.
struct FrameFontRange {
    uint32_t first, last;
};

// Registers the font of (family, step, sizeIndex), once, at start-up: flag for text drawing, cell extents in
// pixels (height nonzero), fileCount glyph files (names copied; a null name is an absent file) each with
// its character range, and a vertical offset in pixels. The game thread.
void FrameFontRegister(unsigned family, unsigned step, unsigned sizeIndex, uint32_t flag,
                       const GrFontDims& extents, unsigned fileCount, const wchar* const* fileNames,
                       const FrameFontRange* charRanges, int32_t offset);
// The UI scale the font table gives at the current UI-scale and display steps.
float FrameGetUiScaleFactor();

// A style argument that means the frame's own style.
constexpr int32_t FRAME_TEXT_STYLE_DEFAULT = -1;
// Registers text style style (>= 0): font size index, font flags, colour (ARGB, alpha nonzero) and the tag
// marked-up text names it by (null for none; must live as long as the program).
void FrameTextStyleRegister(int32_t style, unsigned fontSizeIndex, uint32_t styleFlags, uint32_t colour,
                            const wchar* markupTag);
// The first style whose tag equals markupTag ignoring ASCII case, or -1.
int32_t FrameTextStyleFind(const wchar* markupTag);
// The line height of style's font in frame units (style != FRAME_TEXT_STYLE_DEFAULT).
float FrameGetTextStyleHeight(int32_t style);

// ---- Text layout ----------------------------------------------------------------------------------------
// Text is laid out in a box (frame units, y up) line by line: lines break at spaces and line feeds, and
// between East Asian characters except before closing and after opening punctuation; a word wider than the
// box is cut where the width runs out. A pen carries the end of one text on to the next call.

template <class T> class TArray;

// Layout flags. Without CENTER_X or RIGHT lines start at the box's left; without CENTER_Y or BOTTOM the
// first line starts at the box's top.
enum : uint32_t {
    FRAME_TEXT_CENTER_X = 0x1,
    FRAME_TEXT_RIGHT = 0x2,
    FRAME_TEXT_CENTER_Y = 0x4,
    FRAME_TEXT_BOTTOM = 0x8,
    FRAME_TEXT_SINGLE_LINE = 0x10, // no wrapping: one line of what fits
};
// FrameTextParams::flags: which of its outputs are wanted (the pointer of each must then be given).
enum : uint32_t {
    FRAME_TEXT_WANT_BOUNDS = 0x1,
    FRAME_TEXT_WANT_CHARS = 0x2,
    FRAME_TEXT_WANT_LINES = 0x4,
    FRAME_TEXT_WANT_PEN = 0x8,
};
// One laid-out line: its characters (pointing into the caller's text), its width and its rectangle.
struct FrameTextLine {
    const wchar* start;
    uint32_t chars;
    float width;
    MathRect rect;
};
// The outputs of a layout. bounds receives the union of the line rectangles; chars the characters consumed
// (those that did not fit the box's lines are not); lineData gets one record per line appended; pen is read
// and written: x the distance from the box's left edge to the end of the last line drawn, y the downward
// shift (0 or negative) of the lines used so far.
struct FrameTextParams {
    uint32_t flags; // FRAME_TEXT_WANT_...
    MathRect* bounds;
    uint32_t* chars;
    TArray<FrameTextLine>* lineData;
    MathVec2* pen;
};
// FRAME_MSG_TEXT_DECODED: the answer to FrameDecodeText; text is valid during the message only.
struct FrameMsgTextDecoded {
    uint32_t code;
    const wchar* text;
};

// The frame's text style (a new frame takes its parent's, the root 0); setting it sends FRAME_MSG_TEXT_STYLE
// with the style.
void FrameSetTextStyle(uint32_t frameId, int32_t style);
// The line height of the frame's text style in frame units.
float FrameGetTextHeight(uint32_t frameId);
// Lays out length characters of text (fewer when a 0 comes first) in box with layoutFlags, in style
// (FRAME_TEXT_STYLE_DEFAULT: the frame's), with fontFlags added to the style's and colour (ARGB; alpha 0:
// the style's). Each line's text model is appended to models (the caller owns one reference on each); the
// outputs params asks for are written. text is asserted, and params or models must be given.
void FrameTextLayout(uint32_t frameId, const wchar* text, unsigned length, const MathRect& box,
                     uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t colour,
                     FrameTextParams* params, TArray<HGrModel>* models);
// The width and height of the laid-out lines' bounds into out, (0, 0) when no line was produced; params (may
// be null) receives what it asks for. Returns out.
MathVec2* FrameMeasureText(MathVec2* out, uint32_t frameId, const wchar* text, unsigned length,
                           const MathRect& box, uint32_t layoutFlags, int32_t style, uint32_t fontFlags,
                           FrameTextParams* params);
// Has codedText (a coded string, asserted "string"; copied) decoded into display text by the text service;
// the frame receives FRAME_MSG_TEXT_DECODED {code, text} on a later pass. A request still pending for the
// same frame and code is cancelled; a destroyed frame's requests are.
void FrameDecodeText(uint32_t frameId, uint32_t code, const wchar* codedText);

// ---- Forms ----------------------------------------------------------------------------------------------
// A form is the design-time layout of a window: a design size and, per control (a child found by name or
// child code), a top-down position, size, minimum size and anchoring letters.

enum : uint32_t {
    FRAME_FORM_SCALE_NONE = 0,
    FRAME_FORM_SCALE_CONTAIN = 1, // scaled to fit the parent, centred
};
// Control flags (the letters B, L, R, T, S, H, V of a form file).
enum : uint32_t {
    FRAME_FORM_BOTTOM = 0x1,
    FRAME_FORM_LEFT = 0x2,
    FRAME_FORM_RIGHT = 0x4,
    FRAME_FORM_TOP = 0x8,
    FRAME_FORM_SCREEN = 0x10,   // against the screen, not the parent
    FRAME_FORM_CENTER_X = 0x20, // centred horizontally, offset by x
    FRAME_FORM_CENTER_Y = 0x40, // centred vertically, offset by y
};

// A control registered from code; the low 16 bits of each number are used.
struct FrameFormControl {
    uint32_t childCode;
    int32_t x, y, width, height;
    uint32_t flags; // FRAME_FORM_...
    int32_t minWidth, minHeight;
};

// Adds the forms of a form file (a text profile, one section per form). 1 when the file was read (entries
// it could not take are logged and skipped), 0 when it could not be read (logged; nothing changes).
unsigned FrameLoadFormFile(const wchar* fileName);
// Binds the form formName to frameId or 0 (the root): each child that matches a control takes it as its
// form control. Nothing when there is no such form.
void FrameApplyForm(uint32_t frameId, const wchar* formName);
// Registers a form from code unless one of that name exists (formControlCount controls, at least one), then
// applies it as FrameApplyForm does.
void FrameRegisterForm(uint32_t frameId, const wchar* formName, const FrameIntSize& formSize,
                       unsigned formControlCount, const FrameFormControl* formControls);
// The design size of the form named "SCREEN" (0, 0 when none was loaded); returns out.
FrameIntSize* FrameGetScreenDesignSize(FrameIntSize* out);

// ---- Keys -----------------------------------------------------------------------------------------------
// One frame holds the key focus. Frames may also register for keys (hot keys) or for every character; a key
// goes to the eligible candidate that wins the choice (a preferred registration, then the focus holder,
// then exact modifiers, then the frame drawn on top), and while modal frames are open only the top one
// and its descendants are eligible. A frame that got a key's press is sent its release, whatever happened
// to the focus meanwhile. Keys are OS key ids (below KEYS = 117) or any other 32-bit key the remap table
// names.

// Registration flags.
enum : uint32_t {
    FRAME_KEY_PREFERRED = 0x1,     // beats candidates without it
    FRAME_KEY_ALT = 0x2,           // Alt must be held
    FRAME_KEY_ANY_MODIFIERS = 0x4, // the modifiers are not looked at; loses ties to candidates without it
    FRAME_KEY_CTRL = 0x8,          // Ctrl must be held
    FRAME_KEY_REPEAT = 0x10,       // receives repeated presses and characters
    FRAME_KEY_SHIFT = 0x20,        // Shift must be held
    FRAME_KEY_REGISTERED = 0x40,   // on every key registration; F1 to F12 with it beat the focus holder
};
// The key of a character registration.
constexpr uint32_t FRAME_KEY_CHARS = 0xFFFFFFFF;

// FRAME_MSG_KEY_DOWN: repeat is EVENT_REPEAT (0x4000) for a repeated press. FRAME_MSG_KEY_UP: repeat is 1 for
// the key's real release and 0 for one forced by the frame's end or disabling (modifiers 0 then).
struct FrameMsgKey {
    uint32_t key; // as delivered: the remapped key when the remapping won
    uint32_t repeat;
    uint32_t modifiers; // EVENT_MOD_... after the press or release
};
// FRAME_MSG_CHAR.
struct FrameMsgChar {
    uint32_t character; // one UTF-16 unit
    uint32_t repeat;
    uint32_t modifiers;
};
// FRAME_MSG_IME_CAND_OPEN and FRAME_MSG_IME_CAND_CHANGE: the candidate record's head and its strings.
struct FrameMsgImeCandidates {
    uint32_t head[8];
    const wchar* strings;
};
// FRAME_MSG_IME_READING: the reading record's head and its text.
struct FrameMsgImeReading {
    uint32_t head[4];
    const void* text;
};
// FRAME_MSG_IME_SELECTION, in characters.
struct FrameMsgImeSelection {
    uint32_t caret, start, end;
};
// FRAME_MSG_IME_COMPOSITION: the composition head's first five words, the text, the clauses (null without).
struct FrameMsgImeComposition {
    uint32_t head[5];
    const wchar* text;
    uint32_t chars;
    const void* clauses;
    uint32_t clauseCount;
};

// Moves the key focus to frameId, or to none with 0; a frame that is not drawn is refused.
void FrameSetKeyFocus(uint32_t frameId);
uint32_t FrameGetKeyFocus(); // 0 when none
// Registers the frame for key (FRAME_KEY_REGISTERED is added to flags). Another registration of the key with
// the same flags, or with FRAME_KEY_ANY_MODIFIERS, keeps the one there; a new FRAME_KEY_ANY_MODIFIERS one
// replaces the frame's others of the key.
void FrameRegisterKey(uint32_t frameId, uint32_t key, uint32_t flags);
// Removes the frame's registrations of key whose flags (without FRAME_KEY_REGISTERED) equal flags.
void FrameUnregisterKey(uint32_t frameId, uint32_t key, uint32_t flags);
void FrameUnregisterKeys(uint32_t frameId); // all of the frame's key and character registrations
// Registers the frame for every character (replacing its character registration), or removes it.
void FrameRegisterChars(uint32_t frameId, uint32_t flags);
void FrameUnregisterChars(uint32_t frameId);
// Puts the frame at the front of the key-grab list (moving its entry there when it has one): while it is
// drawn, enabled and not outside the top modal frame, every key press goes to it, before any registration or
// the focus holder; flags as FrameRegisterKey's (FRAME_KEY_REPEAT for repeated presses). Ends with
// FrameReleaseAllKeys or the frame's destruction.
void FrameGrabAllKeys(uint32_t frameId, uint32_t flags);
void FrameReleaseAllKeys(uint32_t frameId); // a frame without a grab is ignored
// The key each OS key also stands for (count must be 117, asserted); setting broadcasts FRAME_MSG_KEY_REMAP.
// The table starts as the identity.
void FrameSetKeyRemapTable(unsigned count, const uint32_t* table);
void FrameGetKeyRemapTable(unsigned count, uint32_t* table);
// From *enumIndex on, the next OS key that stands for key: 1 with it in *osKey and *enumIndex past it; 0
// when none is left (*enumIndex is then 117).
unsigned FrameEnumOsKeys(uint32_t key, unsigned* enumIndex, uint32_t* osKey);
// Whether an OS key (below 117, asserted) is down as the events dispatched so far say, and Caps Lock's
// toggle state (any other key asserts).
unsigned FrameIsOsKeyDown(unsigned key);
unsigned FrameIsOsKeyToggled(unsigned key);

// ---- Mouse and drag -------------------------------------------------------------------------------------
// The frame under the pointer is the mouse focus. A frame that receives a button's FRAME_MSG_MOUSE_DOWN
// receives that button's moves and FRAME_MSG_MOUSE_UP wherever the pointer goes. Positions in the messages
// are relative to the receiving frame's client origin, or -1..1 across a FRAME_STYLE_3D frame's client area.

// Mouse input mask bits: which hit tests find the frame. A new frame has LEFT | MOVE.
enum : uint32_t {
    FRAME_MOUSE_LEFT = 0x1,
    FRAME_MOUSE_MIDDLE = 0x2,
    FRAME_MOUSE_RIGHT = 0x4,
    FRAME_MOUSE_DRAG = 0x8, // can be a drop target
    FRAME_MOUSE_MOVE = 0x10,
    FRAME_MOUSE_WHEEL = 0x20,
    FRAME_MOUSE_HWHEEL = 0x40,
};
// Where the input came from, and the double click (FrameMsgMouse::flags).
enum : uint32_t {
    FRAME_MOUSE_DOUBLE_CLICK = 0x1,
    FRAME_MOUSE_FROM_GAMEPAD = 0x2,
    FRAME_MOUSE_FROM_TOUCH = 0x4,
};
// The input modes of the mouse layer.
enum : unsigned {
    FRAME_INPUT_MOUSE = 0,
    FRAME_INPUT_GAMEPAD_CURSOR = 1,
    FRAME_INPUT_TOUCH = 2,
};

// FRAME_MSG_MOUSE_DOWN, _MOVE, _UP, _WHEEL, _HWHEEL and _RELATIVE (whose x, y is the motion in frame units).
struct FrameMsgMouse {
    union {
        uint32_t button; // 0 left, 1 middle, 2 right
        float amount;    // the wheels: 120 per notch
    };
    uint32_t flags; // FRAME_MOUSE_DOUBLE_CLICK, _FROM_...
    float x, y;
    uint32_t over;        // 1 when the pointer is over the receiving frame
    uint32_t buttonState; // the buttons the frame holds after this message
    uint32_t modifiers;   // EVENT_MOD_... of the last key event
};
// FRAME_MSG_DRAG_MOVE and FRAME_MSG_DRAG_END to the source (accept: the target's answer, nonzero when it
// took the drop), FRAME_MSG_DRAG_QUERY and FRAME_MSG_DROP to the target (acceptWord: set it nonzero to take
// the drop).
struct FrameMsgDrag {
    float x, y;
    uint32_t value;
    const void* data;
    int32_t accept;
    int32_t* acceptWord; // null in the source's messages
    uint32_t modifiers;
    uint32_t doubleClick;
};
// FRAME_MSG_MOUSE_FOCUS, broadcast: the new mouse focus and the old one (0 when none or gone).
struct FrameMsgMouseFocus {
    uint32_t focus;
    uint32_t previous;
};

// Starts dragging from sourceFrameId with button (ending a drag in progress). flags bit 0 clear: the drop
// happens at the button's release; set: at its next press. data (dataBytes bytes, copied when nonzero, else
// the pointer is passed on as it is) and value go with the drag messages.
void FrameDragBegin(uint32_t sourceFrameId, uint32_t button, uint32_t flags, uint32_t value, const void* data,
                    unsigned dataBytes);
void FrameDragCancel(); // ends the drag in progress without a drop
// mask := set | (mask & ~clear).
void FrameSetMouseMask(uint32_t frameId, uint32_t set, uint32_t clear);
uint32_t FrameGetMouseFocus(); // 0 when none
// Whether the mouse button (below 5, asserted) is down as the events dispatched so far say.
unsigned FrameIsMouseButtonDown(unsigned button);
// Relative mouse capture for a held button. In touch mode the primary touch's moves become relative motion
// instead when button is its slot: answers the primary touch's slot, -1 without one. 1 in gamepad-cursor
// mode, where nothing happens; else 0.
int32_t FrameCaptureMouse(uint32_t button);
// The frame under point (root units) that admits every bit of mask (touch: of touchMask in its touch mask,
// or of mouseMask when nonzero in its mouse mask; nearest: the nearest within radius), front to back,
// stopping behind the first modal frame; 0 when none. *result (asserted) gets the frame's hit-test value.
uint32_t FrameHitTestMouse(const MathVec2& point, uint32_t mask, uint32_t* result);
uint32_t FrameHitTestInput(const MathVec2& point, uint32_t touchMask, uint32_t mouseMask, uint32_t* result);
uint32_t FrameHitTestNearest(const MathVec2& point, float radius, uint32_t mask, uint32_t* result);

// ---- Cursors --------------------------------------------------------------------------------------------
// The cursor of the frame under the mouse shows (system cursor 0 for a frame without one), else the current
// system cursor; as the device's hardware cursor, or as a model drawn last where the device has none.

constexpr unsigned FRAME_CURSORS = 6;

// The frame's own cursor becomes a copy of system cursor cursor (below FRAME_CURSORS) as it is now.
void FrameSetCursor(uint32_t frameId, unsigned cursor);
// The frame's own cursor becomes the image of file filename with its hot spot (pixels from the top-left).
void FrameSetCursorArt(uint32_t frameId, const wchar* filename, const GrPixel& hotSpot);
// The frame's own cursor (a copy of system cursor 0 when it has none) takes the image of a file or a texture.
void FrameSetCursorImage(uint32_t frameId, const wchar* filename);
void FrameSetCursorTexture(uint32_t frameId, HGrTexture texture);
void FrameClearCursor(uint32_t frameId); // back to system cursor 0
// System cursor cursor (below FRAME_CURSORS) takes the image of file filename and the hot spot.
void FrameSetSystemCursorArt(unsigned cursor, const wchar* filename, const GrPixel& hotSpot);
// One step up (show nonzero) or down of the show count; the cursor shows while it is 0 or more. Answers
// whether it showed before; a change broadcasts FRAME_MSG_CURSOR_SHOW with 1 or 0 (hardware cursor only).
unsigned FrameShowCursor(unsigned show);
unsigned FrameIsCursorShown();
// The one drag frame: a popup under the root that follows the pointer, grabbed at grabOffset (frame units
// from its bottom-left corner), of size; no hit test finds it. A second one while it exists asserts.
uint32_t FrameCreateDragFrame(uint32_t style, FrameProc frameProc, uintptr_t createParam,
                              const MathVec2& size, const MathVec2& grabOffset);
void FrameDestroyDragFrame(); // closes it (its classes may refuse) and forgets it

// ---- Touch ----------------------------------------------------------------------------------------------
// A touch that lands on a frame taking touches (or on a descendant of one) belongs to that frame until it
// ends: FRAME_MSG_TOUCH_DOWN (result: a claim word; set it to keep the touch from driving the mouse), _MOVE
// and _UP or _CANCEL. The first finger down drives the mouse layer.

// Touch input mask bits. A new frame takes no touches.
enum : uint32_t {
    FRAME_TOUCH_TAKES = 0x1, // the frame takes touches
    FRAME_TOUCH_MULTI = 0x2, // and further ones while it owns one
};
// The touch messages.
struct FrameMsgTouch {
    uint32_t slot;
    uint32_t reserved;
    float x, y;
    uint32_t value;      // down 1; move 1 while over the owner, else 0; up and cancel 0
    uint32_t delegated;  // 1 when the frame took the touch for a descendant under the finger
    uint32_t touchState; // the slots the frame owns after this message, a bit each
};

// mask := set | (mask & ~clear).
void FrameSetTouchMask(uint32_t frameId, uint32_t set, uint32_t clear);
// When slot is the primary touch's, it stops driving the mouse: the mouse's press is cancelled.
void FrameReleaseTouch(uint32_t slot);
// The factor on the primary touch's motion while it drags (at least 0.01).
void FrameSetTouchDragScale(float scale);

// ---- Gamepad --------------------------------------------------------------------------------------------
// Gamepad buttons become actions (activate, back, the four directions) offered to frames, and through a
// binding table with three modifier levels key presses with tap and hold variants; in cursor mode the left
// stick drives an on-screen cursor that stands in for the mouse, and flicks or the pad's directions jump it
// to the best frame in that direction. The calls marked G do nothing (and answer 0) until
// FrameEnableGamepadSupport.

// Gamepad flags of a frame.
enum : uint32_t {
    FRAME_GAMEPAD_BUTTONS = 0x1,     // gets FRAME_MSG_GAMEPAD_BUTTON as the key focus or in the gamepad focus
    FRAME_GAMEPAD_AXES = 0x2,        // is offered FRAME_MSG_GAMEPAD_AXIS
    FRAME_GAMEPAD_DOWN_UP = 0x4,     // is offered FRAME_MSG_GAMEPAD_DOWN and _UP
    FRAME_GAMEPAD_FOCUSABLE = 0x8,   // can be the gamepad focus
    FRAME_GAMEPAD_NAV_TARGET = 0x10, // a target of direction navigation (with mouse mask LEFT or MOVE)
    FRAME_GAMEPAD_SNAP = 0x20,       // the cursor snaps onto it when it is small
    FRAME_GAMEPAD_NAV_CONTAINER = 0x40, // direction navigation searches among its children
    FRAME_GAMEPAD_FLICK = 0x80,         // gets FRAME_MSG_GAMEPAD_FLICK while under the cursor
};
constexpr unsigned GAMEPAD_BUTTON_COUNT = 21;     // button numbers are the gamepad's button bits
constexpr unsigned GAMEPAD_AXIS_COUNT = 6;        // axis bindings per modifier
constexpr unsigned OS_GAMEPAD_MODIFIER_COUNT = 3; // modifier levels
constexpr unsigned FRAME_GAMEPAD_MODIFIER_NONE = 0;

// One button's binding: the key it presses, or a key for a tap (released within 250 ms) and one for a hold.
struct FrameGamepadBinding {
    uint32_t key, tapKey, holdKey;
};
// A gamepad focus frame's own binding of a button (modifier 0).
struct FrameGamepadOverride {
    uint32_t button, key;
};
// FrameFindGamepadBinding's position and answer; start it zeroed.
struct FrameGamepadBindingDesc {
    uint32_t key;                    // out: the key found
    uint32_t button, modifier, slot; // slot 0 key, 1 tap key, 2 hold key
};
// FRAME_MSG_GAMEPAD_BUTTON (action 1 activate, 2 back, 3 left, 4 right, 5 up, 6 down), _AXIS, _DOWN and _UP;
// each has a result word (uint32_t*): set it to take the input.
struct FrameMsgGamepadButton {
    uint32_t gamepad, action, reserved;
};
struct FrameMsgGamepadAxis {
    uint32_t gamepad, binding;
    float x, y;
};
struct FrameMsgGamepadPress {
    uint32_t gamepad, button;
};
// FRAME_MSG_GAMEPAD_FLICK: the cursor's hot spot in the frame's coordinates and the unit direction; result
// word (uint32_t*): set it to take the flick.
struct FrameMsgGamepadFlick {
    float x, y, dx, dy;
};
// FRAME_MSG_GAMEPAD_TARGET: msg is a MathVec2* (the hot spot in the frame's coordinates), result this record.
// A frame answers with a point (its coordinates), or names a frame inside it to ask instead, or aborts.
struct FrameGamepadTarget {
    uint32_t frameId;       // a frame to ask instead, 0 none
    float x, y;             // GAMEPAD_TARGET_NONE: no point
    uint32_t abort;         // nonzero: the cursor stays
    uint32_t ancestorQuery; // 1 when asked as an ancestor of a frame whose point lies outside its clip
    uint32_t taken;         // bit 0: the ancestor takes the query
};
constexpr float GAMEPAD_TARGET_NONE = 100000.0f;
// FRAME_MSG_GAMEPAD_MODIFIER, broadcast.
struct FrameMsgGamepadModifier {
    uint32_t modifier, pressed;
};
// FRAME_MSG_INPUT_DEVICE, broadcast.
struct FrameMsgInputDevice {
    int32_t gamepad; // the gamepad in use, -1 for keyboard and mouse
    uint32_t inUse;  // 1 gamepad, 0 keyboard and mouse
};
// FRAME_MSG_GAMEPAD_CONNECTED and _DISCONNECTED carry the gamepad's number as msg; FRAME_MSG_GAMEPAD_MODE
// carries 1 (cursor mode on) or 0; FRAME_MSG_GAMEPAD_BINDINGS carries nothing.

void FrameEnableGamepadSupport(); // once; never undone
// The player's gamepad switch (on until first called): 0 leaves gamepad navigation (the keys its held
// buttons pressed are released, keyboard and mouse become the input device) and drops gamepad buttons and
// sticks until it is switched on again; connections are still broadcast.
void FrameGamepadSetActive(uint32_t enabled);
// The last input came from the gamepad (inUse nonzero, its number) or from keyboard and mouse: hides the
// tooltip when the gamepad takes over and broadcasts FRAME_MSG_INPUT_DEVICE on a change.
void FrameSetInputDevice(unsigned inUse, int32_t gamepad);
int32_t FrameGetGamepadIndex();  // the gamepad in use, -1 when none
unsigned FrameIsGamepadActive(); // 1 while the gamepad is the input device in use
// G: flags := (flags | set) & ~clear.
void FrameSetGamepadFlags(uint32_t frameId, uint32_t set, uint32_t clear);
// G: the frame's binding overrides while it is the gamepad focus (count pairs; the array stays the caller's
// and must live as long as the frame or the next call).
void FrameGamepadInit(uint32_t frameId, unsigned count, const FrameGamepadOverride* array);
// G: the frame's tolerance in frame units for direction navigation.
void FrameGamepadSetValue(uint32_t frameId, float value);
// G: the frame joins the gamepad list (at its end) that button, axis and down/up offers walk.
void FrameGamepadLink(uint32_t frameId);
// G: the frame uses the gamepad cursor (cursor mode may turn on), and stops using it.
void FrameGamepadEnable(uint32_t frameId);
void FrameGamepadUpdate(uint32_t frameId);
// G: one modifier's 21 button bindings and 6 axis bindings (counts asserted; copied).
void FrameSetGamepadBindings(unsigned modifier, unsigned buttonsCount, const FrameGamepadBinding* buttons,
                             unsigned axisCount, const uint32_t* axes);
// The keys of modifiers 0, 1 and 2 (count 3, asserted); keys 1 and 2 hold their modifiers.
void FrameSetGamepadModifierKeys(unsigned modifierKeyCount, const uint32_t* keys);
uint32_t FrameGetGamepadModifierKey(unsigned modifier); // modifier 1 or 2 (asserted)
unsigned FrameIsGamepadModifierHeld(unsigned modifier); // 1 for modifier 0; else whether it is in force
// From desc's position on, the next binding slot of key (modifier, then button, then slot): 1 with the
// position left on it (step past it to go on), else 0 with desc->key 0. desc asserted.
unsigned FrameFindGamepadBinding(uint32_t key, FrameGamepadBindingDesc* desc);
// Nonzero: a modifier key latches its modifier until pressed again; 0 releases every held modifier.
void FrameSetGamepadHoldModifiers(uint32_t value);
// G: flips the option that keeps cursor mode on without a cursor user.
void FrameToggleGamepadOption();
// The image control the cursor and its overlay are made of: the control library registers its frame
// procedure and its image setters (from a texture, and from a material with the frame's size, the part of
// the texture shown and its top-left) before main runs, since the toolkit below it cannot name a control.
struct FrameImageControl {
    FrameProc proc;
    void (*setImage)(uint32_t frameId, HGrTexture texture, const MathVec2& uvMin, const MathVec2& uvMax,
                     const MathVec2& size);
    void (*setMaterial)(uint32_t frameId, HGrMaterial material, const MathVec2& size, const MathVec2& extent,
                        const MathVec2& origin);
};
void FrameRegisterImageControl(const FrameImageControl& control);
// G: the cursor: its texture file (null: none), size and hot spot (pixels from its top-left, in frame
// units), and the size of the cursor-image overlay in its top-right corner (> 0, asserted). A texture file
// while no image control is registered asserts.
void FrameSetGamepadCursor(const wchar* textureFile, const MathVec2& size, const MathVec2& hotSpot,
                           float overlaySize);
// G: flick threshold (stick magnitude), flick time (seconds), snap area (frame units squared); the first two
// become 0 when negative. Defaults 0.8, 0.3, 10000.
void FrameSetGamepadTuning(float flickThreshold, float flickTime, float snapArea);
// G: cursor speed and acceleration (each 0 when negative). Defaults 1.0 and 0.
void FrameSetGamepadTuning2(float speed, float acceleration);
// G: the stick's dead zones on x and y. Defaults 0.05.
void FrameSetGamepadPoint(const MathVec2& deadZones);
// G: in cursor mode, puts the cursor's hot spot at point (root units).
void FrameSetGamepadCursorPosition(const MathVec2& point);

// ---- Tooltips -------------------------------------------------------------------------------------------
// A frame's tooltip is a frame created (as a popup under the root that no hit test finds) while the pointer
// is over the frame, and placed by an anchor point on the frame and an alignment point on the tooltip.

// Anchor and alignment flags: horizontal LEFT or RIGHT (neither: the centre), vertical BOTTOM or TOP
// (neither: the middle).
enum : uint32_t {
    FRAME_TIP_BOTTOM = 0x1,
    FRAME_TIP_LEFT = 0x2,
    FRAME_TIP_RIGHT = 0x4,
    FRAME_TIP_TOP = 0x8,
};
// FRAME_MSG_TOOLTIP_QUERY, broadcast before a tooltip is shown: set *cancel to keep it hidden.
struct FrameMsgTooltipQuery {
    uint32_t ownerId;
    FrameProc frameProc;
    uintptr_t createParam;
    uint32_t* cancel;
};

// The frame's tooltip: a frame of style (plus FRAME_STYLE_POPUP) and frameProc (asserted), created with
// createParam; with createBytes nonzero, createParam points at that many bytes, which are copied (and the
// copy's address is passed). An active tooltip is shown again at once.
void FrameSetTooltip(uint32_t frameId, uint32_t style, FrameProc frameProc, uintptr_t createParam,
                     unsigned createBytes);
// Where the tooltip goes: its alignFlags point on the frame's anchorFlags point, plus offset. The default is
// its bottom-left corner on the frame's top-right corner.
void FrameSetTooltipPlacement(uint32_t frameId, uint32_t anchorFlags, uint32_t alignFlags,
                              const MathVec2& offset);
// Forgets the tooltip (its placement stays); a shown one goes.
void FrameClearTooltip(uint32_t frameId);
unsigned FrameHasTooltip(uint32_t frameId); // 1 when the frame has a tooltip

// ---- Non-client area ------------------------------------------------------------------------------------
// A window-like frame's title and hotkey label, decoded from coded strings by the text service, and the
// dragging and resizing by its caption, edges and corners (the elements its hit test reports).

// Non-client elements.
enum : uint32_t {
    FRAME_NC_NONE = 0,
    FRAME_NC_CLIENT = 1,
    FRAME_NC_CLOSE = 2,
    FRAME_NC_TOP_LEFT = 4,
    FRAME_NC_TOP_RIGHT = 5,
    FRAME_NC_BOTTOM_RIGHT = 6,
    FRAME_NC_BOTTOM_LEFT = 7,
    FRAME_NC_TOP = 8,
    FRAME_NC_RIGHT = 9,
    FRAME_NC_BOTTOM = 10,
    FRAME_NC_LEFT = 11,
    FRAME_NC_CAPTION = 12,
    FRAME_NC_TOGGLE = 13,
};
// FRAME_MSG_NC_STATE: the pressed and the hovered element changed; mask has bit (1 << id) for the old and new
// id of each that changed.
struct FrameMsgNcState {
    uint32_t flags; // FRAME_MOUSE_FROM_... of the input
    uint32_t mask;
    uint32_t clickElement, trackElement;
};
// FRAME_MSG_NC_TOGGLE: the toggle box was released; state is the new FRAME_PIN_MARK bit (0 or 1).
struct FrameMsgNcToggle {
    uint32_t frameId, state;
};

// Store a coded title / hotkey text (0-terminated, asserted "encodedTitle" / "encodedHotkey", copied) and
// have it decoded; the frame's texts are redrawn when the decoded text arrives.
void FrameSetTitle(uint32_t frameId, const wchar* encodedTitle);
void FrameSetHotkeyText(uint32_t frameId, const wchar* encodedHotkey);
// The decoded text; empty until it arrives and for a frame without one. Valid until the text changes or
// the frame goes.
const wchar* FrameGetTitle(uint32_t frameId);
const wchar* FrameGetHotkeyText(uint32_t frameId);

// ---- Content layers and frame models --------------------------------------------------------------------
// A frame shows graphics-core models in FRAME_CONTENT_LAYERS layers. Layers 0 to 3 and 9 are clipped by the
// parent's clip rectangle, 4 to 8 by the frame's own; layer 0 is the background; layer 7 shows only on the
// key-focus frame, blinking. Setters mark layers invalid; once per rendered frame each marked frame is
// asked (FRAME_MSG_CONTENT) to add fresh models to exactly those layers, and models can be added only then.
// Rectangles given to the add calls are in client coordinates and are rounded up to whole pixels.

constexpr unsigned FRAME_CONTENT_LAYERS = 10;

// An image list (below).
HANDLE_DECLARE(HFrameImageList);

// FRAME_MSG_CONTENT: the layers to fill, the client size, the client rectangle (0, 0, width, height) and the
// window rectangle in client coordinates, and the non-client elements pressed and tracked (0 unless the
// frame is the one tracked).
struct FrameMsgContent {
    uint32_t layerMask;
    float width, height;
    MathRect client;
    MathRect window;
    uint32_t ncClick, ncTrack;
};
// FRAME_MSG_DRAW_LAYER: what to draw (kind 0: the background; kind and value belong to the class), over
// rect (client coordinates), into layer; outModel, when not null, receives the model (one reference).
struct FrameMsgDrawLayer {
    uint32_t kind;
    uint32_t value;
    MathRect rect;
    uint32_t layer;
    HGrModel* outModel;
};
// FRAME_MSG_RENDER_3D: the render time in seconds and the viewport in device units (0..1, y up).
struct FrameMsgRender3D {
    float elapsed;
    MathRect viewport;
};
// FRAME_MSG_OPACITY, to a frame with FRAME_STATE_OWN_OPACITY: the opacity it is to apply itself (0..1).
struct FrameMsgOpacity {
    float opacity;
};

// FrameFadeOpacity flags.
enum : uint32_t {
    FRAME_FADE_DESTROY = 0x1,     // destroy the frame when the fade ends
    FRAME_FADE_FOCUS = 0x2,       // give it the key focus when the fade ends
    FRAME_FADE_FROM_SOURCE = 0x4, // start from sourceOpacity instead of the current opacity
};

// The toolkit's default frame procedure, the bottom class of every control: answers FRAME_MSG_DRAW_LAYER
// with a flat quad in the layer's colour (layer 0 opaque black, 8 and 9 translucent black).
int32_t FrameDefProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Marks every layer / the layers of layerMask (nonzero) of the frame for the next content update.
void FrameContentInvalidate(uint32_t frameId);
void FrameContentInvalidateLayers(uint32_t frameId, uint32_t layerMask);
// Adds modelCount models to layer (< FRAME_CONTENT_LAYERS), each with a reference of its own; only while
// the frame's FRAME_MSG_CONTENT or FRAME_MSG_DRAW_LAYER for that layer is handled.
void FrameContentAddModels(uint32_t frameId, unsigned modelCount, const HGrModel* models, unsigned layer);
// Each of the calls below builds one model and adds it to layer as FrameContentAddModels does; with
// outModel (may be null) the caller also receives the model with a reference of its own.
// Image index of imgList.
void FrameContentAddImage(uint32_t frameId, const MathRect& rect, HFrameImageList imgList, unsigned index,
                          unsigned layer, HGrModel* outModel);
// material with texture coordinates from uvOrigin (left, top) to uvEnd (right, bottom).
void FrameContentAddMaterial(uint32_t frameId, const MathRect& rect, HGrMaterial material,
                             const MathVec2& uvOrigin, const MathVec2& uvEnd, unsigned layer,
                             HGrModel* outModel);
// The pixel rectangle (from the top-left) of an art file whose dimensions are powers of two, x >= y. An
// empty rect adds nothing (*outModel is then null).
void FrameContentAddArt(uint32_t frameId, const MathRect& rect, const wchar* artFilename,
                        const GrImageDims& artDims, const GrPixel& pixelOrigin, const GrImageDims& pixelSize,
                        uint32_t blend, uint32_t flags, unsigned layer, HGrModel* outModel);
// A nine-slice of an art file with corners of a third of the art (Grid) or of corners {left, bottom, right,
// top} in art pixels (GridEx).
void FrameContentAddArtGrid(uint32_t frameId, const MathRect& rect, const wchar* artFilename,
                            const GrImageDims& artDims, uint32_t blend, uint32_t flags, unsigned layer,
                            HGrModel* outModel);
void FrameContentAddArtGridEx(uint32_t frameId, const MathRect& rect, const MathRect& corners,
                              const wchar* artFilename, const GrImageDims& artDims, uint32_t blend,
                              uint32_t flags, unsigned layer, HGrModel* outModel);
// The rectangle's four edges drawn with a 32-bit dash pattern (bit i set: unit i of every 32 is drawn).
struct FramePatternOutline {
    uint32_t frameId;
    MathRect rect;
    uint32_t colour; // ARGB
    uint32_t pattern;
    unsigned layer;
    HGrModel* outModel; // may be null
};
void FrameContentAddPatternOutline(const FramePatternOutline* record);
// Lays text out in box (its edges rounded up to whole pixels) as FrameTextLayout does and adds the line
// models to layer. With models (may be null) the new models are also appended there and the caller keeps a
// reference on each; without, the layer holds the only one.
void FrameContentAddText(uint32_t frameId, const wchar* text, unsigned length, const MathRect& box,
                         uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t colour,
                         FrameTextParams* params, TArray<HGrModel>* models, unsigned layer);
// FrameContentAddText in the frame's text style and its colour, into layer 6, from a FrameTextMsg (asserted
// "record"): text, value the length, rect the box, a the layout flags, b the font flags, data the
// FrameTextParams* (may be null), out the TArray<HGrModel>* (may be null); c is not read.
void FrameContentAddTextRecord(uint32_t frameId, const FrameTextMsg* record);
// Sends the frame FRAME_MSG_DRAW_LAYER {kind, value, rect, layer, outModel}.
void FrameContentDraw(uint32_t frameId, uint32_t kind, uint32_t value, const MathRect& rect, unsigned layer,
                      HGrModel* outModel);
// The frame's own opacity (0..1, asserted); what shows is the product with its ancestors' up to its popup or
// overlay. A running fade goes on from the new value.
void FrameSetOpacity(uint32_t frameId, float opacity);
float FrameGetOpacity(uint32_t frameId);
// Fades the opacity from sourceOpacity to targetOpacity (0..1) over seconds (>= 0), starting at the point
// the current opacity stands at (FRAME_FADE_FROM_SOURCE: at sourceOpacity); applied from the next content
// update on.
void FrameFadeOpacity(uint32_t frameId, float sourceOpacity, float targetOpacity, float seconds,
                      uint32_t flags);
// Releases every cached art texture (textures still in use live on with their users).
void FrameArtCacheFlush();

// ---- Image lists ----------------------------------------------------------------------------------------
// Many images of one size packed into page textures: the pages of an art file laid out in a grid, or pages
// filled at run time. An image may have two layers (two page textures per page). The handle holds one
// reference; HandleDuplicate adds one and HandleClose releases one (the list goes with the last). Indexes
// given to the calls must be allocated and not released (asserted).

// The list over art file artFilename of artDims (>= imgDims) holding imageCount images of imgDims (nonzero).
HFrameImageList FrameImageListCreate(unsigned format, uint32_t operation, uint32_t flags,
                                     const GrImageDims& imgDims, const GrImageDims& artDims,
                                     const wchar* artFilename, unsigned imageCount);
// An empty list filled at run time, pages of the image size rounded up to powers of two. Null (logged) when
// a side of the image is over 512 texels, which no page could hold.
HFrameImageList FrameImageListCreateEmpty(unsigned format, uint32_t operation, uint32_t flags,
                                          const GrImageDims& imgDims);
// A second image layer (at most 2, asserted).
void FrameImageListAddLayer(HFrameImageList imgList, unsigned format, uint32_t operation, uint32_t flags);
// The last released index first, else a new one.
unsigned FrameImageListAllocIndex(HFrameImageList imgList);
void FrameImageListReleaseIndex(HFrameImageList imgList, unsigned index);
// The material of the image's page (one reference for the caller) and the image's texture coordinates:
// *texDims its size, *texPos its top-left corner, half a texel inside.
HGrMaterial FrameImageListGetImage(HFrameImageList imgList, unsigned index, MathVec2* texDims,
                                   MathVec2* texPos);
// A new ARGB texture (one reference for the caller) holding just the image, its layers composed.
HGrTexture FrameImageListNewImage(HFrameImageList imgList, unsigned index, MathVec2* texDims,
                                  MathVec2* texPos);
// Copies sourceRect of texture into the image at offset, in layer flags bit 1, passing bltArg and flags
// bit 0 to the copy; the page texture is made on first use.
void FrameImageListSetTextureImage(HFrameImageList imgList, unsigned index, const GrPixel& offset,
                                   HGrTexture texture, const GrPixelRect& sourceRect, unsigned bltArg,
                                   uint32_t flags);
// The same with the image-sized rectangle at sourcePos.
void FrameImageListSetImage(HFrameImageList imgList, unsigned index, HGrTexture texture,
                            const GrPixel& sourcePos, unsigned bltArg, uint32_t flags);
// Copies image srcIndex of srcList's layer 0 into dstIndex of dstList (equal image sizes, asserted), layer
// flags bit 1.
void FrameImageListCopyImage(HFrameImageList dstList, unsigned dstIndex, HFrameImageList srcList,
                             unsigned srcIndex, uint32_t flags);
// The image size in texels; returns out.
MathVec2* FrameImageListGetImageDims(MathVec2* out, HFrameImageList imgList);
// Extra material flags and sort order for the page materials built from now on.
void FrameImageListSetParams(HFrameImageList imgList, uint32_t extraFlags, int32_t sortOrder);
