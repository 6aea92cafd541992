// FrameLayout.cpp: relation layout: items that place a frame's children at alignment points inside it or
// next to one another, and the content size the same items give when the frame is measured.
#include "Engine/Frame/FrameLocal.h"

#include <cmath>

namespace {

constexpr unsigned GROUPS = 9;
constexpr uint32_t BESIDE_HORIZONTAL = FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_LEFT_OF;
constexpr uint32_t BESIDE_VERTICAL = FRAME_LAYOUT_ABOVE | FRAME_LAYOUT_BELOW;
// Without any of these, vec1 is an explicit size.
constexpr uint32_t VEC1_NOT_SIZE = FRAME_LAYOUT_MAX_SIZE | FRAME_LAYOUT_MIN_SIZE | FRAME_LAYOUT_OFFSET;
constexpr uint32_t STYLE_SCREEN_CLIP = FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY;
constexpr uint32_t STATE_SKIPPED = FRAME_STATE_INVISIBLE;

// One item as it was run.
struct Placed {
    uint32_t flags; // its reference flags: its own with IN_PARENT, else its sibling's
    uint32_t childCode;
    uint32_t siblingReference;
    MathRect rect;
};

// The state of one run over a container of size (w, h): nine groups (0 bottom-centre, 1 bottom-left,
// 2 bottom-right, 3 centre, 4 left-centre, 5 right-centre, 6 top-centre, 7 top-left, 8 top-right), each
// starting as its alignment point, and the items run so far.
struct FrameLayoutState {
    FrameLayoutState(float width, float height) : w(width), h(height) {
        const float xs[3] = {w / 2, 0, w}, ys[3] = {0, h / 2, h};
        for (unsigned i = 0; i < GROUPS; ++i) groups[i] = {xs[i % 3], ys[i / 3], xs[i % 3], ys[i / 3]};
    }
    // The spacing unit: the line height of text style 0, asked for once per run.
    float Spacing() {
        if (spacing < 0) spacing = FrameGetTextStyleHeight(0);
        return spacing;
    }

    float w, h;
    MathRect groups[GROUPS];
    TArray<Placed> placed;
    float spacing = -1;
};

float Larger(float a, float b) {
    return a > b ? a : b;
}
float Smaller(float a, float b) {
    return a < b ? a : b;
}

unsigned Group(uint32_t flags) {
    const unsigned column = (flags & FRAME_LAYOUT_ALIGN_LEFT)    ? 1
                            : (flags & FRAME_LAYOUT_ALIGN_RIGHT) ? 2
                                                                 : 0;
    if (flags & FRAME_LAYOUT_ALIGN_BOTTOM) return column;
    if (flags & FRAME_LAYOUT_ALIGN_TOP) return 6 + column;
    return 3 + column;
}

bool CentreColumn(unsigned group) {
    return group % 3 == 0;
}
bool MiddleRow(unsigned group) {
    return group / 3 == 1;
}

// The extent of the groups' row or column band that flags falls in: horizontally (from, to) in x,
// vertically in y.
void Band(const FrameLayoutState& state, uint32_t flags, bool horizontal, float* from, float* to) {
    const MathRect* g = state.groups;
    if (horizontal) {
        if (flags & FRAME_LAYOUT_ALIGN_LEFT) {
            *from = 0;
            *to = Larger(g[1].x1, Larger(g[4].x1, g[7].x1));
        } else if (flags & FRAME_LAYOUT_ALIGN_RIGHT) {
            *from = Smaller(g[2].x0, Smaller(g[5].x0, g[8].x0));
            *to = state.w;
        } else {
            *from = Smaller(g[0].x0, Smaller(g[3].x0, g[6].x0));
            *to = Larger(g[0].x1, Larger(g[3].x1, g[6].x1));
        }
    } else if (flags & FRAME_LAYOUT_ALIGN_BOTTOM) {
        *from = 0;
        *to = Larger(g[0].y1, Larger(g[1].y1, g[2].y1));
    } else if (flags & FRAME_LAYOUT_ALIGN_TOP) {
        *from = Smaller(g[6].y0, Smaller(g[7].y0, g[8].y0));
        *to = state.h;
    } else {
        *from = Smaller(g[3].y0, Smaller(g[4].y0, g[5].y0));
        *to = Larger(g[3].y1, Larger(g[4].y1, g[5].y1));
    }
}

// The sibling of an item: the item run last for FRAME_LAYOUT_PREVIOUS, else the latest with that child
// code; -1 when there is none.
int SiblingIndex(const FrameLayoutState& state, uint32_t reference, unsigned runCount) {
    if (reference == FRAME_LAYOUT_PREVIOUS) return (int)runCount - 1;
    for (unsigned i = runCount; i > 0; --i)
        if (state.placed[i - 1].childCode == reference) return (int)i - 1;
    return -1;
}

CFrame* ChildByCode(CFrame* container, uint32_t childCode) {
    const uint32_t childId = FrameGetChild(container->msg.m_frameId, childCode);
    return childId ? FrameFromId(childId) : nullptr;
}

// The room an item's child may take before its own limits.
MathVec2 Available(const FrameLayoutState& state, const CFrame* child, uint32_t flags, const MathRect& s,
                   const MathVec2& offset, float gap) {
    const float W = state.w, H = state.h;
    float aw, ah;
    if (child->style & STYLE_SCREEN_CLIP) {
        aw = ah = 1;
    } else if (flags & FRAME_LAYOUT_IN_PARENT) {
        aw = W;
        ah = H;
    } else {
        const float cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
        if (flags & FRAME_LAYOUT_RIGHT_OF)
            aw = W - s.x1 - offset.x - gap;
        else if (flags & FRAME_LAYOUT_LEFT_OF)
            aw = offset.x + s.x0 - gap;
        else if (flags & FRAME_LAYOUT_ALIGN_LEFT)
            aw = W - s.x0 - offset.x;
        else if (flags & FRAME_LAYOUT_ALIGN_CENTER)
            aw = 2 * Smaller(cx + offset.x, W - cx - offset.x);
        else if (flags & FRAME_LAYOUT_ALIGN_RIGHT)
            aw = offset.x + s.x1;
        else
            aw = W;
        if (flags & FRAME_LAYOUT_ABOVE)
            ah = H - s.y1 - offset.y - gap;
        else if (flags & FRAME_LAYOUT_BELOW)
            ah = offset.y + s.y0 - gap;
        else if (flags & FRAME_LAYOUT_ALIGN_BOTTOM)
            ah = H - s.y0 - offset.y;
        else if (flags & FRAME_LAYOUT_ALIGN_CENTER)
            ah = 2 * Smaller(cy + offset.y, H - cy - offset.y);
        else if (flags & FRAME_LAYOUT_ALIGN_TOP)
            ah = offset.y + s.y1;
        else
            ah = H;
    }
    return {Smaller(aw, W), Smaller(ah, H)};
}

// Applies the sibling's width (vertical relations) or height (horizontal ones) to value by op.
template <class Op> void OnSiblingAxis(uint32_t flags, const MathRect& sibling, MathVec2* value, Op op) {
    if (flags & BESIDE_HORIZONTAL)
        value->y = op(value->y, sibling.y1 - sibling.y0);
    else if (flags & BESIDE_VERTICAL)
        value->x = op(value->x, sibling.x1 - sibling.x0);
}

// The size of an item's child: explicit, filled, matched or measured, within the item's limits. child
// becomes null when a handler destroys it while it is measured.
MathVec2 ChildSize(FrameLayoutState& state, const FrameLayoutItem& item, CFrame*& child,
                   const MathRect& sibling, const MathRect& s, const MathVec2& offset, float gap,
                   bool apply) {
    const uint32_t flags = item.flags;
    MathVec2 size = {0, 0};
    if (!(flags & VEC1_NOT_SIZE)) size = item.vec1;
    MathVec2 avail = Available(state, child, flags, s, offset, gap);
    if (apply && (flags & FRAME_LAYOUT_FILL_X)) size.x = avail.x;
    if (apply && (flags & FRAME_LAYOUT_FILL_Y)) size.y = avail.y;
    if (flags & FRAME_LAYOUT_MAX_SIZE) {
        const MathVec2& limit = (flags & FRAME_LAYOUT_MIN_SIZE) ? item.vec2 : item.vec1;
        if (limit.x) avail.x = Smaller(avail.x, limit.x);
        if (limit.y) avail.y = Smaller(avail.y, limit.y);
    }
    if (flags & FRAME_LAYOUT_MAX_SIBLING) OnSiblingAxis(flags, sibling, &avail, Smaller);
    if (flags & FRAME_LAYOUT_MIN_SIZE) avail = {Larger(avail.x, item.vec1.x), Larger(avail.y, item.vec1.y)};
    if (flags & FRAME_LAYOUT_MIN_SIBLING) OnSiblingAxis(flags, sibling, &avail, Larger);
    if (flags & FRAME_LAYOUT_MATCH_SIBLING)
        OnSiblingAxis(flags, sibling, &size, [](float, float s) { return s; });
    if (!size.x || !size.y) {
        const uint32_t childId = child->msg.m_frameId;
        const MathVec2 measured = FrameRectMeasure(child, avail);
        if (!size.x) size.x = measured.x;
        if (!size.y) size.y = measured.y;
        if (FrameValidate(childId))
            child->style |= FRAME_STYLE_LAYOUT_PARENT | FRAME_STYLE_SIZES_PARENT;
        else
            child = nullptr;
    }
    if (flags & FRAME_LAYOUT_MIN_SIZE) size = {Larger(size.x, item.vec1.x), Larger(size.y, item.vec1.y)};
    if (flags & FRAME_LAYOUT_MIN_SIBLING) OnSiblingAxis(flags, sibling, &size, Larger);
    if (!apply && (flags & FRAME_LAYOUT_MEASURE_NO_X)) size.x = 0;
    if (!apply && (flags & FRAME_LAYOUT_MEASURE_NO_Y)) size.y = 0;
    return {Larger(0, size.x), Larger(0, size.y)};
}

// Where an item puts a child of size (dw, dh), before its offset.
MathVec2 Position(const FrameLayoutState& state, uint32_t flags, uint32_t f, const MathRect& s, float dw,
                  float dh, float gap) {
    const float W = state.w, H = state.h;
    float x, y;
    if (flags & FRAME_LAYOUT_IN_PARENT) {
        x = (flags & FRAME_LAYOUT_ALIGN_LEFT)    ? 0
            : (flags & FRAME_LAYOUT_ALIGN_RIGHT) ? W - dw
                                                 : (W - dw) / 2;
        y = (flags & FRAME_LAYOUT_ALIGN_BOTTOM) ? 0
            : (flags & FRAME_LAYOUT_ALIGN_TOP)  ? H - dh
                                                : (H - dh) / 2;
        return {x, y};
    }
    if (flags & FRAME_LAYOUT_RIGHT_OF)
        x = s.x1 + gap;
    else if (flags & FRAME_LAYOUT_LEFT_OF)
        x = s.x0 - dw - gap;
    else if (flags & FRAME_LAYOUT_ALIGN_LEFT)
        x = s.x0;
    else if (flags & FRAME_LAYOUT_ALIGN_CENTER)
        x = (s.x0 + s.x1) / 2 - dw / 2;
    else if (flags & FRAME_LAYOUT_ALIGN_RIGHT)
        x = s.x1 - dw;
    else
        x = (f & FRAME_LAYOUT_ALIGN_LEFT) ? 0 : (f & FRAME_LAYOUT_ALIGN_RIGHT) ? W - dw : (W - dw) / 2;
    if (flags & FRAME_LAYOUT_ABOVE)
        y = s.y1 + gap;
    else if (flags & FRAME_LAYOUT_BELOW)
        y = s.y0 - dh - gap;
    else if (flags & FRAME_LAYOUT_ALIGN_BOTTOM)
        y = s.y0;
    else if (flags & FRAME_LAYOUT_ALIGN_CENTER)
        y = (s.y0 + s.y1) / 2 - dh / 2;
    else if (flags & FRAME_LAYOUT_ALIGN_TOP)
        y = s.y1 - dh;
    else
        y = (f & FRAME_LAYOUT_ALIGN_BOTTOM) ? 0 : (f & FRAME_LAYOUT_ALIGN_TOP) ? H - dh : (H - dh) / 2;
    return {x, y};
}

void Place(CFrame* container, FrameLayoutState& state, const FrameLayoutItem& item, bool apply) {
    const uint32_t flags = item.flags;
    CFrame* child = ChildByCode(container, item.childCode);
    if (!apply && child && (child->style & STYLE_SCREEN_CLIP)) return;
    const MathVec2 offset = (flags & FRAME_LAYOUT_OFFSET) ? item.vec1 : MathVec2{0, 0};
    const float gap = (flags & FRAME_LAYOUT_SPACED) ? state.Spacing() : 0;

    const unsigned runCount = state.placed.Count();
    const int siblingIndex = SiblingIndex(state, item.siblingReference, runCount);
    if (siblingIndex >= (int)runCount) ASSERT_TEXT("siblingIndex < state.anchorFlags.Count()");
    const MathRect sibling = siblingIndex >= 0 ? state.placed[siblingIndex].rect : MathRect{0, 0, 0, 0};
    MathRect s = sibling;
    if ((flags & FRAME_LAYOUT_BAND) && siblingIndex >= 0) {
        const uint32_t bandFlags = state.placed[siblingIndex].flags;
        float from, to;
        Band(state, bandFlags, true, &from, &to);
        if (flags & FRAME_LAYOUT_RIGHT_OF)
            s.x1 = to;
        else if (flags & FRAME_LAYOUT_LEFT_OF)
            s.x0 = from;
        Band(state, bandFlags, false, &from, &to);
        if (flags & FRAME_LAYOUT_ABOVE)
            s.y1 = to;
        else if (flags & FRAME_LAYOUT_BELOW)
            s.y0 = from;
    }

    MathVec2 size = {0, 0};
    if (child && !((flags & FRAME_LAYOUT_SKIP_HIDDEN) && (child->state & STATE_SKIPPED)))
        size = ChildSize(state, item, child, sibling, s, offset, gap, apply);

    const uint32_t f = (flags & FRAME_LAYOUT_IN_PARENT) ? flags
                       : siblingIndex >= 0              ? state.placed[siblingIndex].flags
                                                        : 0;
    MathVec2 at = Position(state, flags, f, s, size.x, size.y, gap);
    at.x += offset.x;
    at.y += offset.y;
    if (child && !(child->style & FRAME_STYLE_POPUP)) {
        at.x = Larger(0, Smaller(state.w - size.x, at.x));
        at.y = Larger(0, Smaller(state.h - size.y, at.y));
    }
    const MathRect rect = {at.x, at.y, at.x + size.x, at.y + size.y};
    MathRect& group = state.groups[Group(f)];
    group = {Smaller(group.x0, rect.x0), Smaller(group.y0, rect.y0), Larger(group.x1, rect.x1),
             Larger(group.y1, rect.y1)};
    state.placed.Add({f, item.childCode, item.siblingReference, rect});

    if (apply && child) {
        FrameRectMove(child, at);
        FrameRectSetSize(child, size);
    }
}

// The width (horizontal) or height of a group; the centre column and the middle row count twice their
// larger distance from the container's centre.
float GroupExtent(const FrameLayoutState& state, unsigned group, bool horizontal) {
    const MathRect& g = state.groups[group];
    if (horizontal) {
        if (!CentreColumn(group)) return g.x1 - g.x0;
        return 2 * Larger(fabsf(g.x0 - state.w / 2), fabsf(g.x1 - state.w / 2));
    }
    if (!MiddleRow(group)) return g.y1 - g.y0;
    return 2 * Larger(fabsf(g.y0 - state.h / 2), fabsf(g.y1 - state.h / 2));
}

// A row (horizontal) or column of side groups a, b around middle group m; -1 when all three are empty.
float LineExtent(FrameLayoutState& state, unsigned a, unsigned m, unsigned b, bool horizontal) {
    const float ea = GroupExtent(state, a, horizontal), em = GroupExtent(state, m, horizontal),
                eb = GroupExtent(state, b, horizontal);
    const unsigned used = (ea != 0) + (em != 0) + (eb != 0);
    if (!used) return -1;
    const float extent = em ? em + 2 * Larger(ea, eb) : ea + eb;
    return extent + (float)(used - 1) * state.Spacing();
}

// An IN_PARENT item with relation bits makes room for itself beside its reference's group.
float BesideExtent(FrameLayoutState& state, unsigned own, int reference, bool horizontal) {
    const float spacing = state.Spacing();
    const float e = GroupExtent(state, own, horizontal);
    unsigned refGroup = 0;
    float r = 0;
    if (reference >= 0) {
        refGroup = Group(state.placed[reference].flags);
        r = GroupExtent(state, refGroup, horizontal);
    }
    auto centred = horizontal ? CentreColumn : MiddleRow;
    if (centred(own)) return 2 * (spacing + r) + e;
    if (reference >= 0 && centred(refGroup)) return r + 2 * (spacing + e);
    return spacing + r + e;
}

// Runs every item; false when a handler destroyed the container meanwhile.
bool RunItems(CFrame* container, FrameLayoutState& state, bool apply) {
    const uint32_t containerId = container->msg.m_frameId;
    const TArray<FrameLayoutItem>& items = container->layout.m_items;
    for (unsigned i = 0; i < items.Count(); ++i) {
        // Why: placing copies the item, as a handler reached from it may add items and move the array.
        const FrameLayoutItem item = items[i];
        Place(container, state, item, apply);
        if (!FrameValidate(containerId)) return false;
    }
    return true;
}

} // namespace

void FrameLayoutRemove(CFrame* frame) {
    frame->layout.m_items.Clear();
}

void FrameLayoutAdd(uint32_t frameId, uint32_t childCode, uint32_t flags, uint32_t siblingReference) {
    CFrame* frame = FrameArg(frameId);
    TArray<FrameLayoutItem>& items = frame->layout.m_items;
    if (!items.Count()) flags |= FRAME_LAYOUT_IN_PARENT;
    items.Add({childCode, flags, siblingReference, {0, 0}, {0, 0}});
    FrameRectInvalidateSize(frame);
    if (FrameValidate(frameId)) FrameRectQueue(frame);
}

void FrameLayoutRun(CFrame* frame, float width, float height) {
    if (!frame->layout.m_items.Count()) return;
    FrameLayoutState state(width, height);
    RunItems(frame, state, true);
}

MathVec2 FrameLayoutMeasure(CFrame* frame, float width, float height) {
    if (!frame->layout.m_items.Count()) return {0, 0};
    FrameLayoutState state(width, height);
    if (!RunItems(frame, state, false)) return {0, 0};
    float w = 0, h = 0;
    static const unsigned ROWS[3][3] = {{1, 0, 2}, {4, 3, 5}, {7, 6, 8}};
    static const unsigned COLUMNS[3][3] = {{1, 4, 7}, {0, 3, 6}, {2, 5, 8}};
    for (unsigned i = 0; i < 3; ++i) {
        w = Larger(w, LineExtent(state, ROWS[i][0], ROWS[i][1], ROWS[i][2], true));
        h = Larger(h, LineExtent(state, COLUMNS[i][0], COLUMNS[i][1], COLUMNS[i][2], false));
    }
    for (unsigned i = 0; i < state.placed.Count(); ++i) {
        const Placed& placed = state.placed[i];
        if (!(placed.flags & FRAME_LAYOUT_IN_PARENT) ||
            !(placed.flags & (BESIDE_HORIZONTAL | BESIDE_VERTICAL)))
            continue;
        const int reference = SiblingIndex(state, placed.siblingReference, i);
        const unsigned own = Group(placed.flags);
        if (placed.flags & BESIDE_HORIZONTAL) w = Larger(w, BesideExtent(state, own, reference, true));
        if (placed.flags & BESIDE_VERTICAL) h = Larger(h, BesideExtent(state, own, reference, false));
    }
    return {w, h};
}
