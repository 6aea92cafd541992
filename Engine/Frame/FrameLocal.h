// FrameLocal.h: what the frame toolkit's files share: the frame object and its parts, the id table, the
// internal forms of the calls, the places where the modules that join the toolkit later plug in, and the
// test seams.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"

#include <cstddef>

struct CFrame;
struct FrameSubscription;
struct FramePopupRecord;
struct FrameTimerNode;

// ---- The message part -------------------------------------------------------------------------------------

// One class of a chain: its procedure (null for an empty slot), instance word and flags.
struct FrameClassEntry {
    FrameProc proc;
    uintptr_t param;
    uint32_t flags;
};

// The class chain (base first), the child code, the id and the frame's subscriptions. Constructing it takes
// an id for the frame; destroying it releases the id and the subscriptions.
struct CMsg {
    CMsg(CFrame* frame, uint32_t childCode);
    ~CMsg() { Remove(); }
    CMsg(const CMsg&) = delete;
    CMsg& operator=(const CMsg&) = delete;

    // Releases the id (dead until the next recycling) and the subscriptions; when no frame is left, every
    // registered procedure hears so. Once.
    void Remove();

    TArray<FrameClassEntry> m_classes;
    uint32_t m_childCode;
    uint32_t m_frameId;
    TList<FrameSubscription> m_subscriptions; // linked through FrameSubscription::frameLink
};

// ---- The relation part ------------------------------------------------------------------------------------

// A frame's place in the tree: parent, lookup keys, the child list (creation order, FrameReorder changes
// it) and the depth list (drawing order), and the links into the parent's lists and the lookup tables.
// Default-constructed it is a marker: a place holder that walks over a list skip.
struct CRelation {
    CRelation();
    ~CRelation() { Remove(); }
    CRelation(const CRelation&) = delete;
    CRelation& operator=(const CRelation&) = delete;

    // Links a new frame under parent (null only for the root) and enters it into the lookup tables.
    void Link(CRelation* parent, uint32_t childCode, const wchar* name);
    // Unlinks the frame from its parent's lists and the lookup tables. Once.
    void Remove();
    bool IsMarker() const { return !m_parent && !m_linked; }

    CRelation* m_parent = nullptr;
    uint32_t m_childCode = 0;
    uint32_t m_nameHash = 0; // 0 without a name
    TList<CRelation> m_childList;
    TList<CRelation> m_depthList;
    int32_t m_depthLayer = 0;
    TLink<CRelation> m_childLink;
    TLink<CRelation> m_depthLink;
    CHashLink m_codeLink;
    CHashLink m_nameLink;
    FramePopupRecord* m_record = nullptr; // the popup or overlay record, if any
    bool m_linked = false;                // Link ran: a frame, not a marker
};

// ---- The timers part --------------------------------------------------------------------------------------

// A frame's timers, in the order they were set, and its link in the list of frames that have timers.
struct CFrameTimers {
    CFrameTimers();
    ~CFrameTimers() { Remove(); }
    CFrameTimers(const CFrameTimers&) = delete;
    CFrameTimers& operator=(const CFrameTimers&) = delete;

    // Drops every timer (a walk's marker is only taken out) and leaves the list of frames with timers.
    void Remove();

    TLink<CFrameTimers> m_globalLink;
    TList<FrameTimerNode> m_list;
};

// ---- The frame object -------------------------------------------------------------------------------------

// One frame. Its parts are constructed in this order; the modules that join the toolkit later put their
// parts (order key, content, cursor, form, gamepad, keys, layout, mouse, non-client, rectangle, text style,
// tooltip, touch) at their places between these.
struct CFrame {
    CFrame(CFrame* parent, uint32_t style, uint32_t childCode, const wchar* name);
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    CMsg msg;
    CRelation relation;
    uint32_t state = FRAME_STATE_INITIAL;
    uint32_t style;
    CFrameTimers timers;
    uint32_t userData = 0;
    bool tearingDown = false; // its classes and parts are being destroyed
};

// Why: the parts hold intrusive lists, which makes them non-standard-layout for the language although none
// has a virtual function or a virtual base, so the offsets of their members are fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline constexpr unsigned_ptr FRAME_MSG_OFFSET = offsetof(CFrame, msg);
inline constexpr unsigned_ptr FRAME_RELATION_OFFSET = offsetof(CFrame, relation);
inline constexpr unsigned_ptr FRAME_TIMERS_OFFSET = offsetof(CFrame, timers);
inline constexpr unsigned_ptr RELATION_CHILD_LINK = offsetof(CRelation, m_childLink);
inline constexpr unsigned_ptr RELATION_DEPTH_LINK = offsetof(CRelation, m_depthLink);
inline constexpr unsigned_ptr RELATION_CODE_LINK = offsetof(CRelation, m_codeLink);
inline constexpr unsigned_ptr RELATION_NAME_LINK = offsetof(CRelation, m_nameLink);
inline constexpr unsigned_ptr TIMERS_GLOBAL_LINK = offsetof(CFrameTimers, m_globalLink);
#pragma GCC diagnostic pop

inline CFrame* FrameOf(CMsg* msg) {
    return (CFrame*)((unsigned_ptr)msg - FRAME_MSG_OFFSET);
}
inline CFrame* FrameOf(CRelation* relation) {
    return (CFrame*)((unsigned_ptr)relation - FRAME_RELATION_OFFSET);
}
inline CFrame* FrameOf(CFrameTimers* timers) {
    return (CFrame*)((unsigned_ptr)timers - FRAME_TIMERS_OFFSET);
}

// ---- Frame ids (FrameMsg.cpp) -----------------------------------------------------------------------------

// True when id names a live frame.
bool FrameValidate(uint32_t id);
// The live frame of id; asserts "Validate(id)".
CFrame* FrameFromId(uint32_t id);
// The live frame of a nonzero id: asserts name (the argument's name, "frameId" for most), then the id.
CFrame* FrameArg(uint32_t id, const char* name = "frameId");
// Frees the ids of the frames destroyed since the last call, for reuse last freed first.
void FrameIdsRecycle();
// Empties the id table, once no frame lives (the system ends).
void FrameIdsReset();
// Frames alive now.
unsigned FrameLiveCount();

// ---- Messages (FrameMsg.cpp) ------------------------------------------------------------------------------

// To the frame's top dispatchable class, any id but FRAME_MSG_CREATE and FRAME_MSG_DESTROY; 0 when none.
int32_t FrameMsgSend(CFrame* frame, unsigned msgId, uintptr_t msg, void* result);
// FrameNotify without the limit on notifyId.
int32_t FrameMsgNotify(CFrame* child, unsigned notifyId, uintptr_t wparam, uintptr_t lparam);
// FrameBroadcastMsg without the limit on msgId.
void FrameMsgBroadcast(unsigned msgId, uintptr_t msg, void* result);
// Builds the chain from proc, runs the parts' attach steps and creates every class, base first.
void FrameMsgBuildChain(CFrame* frame, FrameProc proc, uintptr_t createParam);
// FRAME_MSG_DESTROY to every class, top first; then the chain is empty.
void FrameMsgDestroyChain(CFrame* frame);
// Frees the subscription table; every frame must be gone.
void FrameMsgShutdown();

// ---- The tree (FrameTree.cpp) -----------------------------------------------------------------------------

// Makes the lookup tables ready; once per start.
void FrameTreeInit();
// The root frame; asserts that it exists.
CFrame* FrameRoot();
// The parent, null for the root.
inline CFrame* FrameParent(const CFrame* frame) {
    return frame->relation.m_parent ? FrameOf(frame->relation.m_parent) : nullptr;
}
// The attach step: a popup joins the popup table in front, an overlay the overlay table.
void FrameTreeAttach(CFrame* frame);
// Leaves the popup or overlay table; the popup behind a front popup becomes the front one.
void FrameTreeDetach(CFrame* frame);
// The frame registered under parent with nameHash, or null.
CFrame* FrameFindNamed(CFrame* parent, uint32_t nameHash);
int32_t FrameGetDepthLayer(const CFrame* frame);
// Append every popup (back to front) / every overlay (creation order) to array; asserts "array".
void FrameCollectPopups(TArray<CFrame*>* array);
void FrameCollectOverlays(TArray<CFrame*>* array);
// The drag frame while one exists (set by the cursor layer), else null.
extern CFrame* s_dragFrame;

// ---- State (FrameState.cpp) -------------------------------------------------------------------------------

// state := (set | (state & ~clear)) ^ toggle, then tells the parts that follow it.
void FrameStateChange(CFrame* frame, uint32_t set, uint32_t clear, uint32_t toggle);
// FrameClose on a frame object: 1 when the frame was destroyed or went away, 0 when the close was refused.
unsigned FrameCloseFrame(CFrame* frame);

// ---- The frame system (FrameObject.cpp) -------------------------------------------------------------------

// Destroys a frame whose id was valid: its subtree, its classes, its parts.
void FrameDestroyFrame(CFrame* frame);
// Root size and UI scale from a screen of width x height pixels at display scale; broadcasts
// FRAME_MSG_SCREEN_SIZE when the screen size changed.
void FrameComputeRootSize(uint32_t width, uint32_t height, float displayScale);
// The display scale of a DPI pair under the DPI-scaling settings.
float FrameDisplayScale(uint32_t dpiX, uint32_t dpiY);
// The root size in frame units.
MathVec2 FrameRootSize();
// The device the toolkit draws with (a reference held from start to shutdown).
HGrDevice FrameDevice();
// Set while the window's size and the display's DPI are known (the root follows the window).
extern bool s_rootFromWindow;

// ---- Per-frame processing (FrameProcess.cpp) --------------------------------------------------------------

// The toolkit's own handlers of non-input events.
void FrameOnTimeStep(const EventHdr* hdr, const void* data);
void FrameOnRender(const EventHdr* hdr, const void* data);
void FrameOnMouseRelative(const EventHdr* hdr, const void* data);
void FrameOnDpi(const EventHdr* hdr, const void* data);
void FrameOnImeStatus(const EventHdr* hdr, const void* data);
void FrameOnPosted(const EventHdr* hdr, const void* data);
void FrameOnOskDismissed(const EventHdr* hdr, const void* data);
void FrameOnSize(const EventHdr* hdr, const void* data);
// Back to the start values: smoothing, pending render time, the window as last seen.
void FrameProcessReset();
// The window's client size and the display's DPI as the toolkit last saw them (zeros until then).
void FrameWindowGetSize(uint32_t size[2]);
void FrameWindowGetDpi(uint32_t dpi[2]);

// ---- Timers (FrameTimer.cpp) ------------------------------------------------------------------------------

// Counts seconds on every timer and fires those that are due.
void FrameTimersAdvance(float seconds);

// ---- Modules that join the toolkit later (FrameSeam.cpp) --------------------------------------------------
// Each is called where the toolkit's order puts it; until its module arrives it does nothing (or answers as
// that module would with nothing registered). The module replaces the stand-in with its own file.

// Rectangles and layout.
void FrameRectAttached(CFrame* frame);
void FrameRectRemove(CFrame* frame);
void FrameRectResetAll();
void FrameRectLayoutPass();
// Fonts: the settings the root size depends on, and the UI scale they give.
void FrameFontSetFamily(int32_t family);
void FrameFontSetUiStep(int32_t step);
void FrameFontSetTextStep(int32_t step);
void FrameFontSetDisplayStep(int32_t step);
unsigned FrameFontFamilyCount(); // families registered
float FrameFontGetUiScale();
void FrameFontShutdown();
// Text styles and the non-client area.
void FrameTextStyleRemove(CFrame* frame);
void FrameNcRemove(CFrame* frame);
void FrameNcRedecodeTitles();
// Content layers.
void FrameContentAttach(CFrame* frame);
void FrameContentOnState(CFrame* frame, uint32_t state, uint32_t changed);
void FrameContentRemove(CFrame* frame);
void FrameContentUpdate(float renderSeconds);
// The render cache.
void FrameCacheInvalidateList();
void FrameCacheRemove(CFrame* frame);
void FrameCacheDraw(float renderSeconds);
extern int32_t s_interfaceHiding; // FrameShowInterface's count
// Keys and the input method.
void FrameKeyOnEvent(const EventHdr* hdr, const void* data);
void FrameKeyAttach(CFrame* frame);
void FrameKeyOnState(CFrame* frame, uint32_t state, uint32_t changed);
void FrameKeyRelease(CFrame* frame);
void FrameKeyRemove(CFrame* frame);
CFrame* FrameKeyGetFocus(); // the key-focus frame, or null
uint32_t FrameKeyGetImeLanguage();
void FrameKeySetImeLanguage(uint32_t language);
// The mouse.
void FrameMouseOnEvent(const EventHdr* hdr, const void* data);
void FrameMouseAttach(CFrame* frame);
void FrameMouseOnState(CFrame* frame, uint32_t state, uint32_t changed);
void FrameMouseRelease(CFrame* frame);
void FrameMouseRemove(CFrame* frame);
void FrameMouseRetest(); // test the frame under the pointer again
void FrameMouseUpkeep(); // per rendered frame
// Gamepads and the gamepad cursor.
void FrameGamepadOnEvent(const EventHdr* hdr, const void* data);
void FrameGamepadAttach(CFrame* frame);
void FrameGamepadOnState(CFrame* frame, uint32_t state, uint32_t changed);
void FrameGamepadRelease(CFrame* frame);
void FrameGamepadRemove(CFrame* frame);
void FrameGamepadTick(uint32_t ms);
void FrameGamepadShutdown();
// Touch.
void FrameTouchOnEvent(const EventHdr* hdr, const void* data);
void FrameTouchRelease(CFrame* frame);
void FrameTouchRemove(CFrame* frame);
// Cursors, tooltips, layout items, frame models.
void FrameCursorShowStep(bool show); // one step of the cursor's show count
void FrameCursorSetScreenSize(uint32_t width, uint32_t height);
void FrameCursorUpdate();
void FrameCursorDraw(float renderSeconds);
void FrameCursorRemove(CFrame* frame);
void FrameTooltipRemove(CFrame* frame);
void FrameLayoutRemove(CFrame* frame);
void FrameArtCacheFlush();

// ---- Test seams -------------------------------------------------------------------------------------------

// Sees each step of a rendered frame (1 to 18) as it ends; null: none.
typedef void (*FFrameStepObserver)(unsigned step);
void FrameTestSetStepObserver(FFrameStepObserver observer);
