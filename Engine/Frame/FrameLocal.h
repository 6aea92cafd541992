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

// ---- The message part -----------------------------------------------------------------------------------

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

// ---- The relation part ----------------------------------------------------------------------------------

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

// ---- The timers part ------------------------------------------------------------------------------------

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

// ---- The form part (FrameForm.cpp) ----------------------------------------------------------------------

// The form control that places the frame (set when a form is applied to its parent) and the form applied
// to the frame itself.
struct CFrameForm {
    int32_t m_ctlSpec = -1;  // index into the control table, -1 for none
    uint32_t m_formHash = 0; // name hash of the frame's own form, while m_hasForm
    bool m_hasForm = false;
};

// ---- The layout part (FrameLayout.cpp) ------------------------------------------------------------------

// One relation-layout item: the child it places and where.
struct FrameLayoutItem {
    uint32_t childCode;
    uint32_t flags;            // FRAME_LAYOUT_...
    uint32_t siblingReference; // FRAME_LAYOUT_PREVIOUS, or the child code of an item placed earlier
    MathVec2 vec1;
    MathVec2 vec2;
};

// The frame's layout items in the order added.
struct CFrameLayout {
    TArray<FrameLayoutItem> m_items;
};

// ---- The rectangle part (FrameRect.cpp) -----------------------------------------------------------------

// How the frame is anchored in its parent and its three rectangles in root coordinates. FrameRectInit
// queues the new frame for layout; destroying it leaves the queue.
struct CFrameRect {
    CFrameRect() = default;
    CFrameRect(const CFrameRect&) = delete;
    CFrameRect& operator=(const CFrameRect&) = delete;

    TLink<CFrameRect> m_queueLink;
    FramePosition m_position = {FRAME_PIN_FORM, 0, 0, 0, 0}; // anchor flags and edge values
    MathRect m_clientRect = {};
    MathRect m_clipRect = {};
    MathRect m_windowRect = {};
    int16_t m_maxSize[2] = {};       // whole units, 0 no limit
    int16_t m_minSize[2] = {};       // whole units, 0 the form control's minimum
    int16_t m_contentOffset[2] = {}; // whole units, added to every child's position
    uint32_t m_parentId = 0;         // kept for the removal, when the tree link is already gone
};

// ---- The input parts (FrameKey.cpp, FrameMouse.cpp, FrameTouch.cpp, FrameCursor.cpp) --------------------

struct FrameKeyDelivery;
struct FrameKeyRegistration;
struct FrameButtonRecord;
struct FrameTouchRecord;
struct FrameCursorArt;

// The presses delivered to the frame and not yet released, and its key and character registrations.
struct CFrameKeys {
    CFrameKeys();
    CFrameKeys(const CFrameKeys&) = delete;
    CFrameKeys& operator=(const CFrameKeys&) = delete;

    TList<FrameKeyDelivery> m_dispatchList;
    TList<FrameKeyRegistration> m_registerList;
};

// The buttons the frame got FRAME_MSG_MOUSE_DOWN for and not yet FRAME_MSG_MOUSE_UP (a bit and a record
// each, oldest first), and which hit tests find it.
struct CFrameMouse {
    CFrameMouse();
    CFrameMouse(const CFrameMouse&) = delete;
    CFrameMouse& operator=(const CFrameMouse&) = delete;

    uint32_t m_buttonState = 0;
    uint32_t m_mask = FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE;
    TList<FrameButtonRecord> m_dispatchList;
};

// The touches the frame owns (a bit per slot and a record each) and whether it takes touches.
struct CFrameTouch {
    CFrameTouch();
    CFrameTouch(const CFrameTouch&) = delete;
    CFrameTouch& operator=(const CFrameTouch&) = delete;

    uint32_t m_touchState = 0;
    uint32_t m_mask = 0;
    TList<FrameTouchRecord> m_dispatchList;
};

// The frame's own cursor, or none. Constructing the first part of all sets the system cursors up; removing
// the last (FrameCursorRemove) releases them.
struct CFrameCursor {
    CFrameCursor();
    CFrameCursor(const CFrameCursor&) = delete;
    CFrameCursor& operator=(const CFrameCursor&) = delete;

    FrameCursorArt* m_art = nullptr;
};

// ---- The gamepad and tooltip parts (FrameGamepad.cpp, FrameTip.cpp) ------------------------------------

// The frame's link in the gamepad list (FrameGamepadLink), its gamepad flags, whether it uses the gamepad
// cursor, the caller's binding overrides (the array stays the caller's) and its navigation tolerance.
struct CFrameGamepad {
    TLink<CFrameGamepad> m_link;
    uint32_t m_flags = 0;
    bool m_cursorUser = false;
    unsigned m_overrideCount = 0;
    const FrameGamepadOverride* m_overrides = nullptr;
    float m_value = 0;
};

struct FrameTipRecord;
// The frame's tooltip record, or null.
struct CFrameTip {
    FrameTipRecord* m_tip = nullptr;
};

// ---- The render cache's entry (FrameCache.cpp) and the content part (FrameContent.cpp) ------------------

// The frame's drawing-order key. Constructing it counts the frame and throws the draw list away.
struct CFrameCacheEntry {
    CFrameCacheEntry();
    CFrameCacheEntry(const CFrameCacheEntry&) = delete;
    CFrameCacheEntry& operator=(const CFrameCacheEntry&) = delete;

    int32_t m_orderKey = 0;
    uint32_t m_drawnSerial = 0; // the draw list's serial when the frame was last put into it
};

struct FrameDimming;
// What the frame shows: the models of its content layers (one reference each), its opacity and fade, the
// layers waiting for a rebuild, the dimming record of a modal frame, and its links in the content lists.
struct CFrameContent {
    CFrameContent() = default;
    CFrameContent(const CFrameContent&) = delete;
    CFrameContent& operator=(const CFrameContent&) = delete;

    float m_fadeDuration = 0; // seconds
    float m_fadeElapsed = 0;  // seconds
    uint32_t m_fadeFlags = 0; // FRAME_FADE_...
    float m_fadeSource = 0;
    float m_fadeTarget = 0;
    uint32_t m_invalid = 0xFFFFFFFF; // layers waiting for a rebuild, a bit each
    FrameDimming* m_dimming = nullptr;
    TArray<TArray<HGrModel>> m_layers;
    TArray<TArray<wchar>> m_texts; // per layer, the texts its models show, each ended by a line feed
    float m_opacity = 1;
    TLink<CFrameContent> m_invalidLink;
    TLink<CFrameContent> m_fadeLink; // in the fade list, or in the deferred-destroy list once faded out
    bool m_fading = false;           // in the fade list (not the deferred-destroy list)
    uint32_t m_rebuildPass = 0;      // the content update that last rebuilt it, and how often there
    uint32_t m_rebuildCount = 0;
};

// ---- The frame object -----------------------------------------------------------------------------------

// One frame. Its parts are constructed in this order; the modules that join the toolkit later put their
// parts (order key, content, cursor, form, gamepad, keys, layout, mouse, non-client, rectangle, text style,
// tooltip, touch) at their places between these.
struct CFrame {
    CFrame(CFrame* parent, uint32_t style, uint32_t childCode, const wchar* name);
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    CFrameCacheEntry cacheEntry;
    CFrameContent content;
    CFrameCursor cursor;
    CFrameForm form;
    CFrameGamepad gamepad;
    CFrameKeys keys;
    CFrameLayout layout;
    CFrameMouse mouse;
    CMsg msg;
    CFrameRect rect;
    CRelation relation;
    uint32_t state = FRAME_STATE_INITIAL;
    uint32_t style;
    int32_t textStyle = 0; // a new frame takes its parent's
    CFrameTimers timers;
    CFrameTip tip;
    CFrameTouch touch;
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
inline constexpr unsigned_ptr FRAME_RECT_OFFSET = offsetof(CFrame, rect);
inline constexpr unsigned_ptr FRAME_CONTENT_OFFSET = offsetof(CFrame, content);
inline constexpr unsigned_ptr CONTENT_INVALID_LINK = offsetof(CFrameContent, m_invalidLink);
inline constexpr unsigned_ptr CONTENT_FADE_LINK = offsetof(CFrameContent, m_fadeLink);
inline constexpr unsigned_ptr FRAME_GAMEPAD_OFFSET = offsetof(CFrame, gamepad);
inline constexpr unsigned_ptr GAMEPAD_LIST_LINK = offsetof(CFrameGamepad, m_link);
inline constexpr unsigned_ptr RECT_QUEUE_LINK = offsetof(CFrameRect, m_queueLink);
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
inline CFrame* FrameOf(CFrameRect* rect) {
    return (CFrame*)((unsigned_ptr)rect - FRAME_RECT_OFFSET);
}
inline CFrame* FrameOf(CFrameContent* content) {
    return (CFrame*)((unsigned_ptr)content - FRAME_CONTENT_OFFSET);
}
inline CFrame* FrameOf(CFrameGamepad* gamepad) {
    return (CFrame*)((unsigned_ptr)gamepad - FRAME_GAMEPAD_OFFSET);
}

// ---- Frame ids (FrameMsg.cpp) ---------------------------------------------------------------------------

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

// ---- Messages (FrameMsg.cpp) ----------------------------------------------------------------------------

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

// ---- The tree (FrameTree.cpp) ---------------------------------------------------------------------------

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
// The child of parent that relation (EFrameRelation) gives from marker, which stands in the list the
// relation names, markers skipped; the marker moves next to it (after it going forward, before it going
// back), so that a walk keeps its place while frames are created and destroyed. Null at the end.
CFrame* FrameStepMarker(CFrame* parent, unsigned relation, CRelation* marker);
// Append every popup (back to front) / every overlay (creation order) to array; asserts "array".
void FrameCollectPopups(TArray<CFrame*>* array);
void FrameCollectOverlays(TArray<CFrame*>* array);
// The drag frame while one exists (set by the cursor layer), else null.
extern CFrame* s_dragFrame;

// ---- State (FrameState.cpp) -----------------------------------------------------------------------------

// state := (set | (state & ~clear)) ^ toggle, then tells the parts that follow it.
void FrameStateChange(CFrame* frame, uint32_t set, uint32_t clear, uint32_t toggle);
// FrameClose on a frame object: 1 when the frame was destroyed or went away, 0 when the close was refused.
unsigned FrameCloseFrame(CFrame* frame);

// ---- The frame system (FrameObject.cpp) -----------------------------------------------------------------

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
// Whether FrameSetHandheldLayout last asked for the handheld layout (off until it is called).
bool FrameHandheldLayout();

// ---- Per-frame processing (FrameProcess.cpp) ------------------------------------------------------------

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
// The window's client size and the display's DPI as the event loop last saw them (zeros until then).
void FrameWindowGetSize(uint32_t size[2]);
void FrameWindowGetDpi(uint32_t dpi[2]);

// ---- Screen capture (FrameCapture.cpp) ------------------------------------------------------------------

// Prepares capture into folder when it exists (start-up in playback, with "Capture"): the device renders
// 640 x 480 in its hidden mode and each rendered frame is written there as 00000000.bmp, 00000001.bmp, ...
// Nothing when the folder does not exist.
void FrameCaptureStart(const wchar* folder);
void FrameCaptureFrame();    // per rendered frame, after the cursor is drawn; nothing unless prepared
void FrameCaptureShutdown(); // frees the images; the numbering starts again

// ---- Timers (FrameTimer.cpp) ----------------------------------------------------------------------------

// Counts seconds on every timer and fires those that are due.
void FrameTimersAdvance(float seconds);

// ---- Rectangles (FrameRect.cpp) -------------------------------------------------------------------------

// The new frame's rectangle part joins the layout queue (its construction, before the tree link).
void FrameRectInit(CFrame* frame);
// The attach step (the parent rules of a new frame) and the removal (the same, then out of the queue).
void FrameRectAttached(CFrame* frame);
void FrameRectRemove(CFrame* frame);
// Every frame, parents first: not laid out, rectangles zero, queued.
void FrameRectResetAll();
// Lays out the queued frames; once per rendered frame.
void FrameRectLayoutPass();
// Queues the frame for the next layout pass (to the tail when queued already).
void FrameRectQueue(CFrame* frame);
// The parent's client size (the root size for the root's children; zeros for the root).
MathVec2 FrameRectParentSize(const CFrame* frame);
// rect rounded outward to whole pixels, with a hundredth of a pixel of slack against float noise.
MathRect FrameRectSnapOutward(const MathRect& rect);
// The part of the frame's window rectangle that its clipping ancestors (3D and scrolled frames up to the
// nearest popup or overlay, which the screen clips) leave shown, the screen itself not counted; empty (left
// lowered to right, bottom to top) when nothing.
MathRect FrameRectShownPart(const CFrame* frame);
// FrameRectSetAnchored, FrameMove and the resize keeping anchors on a frame object.
void FrameRectSetAnchored(CFrame* frame, const MathVec2& position, const MathVec2& size, uint32_t pinFlags);
void FrameRectMove(CFrame* frame, const MathVec2& position);
void FrameRectSetSize(CFrame* frame, const MathVec2& size);
// FrameMeasure on a frame object; (0, 0) when a handler destroyed the frame.
MathVec2 FrameRectMeasure(CFrame* frame, const MathVec2& available);
// FrameInvalidateSize on a frame object.
void FrameRectInvalidateSize(CFrame* frame);
// Hit test of one frame at point (root coordinates): 0 outside, else what the frame's classes answer.
uint32_t FrameRectHitTest(CFrame* frame, const MathVec2& point);
// The same near point within squared distance maxDistSq; *distSq (may be null) gets the squared distance.
uint32_t FrameRectHitTestNear(CFrame* frame, const MathVec2& point, float maxDistSq, float* distSq);
// Projection over the frame's clip rectangle (or its parent's) and the view at its window origin.
void FrameRectSetTransform(CFrame* frame);
void FrameRectSetTransformParentClip(CFrame* frame);
// Transforms 0 and 1 to identity, then an orthographic projection over rect unless it is empty.
void FrameSetOrthoProjection(const MathRect& rect);
// Top-left placement in top-down parent coordinates, used while a window is dragged or sized.
void FrameRectSetTopLeft(CFrame* frame, const MathVec2& point);
MathVec2 FrameRectGetTopLeft(const CFrame* frame);

// ---- Relation layout (FrameLayout.cpp) ------------------------------------------------------------------

// Frees the frame's items.
void FrameLayoutRemove(CFrame* frame);
// Places the frame's children by its items inside a container of size (width, height).
void FrameLayoutRun(CFrame* frame, float width, float height);
// The size the items need within available (width, height); (0, 0) without items.
MathVec2 FrameLayoutMeasure(CFrame* frame, float width, float height);

// ---- Fonts (FrameFont.cpp) and text styles (FrameTextStyle.cpp) -----------------------------------------

// The settings the fonts are chosen by; each change releases the loaded fonts.
void FrameFontSetFamily(int32_t family);
void FrameFontSetUiStep(int32_t step);
void FrameFontSetTextStep(int32_t step); // nothing when unchanged
void FrameFontSetDisplayStep(int32_t step);
unsigned FrameFontFamilyCount(); // families registered
// The UI scale the UI-scale and display steps give (Frame.h: FrameGetUiScaleFactor).
float FrameFontGetUiScale();
// Releases the loaded fonts.
void FrameFontShutdown();
// The font of size index sizeIndex at the current settings. Each out may be null: the font with one more
// reference (the caller closes it), the line height and the vertical offset in frame units, the font flag.
void FrameFontGet(unsigned sizeIndex, HGrFont* font, float* height, uint32_t* flag, float* offset);
// Chooses the display step whose base font best matches displayScale (>= 1); flushes fonts on a change.
void FrameChooseFontStep(float displayScale);

// One text style.
struct FrameTextStyle {
    unsigned fontSizeIndex;
    uint32_t fontFlags;
    uint32_t colour;        // ARGB
    const wchar* markupTag; // or null
};
// The entry used for style (past the end: the last; the nearest lower one with a colour).
const FrameTextStyle* FrameTextStyleGet(int32_t style);

// ---- Text layout (FrameText.cpp) ------------------------------------------------------------------------

// FrameTextLayout on a frame object (FrameContentAddText builds through it): the checks of "text" and
// "params || models" included.
void FrameTextBuild(CFrame* frame, const wchar* text, unsigned length, const MathRect& box,
                    uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t colour,
                    FrameTextParams* params, TArray<HGrModel>* models);

// ---- Forms (FrameForm.cpp) ------------------------------------------------------------------------------

// What the frame's form control gives; each is (0, 0) without one. Sizes and positions in whole units;
// positions top-down inside the parent.
MathVec2 FrameFormGetMinSize(const CFrame* frame);
MathVec2 FrameFormGetDefaultSize(const CFrame* frame, const MathVec2& parentSize);
MathVec2 FrameFormGetPosition(const CFrame* frame, const MathVec2& parentPos, const MathVec2& parentSize,
                              const MathVec2& size);
// The design size of the form applied to the frame itself; (0, 0) without one.
MathVec2 FrameFormGetDesignSize(const CFrame* frame);

// ---- Input: hit tests (FrameHitTest.cpp) ----------------------------------------------------------------
// They search the render cache's draw list (FrameCacheGetDrawList).

// A drawn frame and its drawing-order key (frames drawn later have higher keys; siblings that do not overlap
// share one).
struct FrameDrawEntry {
    uint32_t frameId;
    int32_t key;
};
// The drawing-order key of a drawn frame; 0 for one not drawn (FrameCacheGetOrderKey).
int32_t FrameDrawOrderKey(CFrame* frame);
// The searches of FrameHitTestMouse, FrameHitTestInput and FrameHitTestNearest (Frame.h) on frame objects.
CFrame* FrameHitTestMouseFrame(const MathVec2& point, uint32_t mask, uint32_t* element);
CFrame* FrameHitTestInputFrame(const MathVec2& point, uint32_t touchMask, uint32_t mouseMask,
                               uint32_t* element);
CFrame* FrameHitTestNearestFrame(const MathVec2& point, float radius, uint32_t mask, uint32_t* element);
// A point in window units (0..1, y up) as the frame's input messages give it: from its client origin in
// frame units, or -1..1 across a FRAME_STYLE_3D frame's client area.
MathVec2 FrameMapInputPoint(CFrame* frame, float x, float y);

// ---- Input: keys (FrameKey.cpp) -------------------------------------------------------------------------

// The handler of the character, key and input-method events.
void FrameKeyOnEvent(const EventHdr* hdr, const void* data);
// The part's steps: attach (a modal frame joins the modal stack and takes the focus from its holder), the
// state hook, release (at destruction, while the frame is whole) and removal (asserts it is empty).
void FrameKeyAttach(CFrame* frame);
void FrameKeyOnState(CFrame* frame, uint32_t state, uint32_t changed);
void FrameKeyRelease(CFrame* frame);
void FrameKeyRemove(CFrame* frame);
// A press (repeat EVENT_REPEAT or 0) and a release of key, as from the keyboard; also the mouse's extra
// buttons and the gamepad's bound keys.
void FrameKeyPress(uint32_t key, uint32_t repeat);
void FrameKeyReleaseKey(uint32_t key);
CFrame* FrameKeyGetFocus();      // the key-focus frame, or null
uint32_t FrameKeyGetModifiers(); // EVENT_MOD_... of the last key or character event
uint32_t FrameKeyGetImeLanguage();
void FrameKeySetImeLanguage(uint32_t language);

// ---- Input: mouse (FrameMouse.cpp) ----------------------------------------------------------------------

// The handler of the mouse events.
void FrameMouseOnEvent(const EventHdr* hdr, const void* data);
// The part's steps: attach (ephemeral frames), the state hook, release (at destruction) and removal.
void FrameMouseAttach(CFrame* frame);
void FrameMouseOnState(CFrame* frame, uint32_t state, uint32_t changed);
void FrameMouseRelease(CFrame* frame);
void FrameMouseRemove(CFrame* frame);
void FrameMouseRetest(); // find the frame under the pointer again at the next refresh
void FrameMouseUpkeep(); // per rendered frame: that refresh
// Escape (key 9) ends a drag or closes the open ephemeral frame: 1 when it did, so the key goes no further.
unsigned FrameMouseEscape(uint32_t key);
// Touch drives button 0 (positions in window units): press, move, relative motion, release and cancel.
void FrameMouseTouchPress(float x, float y, bool doubleClick);
void FrameMouseTouchMove(float x, float y);
void FrameMouseTouchRelative(float dx, float dy);
void FrameMouseTouchRelease(float x, float y);
void FrameMouseTouchCancel(float x, float y);
// The gamepad cursor drives button 0 and the wheels the same way.
void FrameMouseGamepadPress(float x, float y, bool doubleClick);
void FrameMouseGamepadMove(float x, float y);
void FrameMouseGamepadRelease(float x, float y);
void FrameMouseGamepadScroll(float amountX, float amountY);
// FRAME_INPUT_GAMEPAD_CURSOR when nonzero, else FRAME_INPUT_MOUSE; held buttons are released on a change.
void FrameMouseSetInputMode(unsigned gamepadCursor);
void FrameMouseSuppressMoves(unsigned resume); // 0: mouse moves are ignored until a press; 1: not any more
void FrameMouseHideCursor();                   // one step down of the show count, held until mouse activity
unsigned FrameMouseGetInputMode();
uint32_t FrameMouseIdleMs(); // since the last mouse activity, at the last refresh
CFrame* FrameMouseGetDragTarget();
bool FrameMouseIsDragging();

// ---- Input: touch (FrameTouch.cpp) ----------------------------------------------------------------------

// Event 42, which the input layer never raises: a cancelled touch.
constexpr unsigned FRAME_EVENT_TOUCH_CANCEL = 42;
// The handlers of EVENT_TOUCH_DOWN, EVENT_TOUCH_MOVE, EVENT_TOUCH_UP and event 42.
void FrTouchOnDown(const EventHdr* hdr, const void* data);
void FrTouchOnMove(const EventHdr* hdr, const void* data);
void FrTouchOnUp(const EventHdr* hdr, const void* data);
void FrTouchOnCancel(const EventHdr* hdr, const void* data);
// At destruction the frame's touches end (FRAME_MSG_TOUCH_UP); at removal its part must be empty.
void FrTouchFrameGone(CFrame* frame);
void FrTouchCheckEmpty(CFrame* frame);
// FrameCaptureMouse in touch mode: the primary touch's slot (-1: none); when button is that slot, its moves
// become relative motion.
int32_t FrameTouchCaptureMouse(uint32_t button);
// The primary touch's drag deltas are scaled by scale, at least 0.01 (FrameSetTouchDragScale).
void FrTouchSetDragScale(float scale);

// ---- Input: cursors (FrameCursor.cpp) -------------------------------------------------------------------

// One step of the show count; whether the cursor showed before.
bool FrameCursorShowStep(bool show);
// The window's size changed: the software cursor is rebuilt for the pixel size.
void FrameCursorSetScreenSize(uint32_t width, uint32_t height);
void FrameCursorUpdate();                  // per rendered frame: the hardware cursor, when it changed
void FrameCursorDraw(float renderSeconds); // per rendered frame: the software cursor
void FrameCursorRemove(CFrame* frame);     // the part's removal
// The cursor of the frame under the mouse (null: none, the current system cursor) shows.
void FrameCursorSelectFrame(CFrame* frame);
// System cursor cursor becomes the current one (the non-client area's).
void FrameCursorSelectSystem(unsigned cursor);
// The pointer moved (window units): the software cursor and the drag frame follow.
void FrameCursorPointerMoved(float x, float y);
// A drag ended: the drag frame goes.
void FrameCursorDragEnd();

// ---- Text styles, the non-client area, content layers and the render cache -------------------------------
// Each is called where the toolkit's order puts it.

// Text styles and the non-client area.
void FrameTextStyleRemove(CFrame* frame);
void FrameNcRemove(CFrame* frame);
void FrameNcRedecodeTitles();
// Content layers.
void FrameContentAttach(CFrame* frame);
void FrameContentRebuild(CFrame* frame);     // every layer, after a size change
void FrameContentRetransform(CFrame* frame); // the layer models only, after a move
void FrameContentOnState(CFrame* frame, uint32_t state, uint32_t changed);
void FrameContentRemove(CFrame* frame);
void FrameContentUpdate(float renderSeconds);
// The render cache.
void FrameCacheInvalidateList();
void FrameCacheRemove(CFrame* frame);
void FrameCacheDraw(float renderSeconds);
extern int32_t s_interfaceHiding; // FrameShowInterface's count
// The draw list: every drawn frame back to front, rebuilt first when it was invalidated; *count (asserted
// "count") gets its length. The array stays valid until the next invalidation or rebuild. The hit tests walk
// it; since a frame's hit-test handler may invalidate it, they keep ids, taken again whenever
// FrameCacheDrawListSerial (which changes at every rebuild) differs.
CFrame* const* FrameCacheGetDrawList(unsigned* count);
uint32_t FrameCacheDrawListSerial();
// A frame's order key (drawn later: higher; siblings that do not overlap share one), after the same
// rebuilding; 0 for a frame that is not drawn.
int32_t FrameCacheGetOrderKey(CFrame* frame);
// Gamepads and the gamepad cursor.
void FrameGamepadOnEvent(const EventHdr* hdr, const void* data);
void FrameGamepadAttach(CFrame* frame);
void FrameGamepadOnState(CFrame* frame, uint32_t state, uint32_t changed);
void FrameGamepadRelease(CFrame* frame);
void FrameGamepadRemove(CFrame* frame);
void FrameGamepadTick(uint32_t ms);
void FrameGamepadShutdown();
// What the mouse and key layers ask of the gamepad layers: whether the gamepad layer takes a key (its
// modifier keys) after noting the keyboard's use, the milliseconds since the gamepad was last used, turning
// the gamepad cursor off (back to FRAME_INPUT_MOUSE), its hit radius, and the image its overlay shows (null:
// none).
bool FrameGamepadKeyHook(uint32_t key, bool down);
uint32_t FrameGamepadMsSinceUse();
void FrameGamepadCursorOff();
float FrameGamepadCursorRadius();
void FrameGamepadCursorOverlay(HGrTexture texture);
// How a cursor image blends over what lies under it (one layer, alpha blended, in sort order 11): the
// software cursor and the gamepad cursor's overlay show the same images.
constexpr uint32_t FRAME_CURSOR_LAYER_OPERATION = 7;
constexpr uint32_t FRAME_CURSOR_LAYER_FLAGS = 18;
// Tooltips: the mouse layer makes the tooltip of the frame under the pointer (or none) the active one; the
// part's removal.
void FrTipSetActive(CFrame* owner);
void FrameTooltipRemove(CFrame* frame);
// Whether the frame is the shown tooltip frame itself (the root's child with the tooltip's child code).
bool FrTipIsShownTip(const CFrame* frame);
// What FrameSetTooltip and FrameSetTooltipPlacement store, their arguments checked; an active tooltip is
// shown again at once.
void FrTipSet(CFrame* frame, uint32_t style, FrameProc frameProc, uintptr_t createParam,
              unsigned createBytes);
void FrTipSetPlacement(CFrame* frame, uint32_t anchorFlags, uint32_t alignFlags, const MathVec2& offset);
// The non-client part of a frame: the pointer entered or left it, and a mouse press, move or release at
// (x, y) in window units with the held buttons and the hit-test element (0 when the pointer is not over the
// frame). Input for a frame the pointer is not over is ignored.
void FrNonclientSetFocus(CFrame* frame);
void FrNonclientEnd(CFrame* frame);
void FrNonclientPress(CFrame* frame, float x, float y, uint32_t buttons, uint32_t element);
void FrNonclientMove(CFrame* frame, float x, float y, uint32_t element);
void FrNonclientRelease(CFrame* frame, uint32_t element);
// The non-client elements pressed and under the pointer when the frame is the one tracked, else 0 and 0
// (FrameNonclient.cpp; the content layers draw them). Both outputs are asserted.
void FrNonclientGetElements(CFrame* frame, uint32_t* clickElement, uint32_t* trackElement);
// Frame models.
void FrameArtCacheFlush();

// ---- The render cache, content layers and frame models (FrameCache.cpp, FrameContent.cpp, FrameModel.cpp)

// Drops the batches (their models lose the cache's reference); the next render builds them again. Called
// whenever a content layer's models change, before any of them is released.
void FrameCacheInvalidateBatches();
// Adds a model built for the frame (one reference, the world transform stored) to layer, which must be
// being rebuilt. With outModel the caller receives the model and keeps that reference (the layer takes
// another); without, the layer takes it over.
void FrameContentAddBuilt(CFrame* frame, HGrModel model, unsigned layer, HGrModel* outModel);
// The modal frame's dimming quad, drawn first in layer 0; null when it has none.
HGrModel FrameContentDimmingModel(const CFrame* frame);
// Content update passes so far (the cyclical-rebuild limit counts within one).
uint32_t FrameContentUpdateCount();

// The models of frames. Each gets the tag FRAME_MODEL_TAG, category 6 and the world transform, reset to
// the identity first; the caller receives one reference. A core failure is fatal ("model").
constexpr uint32_t FRAME_MODEL_TAG = 0x66726d65; // 'frme'
// The material of an art file (its texture shared through the art cache): one layer with operation blend
// and flags (0x12 added unless bit 0x100000 is set), sort order 0 below blend 13, else 12. One reference.
HGrMaterial FrameModelArtMaterial(const wchar* artFilename, uint32_t blend, uint32_t flags);
// A quad over rect with texture coordinates from uvOrigin (left, top) to uvEnd (right, bottom); it holds
// its own reference to material.
HGrModel FrameModelQuad(const MathRect& rect, const MathVec2& uvOrigin, const MathVec2& uvEnd,
                        HGrMaterial material);
// A quad showing the pixel rectangle (origin from the art's top-left, size) of an art file of artDims.
HGrModel FrameModelArtQuad(const MathRect& rect, const wchar* artFilename, const GrImageDims& artDims,
                           const GrPixel& pixelOrigin, const GrImageDims& pixelSize, uint32_t blend,
                           uint32_t flags);
// A nine-slice border over rect: corners {left, bottom, right, top} in art pixels, drawn one frame unit
// per pixel; only the middle row and column stretch.
HGrModel FrameModelNineSlice(const MathRect& rect, const MathRect& corners, const wchar* artFilename,
                             const GrImageDims& artDims, uint32_t blend, uint32_t flags);
// rect's four edges drawn with the 32-bit pattern p (bit i: pixel i of every 32 frame units) in colour.
HGrModel FrameModelPatternOutline(const MathRect& rect, uint32_t colour, uint32_t pattern);

// ---- Test seams -----------------------------------------------------------------------------------------

// Sees each step of a rendered frame (1 to 18) as it ends; null: none.
typedef void (*FFrameStepObserver)(unsigned step);
void FrameTestSetStepObserver(FFrameStepObserver observer);
// Forget every font definition, text style and form, as at the start of the program.
void FrameFontTestReset();
void FrameTextStyleTestReset();
void FrameFormTestReset();
