// CompassAIControl.cpp: the hero flag buttons' ring, images, hits and tooltip, and the compass frame's flag
// keys, timer, clicks and drops that plant and clear the flags.
#include "Vq/Ui/Game/Compass/CompassAIControl.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Text/Text.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Compass/CompassCanvas.h"
#include "Vq/Ui/Game/Compass/CompassCanvasLocal.h"
#include "Vq/Ui/Game/Compass/CompassLocal.h"
#include "Vq/Ui/Game/Compass/CompassMarker.h"
#include "Vq/Ui/UiArt.h"

#include <cmath>
#include <limits>

namespace {

// Squared radii in units of the square's side, so a hit test needs no square root to reject a
// point: 92/256 squared is 0.12915 and 124/256 squared is 0.23462, a ring 32/256 of the side
// thick.
constexpr float COMPASS_RING_INNER_SQ = 0.12915039f, COMPASS_RING_OUTER_SQ = 0.23461914f;
// The cosine ranges of the buttons 0 to 3 and then the clear button, bounds exclusive.
constexpr float COMPASS_BUTTON_BOUNDS[COMPASS_FLAG_BUTTONS + 2] = {-0.52066702f, -0.25111300f, 0.05282290f,
                                                                   0.33797899f,  0.61956102f,  0.88748097f};
constexpr uint32_t COMPASS_RING_ART = 256680;
constexpr unsigned COMPASS_TEXT_PLACED = 51741, COMPASS_TEXT_PARTY = 50495,
                   COMPASS_TEXT_PARTY_LEADER = 51766, COMPASS_TEXT_HERO = 50496;
// A flag counts as not planted when its position is (+inf, +inf), so clearing a flag means
// planting it there.
constexpr float COMPASS_AI_INF = std::numeric_limits<float>::infinity();

// The mode lives in the CompassObject, and the control knows its compass by frame id alone, so it
// asks by message. The preset value stands if the message writes no result.
uint32_t CompassAskMode(uint32_t frameId) {
    uint32_t mode = COMPASS_FLAG_NONE;
    FrameSendMsg(frameId, COMPASS_MSG_GET_FLAG_MODE, 0, &mode);
    return mode;
}

bool CompassAskPlaced(uint32_t frameId, uint32_t flag) {
    uint32_t placed = 0;
    FrameSendMsg(frameId, COMPASS_MSG_IS_FLAG_PLACED, (uintptr_t)&flag, &placed);
    return placed != 0;
}

// Reads the flags directly instead of by message, because ButtonAtPoint has no frame id to ask.
bool CompassAnyFlagPlaced() {
    for (uint32_t flag = 0; flag < COMPASS_FLAGS; ++flag)
        if (CompassIsFlagPlaced(flag)) return true;
    return false;
}

// Ends a mode that may still have a flag drag running: the buttons are redrawn because their
// images depend on the mode, and the drag is cancelled so that it cannot go on without a flag.
void CompassEndMode(CompassObject* compass) {
    compass->mode = COMPASS_FLAG_NONE;
    FrameContentInvalidate(compass->frame);
    FrameDragCancel();
}

} // namespace

// ---- The control

CompassAIControl::CompassAIControl(MathVec2 size, HFrameImageList buttonImages) : m_size(size) {
    // The duplicate is the control's own handle, closed in the destructor. Without a list m_images
    // stays null and AddContent draws the ring alone.
    if (buttonImages) m_images = HandleCast<HFrameImageList>(HandleDuplicate((HHandle)buttonImages));
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(COMPASS_RING_ART).text, 0x10);
    const uint32_t op = 7, layerFlags = 0x980;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x020003E0, 15);
    HandleClose(texture);
    const MathRect unit = {0, 0, 1, 1};
    m_ring = GrBuildModelRect(&unit, 0, 0, material);
    HandleClose(material);
    GrModelSetCategory(m_ring, 6);
    // Must come after the model is built and m_size is set, since it writes both transforms into
    // m_ring.
    SetTransforms();
}

CompassAIControl::~CompassAIControl() {
    HandleClose(m_ring);
    HandleCloseIfValid(m_images);
}

// Builds the ring's texture and world transforms in the Gr transform slots and stores them on the
// model. The slots are not tied to a model, so each starts from identity, or leftovers of earlier
// drawing would be multiplied in.
void CompassAIControl::SetTransforms() {
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const float row0[4] = {1, 0, 0, 0.5f}, row1[4] = {0, -1, 0, 0.5f}, row2[4] = {0, 0, 1, 0};
    GrTransformMultiplyBasis(GR_TRANSFORM_TEXTURE, row0, row1, row2);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.5f);
    GrModelSetTextureTransform(m_ring, 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // The unit rectangle is scaled by the smaller side, so a size of 200 by 220 gives a ring of
    // 200. The floor of 1e-6 keeps the matrix from collapsing to zero for an empty size.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::fmax(std::fmin(m_size.x, m_size.y), 1e-6f));
    GrModelSetTransform(m_ring, 0);
}

void CompassAIControl::Resize(MathVec2 size) {
    m_size = size;
    SetTransforms();
}

// The image page holds groups of four, one image per button: 0 idle, 4 hovered, 8 planted, 12
// hovered while planted or current, 16 current, 20 unusable. The order of the tests sets the
// priority: unusable beats everything, then hover, then current, then planted. Button 2 hovered
// with its flag planted gives 2 + 12 = 14.
unsigned CompassAIControl::ButtonImage(uint32_t frameId, unsigned i) const {
    ASSERT(i < COMPASS_FLAG_BUTTONS);
    const bool placed = CompassAskPlaced(frameId, i), current = CompassAskMode(frameId) == i;
    if (!CompassFlagIsUsable(i)) return i + 20;
    if (m_hovered == i) return (placed || current) ? i + 12 : i + 4;
    if (current) return i + 16;
    if (placed) return i + 8;
    return i;
}

// Images 24 to 26 follow the button groups: idle, hovered, and nothing to clear. The last wins
// over hover, so a hover left from before the flags were cleared does not light the button.
unsigned CompassAIControl::ClearImage(uint32_t frameId) const {
    bool any = false;
    for (uint32_t flag = 0; flag < COMPASS_FLAGS && !any; ++flag) any = CompassAskPlaced(frameId, flag);
    if (!any) return 26;
    return m_clearHovered ? 25 : 24;
}

void CompassAIControl::AddContent(uint32_t frameId) {
    FrameContentAddModels(frameId, 1, &m_ring, 4);
    // The positions below are in units of 1/256 of the side. For a side of 200, s is 0.78125 and
    // button 0 spans x from 41.4 to 91.4.
    const float s = m_size.x / 256;
    if (m_images) {
        for (unsigned i = 0; i < COMPASS_FLAG_BUTTONS; ++i) {
            // Buttons are 32 units apart but their images are 64 wide, so neighbours overlap by
            // half. That is why hits go by angle on the ring and not by these rectangles.
            const float x0 = s * (53 + 32 * (float)i);
            FrameContentAddImage(frameId, {x0, -s, x0 + 64 * s, 63 * s}, m_images, ButtonImage(frameId, i), 5, nullptr);
        }
        FrameContentAddImage(frameId, {165 * s, 14 * s, 229 * s, 78 * s}, m_images, ClearImage(frameId), 2, nullptr);
    }
    // Redone with each content build, so the tooltip follows changes of hover and planted flags
    // once the frame is invalidated.
    UpdateTooltip(frameId);
}

// Takes the point relative to the centre as a fraction of the size, rejects what is off the half
// ring, then picks the button by the cosine of its angle. For a side of 200, the centre of button
// 0's image (66.4, 24.2) gives dx -0.168, dy -0.379, q 0.172 and cosine -0.405, which lies between
// the first two bounds.
uint32_t CompassAIControl::ButtonAtPoint(MathVec2 point, bool* clearHit) const {
    *clearHit = false;
    // Written as a negated test so that a NaN size is turned away along with zero and negative
    // ones, before the divisions.
    if (!(m_size.x > 0 && m_size.y > 0)) return COMPASS_FLAG_NONE;
    const float dx = point.x / m_size.x - 0.5f, dy = point.y / m_size.y - 0.5f, q = dx * dx + dy * dy;
    if (!(q > COMPASS_RING_INNER_SQ && q < COMPASS_RING_OUTER_SQ && dy < 0)) return COMPASS_FLAG_NONE;
    // q is above the inner bound here, so the division cannot be by zero.
    const float t = dx / std::sqrt(q);
    for (uint32_t b = 0; b < COMPASS_FLAG_BUTTONS; ++b)
        if (t > COMPASS_BUTTON_BOUNDS[b] && t < COMPASS_BUTTON_BOUNDS[b + 1]) return b;
    // The clear button shares its lower bound with the upper bound of button 3. With no flag
    // planted the spot reports nothing hit.
    if (t > COMPASS_BUTTON_BOUNDS[COMPASS_FLAG_BUTTONS] && t < COMPASS_BUTTON_BOUNDS[COMPASS_FLAG_BUTTONS + 1])
        *clearHit = CompassAnyFlagPlaced();
    return COMPASS_FLAG_NONE;
}

uint32_t CompassAIControl::ButtonFromPoint(MathVec2 point, bool* clearHit, bool* unusable) const {
    const uint32_t b = ButtonAtPoint(point, clearHit);
    *unusable = b != COMPASS_FLAG_NONE && !CompassFlagIsUsable(b);
    return b;
}

// Wider than ButtonAtPoint: the rest of the half ring counts too, such as the parts beyond the
// outermost bounds and the clear button while no flag is planted.
bool CompassAIControl::HitTest(MathVec2 point) const {
    bool clearHit = false;
    if (ButtonAtPoint(point, &clearHit) != COMPASS_FLAG_NONE || clearHit) return true;
    if (!(m_size.x > 0 && m_size.y > 0)) return false;
    const float dx = point.x / m_size.x - 0.5f, dy = point.y / m_size.y - 0.5f, q = dx * dx + dy * dy;
    return q > COMPASS_RING_INNER_SQ && q < COMPASS_RING_OUTER_SQ && dy < 0;
}

void CompassAIControl::Hover(uint32_t frameId, MathVec2 point) {
    bool clearHit = false;
    const uint32_t b = ButtonAtPoint(point, &clearHit);
    if (b != COMPASS_FLAG_NONE && !CompassFlagIsUsable(b)) return;
    // Mouse moves within one button end here, so the content is not rebuilt for each of them.
    if (b == m_hovered && clearHit == m_clearHovered) return;
    m_hovered = b;
    m_clearHovered = clearHit;
    FrameContentInvalidate(frameId);
}

void CompassAIControl::Leave(uint32_t frameId) {
    m_hovered = COMPASS_FLAG_NONE;
    m_clearHovered = false;
    FrameContentInvalidate(frameId);
}

// Maps hover to a tooltip state and sets the text again when the state changes or the frame has
// lost its tooltip. States: 0 clear button, 1 flag planted, 2 party flag, 3 party flag for the
// leader, 4 to 6 heroes 1 to 3, and COMPASS_TIP_NONE.
void CompassAIControl::UpdateTooltip(uint32_t frameId) {
    MathVec2 origin = {0, 0}, root = {0, 0};
    FrameMapPoint(&origin, frameId, {0, 0}, 0);
    FrameGetRootSize(&root);
    // The side is chosen by whether the compass starts beyond a quarter of the root width: with a
    // root 1920 wide, an origin at x 500 counts as right. The x offset flips sign with it.
    const bool right = origin.x > root.x / 4;
    FrameSetTooltipPlacement(frameId, right ? 3 : 5, right ? 12 : 10,
                             {right ? m_size.x / 4 : -m_size.x / 4, 0.1f * m_size.y});
    if (m_clearHovered) {
        if (m_tooltipState != 0 || !FrameHasTooltip(frameId)) {
            m_tooltipState = 0;
            m_tooltipTextId = TEXT_ID_CANCEL;
            const wchar* text = TextGet(TEXT_ID_CANCEL);
            // The size is in bytes and includes the terminating zero, hence the + 1.
            FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * sizeof(wchar));
        }
        return;
    }
    if (m_hovered == COMPASS_FLAG_NONE) {
        m_tooltipState = COMPASS_TIP_NONE;
        m_tooltipTextId = 0;
        FrameClearTooltip(frameId);
        return;
    }
    uint32_t state;
    if (CompassAskPlaced(frameId, m_hovered)) state = 1;
    else if (m_hovered == 0) state = CompassCallsGet().partyLeader() ? 3 : 2;
    else state = 3 + m_hovered;
    if (state == m_tooltipState && FrameHasTooltip(frameId)) return;
    m_tooltipState = state;
    const wchar* text = nullptr;
    switch (state) {
    case 1: m_tooltipTextId = COMPASS_TEXT_PLACED; text = TextGet(COMPASS_TEXT_PLACED); break;
    case 2: m_tooltipTextId = COMPASS_TEXT_PARTY; text = TextGet(COMPASS_TEXT_PARTY); break;
    case 3: m_tooltipTextId = COMPASS_TEXT_PARTY_LEADER; text = TextGet(COMPASS_TEXT_PARTY_LEADER); break;
    default: {
        m_tooltipTextId = COMPASS_TEXT_HERO;
        const wchar* name = CompassCanvasCallsGet().heroName(CompassGetHeroAgent(m_hovered));
        text = name ? TextFormat(COMPASS_TEXT_HERO, TEXT_PARAM_SEGMENT1, name) : TextGet(COMPASS_TEXT_HERO);
        break;
    }
    }
    FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * sizeof(wchar));
}

// ---- The flags

bool CompassFlagIsUsable(uint32_t flag) {
    ASSERT(flag < COMPASS_FLAGS);
    const CompassCalls& calls = CompassCallsGet();
    if (calls.mapKind() == 0) return false;
    if (flag) return CompassGetHeroAgent(flag) != 0;
    if (CompassGetHeroAgent(1)) return true;
    return calls.partyLeader() && (calls.partyNpcCount() || calls.partyOwnedCount());
}

uint32_t CompassGetHeroAgent(uint32_t flag) {
    ASSERT(flag >= 1 && flag < COMPASS_FLAGS);
    // Flags number the heroes from 1 because 0 is the party's, while heroAgent counts from 0: flag
    // 3 asks for hero 2.
    return CompassCanvasCallsGet().heroAgent(flag - 1, nullptr);
}

void CompassPlantFlag(uint32_t flag, const MapPoint& position) {
    ASSERT(flag < COMPASS_FLAGS);
    const CompassCanvasCalls& calls = CompassCanvasCallsGet();
    if (flag == 0) {
        calls.sendPartyFlag(position);
        return;
    }
    // Why: the hero may have left since the mode began; his flag then goes nowhere.
    if (const uint32_t agent = CompassGetHeroAgent(flag)) calls.sendHeroFlag(agent, position);
}

// Goes over all flags and plants each match at infinity. Flags that are not planted are skipped,
// so nothing is sent for them.
void CompassClearFlag(uint32_t flag) {
    const MapPoint none = {COMPASS_AI_INF, COMPASS_AI_INF, 0, 0};
    for (uint32_t f = 0; f < COMPASS_FLAGS; ++f) {
        if ((flag == COMPASS_FLAG_NONE || f == flag) && CompassIsFlagPlaced(f)) CompassPlantFlag(f, none);
    }
}

// ---- The compass frame's flag-placing state

void CompassFlagLayout(CompassObject* compass, float side) {
    // An existing control is resized without asking again whether it is wanted, so it outlives a
    // change of party.
    if (compass->flags) {
        compass->flags->Resize({side, side});
        return;
    }
    if (CompassWantsFlagControl()) compass->flags = new CompassAIControl({side, side}, compass->buttonImages);
}

// Tells a single press from a double one. The first press just records the flag and starts the
// timer; CompassFlagTimer acts on it if no second press comes. A different key restarts the wait:
// 1, then 2 after 0.1 s, leaves flag 2 pending with a full 0.2 s ahead, and the press of 1 is
// dropped.
void CompassFlagKey(CompassObject* compass, uint32_t flag) {
    ASSERT(flag <= COMPASS_FLAGS);
    if (!compass->flags) return;
    if (flag == COMPASS_FLAG_NONE) {
        FrameKillTimer(compass->frame, COMPASS_FLAG_TIMER);
        if (compass->mode != COMPASS_FLAG_NONE) {
            CompassEndMode(compass);
            compass->pendingFlag = COMPASS_FLAG_NONE;
        }
        return;
    }
    if (!CompassFlagIsUsable(flag)) return;
    // Both a new flag and a second press end the running wait, so the old timer cannot fire for a
    // press already dealt with.
    FrameKillTimer(compass->frame, COMPASS_FLAG_TIMER);
    if (compass->pendingFlag != flag) {
        FrameSetTimer(compass->frame, COMPASS_FLAG_TIMER, COMPASS_FLAG_KEY_SECONDS);
        compass->pendingFlag = flag;
        return;
    }
    // The same key twice within 0.2 s: a planted flag is cleared.
    if (CompassIsFlagPlaced(flag)) {
        CompassClearFlag(flag);
        CompassEndMode(compass);
    }
    compass->pendingFlag = COMPASS_FLAG_NONE;
}

// Completes a single press: the key of the current mode switches it off, another key moves the
// mode to its flag. With nothing pending the timer does nothing.
void CompassFlagTimer(CompassObject* compass) {
    if (compass->pendingFlag == COMPASS_FLAG_NONE) return;
    if (compass->mode == compass->pendingFlag) {
        CompassEndMode(compass);
    } else {
        // startDrag is raised only when coming from no mode; a change from flag 1 to flag 2 just
        // replaces the mode.
        if (compass->mode == COMPASS_FLAG_NONE) compass->startDrag = 1;
        compass->mode = compass->pendingFlag;
        FrameContentInvalidate(compass->frame);
    }
    compass->pendingFlag = COMPASS_FLAG_NONE;
}

void CompassFlagMouseUp(CompassObject* compass, MathVec2 point) {
    // A click overrides a key press still waiting, whose timer would otherwise change the mode
    // chosen here.
    compass->pendingFlag = COMPASS_FLAG_NONE;
    FrameKillTimer(compass->frame, COMPASS_FLAG_TIMER);
    if (!compass->flags) return;
    bool clearHit = false, unusable = false;
    const uint32_t b = compass->flags->ButtonFromPoint(point, &clearHit, &unusable);
    if (unusable) {
        compass->mode = COMPASS_FLAG_NONE;
    } else if (clearHit) {
        CompassClearFlag(COMPASS_FLAG_NONE);
        compass->mode = COMPASS_FLAG_NONE;
    } else if (b == COMPASS_FLAG_NONE) {
        FrameDragCancel();
        compass->mode = COMPASS_FLAG_NONE;
    } else {
        if (compass->mode == COMPASS_FLAG_NONE) compass->startDrag = 1;
        compass->mode = b;
    }
    FrameContentInvalidate(compass->frame);
}

// Decides by priority: unusable button, double click, clear button, flag button, marker, then the
// disc. In the last two cases the mode ends even if nothing could be planted.
void CompassFlagDrop(CompassObject* compass, MathVec2 point, bool doubleClick) {
    bool clearHit = false, unusable = false;
    const uint32_t b = compass->flags ? compass->flags->ButtonFromPoint(point, &clearHit, &unusable) : COMPASS_FLAG_NONE;
    MathVec2 markerPoint;
    uint32_t marker = 0;
    if (unusable) {
        compass->mode = COMPASS_FLAG_NONE;
    } else if (doubleClick) {
        // Off the buttons b is COMPASS_FLAG_NONE, so a double click there clears every planted
        // flag, while one on button 2 clears the flag of hero 2.
        CompassClearFlag(b);
        compass->mode = COMPASS_FLAG_NONE;
    } else if (clearHit) {
        CompassClearFlag(COMPASS_FLAG_NONE);
        compass->mode = COMPASS_FLAG_NONE;
    } else if (b != COMPASS_FLAG_NONE) {
        if (b == compass->mode) {
            compass->mode = COMPASS_FLAG_NONE;
        } else {
            // Raised whatever the mode was, unlike in CompassFlagMouseUp: the drop has ended the
            // earlier drag, so the new flag needs another.
            compass->startDrag = 1;
            compass->mode = b;
        }
    } else if (compass->markers && (marker = compass->markers->HitTest(point, &markerPoint)) != 0) {
        CharCliMarker record;
        // Uses the marker's own position, not the world point under the cursor, so a drop slightly
        // off its centre still plants exactly on it. Markers are tested before the disc for this
        // reason.
        if (compass->mode != COMPASS_FLAG_NONE && CompassCallsGet().getMarker(marker, &record))
            CompassPlantFlag(compass->mode, record.position);
        compass->mode = COMPASS_FLAG_NONE;
    } else {
        if (compass->mode != COMPASS_FLAG_NONE && compass->canvas && compass->canvas->IsInside(point)) {
            const MathVec2 world = compass->canvas->ToWorld(point);
            CompassPlantFlag(compass->mode, {world.x, world.y, 0, 0});
        }
        compass->mode = COMPASS_FLAG_NONE;
    }
    FrameContentInvalidate(compass->frame);
}

void CompassFlagAtWorldPoint(CompassObject* compass, MathVec2 world) {
    if (compass->mode == COMPASS_FLAG_NONE) return;
    CompassPlantFlag(compass->mode, {world.x, world.y, 0, 0});
    compass->mode = COMPASS_FLAG_NONE;
}

// Casts a ray from the near depth 0 to the far depth 1 through the screen point and plants the
// flag where it meets the map, with the plane that was hit. A ray that misses plants nothing but
// still ends the mode and returns 1.
uint32_t CompassFlagAtScreenPoint(CompassObject* compass, MathVec2 screen) {
    if (compass->mode == COMPASS_FLAG_NONE) return 0;
    if (CompassCallsGet().mapLoaded()) {
        MathVec3 nearPoint, farPoint;
        GrTransformUnproject(&nearPoint, screen.x, screen.y, 0);
        GrTransformUnproject(&farPoint, screen.x, screen.y, 1);
        MathVec3 direction = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        MathVec3 hit;
        uint32_t plane = 0;
        // Guards the division: a zero, NaN or infinite length has no direction to cast along.
        if (length > 0 && std::isfinite(length)) {
            direction = {direction.x / length, direction.y / length, direction.z / length};
            if (MapIntersectRay(nearPoint, direction, &hit, &plane)) CompassPlantFlag(compass->mode, {hit.x, hit.y, plane, 0});
        }
    }
    compass->mode = COMPASS_FLAG_NONE;
    return 1;
}

void CompassFlagClearAll(CompassObject* compass) {
    CompassClearFlag(COMPASS_FLAG_NONE);
    CompassEndMode(compass);
}

void CompassFlagDragCursor(CompassObject* compass, bool accepted) {
    uint32_t art = 265536;
    // Modes 2 and 3 must be tested before the range, which would take them in too. Modes 1 and 4
    // to 7 share one cursor; the party flag keeps the first.
    if (compass->mode == 2) art = 265540;
    else if (compass->mode == 3) art = 265542;
    else if (compass->mode >= 1 && compass->mode < COMPASS_FLAGS) art = 265538;
    FrameSetCursorArt(compass->frame, UiArtPath(art).text, {0, 0});
    if (!accepted) FrameSetCursorImage(compass->frame, UiArtPath(89820).text);
}

void CompassUpdateMarkerHover(CompassObject* compass, MathVec2 point) {
    if (!compass->markers) return;
    MathVec2 markerPoint = {0, 0};
    const uint32_t marker = compass->markers->HitTest(point, &markerPoint);
    compass->markers->SetHover(marker);
    // The tooltip is rebuilt only when the marker changes; moves over the same marker stop here.
    if (marker == compass->hoveredMarker) return;
    compass->hoveredMarker = marker;
    CharCliMarker record;
    if (!marker || !CompassCallsGet().getMarker(marker, &record) || !record.text) {
        FrameClearTooltip(compass->frame);
        return;
    }
    MathVec2 origin = {0, 0}, root = {0, 0};
    FrameMapPoint(&origin, compass->frame, {0, 0}, 0);
    FrameGetRootSize(&root);
    // The quadrant of the root in which the compass starts picks the alignment, and the 12 unit
    // offset points towards the middle. With a root of 1920 by 1080 and an origin at (100, 100),
    // the alignment is 3 and the offset adds 12 to both coordinates.
    const bool left = origin.x < root.x / 2, lower = origin.y < root.y / 2;
    const uint32_t align = lower ? (left ? 3 : 5) : (left ? 10 : 12);
    const MathVec2 offset = {markerPoint.x + (left ? 12.0f : -12.0f), markerPoint.y + (lower ? 12.0f : -12.0f)};
    FrameSetTooltipPlacement(compass->frame, 3, align, offset);
    FrameSetTooltip(compass->frame, 0, UiTipTextProc, (uintptr_t)record.text, (StrLen(record.text) + 1) * sizeof(wchar));
}

void CompassFlagDragLeave(CompassObject* compass) {
    // Forgetting the marker matters for re-entry: with the old one kept, CompassUpdateMarkerHover
    // would return early and show no tooltip.
    compass->hoveredMarker = 0;
    if (compass->markers) compass->markers->SetHover(0);
    FrameClearTooltip(compass->frame);
}

void CompassFlagDragEnd(CompassObject* compass, bool accepted) {
    FrameClearCursor(compass->frame);
    CompassFlagDragLeave(compass);
    // After an accepted drop the mode is left alone, since CompassFlagDrop may have just set it to
    // another button's flag.
    if (accepted) return;
    compass->mode = COMPASS_FLAG_NONE;
    FrameContentInvalidate(compass->frame);
}
