// UiCtlPlace.cpp: the placement handle: laid over a movable game window (its client, a sibling), it follows
// the client, moves and resizes it with the mouse or the arrow keys, draws its outline, resize squares and
// title, and stores the client's placement in the client's window preference.
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include "Vq/Pref/Pref.h"
#include "Vq/Ui/UiServices.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

#include <new>

namespace {

constexpr uint32_t UI_CTL_PLACE_PART_BODY = FRAME_NC_CAPTION; // 12
// The hit test and the drawing loop from the first to the last part, so the resize parts must stay
// consecutively numbered, with the body outside their range.
constexpr uint32_t UI_CTL_PLACE_PART_FIRST = FRAME_NC_TOP_LEFT;
constexpr uint32_t UI_CTL_PLACE_PART_LAST = FRAME_NC_LEFT;
constexpr float UI_CTL_PLACE_SQUARE = 8;
constexpr float UI_CTL_PLACE_SIZE_SLACK_SQ = 64; // more than 8 units between the two sizes
constexpr uint32_t UI_CTL_PLACE_CLIENT_NO_CENTRE = 0x800;
constexpr uint32_t UI_CTL_PLACE_COLOUR_FOCUS = 0xFFFFFF00;
constexpr uint32_t UI_CTL_PLACE_COLOUR_TRACKED = 0xFFFFFFFF;
constexpr uint32_t UI_CTL_PLACE_COLOUR_IDLE = 0xFFC8C8C8;
constexpr uint32_t UI_CTL_PLACE_COLOUR_OWN = 0x0F0F0F0F;
constexpr uint32_t UI_CTL_PLACE_COLOUR_TITLE = 0xFFFFFF00;
constexpr uint32_t UI_CTL_PLACE_TITLE_FONT_FLAGS = 64;
constexpr uint32_t UI_CTL_PLACE_SOLID = 0xFFFFFFFF;
constexpr uint32_t UI_CTL_PLACE_DOUBLE_CLICK = FRAME_MOUSE_DOUBLE_CLICK;
constexpr uint32_t UI_CTL_PLACE_WINDOW_VISIBLE = 1;
constexpr unsigned UI_CTL_PLACE_LAYER_OUTLINE = 0;
constexpr unsigned UI_CTL_PLACE_LAYER_TITLE = 3;
enum : uint32_t { UI_CTL_PLACE_KEY_UP = 28, UI_CTL_PLACE_KEY_LEFT = 29, UI_CTL_PLACE_KEY_RIGHT = 30,
                  UI_CTL_PLACE_KEY_DOWN = 31 };

// The state behind one handle, held through the frame's instance word. Geometry flows both ways:
// FollowClient lays the handle over the client, while OnRectChanged lays the client out inside the
// handle. The waiting flag keeps the second from running while the client has no usable place.
class UiCtlPlace {
public:
    UiCtlPlace(uint32_t frameId, const UiCtlPlaceCreate& create);

    void FollowClient();
    void OnHitTest(const FrameMsgHitTest& test) const;
    void OnNcState(const FrameMsgNcState& state);
    bool OnKeyDown(uint32_t key);
    void OnRectChanged(const FrameMsgRectChanged& rect);
    void OnMoveEnd();
    void OnTimeStep();
    void OnPrefChanged(const PrefMsg& change);
    void Draw(const FrameMsgContent& content) const;

private:
    uint32_t Client() const;
    void Wait();
    void StorePreference();

    // True exactly while the handle is subscribed to time steps; Wait and FollowClient change the
    // flag and the subscription together.
    bool m_waitingForClientPosition = false;
    uint32_t m_clientCode;
    // The part last reported as pressed, 0 for none; OnRectChanged reads it to know which edges
    // must stay put.
    uint32_t m_draggedPart = 0;
    uint32_t m_frameId;
    uint32_t m_pref;
    // The preference as it was when the handle was created. Later moves do not update it, so a
    // double click on the body can return to it.
    PrWindow m_stored;
};

UiCtlPlace::UiCtlPlace(uint32_t frameId, const UiCtlPlaceCreate& create)
    : m_clientCode(create.clientCode), m_frameId(frameId), m_pref(create.pref) {
    PrGetWindow(m_pref, &m_stored);
}

// Looked up afresh on each call, so no client id is kept that could go stale. A code that leads
// back to the handle itself counts as no client, otherwise the handle would follow and resize
// itself.
uint32_t UiCtlPlace::Client() const {
    const uint32_t parent = FrameGetParent(m_frameId);
    const uint32_t client = FrameGetChild(parent, m_clientCode);
    return client == m_frameId ? 0 : client;
}

void UiCtlPlace::Wait() {
    // Keeps repeated calls from subscribing twice; FollowClient unsubscribes only once.
    if (m_waitingForClientPosition) return;
    m_waitingForClientPosition = true;
    FrameSubscribeMsg(m_frameId, FRAME_MSG_TIME_STEP);
}

// Why "visible" as well as a size: a hidden window keeps its last size, and its handle must not stand over
// empty screen.
void UiCtlPlace::FollowClient() {
    const uint32_t client = Client();
    MathVec2 position = {}, size = {}, parentSize = {};
    if (client) FrameGetGeometry(client, &position, &size, &parentSize, nullptr);
    // One positive dimension is enough to be followed: a client of 100 x 0 counts as placed, one
    // of 0 x 0 does not.
    if (!client || !FrameIsVisible(client) || (size.x <= 0 && size.y <= 0)) {
        Wait();
        return;
    }
    // The client's style decides for the handle too, so both frames choose their anchor by the
    // same rule.
    const uint32_t noCentre = FrameTestStyles(client, UI_CTL_PLACE_CLIENT_NO_CENTRE) ? 1 : 0;
    FrameSetRectAnchored(m_frameId, position, size, UiChooseAnchor(position, size, parentSize, noCentre));
    // Cleared only after the rectangle is set: a rectangle change that arrives during that call
    // still finds the flag set, and OnRectChanged leaves the client alone.
    if (m_waitingForClientPosition) {
        m_waitingForClientPosition = false;
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TIME_STEP);
    }
}

void UiCtlPlace::OnHitTest(const FrameMsgHitTest& test) const {
    // The squares go first because they overlap the body. In a handle of 200 x 100 the point (3,
    // 98) lies in the top left square, -4 to 4 by 96 to 104, and resizes although it is also
    // inside the body. Where squares overlap on a small handle, the lowest part number wins.
    for (uint32_t part = UI_CTL_PLACE_PART_FIRST; part <= UI_CTL_PLACE_PART_LAST; ++part) {
        MathRect rect;
        UiCtlPlaceGetPartRect(&rect, part, test.size);
        if (test.point.x >= rect.x0 && test.point.x < rect.x1 && test.point.y >= rect.y0 &&
            test.point.y < rect.y1) {
            *test.result = part;
            return;
        }
    }
    // A point outside both the squares and the frame leaves the result as the caller set it.
    if (test.point.x >= 0 && test.point.x < test.size.x && test.point.y >= 0 && test.point.y < test.size.y)
        *test.result = UI_CTL_PLACE_PART_BODY;
}

void UiCtlPlace::OnNcState(const FrameMsgNcState& state) {
    if (!Client()) return;
    // The arrow keys act on the handle with key focus, so a press on a part takes it.
    if (state.clickElement) FrameSetKeyFocus(m_frameId);
    if ((state.flags & UI_CTL_PLACE_DOUBLE_CLICK) && state.clickElement == UI_CTL_PLACE_PART_BODY) {
        // A double click on the body writes back the placement from the handle's creation. The
        // visible bit comes from the window's present state, so that restoring the place does not
        // also show or hide the window.
        PrWindow record = m_stored;
        record.flags = (record.flags & ~UI_CTL_PLACE_WINDOW_VISIBLE) | PrIsWindowVisible(m_pref);
        PrSetWindow(m_pref, &record);
    }
    m_draggedPart = state.clickElement;
    // The outline's colour depends on the tracked part, so a state change needs a redraw.
    FrameContentInvalidateLayers(m_frameId, 1u << UI_CTL_PLACE_LAYER_OUTLINE);
}

bool UiCtlPlace::OnKeyDown(uint32_t key) {
    // The step is one screen pixel expressed in frame units. The y axis points up, so the up key
    // adds to y.
    const float pixel = FrameGetPixelSize();
    MathVec2 delta = {0, 0};
    switch (key) {
    case UI_CTL_PLACE_KEY_UP: delta.y = pixel; break;
    case UI_CTL_PLACE_KEY_DOWN: delta.y = -pixel; break;
    case UI_CTL_PLACE_KEY_LEFT: delta.x = -pixel; break;
    case UI_CTL_PLACE_KEY_RIGHT: delta.x = pixel; break;
    default: return false;
    }
    const uint32_t client = Client();
    // The key still counts as handled when there is no client to move.
    if (!client) return true;
    // Client and handle each move from their own position by the same step, which keeps the offset
    // between them when their sizes differ.
    for (const uint32_t frameId : {client, m_frameId}) {
        MathVec2 position, size, parentSize;
        FrameGetGeometry(frameId, &position, &size, &parentSize, nullptr);
        position = {position.x + delta.x, position.y + delta.y};
        const uint32_t noCentre = FrameTestStyles(client, UI_CTL_PLACE_CLIENT_NO_CENTRE) ? 1 : 0;
        FrameSetRectAnchored(frameId, position, size, UiChooseAnchor(position, size, parentSize, noCentre));
    }
    StorePreference();
    return true;
}

// The client at its measured size inside the handle, against the edges the drag did not move.
void UiCtlPlace::OnRectChanged(const FrameMsgRectChanged& rect) {
    // While waiting, the handle's rectangle does not describe the client yet, and applying it
    // would move or resize the client wrongly.
    if (m_waitingForClientPosition) return;
    const uint32_t client = Client();
    if (!client) return;
    MathVec2 measured;
    FrameMeasure(&measured, client, rect.size);
    // A client that measures nothing on an axis fills the handle on that axis.
    if (measured.x <= 0) measured.x = rect.size.x;
    if (measured.y <= 0) measured.y = rect.size.y;
    const uint32_t part = m_draggedPart;
    const bool leftDragged = part == FRAME_NC_TOP_LEFT || part == FRAME_NC_BOTTOM_LEFT || part == FRAME_NC_LEFT;
    const bool topDragged = part == FRAME_NC_TOP_LEFT || part == FRAME_NC_TOP_RIGHT || part == FRAME_NC_TOP;
    // Positions are lower left corners. With the left edge dragged, a handle at x 100, 200 wide,
    // and a client measuring 150 put the client at x 150, so its right edge stays at 300. Unless
    // the top is dragged, the client's top stays at the handle's: y 50, height 100 and a measured
    // 80 give y 70. Moving the body therefore keeps the top left corner.
    const MathVec2 position = {leftDragged ? rect.position.x + rect.size.x - measured.x : rect.position.x,
                               topDragged ? rect.position.y : rect.position.y + rect.size.y - measured.y};
    const uint32_t noCentre = FrameTestStyles(client, UI_CTL_PLACE_CLIENT_NO_CENTRE) ? 1 : 0;
    FrameSetRectAnchored(client, position, measured, UiChooseAnchor(position, measured, rect.parentSize, noCentre));
}

void UiCtlPlace::OnMoveEnd() {
    // The client may have taken a size other than the one dragged, so the handle first closes up
    // to the client's real rectangle.
    FollowClient();
    StorePreference();
}

void UiCtlPlace::OnTimeStep() {
    // Time steps are subscribed to only while waiting; FollowClient ends the subscription once the
    // client can be followed.
    if (!m_waitingForClientPosition) ASSERT_TEXT("m_waitingForClientPosition");
    FollowClient();
}

void UiCtlPlace::OnPrefChanged(const PrefMsg& change) {
    // The handle does not follow at once but on a coming time step, by reading the client's
    // geometry then. Until that step, changes of its own rectangle do not reach the client.
    if (change.pref == m_pref) Wait();
}

void UiCtlPlace::StorePreference() {
    const uint32_t client = Client();
    if (!client) return;
    FramePosition position;
    // The stored placement is read back from the client after it was anchored, as pin flags and
    // edge values, not taken from the handle. m_stored is left as it was.
    FrameGetPosition(client, &position);
    const PrFramePlacement placement = {position.pinFlags,
                                        {position.left, position.bottom, position.right, position.top}};
    PrWindow record;
    PrWindowFromFrame(m_pref, &placement, &record);
    PrSetWindow(m_pref, &record);
}

void UiCtlPlaceOutline(uint32_t frameId, const MathRect& rect, uint32_t colour) {
    const FramePatternOutline outline = {frameId, rect, colour, UI_CTL_PLACE_SOLID, UI_CTL_PLACE_LAYER_OUTLINE,
                                         nullptr};
    FrameContentAddPatternOutline(&outline);
}

void UiCtlPlace::Draw(const FrameMsgContent& content) const {
    const uint32_t client = Client();
    if (!client) return;
    if (content.layerMask & (1u << UI_CTL_PLACE_LAYER_OUTLINE)) {
        MathVec2 handlePos, clientPos, clientSize;
        FrameGetGeometry(m_frameId, &handlePos, nullptr, nullptr, nullptr);
        FrameGetGeometry(client, &clientPos, &clientSize, nullptr, nullptr);
        // Drawing uses the handle's own coordinates: with the handle at (100, 50) and the client
        // at (150, 70), the client's outline starts at (50, 20).
        const MathVec2 origin = {clientPos.x - handlePos.x, clientPos.y - handlePos.y};
        const MathRect clientRect = {origin.x, origin.y, origin.x + clientSize.x, origin.y + clientSize.y};
        const bool focus = FrameHasKeyFocus(m_frameId) != 0;
        // Why the tracked element: it is nonzero while the pointer is over one of the handle's parts.
        const uint32_t colour = focus             ? UI_CTL_PLACE_COLOUR_FOCUS
                                : content.ncTrack ? UI_CTL_PLACE_COLOUR_TRACKED
                                                  : UI_CTL_PLACE_COLOUR_IDLE;
        UiCtlPlaceOutline(m_frameId, clientRect, colour);
        const float dx = clientSize.x - content.width, dy = clientSize.y - content.height;
        // The handle gets an outline of its own only when it clearly differs from the client.
        // Differences of 6 and 6 give 72 and draw it; 8 and 0 give exactly 64 and do not.
        if (dx * dx + dy * dy > UI_CTL_PLACE_SIZE_SLACK_SQ)
            UiCtlPlaceOutline(m_frameId, content.client, UI_CTL_PLACE_COLOUR_OWN);
        if (focus) {
            for (uint32_t part = UI_CTL_PLACE_PART_FIRST; part <= UI_CTL_PLACE_PART_LAST; ++part) {
                MathRect square;
                // The same rectangles as in the hit test, so what is drawn is what can be grabbed.
                // The squares show only with key focus, but the hit test accepts them without it.
                UiCtlPlaceGetPartRect(&square, part, {content.width, content.height});
                UiCtlPlaceOutline(m_frameId, square, colour);
            }
        }
    }
    if (content.layerMask & (1u << UI_CTL_PLACE_LAYER_TITLE)) {
        const wchar* title = FrameGetTitle(client);
        if (title[0]) {
            // The client area shifted one unit right and one down, its size unchanged.
            const MathRect box = {content.client.x0 + 1, content.client.y0 - 1, content.client.x1 + 1,
                                  content.client.y1 - 1};
            FrameContentAddText(m_frameId, title, ~0u, box, 0, FRAME_TEXT_STYLE_DEFAULT,
                                UI_CTL_PLACE_TITLE_FONT_FLAGS, UI_CTL_PLACE_COLOUR_TITLE, nullptr, nullptr,
                                UI_CTL_PLACE_LAYER_TITLE);
        }
    }
}

// Valid from the create message until the destroy message clears the instance word.
UiCtlPlace* UiCtlPlaceGet(const FrameMsgHdr* hdr) {
    if (!*hdr->param) ASSERT_TEXT("ptr");
    return (UiCtlPlace*)*hdr->param;
}

// The messages handled before the message goes on; false when the handle went away.
bool UiCtlPlaceHandle(const FrameMsgHdr* hdr, uintptr_t msg) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The message points to the create parameter, which is itself a pointer to the record,
        // hence the double indirection.
        const UiCtlPlaceCreate* create = (const UiCtlPlaceCreate*)*(const uintptr_t*)msg;
        if (*hdr->param) ASSERT_TEXT("!*hdr.param");
        ASSERT(create);
        UiCtlPlace* place = new (MEM_ALLOC(sizeof(UiCtlPlace))) UiCtlPlace(frameId, *create);
        *hdr->param = (uintptr_t)place;
        // Comes after the instance word is set, because following changes this frame's rectangle
        // and the handler for that message needs the object.
        place->FollowClient();
        FrameSubscribeMsg(frameId, UI_MSG_PLACE_DESTROY);
        FrameSubscribeMsg(frameId, UI_MSG_PLACE_SHOW);
        FrameSubscribeMsg(frameId, UI_MSG_PREF_WINDOW_CHANGED);
        return true;
    }
    case FRAME_MSG_DESTROY: {
        UiCtlPlace* place = UiCtlPlaceGet(hdr);
        // The object was built by placement new in allocated memory, so it is destructed and freed
        // in two steps.
        place->~UiCtlPlace();
        MemFree(place);
        *hdr->param = 0;
        return true;
    }
    case FRAME_MSG_CONTENT:
        UiCtlPlaceGet(hdr)->Draw(*(const FrameMsgContent*)msg);
        return true;
    case FRAME_MSG_HIT_TEST:
        UiCtlPlaceGet(hdr)->OnHitTest(*(const FrameMsgHitTest*)msg);
        return true;
    case FRAME_MSG_NC_STATE:
        UiCtlPlaceGet(hdr)->OnNcState(*(const FrameMsgNcState*)msg);
        return true;
    case FRAME_MSG_KEY_DOWN:
        UiCtlPlaceGet(hdr)->OnKeyDown(((const FrameMsgKey*)msg)->key);
        return true;
    case FRAME_MSG_KEY_FOCUS:
        // Focus changes both the outline's colour and whether the resize squares appear.
        FrameContentInvalidate(frameId);
        return true;
    case FRAME_MSG_RECT_CHANGED:
        UiCtlPlaceGet(hdr)->OnRectChanged(*(const FrameMsgRectChanged*)msg);
        // The outlines are computed from the sizes of handle and client, both of which may just
        // have changed.
        FrameContentInvalidateLayers(frameId, 1u << UI_CTL_PLACE_LAYER_OUTLINE);
        return true;
    case FRAME_MSG_NC_MOVE_END:
    case FRAME_MSG_NC_SIZE_END:
        UiCtlPlaceGet(hdr)->OnMoveEnd();
        return true;
    case FRAME_MSG_TIME_STEP:
        UiCtlPlaceGet(hdr)->OnTimeStep();
        return true;
    case UI_MSG_PREF_WINDOW_CHANGED:
        UiCtlPlaceGet(hdr)->OnPrefChanged(*(const PrefMsg*)msg);
        return true;
    case UI_MSG_PLACE_DESTROY:
        FrameDestroy(frameId);
        // Stops the procedure from passing the message on for a frame it has just destroyed.
        return false;
    case UI_MSG_PLACE_SHOW:
        FrameShow(frameId, *(const uint32_t*)msg);
        return true;
    default:
        return true;
    }
}

} // namespace

int32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Handled before anything else because no object exists yet at class creation; the popup style
    // is added here.
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        *((FrameClassCreate*)msg)->style |= FRAME_STYLE_POPUP;
        return 0;
    }
    if (!UiCtlPlaceHandle(hdr, msg)) return 0;
    return FrameCallBaseProc(hdr, msg, result);
}

// Shared by the hit test and the drawing. A resize part is a square centred on its corner or edge
// midpoint, so half of it reaches beyond the frame: for 200 x 100 the right part has its point at
// (200, 50) and covers 196 to 204 by 46 to 54. The y axis points up, so the top parts lie at y =
// h.
MathRect* UiCtlPlaceGetPartRect(MathRect* out, uint32_t part, const MathVec2& size) {
    ASSERT(out);
    const float w = size.x, h = size.y;
    MathVec2 point = {0, 0};
    switch (part) {
    case FRAME_NC_TOP_LEFT: point = {0, h}; break;
    case FRAME_NC_TOP_RIGHT: point = {w, h}; break;
    case FRAME_NC_BOTTOM_RIGHT: point = {w, 0}; break;
    case FRAME_NC_BOTTOM_LEFT: point = {0, 0}; break;
    case FRAME_NC_TOP: point = {w / 2, h}; break;
    case FRAME_NC_RIGHT: point = {w, h / 2}; break;
    case FRAME_NC_BOTTOM: point = {w / 2, 0}; break;
    case FRAME_NC_LEFT: point = {0, h / 2}; break;
    // The body is the whole frame and returns early, before the square is built around a point.
    case UI_CTL_PLACE_PART_BODY: *out = {0, 0, w, h}; return out;
    default: ASSERT_NO_CASE(part);
    }
    const float half = UI_CTL_PLACE_SQUARE / 2;
    *out = {point.x - half, point.y - half, point.x + half, point.y + half};
    return out;
}
