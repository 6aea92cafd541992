// Compass.cpp: the compass frame: its square and measure, the shared projection, the object that owns the
// pieces, the layout that makes them, the per-frame update that moves the centre and turns the disc, and the
// messages that reach the pieces.
#include "Vq/Ui/Game/Compass/Compass.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Ui/Game/Compass/CompassAIControl.h"
#include "Vq/Ui/Game/Compass/CompassCanvas.h"
#include "Vq/Ui/Game/Compass/CompassLocal.h"
#include "Vq/Ui/Game/Compass/CompassMap.h"
#include "Vq/Ui/Game/Compass/CompassMarker.h"
#include "Vq/Ui/Game/Compass/CompassModel.h"
#include "Vq/Ui/Game/Compass/CompassTarget.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint32_t COMPASS_MOUSE_MASK = 8;
// Compared with a squared length, so a horizontal view part shorter than about 0.032 is taken as
// having no direction.
constexpr float COMPASS_VIEW_MIN_SQ = 0.001f;

// Each id here has a case in CompassFrameProc. A new case for a message of this kind needs its id
// added here as well, or the frame is not subscribed to it.
constexpr uint32_t s_compassSubscriptions[] = {
    FRAME_MSG_PREPARE,      UI_MSG_CHAR_09E,          UI_MSG_CHAR_09F,           UI_MSG_PARTY_NEWEST,
    UI_MSG_PARTY_NPC_ADDED, UI_MSG_PARTY_NPC_REMOVED, UI_MSG_PARTY_HERO_ADDED,   UI_MSG_PARTY_HERO_REMOVED,
    UI_MSG_PARTY_LEADER,    UI_MSG_CHAR_090,          UI_MSG_CHAR_091,           UI_MSG_CHAR_0A0,
    UI_MSG_CHAR_0A1,        UI_MSG_CHAR_14E,          UI_MSG_CHAR_150,           UI_MSG_CHAR_151,
    UI_MSG_CHAR_152,        UI_MSG_CHAR_153,          UI_MSG_CHAR_154,
};

// Head of a singly linked list of the live compasses. CompassCreate pushes at the front,
// CompassDestroy unlinks, and CompassFind searches it by frame id.
CompassObject* s_compassLive;

// Stores the new object in the frame's param word, where CompassFrameProc finds it for each later
// message. The pieces are not made here: they need a rect, so they wait for the first content
// message and CompassLayout.
void CompassCreate(const FrameMsgHdr* hdr) {
    ASSERT(!*hdr->param);
    CompassObject* compass = new CompassObject;
    *hdr->param = (uintptr_t)compass;
    compass->frame = hdr->frameId;
    compass->next = s_compassLive;
    s_compassLive = compass;
    compass->buttonImages =
        FrameImageListCreate(2, 7, 0x12, {64, 64}, {256, 512}, UiArtPath(COMPASS_ART_BUTTONS).text, 27);
    compass->flagIconImages =
        FrameImageListCreate(17, 7, 0x12, {32, 32}, {128, 64}, UiArtPath(COMPASS_ART_FLAG_ICONS).text, 8);
    for (uint32_t id : s_compassSubscriptions) FrameSubscribeMsg(hdr->frameId, id);
    FrameSetMouseMask(hdr->frameId, COMPASS_MOUSE_MASK, 0);
}

void CompassDestroy(CompassObject* compass) {
    // Walks the links rather than the objects, so removing the head needs no special case.
    // Unlinking comes first, so CompassFind cannot return an object whose pieces are being
    // deleted.
    for (CompassObject** link = &s_compassLive; *link; link = &(*link)->next)
        if (*link == compass) {
            *link = compass->next;
            break;
        }
    // A compass destroyed before its first layout still has no pieces, and deleting a null pointer
    // does nothing.
    delete compass->flags;
    delete compass->canvas;
    delete compass->rose;
    delete compass->minimap;
    delete compass->targets;
    delete compass->markers;
    // Closed only after the pieces are gone, because the canvas was given flagIconImages when it
    // was made.
    HandleCloseIfValid(compass->buttonImages);
    HandleCloseIfValid(compass->flagIconImages);
    delete compass;
}

// Runs for every content message. The first pass creates the pieces, and later passes hand the new
// rect to the ones that exist, so state they hold, such as a stroke, is not thrown away with a
// resize. The content is then added again for each piece.
void CompassLayout(CompassObject* compass, float width, float height) {
    compass->rect = CompassRectFromSize(width, height);
    const MathRect& rect = compass->rect;
    CompassFlagLayout(compass, rect.x1 - rect.x0);
    if (compass->markers) compass->markers->Layout(rect);
    else compass->markers = new CompassMarker(rect);
    if (compass->rose) compass->rose->Layout(rect);
    else compass->rose = new CompassModel(rect);
    if (compass->minimap) compass->minimap->Layout(rect);
    else compass->minimap = new CompassMap(rect);
    if (compass->targets) compass->targets->SetRect(rect);
    else compass->targets = new CompassTarget(compass->frame, rect, CompassQuestEffectProc);
    if (compass->canvas) compass->canvas->SetRect(rect);
    else compass->canvas = new CompassCanvas(compass->frame, rect, compass->flagIconImages);
    // The flags piece is the only one tested for null here, as the code above guarantees the other
    // five.
    if (compass->flags) compass->flags->AddContent(compass->frame);
    compass->markers->AddContent(compass->frame);
    compass->canvas->AddContent();
    compass->rose->AddContent(compass->frame);
    compass->minimap->AddContent(compass->frame);
    compass->targets->AddContent();
    // Gives the pieces a centre and rotation at once, with no time passed, instead of leaving them
    // unset until the next prepare message. It must come after all five pieces exist, since
    // CompassUpdate tests only minimap.
    CompassUpdate(compass, 0);
}

// Handles the messages other code sends to the compass. The argument, where there is one, is
// passed as a pointer in msg, and an answer is written only if the sender gave a result to write
// to. The base proc is called from here, so the caller must return this value directly.
int32_t CompassClassMsg(CompassObject* compass, const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    uint32_t* answer = (uint32_t*)result;
    switch (hdr->msgId) {
    case COMPASS_MSG_FLAG_AT_SCREEN_POINT: {
        // With no point there is nothing to toggle, and the answer is 0.
        const uint32_t wasActive = msg ? CompassFlagAtScreenPoint(compass, *(const MathVec2*)msg) : 0;
        if (answer) *answer = wasActive;
        break;
    }
    case COMPASS_MSG_FLAG_AT_WORLD_POINT:
        if (msg) CompassFlagAtWorldPoint(compass, *(const MathVec2*)msg);
        break;
    case COMPASS_MSG_FLAG_KEY:
        if (msg) CompassFlagKey(compass, *(const uint32_t*)msg);
        break;
    case COMPASS_MSG_IS_FLAG_MODE:
        if (answer) *answer = compass->mode != COMPASS_FLAG_NONE;
        break;
    case COMPASS_MSG_GET_FLAG_MODE:
        if (answer) *answer = compass->mode;
        break;
    case COMPASS_MSG_SHOW_PATH:
        if (msg && compass->canvas) {
            const CompassPathMsg* path = (const CompassPathMsg*)msg;
            // Why: the path's points are 16 bytes apart; a count past the stroke's bound is cut there.
            const unsigned count = path->count < COMPASS_STROKE_POINTS_MAX ? path->count : COMPASS_STROKE_POINTS_MAX;
            TArray<MathVec2> points;
            points.SetCount(count);
            // Takes the first two of each four floats: point 2 comes from floats 8 and 9, and
            // floats 10 and 11 are ignored.
            for (unsigned i = 0; i < count; ++i) points[i] = {path->points[4 * i], path->points[4 * i + 1]};
            compass->canvas->SetPath(count, points.Ptr());
        }
        break;
    case COMPASS_MSG_IS_FLAG_PLACED:
        if (answer) *answer = CompassIsFlagPlaced(*(const uint32_t*)msg);
        break;
    case COMPASS_MSG_CLEAR_FLAGS: CompassFlagClearAll(compass); break;
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

MathRect CompassRectFromSize(float width, float height) {
    // Takes the largest square that leaves room for the height ratio. With a ratio of 1.1, a frame
    // of 300 by 220 gives d = 200 and the rect {0, 20, 200, 220}: x starts at 0, the spare width
    // stays on the far side, and the square ends at the full height.
    const float d = std::fmin(height / COMPASS_HEIGHT_RATIO, width);
    // Why the square of side d and not a width of h / 1.1: in a frame narrower than the ratio the wider rect
    // would stretch the disc past the frame's edge.
    return {0, height - d, d, height};
}

// Shrinks whichever side is too long for the ratio and never enlarges one. With a ratio of 1.1,
// 300 by 220 becomes 200 by 220, and 100 by 220 becomes 100 by 110. A size that already fits is
// returned as it is.
MathVec2 CompassMeasure(float width, float height) {
    if (height < width * COMPASS_HEIGHT_RATIO) return {height / COMPASS_HEIGHT_RATIO, height};
    if (width < height / COMPASS_HEIGHT_RATIO) return {width, width * COMPASS_HEIGHT_RATIO};
    return {width, height};
}

// Scales the point so that the rect runs from -0.5 to 0.5 on both axes, then compares squared
// lengths, which avoids a square root. The rect must start at x = 0, as CompassRectFromSize makes
// it, because only y is shifted by the rect's origin. A point exactly on the radius is outside.
bool CompassIsInsideDisc(const MathRect& rect, MathVec2 point) {
    const float u = point.x / (rect.x1 - rect.x0) - 0.5f;
    const float v = (point.y - rect.y0) / (rect.y1 - rect.y0) - 0.5f;
    return u * u + v * v < COMPASS_RADIUS_SQ;
}

CompassObject* CompassFind(uint32_t frame) {
    for (CompassObject* compass = s_compassLive; compass; compass = compass->next)
        if (compass->frame == frame) return compass;
    return nullptr;
}

// Flag 0 is the party's and flag n is that of hero n - 1, so flag 3 asks for hero 2. A position
// with both coordinates at positive infinity means the flag is not placed, as does a hero flag
// call that fails.
uint32_t CompassIsFlagPlaced(uint32_t flag) {
    ASSERT(flag < COMPASS_FLAGS);
    const CompassCalls& calls = CompassCallsGet();
    MathVec2 position;
    if (flag == 0) position = calls.partyFlag();
    else if (!calls.heroFlag(flag - 1, &position)) return 0;
    const float inf = std::numeric_limits<float>::infinity();
    return position.x == inf && position.y == inf ? 0 : 1;
}

// Never in an outpost. Elsewhere one hero is enough, whoever leads; without heroes the player must
// lead the party and it must have NPCs or owned members.
bool CompassWantsFlagControl() {
    const CompassCalls& calls = CompassCallsGet();
    if (calls.mapKind() == CONST_MAP_KIND_OUTPOST) return false;
    if (calls.heroCount() > 0) return true;
    return calls.partyLeader() && (calls.partyNpcCount() || calls.partyOwnedCount());
}

// Works out one centre and one rotation per frame and passes both on, so that the pieces agree on
// where the world lies. The spring in compass->centre keeps its target between calls, so the order
// is target, then value, then pieces.
void CompassUpdate(CompassObject* compass, float dt) {
    const CompassCalls& calls = CompassCallsGet();
    // A drag asked for earlier begins here, and the flag is cleared so that it begins once. This
    // stands before the minimap test, so it does not depend on the pieces being there.
    if (compass->startDrag) {
        FrameDragBegin(compass->frame, 0, 1, 0, nullptr, 0);
        FrameContentInvalidate(compass->frame);
        compass->startDrag = 0;
    }
    // Prepare messages can come before the first layout. CompassLayout makes all the pieces used
    // below before it calls here, so a minimap stands for the rest.
    if (!compass->minimap) return;
    MathSpring2& centre = compass->centre;
    const uint32_t focus = calls.focusAgent();
    // A valid focus agent wins; otherwise the active marker is tried, also when the focus agent is
    // set but not valid. If neither gives a position, the old target stays and the map does not
    // jump.
    if (focus && calls.agentValid(focus)) {
        const MathVec2 p = calls.agentPosition(focus);
        centre.targetX = p.x;
        centre.targetY = p.y;
    } else if (const uint32_t markerId = calls.activeMarker()) {
        CharCliMarker marker;
        if (calls.getMarker(markerId, &marker)) {
            centre.targetX = marker.position.x;
            centre.targetY = marker.position.y;
        }
    }
    // An observer's centre glides to its target through the spring. Otherwise it sits on the
    // target exactly, and the velocity is zeroed so that a later switch to observing starts from
    // rest.
    if (calls.isObserver()) {
        centre.Update(dt);
    } else {
        centre.valueX = centre.targetX;
        centre.valueY = centre.targetY;
        centre.velocityX = centre.velocityY = 0;
    }
    const MathVec3 view = calls.viewDirection();
    const float lengthSq = view.x * view.x + view.y * view.y;
    // Looking almost straight up or down leaves too little horizontal length to divide by, so the
    // last good direction is kept. A view with x 0.3 and y 0.4 has length 0.5 and becomes (0.6,
    // 0.8).
    if (lengthSq > COMPASS_VIEW_MIN_SQ) {
        const float length = std::sqrt(lengthSq);
        compass->viewDirection = {view.x / length, view.y / length};
    }
    // The lock replaces only the rotation. viewDirection is still kept up to date above, so
    // unlocking turns the disc to the current heading at once.
    compass->rotation = calls.prefFlag(COMPASS_PREF_LOCK) ? MathVec2{0, 1} : compass->viewDirection;
    const MathVec2 m = {centre.valueX, centre.valueY};
    const MathVec2 r = compass->rotation;
    compass->canvas->BuildStrokes(m, r);
    compass->rose->SetRotation(r);
    compass->minimap->Update(m, r);
    // The targets also get the raw horizontal view, which is neither normalised nor affected by
    // the lock.
    compass->targets->Update(m, r, {view.x, view.y}, dt);
    compass->markers->BuildQuads(m, r);
}

int32_t CompassFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Handled before anything reads the param word, which holds no object until CompassCreate has
    // run.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        CompassCreate(hdr);
        return FrameCallBaseProc(hdr, msg, result);
    }
    // Toolkit messages that the compass does not handle go straight to the base proc, before the
    // object is looked up and asserted. A new case below for an id under FRAME_MSG_EX must be
    // added to this list too, or it is never reached.
    if (hdr->msgId < FRAME_MSG_EX && hdr->msgId != FRAME_MSG_DESTROY && hdr->msgId != FRAME_MSG_CONTENT &&
        hdr->msgId != FRAME_MSG_HIT_TEST_CLIENT && hdr->msgId != FRAME_MSG_MEASURE &&
        hdr->msgId != FRAME_MSG_PREPARE && hdr->msgId != FRAME_MSG_MOUSE_DOWN && hdr->msgId != FRAME_MSG_MOUSE_MOVE &&
        hdr->msgId != FRAME_MSG_MOUSE_UP && hdr->msgId != FRAME_MSG_MOUSE_HOVER && hdr->msgId != FRAME_MSG_TIMER &&
        !(hdr->msgId >= FRAME_MSG_DRAG_END && hdr->msgId <= FRAME_MSG_DRAG_QUERY))
        return FrameCallBaseProc(hdr, msg, result);
    CompassObject* compass = hdr->param ? (CompassObject*)*hdr->param : nullptr;
    ASSERT(compass);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        CompassDestroy(compass);
        *hdr->param = 0;
        break;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        CompassLayout(compass, content->width, content->height);
        break;
    }
    case FRAME_MSG_HIT_TEST_CLIENT: {
        const FrameMsgHitTest* hit = (const FrameMsgHitTest*)msg;
        // Only needed to satisfy the call; the point is not used. The flags and markers are tested
        // besides the disc so that they take the mouse even where they lie outside it. The disc is
        // computed from the size in the message, so the test also works before the first layout.
        MathVec2 markerPoint;
        *hit->result = (compass->flags && compass->flags->HitTest(hit->point)) ||
                       (compass->markers && compass->markers->HitTest(hit->point, &markerPoint)) ||
                       CompassIsInsideDisc(CompassRectFromSize(hit->size.x, hit->size.y), hit->point);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        *measure->result = CompassMeasure(measure->width, measure->height);
        return 1;
    }
    case FRAME_MSG_PREPARE: CompassUpdate(compass, *(const float*)msg); break;
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)msg;
        // Why: the toolkit says "no position" with points that are not finite.
        if (!compass->canvas || !std::isfinite(mouse->x) || !std::isfinite(mouse->y)) break;
        const MathVec2 point = {mouse->x, mouse->y};
        if (hdr->msgId == FRAME_MSG_MOUSE_DOWN) {
            // Only button 0 draws, and a press on a flag button belongs to that button, so it must
            // not start a stroke as well.
            if (mouse->button == 0 && !(compass->flags && compass->flags->HitTest(point))) compass->canvas->BeginStroke(point);
        } else if (hdr->msgId == FRAME_MSG_MOUSE_MOVE) {
            if (compass->flags) compass->flags->Hover(compass->frame, point);
            compass->canvas->OnMouseMove(point);
        } else {
            // Both get the release: the press may have begun on a flag button or as a stroke, and
            // this code does not record which.
            CompassFlagMouseUp(compass, point);
            compass->canvas->OnMouseUp(point);
        }
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // A zero argument means the pointer has left, which ends the flags' hover state.
        if (!msg && compass->flags) compass->flags->Leave(compass->frame);
        break;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer*)msg)->code == COMPASS_FLAG_TIMER) CompassFlagTimer(compass);
        break;
    case FRAME_MSG_DRAG_QUERY: {
        const FrameMsgDrag* drag = (const FrameMsgDrag*)msg;
        if (!drag) break;
        // Only a drag with value 0 is accepted here, but the hover feedback below runs for other
        // drags as well.
        if (drag->value == 0 && drag->acceptWord) *drag->acceptWord = 1;
        if (std::isfinite(drag->x) && std::isfinite(drag->y)) {
            if (compass->flags) compass->flags->Hover(compass->frame, {drag->x, drag->y});
            CompassUpdateMarkerHover(compass, {drag->x, drag->y});
        }
        break;
    }
    case FRAME_MSG_DRAG_MOVE: {
        const FrameMsgDrag* drag = (const FrameMsgDrag*)msg;
        if (drag && drag->value == 0) CompassFlagDragCursor(compass, drag->accept != 0);
        break;
    }
    case FRAME_MSG_DROP: {
        const FrameMsgDrag* drag = (const FrameMsgDrag*)msg;
        // The position is checked because a drop can come without one, and a non-finite point must
        // not be turned into a flag position.
        if (drag && drag->value == 0 && std::isfinite(drag->x) && std::isfinite(drag->y))
            CompassFlagDrop(compass, {drag->x, drag->y}, drag->doubleClick != 0);
        break;
    }
    case FRAME_MSG_DRAG_HOVER:
        if (!msg) CompassFlagDragLeave(compass);
        break;
    case FRAME_MSG_DRAG_END: {
        const FrameMsgDrag* drag = (const FrameMsgDrag*)msg;
        if (drag && drag->value == 0) CompassFlagDragEnd(compass, drag->accept != 0);
        break;
    }
    // Returned rather than broken out of, because CompassClassMsg calls the base proc itself and
    // the message would otherwise reach it twice.
    case COMPASS_MSG_FLAG_AT_SCREEN_POINT:
    case COMPASS_MSG_FLAG_AT_WORLD_POINT:
    case COMPASS_MSG_IS_FLAG_MODE:
    case COMPASS_MSG_SHOW_PATH:
    case COMPASS_MSG_FLAG_KEY:
    case COMPASS_MSG_CLEAR_FLAGS:
    case COMPASS_MSG_GET_FLAG_MODE:
    case COMPASS_MSG_IS_FLAG_PLACED: return CompassClassMsg(compass, hdr, msg, result);
    case UI_MSG_CHAR_090:
        if (compass->markers) compass->markers->RefreshVisibility();
        break;
    case UI_MSG_CHAR_091:
        if (compass->markers && msg) compass->markers->OnMarkerChanged(((const CharUiMapMarker*)msg)->markerId);
        break;
    case UI_MSG_PARTY_NPC_ADDED:
    case UI_MSG_PARTY_NPC_REMOVED:
    case UI_MSG_PARTY_HERO_ADDED:
    case UI_MSG_PARTY_HERO_REMOVED:
    // Heroes, NPCs and the leader are what CompassWantsFlagControl asks about, so the content is
    // rebuilt instead of one piece being updated.
    case UI_MSG_PARTY_LEADER: FrameContentInvalidate(compass->frame); break;
    case UI_MSG_CHAR_09E:
    case UI_MSG_CHAR_09F:
    case UI_MSG_CHAR_0A0:
    case UI_MSG_CHAR_0A1:
    case UI_MSG_PARTY_NEWEST:
        // The markers may be passed without a test: CompassLayout makes them before the canvas, so
        // a canvas implies them.
        if (compass->canvas) compass->canvas->OnUiMsg(hdr->msgId, (const void*)msg, compass->markers);
        break;
    case UI_MSG_CHAR_14E:
    case UI_MSG_CHAR_150:
    case UI_MSG_CHAR_151:
    case UI_MSG_CHAR_152:
    case UI_MSG_CHAR_153:
    case UI_MSG_CHAR_154:
        // Before the first layout there are no targets, and the quest message goes on to the base
        // proc alone.
        if (compass->targets) compass->targets->OnQuestMsg(hdr->msgId, (const void*)msg);
        break;
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
