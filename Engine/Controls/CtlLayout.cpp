// CtlLayout.cpp: the row-and-column layout: the node tree in prefix order, measuring it bottom up and
// placing the child frames with the toolkit's margins calls.
#include "Engine/Controls/CtlLayout.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Pool.h"

#include <algorithm>
#include <limits>
#include <new>

namespace Ui {

namespace {

// Stands for an unbounded extent. It is finite so that margins can be subtracted from it and
// relative dims scaled by it with an ordinary number as the result.
constexpr float NO_LIMIT = 100000.0f;
// A marked node takes its room away from its later siblings; one without a mark lies over them and
// leaves their room alone.
constexpr uint32_t MARKS = CLayout::PLACE_H | CLayout::PLACE_V;

// Why: one pool for every layout's nodes; constant-initialised, so layouts built before main find it ready.
constinit TPool<CLayoutBase::SizeNode> s_nodePool;

// Both margins of each axis added up: x0 is the left and x1 the right margin, y0 the bottom and y1
// the top one, as y runs upwards here.
MathVec2 MarginSums(const CLayoutBase::SizeNode& node) {
    return {node.margins.x0 + node.margins.x1, node.margins.y0 + node.margins.y1};
}

MathVec2 Size(const MathRect& rect) {
    return {rect.x1 - rect.x0, rect.y1 - rect.y0};
}

// Each axis needs a placement, and an axis cannot hang on both of its edges or fill and hang on an
// edge at once. CENTER is one bit shared by both axes, so LEFT | CENTER passes and means left,
// centred vertically.
void ValidateMarginFlags(uint32_t marginFlags) {
    if (!(marginFlags & CLayout::HORIZONTAL_MASK)) ASSERT_TEXT("marginFlags & HORIZONTAL_MASK");
    if (!(marginFlags & CLayout::VERTICAL_MASK)) ASSERT_TEXT("marginFlags & VERTICAL_MASK");
    if ((marginFlags & CLayout::LEFT) && (marginFlags & CLayout::RIGHT))
        ASSERT_TEXT("!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT)))");
    if ((marginFlags & CLayout::BOTTOM) && (marginFlags & CLayout::TOP))
        ASSERT_TEXT("!(((marginFlags) & (BOTTOM)) && ((marginFlags) & (TOP)))");
    if ((marginFlags & CLayout::FILL_H) && (marginFlags & (CLayout::LEFT | CLayout::RIGHT)))
        ASSERT_TEXT("!(((marginFlags) & (FILL_H)) && ((marginFlags) & (LEFT | RIGHT)))");
    if ((marginFlags & CLayout::FILL_V) && (marginFlags & (CLayout::BOTTOM | CLayout::TOP)))
        ASSERT_TEXT("!(((marginFlags) & (FILL_V)) && ((marginFlags) & (BOTTOM | TOP)))");
}

// Every child of a row places itself horizontally, every child of a column vertically.
void CheckChildAxis(const CLayoutBase::SizeNode& group, const CLayoutBase::SizeNode& node) {
    if (group.m_nodeType == CLayout::CODE_ROW && !(node.m_marginFlags & CLayout::HORIZONTAL_MASK))
        ASSERT_TEXT("thisNode->m_nodeType != CODE_ROW || IS_TRUE(node->m_marginFlags & HORIZONTAL_MASK)");
    if (group.m_nodeType == CLayout::CODE_COLUMN && !(node.m_marginFlags & CLayout::VERTICAL_MASK))
        ASSERT_TEXT("thisNode->m_nodeType != CODE_COLUMN || IS_TRUE(node->m_marginFlags & VERTICAL_MASK)");
}

// The dims a node works with: relative dims scaled by the available size.
MathVec2 ScaledDims(const CLayoutBase::SizeNode& node, const MathVec2& avail) {
    MathVec2 d = node.dims;
    // Relative dims are fractions of the room: {0.5, 0} in a room of 200 by 100 gives {100, 0}. A
    // zero stays zero, which the callers read as no size given for that axis.
    if (node.dimsFlags & CLayout::DIMS_RELATIVE) {
        if (!(d.x >= 0.0f && d.y >= 0.0f)) ASSERT_TEXT("dims.x >= 0.0f && dims.y >= 0.0f");
        d = {d.x * avail.x, d.y * avail.y};
    }
    return d;
}

// Shrinks the edges of edges (any of them) by the node's margin on that edge.
void ShrinkByMargins(const CLayoutBase::SizeNode& node, uint32_t edges, MathRect* local) {
    if (edges & CLayout::LEFT) FrameMarginsShrink(node.margins.x0, CLayout::LEFT, local);
    if (edges & CLayout::RIGHT) FrameMarginsShrink(node.margins.x1, CLayout::RIGHT, local);
    if (edges & CLayout::BOTTOM) FrameMarginsShrink(node.margins.y0, CLayout::BOTTOM, local);
    if (edges & CLayout::TOP) FrameMarginsShrink(node.margins.y1, CLayout::TOP, local);
}

// The edges whose leading margins an active node keeps free before it is placed.
uint32_t LeadingEdges(uint32_t flags) {
    uint32_t edges = 0;
    // The edge flags are tested before CENTER because CENTER may belong to the other axis: LEFT |
    // CENTER yields LEFT here, then BOTTOM and TOP below.
    if (flags & CLayout::LEFT)
        edges |= CLayout::LEFT;
    else if (flags & CLayout::RIGHT)
        edges |= CLayout::RIGHT;
    else if (flags & (CLayout::CENTER | CLayout::FILL_H))
        edges |= CLayout::LEFT | CLayout::RIGHT;
    if (flags & CLayout::BOTTOM)
        edges |= CLayout::BOTTOM;
    else if (flags & CLayout::TOP)
        edges |= CLayout::TOP;
    else if (flags & (CLayout::CENTER | CLayout::FILL_V))
        edges |= CLayout::BOTTOM | CLayout::TOP;
    return edges;
}

// After an active node: a placed node takes its trailing margin from the room left; an overlapping one gives
// back the leading margins it shrank by.
void TrailingMargins(const CLayoutBase::SizeNode& node, uint32_t flags, const MathRect& given,
                     MathRect* local) {
    const MathVec2 sums = MarginSums(node);
    // A placed LEFT node with margins 4 and 6 has already moved the left edge by 4 and then by its
    // own width; the 6 is now taken from that same edge, so the next sibling starts clear of it.
    if (flags & CLayout::PLACE_H) {
        if (flags & CLayout::LEFT)
            FrameMarginsShrink(node.margins.x1, CLayout::LEFT, local);
        else if (flags & CLayout::RIGHT)
            FrameMarginsShrink(node.margins.x0, CLayout::RIGHT, local);
    } else if (sums.x != 0.0f) {
        // The node takes no room, so the shrink made by its leading margins must not reach the
        // siblings.
        local->x0 = given.x0;
        local->x1 = given.x1;
    }
    if (flags & CLayout::PLACE_V) {
        if (flags & CLayout::BOTTOM)
            FrameMarginsShrink(node.margins.y1, CLayout::BOTTOM, local);
        else if (flags & CLayout::TOP)
            FrameMarginsShrink(node.margins.y0, CLayout::TOP, local);
    } else if (sums.y != 0.0f) {
        local->y0 = given.y0;
        local->y1 = given.y1;
    }
}

} // namespace

// ---- Nodes ----

void CLayoutBase::SizeNode::SetDims(const MathVec2& newDims, unsigned dimsType) {
    // Indexed by dimsType: 0 is a maximum, 1 a minimum, 2 a fixed size, 3 a fixed size relative to
    // the available room.
    static const uint8_t MODES[] = {CLayout::DIMS_MAX, CLayout::DIMS_MIN, CLayout::DIMS_FIXED,
                                    CLayout::DIMS_FIXED | CLayout::DIMS_RELATIVE};
    if (dimsType >= sizeof(MODES)) ASSERT_NO_CASE(dimsType);
    dims = newDims;
    if (dimsType == 0) {
        // A maximum of zero means no maximum on that axis: {0, 50} becomes {100000, 50}. Left at
        // zero, the minimum taken in MeasureNode would squeeze the node's room to nothing.
        if (dims.x == 0.0f) dims.x = NO_LIMIT;
        if (dims.y == 0.0f) dims.y = NO_LIMIT;
    }
    // The old mode is replaced as a whole, while the keep-space bit set through SetKeepSpace
    // survives, so the two setters can be called in either order.
    dimsFlags = (uint8_t)((dimsFlags & CLayout::DIMS_KEEP_SPACE) | MODES[dimsType]);
}

void CLayoutBase::SizeNode::SetMargins(const MathRect& rect) {
    margins = rect;
}

// With the flag set, IsActive counts a hidden child frame as present, so it keeps its size and
// margins in the layout.
void CLayoutBase::SizeNode::SetKeepSpace(unsigned flag) {
    dimsFlags =
        (uint8_t)(flag ? dimsFlags | CLayout::DIMS_KEEP_SPACE : dimsFlags & ~CLayout::DIMS_KEEP_SPACE);
}

// The base leaves the flags as they are; CLayout's own form narrows them to the axis the space is
// placed on.
uint32_t* CLayoutBase::FilterSpaceFlags(uint32_t* out, uint32_t flags) const {
    *out = flags;
    return out;
}

// ---- Building the tree ----

CLayout::~CLayout() {
    // The nodes go back to the shared pool first, while the array still holds the pointers to
    // them.
    Clear();
    m_nodes.Clear();
}

// Places run 0 to 3: left, centre, right, fill across and top, centre, bottom, fill down. With
// flag set, each axis that is not centred also gets its place mark, so (0, 1, 1) gives LEFT |
// CENTER | PLACE_H, and centring both axes gives CENTER alone, a node laid over its siblings.
uint32_t CLayout::MakeMarginFlags(unsigned hPlace, unsigned vPlace, unsigned flag) {
    static const uint32_t H[] = {LEFT, CENTER, RIGHT, FILL_H};
    static const uint32_t V[] = {TOP, CENTER, BOTTOM, FILL_V};
    if (hPlace >= 4) ASSERT_NO_CASE(hPlace);
    if (vPlace >= 4) ASSERT_NO_CASE(vPlace);
    uint32_t flags = H[hPlace] | V[vPlace];
    if (flag) {
        if (hPlace != 1) flags |= PLACE_H;
        if (vPlace != 1) flags |= PLACE_V;
    }
    return flags;
}

// Drops the placement of an axis without its mark. A space made with LEFT and TOP inside a row
// keeps only PLACE_H by then, so TOP goes and the space takes width but no height.
uint32_t* CLayout::FilterSpaceFlags(uint32_t* out, uint32_t flags) const {
    if (!(flags & PLACE_H)) flags &= ~(uint32_t)HORIZONTAL_MASK;
    if (!(flags & PLACE_V)) flags &= ~(uint32_t)VERTICAL_MASK;
    *out = flags;
    return out;
}

void CLayout::SetFrame(uint32_t frameId) {
    m_frameId = frameId;
}

void CLayout::Clear() {
    for (unsigned i = 0; i < m_nodes.Count(); ++i) {
        SizeNode* node = m_nodes[i];
        // Null entries are the group ends that End adds and own no node.
        if (!node) continue;
        // AddNode builds the node with placement new in pool memory, so the destructor is run by
        // hand before the slot is returned.
        node->~SizeNode();
        s_nodePool.Delete(node);
    }
    m_nodes.Trim(0);
}

// Appends a node in prefix order: it becomes a child of the innermost group still open. The
// infinite dims have no effect while dimsFlags is 0, since no limit, minimum or fixed size is then
// applied.
CLayout::SizeNode* CLayout::AddNode(uint32_t type, uint32_t marginFlags) {
    SizeNode* node = new (s_nodePool.New()) SizeNode;
    node->childCode = 0;
    const float inf = std::numeric_limits<float>::infinity();
    node->dims = {inf, inf};
    node->dimsFlags = 0;
    node->margins = {0, 0, 0, 0};
    node->m_marginFlags = marginFlags;
    node->m_nodeType = type;
    m_nodes.Add(node);
    return node;
}

// Opens a group: the nodes added from here on are its children until the matching End. Zero dims
// with no mode let the content decide its size.
CLayout::SizeNode* CLayout::BeginColumn(unsigned hPlace, unsigned vPlace, unsigned flag) {
    const uint32_t flags = MakeMarginFlags(hPlace, vPlace, flag);
    ValidateMarginFlags(flags);
    SizeNode* node = AddNode(CODE_COLUMN, flags);
    node->dims = {0, 0};
    return node;
}

CLayout::SizeNode* CLayout::BeginRow(unsigned hPlace, unsigned vPlace, unsigned flag) {
    SizeNode* node = BeginColumn(hPlace, vPlace, flag);
    node->m_nodeType = CODE_ROW;
    return node;
}

// Closes the innermost open group with a null entry. Each Begin needs its End, as the walks in
// MeasureGroup and ArrangeGroup stop only at that null and assert when the array runs out first.
void CLayout::End() {
    if (!m_nodes.Count()) ASSERT_TEXT("m_nodes.Count()");
    m_nodes.Add(nullptr);
}

// Zero dims of type 0 mean a maximum of NO_LIMIT on both axes, so the frame is bounded just by the
// room it is offered.
CLayout::SizeNode* CLayout::AddFrame(uint32_t childCode, unsigned hPlace, unsigned vPlace, unsigned flag) {
    return AddFrameNode(childCode, MakeMarginFlags(hPlace, vPlace, flag), {0, 0}, 0);
}

CLayout::SizeNode* CLayout::AddFrameNode(uint32_t childCode, uint32_t marginFlags, const MathVec2& dims,
                                         unsigned dimsType) {
    // A frame cannot be the root: the tree must start with a row or column, whose closing null
    // Measure and Arrange expect as the last entry.
    if (m_nodes.Count() == 0) ASSERT_TEXT("m_nodes.Count() != 0");
    ValidateMarginFlags(marginFlags);
    SizeNode* node = AddNode(CODE_FRAME, marginFlags);
    node->childCode = childCode;
    node->SetDims(dims, dimsType);
    return node;
}

void CLayout::AddSpace(float size, unsigned hPlace, unsigned vPlace) {
    uint32_t flags = MakeMarginFlags(hPlace, vPlace, 1);
    if (!flags) ASSERT_TEXT("marginFlags");
    if (flags & (LEFT | RIGHT)) flags |= PLACE_H;
    if (flags & (BOTTOM | TOP)) flags |= PLACE_V;
    // A space has one size and no content, so it must hang on an edge or be centred; filling is
    // refused.
    if (flags & (FILL_H | FILL_V)) ASSERT_TEXT("!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    AddNode(CODE_SPACE, flags)->size = size;
}

// Groups and spaces always count as active. A frame node counts when its child exists and is shown
// or keeps its space; a child that does not exist is inactive even with DIMS_KEEP_SPACE.
bool CLayout::IsActive(const SizeNode& node) const {
    if (node.m_nodeType != CODE_FRAME) return true;
    const uint32_t child = FrameGetChild(m_frameId, node.childCode);
    if (!child) return false;
    return FrameIsShown(child) || (node.dimsFlags & DIMS_KEEP_SPACE);
}

// ---- Measure ----

void CLayout::Measure(MathVec2* out, const MathVec2& maxDims) const {
    *out = {0, 0};
    if (!m_nodes.Count()) return;
    if (!m_frameId) ASSERT_TEXT("m_frameId");
    // Zero on an axis of maxDims asks for the natural size without a limit.
    const MathVec2 avail = {maxDims.x == 0.0f ? NO_LIMIT : maxDims.x,
                            maxDims.y == 0.0f ? NO_LIMIT : maxDims.y};
    unsigned index = 0;
    *out = MeasureNode(&index, avail, PLACE_V);
    // The walk must end on the root's closing null as the last entry. An unclosed group or a
    // second root after the first trips these checks.
    if (index != m_nodes.Count() - 1) ASSERT_TEXT("index == m_nodes.Count() - 1");
    if (*m_nodes.Top() != nullptr) ASSERT_TEXT("*m_nodes.Top() == NULL");
}

// Returns the size with margins that the node wants out of avail. For a group, *index is moved on
// to its closing null, for other nodes it stays, so the caller steps on by one in both cases.
MathVec2 CLayout::MeasureNode(unsigned* index, const MathVec2& avail, uint32_t parentMark) const {
    const SizeNode& node = *m_nodes[*index];
    const uint8_t mode = node.dimsFlags;
    const MathVec2 d = ScaledDims(node, avail);
    MathVec2 local = avail;
    // A maximum includes the margins: with a limit of 100 and margins of 5 on each side, 90 is
    // left for the content.
    if (mode & DIMS_MAX) local = {std::min(local.x, d.x), std::min(local.y, d.y)};
    bool skipQuery = false;
    if (mode & DIMS_FIXED) {
        // With both axes fixed the content has no say, so the child frame is not asked. With one
        // axis fixed it is still measured, with that size as its room, because the other axis may
        // depend on it.
        if (d.x != 0.0f && d.y != 0.0f)
            skipQuery = true;
        else if (d.x != 0.0f)
            local.x = d.x;
        else if (d.y != 0.0f)
            local.y = d.y;
    }
    const MathVec2 sums = MarginSums(node);
    MathVec2 inner = {std::max(0.0f, local.x - sums.x), std::max(0.0f, local.y - sums.y)};
    MathVec2 out = {0, 0};
    const bool active = IsActive(node);
    switch (node.m_nodeType) {
    case CODE_FRAME:
        // A hidden or missing frame keeps a zero size, and below it gets no margins either, so its
        // siblings close up.
        if (!skipQuery && active) FrameMeasure(&out, FrameGetChild(m_frameId, node.childCode), inner);
        break;
    case CODE_ROW:
    case CODE_COLUMN:
        out = MeasureGroup(index, node, &inner, skipQuery);
        break;
    case CODE_SPACE: {
        if (skipQuery) ASSERT_TEXT("!skipQuery");
        // A mark counts only along the parent's direction: the space keeps PLACE_H in a row and
        // PLACE_V in a column, which decides whether its size becomes width or height.
        uint32_t flags = (node.m_marginFlags & ~MARKS) | (node.m_marginFlags & parentMark & MARKS);
        FilterSpaceFlags(&flags, flags);
        if (flags & (LEFT | RIGHT))
            out.x = node.size;
        else if (flags & (BOTTOM | TOP))
            out.y = node.size;
        break;
    }
    default:
        ASSERT_NO_CASE(node.m_nodeType);
    }
    if (active) {
        if (mode & DIMS_FIXED) {
            // Fixed and minimum dims exclude the margins, which are added afterwards: a fixed
            // width of 50 with margins 5 and 5 reports 60.
            if (d.x != 0.0f) out.x = d.x;
            if (d.y != 0.0f) out.y = d.y;
        } else if (mode & DIMS_MIN) {
            if (d.x != 0.0f && d.x > out.x) out.x = d.x;
            if (d.y != 0.0f && d.y > out.y) out.y = d.y;
        }
        out = {out.x + sums.x, out.y + sums.y};
    }
    // Once margins or placed children have used up an axis, the node claims what it was offered
    // there: with 8 available and margins of 5 and 5 it reports 8, not 10.
    if (inner.x == 0.0f) out.x = avail.x;
    if (inner.y == 0.0f) out.y = avail.y;
    return out;
}

// The children of a row or column, one after another up to the null that closes it. Returns their extent;
// the placed children's share comes off *inner.
MathVec2 CLayout::MeasureGroup(unsigned* index, const SizeNode& group, MathVec2* innerRoom,
                               bool skipQuery) const {
    const bool row = group.m_nodeType == CODE_ROW;
    const uint32_t mark = row ? PLACE_H : PLACE_V;
    MathVec2& inner = *innerRoom;
    MathVec2 out = {0, 0};
    for (;;) {
        ++*index;
        if (*index >= m_nodes.Count()) ASSERT_TEXT("node == NULL");
        const SizeNode* child = m_nodes[*index];
        if (!child) break;
        MathVec2 size = MeasureNode(index, inner, mark);
        // Capping each child at the room left keeps inner from going negative: in a row of 100,
        // children wanting 60 and 50 get 60 and 40.
        size = {std::min(size.x, inner.x), std::min(size.y, inner.y)};
        // The group's size is fixed, so its children do not count; they are still walked to bring
        // *index to the closing null.
        if (skipQuery) continue;
        const bool relative = child->dimsFlags & DIMS_RELATIVE;
        const bool placed = child->m_marginFlags & MARKS;
        if (row) {
            if (!(child->m_marginFlags & HORIZONTAL_MASK))
                ASSERT_TEXT("node->m_marginFlags.TestBits(HORIZONTAL_MASK)");
            // Placed widths add up along the row, while an overlapping child adds nothing to its
            // length; the height is that of the tallest child of either kind.
            if (placed) {
                out.x += size.x;
                // A relative child leaves inner as it was, so its siblings scale by the same room:
                // two halves in a row of 200 get 100 each, not 100 and 50.
                if (!relative) inner.x -= size.x;
                if (!(inner.x >= 0.0f)) ASSERT_TEXT("localMaxDims.x >= 0.0f");
            }
            out.y = std::max(out.y, size.y);
        } else {
            if (!(child->m_marginFlags & VERTICAL_MASK))
                ASSERT_TEXT("node->m_marginFlags.TestBits(VERTICAL_MASK)");
            if (placed) {
                out.y += size.y;
                if (!relative) inner.y -= size.y;
                if (!(inner.y >= 0.0f)) ASSERT_TEXT("localMaxDims.y >= 0.0f");
            }
            out.x = std::max(out.x, size.x);
        }
    }
    return out;
}

// ---- Arrange ----

void CLayout::Arrange(const MathRect& rect) const {
    if (!m_nodes.Count()) return;
    if (!m_frameId) ASSERT_TEXT("m_frameId");
    if (!MathRectIsValid(rect)) ASSERT_TEXT("MathRectIsValid(rect)");
    // ArrangeNode cuts the room it is given, so it works on a copy of the caller's rectangle.
    MathRect margins = rect;
    unsigned index = 0;
    ArrangeNode(&index, &margins, Size(rect), PLACE_V);
    if (index != m_nodes.Count() - 1) ASSERT_TEXT("index == m_nodes.Count() - 1");
    if (*m_nodes.Top() != nullptr) ASSERT_TEXT("*m_nodes.Top() == NULL");
}

// Places one node inside *margins and leaves there the room for the next sibling. The order is
// fixed: leading margins, the node itself, then trailing margins. *index moves as in MeasureNode.
void CLayout::ArrangeNode(unsigned* index, MathRect* margins, const MathVec2& avail,
                          uint32_t parentMark) const {
    if (!index) ASSERT_TEXT("index");
    if (!margins) ASSERT_TEXT("margins");
    const SizeNode& node = *m_nodes[*index];
    MathRect local = *margins;
    MathVec2 a = avail;
    // Relative dims scale by the full room, before a maximum narrows it for the node's own
    // content.
    const MathVec2 d = ScaledDims(node, a);
    if (node.dimsFlags & DIMS_MAX) a = {std::min(a.x, d.x), std::min(a.y, d.y)};
    // A node centred in both axes is placed over the others; else it keeps the mark its group gives.
    uint32_t flags = node.m_marginFlags & ~MARKS;
    if (flags != CENTER) flags |= node.m_marginFlags & parentMark & MARKS;
    const bool active = IsActive(node);
    if (active) ShrinkByMargins(node, LeadingEdges(flags), &local);
    switch (node.m_nodeType) {
    case CODE_FRAME:
        // Returning before *margins is written leaves the room untouched, so the next sibling
        // moves into the place of a hidden frame.
        if (!active) return;
        ArrangeFrame(node, flags, d, &local);
        break;
    case CODE_ROW:
    case CODE_COLUMN:
        ArrangeGroup(index, node, flags, a, &local);
        break;
    case CODE_SPACE: {
        uint32_t filtered;
        FilterSpaceFlags(&filtered, flags);
        FrameMarginsShrink(node.size, filtered, &local);
        break;
    }
    default:
        ASSERT_NO_CASE(node.m_nodeType);
    }
    if (active) TrailingMargins(node, flags, *margins, &local);
    if (!MathRectIsValid(local)) ASSERT_TEXT("MathRectIsValid(localMargins)");
    *margins = local;
}

void CLayout::ArrangeFrame(const SizeNode& node, uint32_t flags, const MathVec2& d, MathRect* local) const {
    const uint8_t mode = node.dimsFlags;
    const MathVec2 sums = MarginSums(node);
    FrameMarginsParams params = {};
    if (d.x != 0.0f) {
        // A fixed width on a node that fills the axis falls through to the last case and acts as
        // an upper bound, as filling and an exact width exclude each other.
        if ((mode & DIMS_FIXED) && !(flags & FILL_H))
            params.inputMask |= FRAME_MARGINS_INPUT_WIDTH;
        else if (mode & DIMS_MIN)
            params.inputMask |= FRAME_MARGINS_INPUT_MIN_WIDTH;
        else
            params.inputMask |= FRAME_MARGINS_INPUT_MAX_WIDTH;
        // Only a maximum includes the margins, so they come off here: 200 with margins of 10 and
        // 10 allows 180. Fixed and minimum widths are passed on as they are.
        params.width = params.inputMask & FRAME_MARGINS_INPUT_MAX_WIDTH ? std::max(0.0f, d.x - sums.x) : d.x;
    }
    if (d.y != 0.0f) {
        if ((mode & DIMS_FIXED) && !(flags & FILL_V))
            params.inputMask |= FRAME_MARGINS_INPUT_HEIGHT;
        else if (mode & DIMS_MIN)
            params.inputMask |= FRAME_MARGINS_INPUT_MIN_HEIGHT;
        else
            params.inputMask |= FRAME_MARGINS_INPUT_MAX_HEIGHT;
        params.height =
            params.inputMask & FRAME_MARGINS_INPUT_MAX_HEIGHT ? std::max(0.0f, d.y - sums.y) : d.y;
    }
    FrameMarginsPlace(FrameGetChild(m_frameId, node.childCode), flags, local, &params);
}

void CLayout::ArrangeGroup(unsigned* index, const SizeNode& node, uint32_t flags, const MathVec2& avail,
                           MathRect* local) const {
    const uint32_t mark = node.m_nodeType == CODE_ROW ? PLACE_H : PLACE_V;
    // Measuring runs on a copy of the index, since the placing loop below has to walk the same
    // children again from the group's own node.
    unsigned measureIndex = *index;
    const MathVec2 measured = MeasureNode(&measureIndex, avail, mark);
    const MathVec2 sums = MarginSums(node);
    // The margins are taken off again because ArrangeNode has already cut them from *local.
    const MathVec2 content = {std::max(0.0f, measured.x - sums.x), std::max(0.0f, measured.y - sums.y)};
    MathRect box = *local;
    // Cuts the group's box out of the room at its measured size: with y from 0 to 100 and a height
    // of 30, TOP gives 70 to 100 and BOTTOM 0 to 30. A filling axis keeps the whole room.
    if (flags & BOTTOM)
        box.y1 = local->y0 + content.y;
    else if (flags & TOP)
        box.y0 = local->y1 - content.y;
    else if ((flags & VERTICAL_MASK) == CENTER) {
        const float mid = (local->y0 + local->y1) * 0.5f;
        box.y0 = mid - content.y * 0.5f;
        box.y1 = mid + content.y * 0.5f;
    }
    if (flags & LEFT)
        box.x1 = local->x0 + content.x;
    else if (flags & RIGHT)
        box.x0 = local->x1 - content.x;
    else if ((flags & CENTER) && !(flags & FILL_H)) {
        const float mid = (local->x0 + local->x1) * 0.5f;
        box.x0 = mid - content.x * 0.5f;
        box.x1 = mid + content.x * 0.5f;
    }
    if (!MathRectIsValid(box)) ASSERT_TEXT("MathRectIsValid(fixedRect)");
    MathVec2 childAvail = Size(box);
    for (;;) {
        ++*index;
        if (*index >= m_nodes.Count()) ASSERT_TEXT("node == NULL");
        const SizeNode* child = m_nodes[*index];
        if (!child) break;
        CheckChildAxis(node, *child);
        // Each child cuts its share from box, so array order is placing order: in a row, the first
        // LEFT child ends up leftmost and the first RIGHT child rightmost.
        ArrangeNode(index, &box, childAvail, mark);
        // Relative siblings share out the same size; the others see what is left.
        if (!(child->dimsFlags & DIMS_RELATIVE)) childAvail = Size(box);
    }
    // Takes the group's own extent from the parent's room so the next sibling follows it;
    // TrailingMargins then takes the outer margin. ArrangeNode passes at most one mark, so one
    // axis at most is cut.
    if (flags & PLACE_V) {
        if (flags & BOTTOM)
            FrameMarginsShrink(content.y, BOTTOM, local);
        else if (flags & TOP)
            FrameMarginsShrink(content.y, TOP, local);
    } else if (flags & PLACE_H) {
        if (flags & LEFT)
            FrameMarginsShrink(content.x, LEFT, local);
        else if (flags & RIGHT)
            FrameMarginsShrink(content.x, RIGHT, local);
    }
}

} // namespace Ui
