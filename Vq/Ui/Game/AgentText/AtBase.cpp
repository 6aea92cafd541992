// AtBase.cpp: what every agent text shares: the anchor over its agent, the layout kept inside the game view,
// the translucent background, clicks that select the agent, and the two overlap sets with the per-frame pass
// that stacks their members.
#include "Vq/Ui/Game/AgentText/AtLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrMath.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <vector>

// Projects agents' positions onto the screen, fits a box for each text inside the view and pushes
// overlapping texts apart. AtUpdate drives it: it stores the camera, then AtSetPass lays out the
// members of one set, orders them by height, shifts them and only then moves their frames. The two
// sets are lists that members join in their constructor and leave in their destructor.
// AtBaseFrameProc reads the flags of the object behind a frame to draw the background and answer
// the mouse, using materials that exist between AtInitialize and AtShutdown.
struct AtSet {
    AtSetMember* head = nullptr;
    AtSetMember* tail = nullptr;
    unsigned count = 0;
    // Why: the sorted order is rebuilt every pass into storage that keeps its capacity, so a pass allocates
    // nothing once the sets have reached their size.
    std::vector<AtSetMember*> sorted;
};

namespace {

constexpr float AT_MEASURE_PAD = 3;
constexpr float AT_VIEW_MARGIN = 1;
constexpr float AT_HEAD_GAP = 12, AT_HIGH_GAP = 28, AT_HIGH_GAP_FLAG1 = 50, AT_FEET_LIFT = 2;
// Index 0 is the ordinary background and index 1 the one AT_FLAG_DARK picks; s_backgroundMaterial
// keeps the same order.
constexpr uint32_t AT_BACKGROUND_COLOURS[2] = {0x40000000, 0x80000000};
constexpr uint32_t AT_BACKGROUND_MATERIAL_FLAGS = 0x20003e0;
constexpr uint32_t AT_SELECT_KIND = 2, AT_SELECT_KIND_MODIFIER = 3;
constexpr float AT_CLICK_SLACK = 10;
constexpr uint32_t AT_CHILD_NAME = 0, AT_CHILD_EXTRA = 1;

AtSet s_atAvoid, s_atEdge;
HGrMaterial s_backgroundMaterial[2];
bool s_atInitialized;

// Why: the frame toolkit sets its own view and projection for every frame it draws, so the texts project
// through the camera as it stood at the last pass (taken while the game view's camera is current), not
// through whatever the transforms hold when a floater's update arrives.
struct AtCamera {
    GrMatrix view, projection;
    bool valid;
};
AtCamera s_atCamera;

// Transforms the point in place, with the translation in the fourth column. The inputs are copied
// first because p is overwritten row by row. No fourth row is computed: after the projection, p[2]
// is what UpdateAnchor divides by.
void AtApply(const GrMatrix& m, float* p) {
    const float x = p[0], y = p[1], z = p[2];
    for (unsigned i = 0; i < 3; ++i) p[i] = m.m[i][0] * x + m.m[i][1] * y + m.m[i][2] * z + m.m[i][3];
}

void AtProject(float* p) {
    if (s_atCamera.valid) {
        AtApply(s_atCamera.view, p);
        AtApply(s_atCamera.projection, p);
        return;
    }
    // Without a stored camera, before the first AtUpdate or after AtShutdown, the current
    // transforms have to do.
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, p);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, 0, 1, p);
}

struct AtSelectRecord {
    uint32_t kind, agent;
};

AtBase* AtObject(const FrameMsgHdr* hdr) {
    return hdr->param ? (AtBase*)*hdr->param : nullptr;
}

// Reads the head afresh each round, because destroying a frame normally deletes its member, whose
// destructor unlinks it. The frame id is copied first, and afterwards the member's address is only
// compared, since the object may be gone.
void AtSetDestroyAll(AtSet* set) {
    while (AtSetMember* member = set->head) {
        const uint32_t frameId = member->m_frameId;
        if (FrameIsValid(frameId) && !FrameIsDestroying(frameId)) FrameDestroy(frameId);
        // Why: a frame that did not delete its object (already going) must not keep the set from emptying.
        if (set->head == member) delete member;
    }
    set->sorted.clear();
}

// The comparisons are strict, so boxes that merely touch do not overlap. AtSetPass relies on this:
// a text shifted to rest exactly on another's edge counts as clear of it.
bool AtOverlaps(const MathRect& a, const MathRect& b) {
    return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

void AtSetPass(AtSet* set) {
    std::vector<AtSetMember*>& sorted = set->sorted;
    sorted.clear();
    for (AtSetMember* member = set->head; member; member = member->m_next) {
        if (!member->Layout() || (member->m_flags & AT_FLAG_HIDDEN)) continue;
        const float centre = (member->m_rect.y0 + member->m_rect.y1) * 0.5f;
        // upper_bound puts a text after those with an equal centre, so ties keep the order of the
        // list.
        const auto at = std::upper_bound(sorted.begin(), sorted.end(), centre, [](float c, const AtSetMember* m) {
            return c < (m->m_rect.y0 + m->m_rect.y1) * 0.5f;
        });
        sorted.insert(at, member);
    }
    // Texts are settled from the smallest y up, and each one yields only to those before it. With
    // equal x ranges, boxes at y 0..20, 10..30 and 15..35 end at 0..20, 20..40 and 40..60.
    for (size_t i = 0; i < sorted.size(); ++i) {
        AtSetMember* m = sorted[i];
        // Look back nearest first; every move starts the look-back again.
        for (size_t j = i; j > 0;) {
            const AtSetMember* a = sorted[--j];
            if (!AtOverlaps(a->m_rect, m->m_rect)) continue;
            // Positive whenever the boxes overlap, so a text only ever moves towards larger y.
            // That move can run it into a box already checked, hence the restart.
            const float shift = a->m_rect.y1 - m->m_rect.y0;
            m->m_rect.y0 += shift;
            m->m_rect.y1 += shift;
            // Move places the frame by m_position, not by m_rect, so both must take the same
            // shift.
            m->m_position.y += shift;
            j = i;
        }
        m->Move();
    }
}

} // namespace

// ---- AtBase

AtBase::AtBase(uint32_t frameId, uint32_t agent) : m_agent(agent), m_frameId(frameId) {
    // Hidden until its first layout finds it on screen.
    FrameShow(frameId, 0);
}

AtBase::~AtBase() = default;

// Finds the point in the parent frame where the text belongs and shows or hides the frame to
// match. On false the frame is hidden and m_anchor keeps its old value, so callers must not place
// the text from it.
bool AtBase::UpdateAnchor() {
    const AtCalls& calls = AtCallsGet();
    if (!calls.avValidate(m_agent)) {
        Hide();
        return false;
    }
    MathVec3 point = calls.avGetPosition(m_agent);
    const float height = calls.avGetHeight(m_agent);
    // Smaller z is higher in the world. For an agent at z 0 with height 100 the branches give
    // -112, -87, then -128 or -150, and 2 by default. The first flag set wins.
    if (m_flags & AT_FLAG_ABOVE_HEAD) {
        point.z -= height + AT_HEAD_GAP;
    } else if (m_flags & AT_FLAG_THREE_QUARTERS) {
        point.z -= 0.75f * height + AT_HEAD_GAP;
    } else if (m_flags & AT_FLAG_HIGH_ABOVE) {
        point.z -= height + (calls.avViewFlag1(m_agent) ? AT_HIGH_GAP_FLAG1 : AT_HIGH_GAP);
    } else {
        point.z += AT_FEET_LIFT;
    }
    float p[3] = {point.x, point.y, point.z};
    AtProject(p);
    const float w = p[2];
    MathVec2 n = {0, 0};
    if (m_flags & AT_FLAG_EDGE) {
        // An edge text is kept on screen even when its agent is out of view, so a zero divisor
        // becomes 1 instead of hiding it.
        const float d = w == 0 ? 1 : w;
        n = {p[0] / d, p[1] / d};
        // Behind the camera the division mirrors the point, so it is mirrored back and y is forced
        // to -1. For example, p (2, 1) with w -4 gives (-0.5, -0.25), then (0.5, 0.25), and
        // finally (0.5, -1).
        if (w < 0) {
            n = {-n.x, -n.y};
            if (n.y >= -1) n.y = -1;
        }
        n.x = std::clamp(n.x, -1.0f, 1.0f);
        n.y = std::clamp(n.y, -1.0f, 1.0f);
    } else {
        // Written as negated comparisons so that a value that is not a number also counts as off
        // screen.
        bool off = !(w > 0);
        if (!off) {
            n = {p[0] / w, p[1] / w};
            off = !(n.x >= -1 && n.x <= 1 && n.y >= -1 && n.y <= 1);
        }
        if (off) {
            if (!(m_flags & AT_FLAG_HIDDEN)) Hide();
            return false;
        }
    }
    if (m_flags & AT_FLAG_HIDDEN) Show();
    // The anchor is in the parent's coordinates because Move sets the frame's rectangle there.
    const uint32_t parent = FrameGetParent(m_frameId);
    FrameNormalizedToLocal(&m_anchor, parent ? parent : m_frameId, n);
    return true;
}

// Centres a width by height box on the anchor plus m_offset and pushes it inside the view. In a
// view 1000 wide, a box at x 950..1050 moves to 899..999. Only edge texts are also held
// vertically. Nothing moves on screen until Move.
void AtBase::Place(float width, float height, float frameHeight) {
    MathRect r = {m_offset.x + m_anchor.x - width / 2, m_offset.y + m_anchor.y - height / 2,
                  m_offset.x + m_anchor.x + width / 2, m_offset.y + m_anchor.y + height / 2};
    MathVec2 view = {0, 0};
    AtCallsGet().viewSize(&view);
    if (r.x1 > view.x - AT_VIEW_MARGIN) {
        const float shift = view.x - AT_VIEW_MARGIN - r.x1;
        r.x0 += shift, r.x1 += shift;
    } else if (r.x0 < AT_VIEW_MARGIN) {
        const float shift = AT_VIEW_MARGIN - r.x0;
        r.x0 += shift, r.x1 += shift;
    }
    if (m_flags & AT_FLAG_EDGE) {
        if (r.y1 > view.y - AT_VIEW_MARGIN) {
            const float shift = view.y - AT_VIEW_MARGIN - r.y1;
            r.y0 += shift, r.y1 += shift;
        } else if (r.y0 < AT_VIEW_MARGIN) {
            const float shift = AT_VIEW_MARGIN - r.y0;
            r.y0 += shift, r.y1 += shift;
        }
    }
    m_rect = r;
    // The extra height hangs below the box, so the tops coincide: with y0 100, height 20 and
    // frameHeight 50 the frame spans 70..120. m_rect leaves that extra part out, so stacking
    // ignores it.
    m_position = {r.x0, r.y0 - (frameHeight - height)};
    m_frameSize = {width, frameHeight};
}

// With a child AT_CHILD_NAME, that child alone gives the width and the box used for stacking,
// while the whole frame's preferred size gives only the frame's height.
bool AtBase::Layout() {
    if (!UpdateAnchor()) return false;
    MathVec2 size;
    const uint32_t child = FrameGetChild(m_frameId, AT_CHILD_NAME);
    FrameGetPreferredSize(&size, child ? child : m_frameId);
    size.x += AT_MEASURE_PAD, size.y += AT_MEASURE_PAD;
    float frameHeight = size.y;
    if (child) {
        MathVec2 whole;
        FrameGetPreferredSize(&whole, m_frameId);
        frameHeight = whole.y + AT_MEASURE_PAD;
    }
    // The maximum keeps the frame at least as tall as the name, so Place never gets a negative
    // extra height.
    Place(size.x, size.y, std::max(frameHeight, size.y));
    return true;
}

// Places the text again around the last anchor, without projecting the agent anew.
void AtBase::SetSize(float width, float height) {
    Place(width, height, height);
}

// The flag mirrors the frame's visibility: UpdateAnchor uses it to call Show only on a change, and
// AtSetPass leaves flagged members out.
void AtBase::Hide() {
    m_flags |= AT_FLAG_HIDDEN;
    FrameShow(m_frameId, 0);
}

void AtBase::Show() {
    m_flags &= ~AT_FLAG_HIDDEN;
    FrameShow(m_frameId, 1);
}

void AtBase::Move() {
    FrameSetRect(m_frameId, m_position, m_frameSize);
}

// ---- The overlap sets

AtSetMember::AtSetMember(AtSet* set, uint32_t frameId, uint32_t agent) : AtBase(frameId, agent), m_set(set) {
    // The old tail must be read and linked before set->tail is replaced.
    m_prev = set->tail;
    (set->tail ? set->tail->m_next : set->head) = this;
    set->tail = this;
    ++set->count;
}

AtSetMember::~AtSetMember() {
    ASSERT(m_set->count);
    (m_prev ? m_prev->m_next : m_set->head) = m_next;
    (m_next ? m_next->m_prev : m_set->tail) = m_prev;
    --m_set->count;
    // Why: a member can go between passes; the sorted order of the last pass must not keep it.
    std::vector<AtSetMember*>& sorted = m_set->sorted;
    sorted.erase(std::remove(sorted.begin(), sorted.end(), this), sorted.end());
}

AtSet* AtAvoidSet() {
    return &s_atAvoid;
}

AtSet* AtEdgeSet() {
    return &s_atEdge;
}

// A linear search by frame id through both sets; an id in neither is left to AtFloatFind.
AtBase* AtTextFind(uint32_t frameId) {
    for (const AtSet* set : {&s_atAvoid, &s_atEdge}) {
        for (AtSetMember* member = set->head; member; member = member->m_next) {
            if (member->m_frameId == frameId) return member;
        }
    }
    return AtFloatFind(frameId);
}

unsigned AtAvoidCount() {
    return s_atAvoid.count;
}

unsigned AtEdgeCount() {
    return s_atEdge.count;
}

// ---- The module

void AtInitialize() {
    if (s_atInitialized) return;
    s_atInitialized = true;
    for (unsigned i = 0; i < 2; ++i) s_backgroundMaterial[i] = GrMaterialCreateColorEx(&AT_BACKGROUND_COLOURS[i], AT_BACKGROUND_MATERIAL_FLAGS, 0);
    AtFloatInitialize();
}

void AtShutdown() {
    if (!s_atInitialized) return;
    // The texts go before the materials, which their content messages still draw with.
    AtSetDestroyAll(&s_atAvoid);
    AtSetDestroyAll(&s_atEdge);
    AtFloatShutdown();
    for (HGrMaterial& material : s_backgroundMaterial) {
        if (material) HandleClose(material);
        material = nullptr;
    }
    s_atInitialized = false;
    // The stored matrices belong to the view that is going, so AtProject must not use them after a
    // new AtInitialize.
    s_atCamera.valid = false;
}

void AtUpdate() {
    // Must run while the game view's camera is current, and before the passes, whose layouts
    // project through this copy. The sets are stacked separately, so an edge text never pushes an
    // ordinary one.
    s_atCamera = {*GrTransformGetMatrix(GR_TRANSFORM_VIEW), *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), true};
    AtSetPass(&s_atAvoid);
    AtSetPass(&s_atEdge);
}

// ---- The shared frame procedure

int32_t AtBaseFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    AtBase* text = AtObject(hdr);
    // A frame without its object gets only the base behaviour.
    if (!text) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        if ((content->layerMask & 1) && (text->m_flags & AT_FLAG_BACKGROUND)) {
            HGrMaterial material = s_backgroundMaterial[(text->m_flags & AT_FLAG_DARK) ? 1 : 0];
            if (material) {
                FrameContentAddMaterial(hdr->frameId, {0, 0, content->width, content->height}, material, {0, 0},
                                        {1, 1}, 0, nullptr);
            }
        }
        break;
    }
    case FRAME_MSG_HIT_TEST_CLIENT: {
        const FrameMsgHitTest* test = (const FrameMsgHitTest*)msg;
        uint32_t answer = 0;
        if (text->m_flags & AT_FLAG_CLICKABLE) {
            const uint32_t extra = FrameGetChild(hdr->frameId, AT_CHILD_EXTRA);
            const uint32_t name = FrameGetChild(hdr->frameId, AT_CHILD_NAME);
            // Without a visible extra child the whole frame takes the click.
            if (!extra || !FrameIsShown(extra) || !name) {
                answer = 1;
            } else {
                MathVec2 nameSize;
                FrameGetPreferredSize(&nameSize, name);
                // Otherwise only the name's corner at the top left does, widened by the slack. In
                // a 200 by 60 frame with an 80 by 16 name, that is x below 90 and y above 34.
                answer = test->point.x < nameSize.x + AT_CLICK_SLACK &&
                         test->point.y > test->size.y - (nameSize.y + AT_CLICK_SLACK);
            }
        }
        if (test->result) *test->result = answer;
        // The answer is final: unlike the other messages, this one does not go on to the base
        // procedure.
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)msg;
        // The agent is validated again because it may have gone since the last pass.
        if (mouse && mouse->button == 0 && mouse->buttonState && (text->m_flags & AT_FLAG_CLICKABLE) &&
            AtCallsGet().avValidate(text->m_agent)) {
            AtSelectRecord select = {(mouse->modifiers & 1) ? AT_SELECT_KIND_MODIFIER : AT_SELECT_KIND, text->m_agent};
            FrameBroadcastMsg(UI_MSG_GAME_0B3, (uintptr_t)&select, nullptr);
        }
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // A nonzero msg sends this agent's id and a zero msg sends 0.
        if ((text->m_flags & AT_FLAG_CLICKABLE) && AtCallsGet().avValidate(text->m_agent))
            FrameBroadcastMsg(UI_MSG_MISSION_08C, msg ? text->m_agent : 0, nullptr);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
