// TrnChunkMesh.cpp: leaf box triangulation, forced edge splits inside a chunk and across chunk sides.
#include "Engine/Map/Terrain/TrnChunkMesh.h"

#include "Base/Rtl/Assert.h"

namespace {

// Gives the leaf boxes of a chunk their triangles, so that a box beside finer ones carries their
// vertices along the shared side. TrnChunkTriangulate refines the leaves against the boxes across
// their sides, then works off the splits this forces on other boxes of the chunk. Splits that
// leave the chunk are kept in per-side lists, and a send record asks for TrnChunkReceiveSplits to
// apply them to the neighbour, which may force more. Both use one process-wide pending list, so
// their runs must not overlap.
struct PendingSplit {
    uint32_t box, edge;
};

// node is a triangle in the leaf's tree and box the part of the leaf whose side edge it covers,
// starting with the leaf itself.
struct WorkEntry {
    uint16_t node, box;
    uint32_t edge;
};

TArray<PendingSplit>& Pending() {
    static TArray<PendingSplit> s_pending;
    return s_pending;
}

// Nodes 12 and 13 both give 5. The roots 0 and 1 must not be passed, since the subtraction wraps.
unsigned Parent(unsigned node) {
    return (node - 2) / 2;
}

// Opposite directions differ in bit 0, with 0 and 1 along x and 2 and 3 along y, which is why d ^
// 1 turns a direction round.
bool AtBorder(const TrnChunk* chunk, unsigned dir, TrnDims gridDims) {
    switch (dir) {
    case 0:
        return chunk->coord.x == 0;
    case 1:
        return chunk->coord.x + 1 == gridDims.x;
    case 2:
        return chunk->coord.y == 0;
    case 3:
        return chunk->coord.y + 1 == gridDims.y;
    default:
        ASSERT_NO_CASE(dir);
    }
}

// The children of box b are 4 b + 1 to 4 b + 4, in the order top left, top right, bottom left,
// bottom right; box 7 gives position 2.
bool IsTopRightOrBottomLeft(unsigned box) {
    const unsigned position = (box - 1) & 3;
    return position == 1 || position == 2;
}

struct Mesher {
    TrnChunk* chunk;
    TrnDims gridDims;
    TArray<TrnSendRecord>* send;

    void AddEdgeSplit(unsigned box, unsigned node);
    void ForceEdgeSplit(unsigned box, uint32_t edge);
    unsigned SplitWithBase(TrnTriMap* tri, unsigned box, unsigned node, unsigned* firstChild,
                           unsigned* onEdgeChild);
    void BoxTriangulate(unsigned box);
    void WorkOffPending();
};

// Splits node (as TrnTriSplit) and its base neighbour; a base neighbour that had to be made adds a vertex on
// a side of box.
unsigned Mesher::SplitWithBase(TrnTriMap* tri, unsigned box, unsigned node, unsigned* firstChild,
                               unsigned* onEdgeChild) {
    const unsigned count = TrnTriSplit(tri, node, firstChild, onEdgeChild, nullptr);
    // Both triangles share the base, so splitting one alone would leave a vertex with no partner
    // and open a crack.
    const unsigned base = TrnTables().triBase[node];
    if (!tri->IsTriSplit(base)) {
        unsigned created = 0;
        TrnTriSplit(tri, base, nullptr, nullptr, &created);
        if (created) AddEdgeSplit(box, node);
    }
    return count;
}

void Mesher::AddEdgeSplit(unsigned box, unsigned node) {
    static const uint32_t s_sides[4][2] = {
        {EDGE_LEFT, EDGE_TOP}, {EDGE_TOP, EDGE_RIGHT}, {EDGE_BOTTOM, EDGE_LEFT}, {EDGE_RIGHT, EDGE_BOTTOM}};
    const unsigned position = (box - 1) & 3;
    // Node parity picks one of the two outer sides box has within its parent: box 7 is at position
    // 2, so node 6 gives the bottom side.
    const uint32_t edge = s_sides[position][node & 1];
    const unsigned d = TrnEdgeDirection(edge);
    const TrnBoxTables& t = TrnTables();
    const unsigned across = t.boxNeighbour[d][box];
    if (!t.boxOnEdge[d][box]) {
        if (!TrnBoxMapIsSplit(chunk->m_boxes, across)) Pending().Add({across, TrnEdgeOpposite(edge)});
        return;
    }
    if (AtBorder(chunk, d, gridDims)) return;
    // Recorded even if the neighbour is absent or not built, so the list can be sent later. across
    // is an index in the neighbour's numbering.
    TrnEdgeListPush(&chunk->m_edgeSplits[d], across);
    TrnChunk* n = chunk->m_neighbours[d];
    if (!n || !n->FlagTest(CHUNK_FLAG_BUILT)) return;
    n->m_splitsReceived = (uint8_t)(n->m_splitsReceived | (1u << (d ^ 1)));
    if (!(chunk->m_splitsToBeSent & (1u << d))) {
        send->Add({chunk->coord.x, chunk->coord.y, d});
        chunk->m_splitsToBeSent = (uint8_t)(chunk->m_splitsToBeSent | (1u << d));
    }
}

// Makes the leaf box holding box carry the vertices of box's side edge.
void Mesher::ForceEdgeSplit(unsigned box, uint32_t edge) {
    const TrnBoxTables& t = TrnTables();
    const unsigned leaf = TrnBoxMapFindLeaf(chunk->m_boxes, box);
    if (TrnBoxMapIsSplit(chunk->m_boxes, leaf) || leaf == box) return;
    ASSERT(leaf < box);
    const unsigned p = (box - 1) / 4;
    const bool horizontal = edge & EDGE_HORIZONTAL;
    // Boxes whose diagonal runs the other way hold the side's node in the other half.
    const bool flipped = p != leaf && !IsTopRightOrBottomLeft(p);
    unsigned f;
    if (p == leaf) {
        f = edge == EDGE_LEFT || edge == EDGE_TOP ? 0 : 1;
    } else {
        unsigned path[CHUNK_SIZE_LOG2];
        unsigned depth = 0;
        // Renumbers p as if leaf were the root of the box tree, because the triangle tables are
        // relative to a leaf. With leaf 1 and p 30 the walk up collects 1 and then 2; read back, g
        // goes 0, 3, 14.
        for (unsigned b = p; b != leaf; b = (b - 1) / 4) {
            ASSERT(depth < CHUNK_SIZE_LOG2);
            path[depth++] = (b - 1) & 3;
        }
        unsigned g = 0;
        while (depth) g = g * 4 + 1 + path[--depth];
        const bool first =
            flipped ? edge == EDGE_LEFT || edge == EDGE_BOTTOM : edge == EDGE_LEFT || edge == EDGE_TOP;
        f = t.boxTriPair[2 * g + (first ? 0 : 1)];
    }
    TrnTriMap tri(chunk->m_boxes, leaf);
    // f can be split only if its parent exists, so the coarser side is forced first. The recursion
    // climbs one box level at a time and ends at the latest when p is the leaf.
    if (f > 5 && !tri.IsTriSplit(Parent(Parent(f)))) ForceEdgeSplit(p, edge);
    const unsigned u = 2 * f + 2;
    if (!tri.IsTriSplit(f)) SplitWithBase(&tri, p, f, nullptr, nullptr);
    // k is the child of f along the wanted side, and splitting it sets the vertex: with f 0,
    // EDGE_LEFT gives 2 and EDGE_TOP 3.
    const unsigned k = flipped ? (horizontal ? u : u + 1) : (horizontal ? u + 1 : u);
    if (!tri.IsTriSplit(k)) TrnTriSplit(&tri, k, nullptr, nullptr, nullptr);
}

// Rebuilds the tree from its two roots by following the four sides of the leaf and halving a
// stretch wherever the box across is split.
void Mesher::BoxTriangulate(unsigned box) {
    const TrnBoxTables& t = TrnTables();
    TrnTriMap tri(chunk->m_boxes, box);
    tri.Reset();
    if (t.boxSize[box] == 1) return;
    static TArray<WorkEntry> s_work; // first in, first out; kept between boxes to save allocations
    TArray<WorkEntry>& work = s_work;
    work.Trim(0);
    work.Add({0, (uint16_t)box, EDGE_LEFT});
    work.Add({0, (uint16_t)box, EDGE_TOP});
    work.Add({1, (uint16_t)box, EDGE_RIGHT});
    work.Add({1, (uint16_t)box, EDGE_BOTTOM});
    for (unsigned i = 0; i < work.Count(); ++i) {
        const WorkEntry w = work[i];
        const unsigned d = TrnEdgeDirection(w.edge);
        const TrnBoxMap* across = &chunk->m_boxes;
        if (t.boxOnEdge[d][w.box]) {
            if (AtBorder(chunk, d, gridDims) || !chunk->m_neighbours[d]) continue;
            across = &chunk->m_neighbours[d]->m_boxes;
        }
        if (!TrnBoxMapIsSplit(*across, t.boxNeighbour[d][w.box])) continue; // the box across is no finer
        // Refine the node along the side.
        unsigned first = 2u * w.node + 2, onEdge = 0, count = 0;
        // The node may already be split from another side or as a base neighbour; TrnTriSplit must
        // not run on it again.
        if (tri.IsTriSplit(w.node)) {
            for (unsigned c = first; c < first + 2; ++c)
                if (t.triOnEdge[c]) ++count, onEdge = c;
        } else {
            count = SplitWithBase(&tri, w.box, w.node, &first, &onEdge);
        }
        ASSERT(count); // every node on the work list has a side on the box's side
        const unsigned k = count == 2 ? (w.edge & EDGE_VERTICAL ? first : first + 1) : onEdge;
        if (!tri.IsTriSplit(k)) TrnTriSplit(&tri, k, nullptr, nullptr, nullptr);
        if (t.boxSize[w.box] == 2) continue;
        // k's children g and g + 1 cover one half of the side each, so they go on with the child
        // boxes there. On the left side of leaf 1, k is 2, and node 6 goes with box 7, node 7 with
        // box 5.
        const uint16_t g = (uint16_t)(2 * k + 2), c = w.box;
        switch (w.edge) {
        case EDGE_LEFT:
            work.Add({g, (uint16_t)(4 * c + 3), w.edge});
            work.Add({(uint16_t)(g + 1), (uint16_t)(4 * c + 1), w.edge});
            break;
        case EDGE_RIGHT:
            work.Add({g, (uint16_t)(4 * c + 2), w.edge});
            work.Add({(uint16_t)(g + 1), (uint16_t)(4 * c + 4), w.edge});
            break;
        case EDGE_TOP:
            work.Add({g, (uint16_t)(4 * c + 1), w.edge});
            work.Add({(uint16_t)(g + 1), (uint16_t)(4 * c + 2), w.edge});
            break;
        case EDGE_BOTTOM:
            work.Add({g, (uint16_t)(4 * c + 4), w.edge});
            work.Add({(uint16_t)(g + 1), (uint16_t)(4 * c + 3), w.edge});
            break;
        default:
            ASSERT_TEXT("Unknown edge type.");
        }
    }
}

// Forced splits may force more; the list is worked off first in, first out until it is exhausted.
void Mesher::WorkOffPending() {
    TArray<PendingSplit>& pending = Pending();
    // ForceEdgeSplit can append here, so Count is read again each time and the entry is copied.
    for (unsigned i = 0; i < pending.Count(); ++i) {
        const PendingSplit p = pending[i];
        ForceEdgeSplit(p.box, p.edge);
    }
    pending.Trim(0);
}

// New boxes alone are no shrinking: from 21, 22 to 21, 22, 40 is false, but to 21, 40, 41 is true,
// as 22 is gone.
bool ListShrank(const TrnEdgeSplitList& old, const TrnEdgeSplitList& now) {
    if (now.count < old.count) return true;
    for (const TrnEdgeSplitNode* n = old.head; n; n = n->next)
        if (!TrnEdgeListHas(now, n->box)) return true;
    return false;
}

} // namespace

unsigned TrnTriSplit(TrnTriMap* triMap, unsigned node, unsigned* firstChild, unsigned* onEdgeChild,
                     unsigned* created) {
    if (created) *created = 0;
    ASSERT(!triMap->IsUnit(node));
    ASSERT(!triMap->IsTriSplit(node));
    if (!triMap->Exists(node)) {
        unsigned ancestor = Parent(node);
        while (!triMap->Exists(ancestor)) {
            if (ancestor < 2) ASSERT_TEXT("success");
            ancestor = Parent(ancestor);
        }
        // Makes the missing node and its sibling, one level only, so the parent must exist. For
        // node 13 with parent 5 this sets 12 and 13, and the lines below then set 28 and 29.
        triMap->Set(2 * ancestor + 2);
        triMap->Set(2 * ancestor + 3);
        if (created) *created = 1;
        ASSERT(triMap->Exists(node));
    }
    triMap->Set(2 * node + 2);
    triMap->Set(2 * node + 3);
    if (!firstChild) return 0;
    *firstChild = 2 * node + 2;
    if (!onEdgeChild) return 2;
    unsigned count = 0;
    for (unsigned c = 2 * node + 2; c <= 2 * node + 3; ++c)
        if (TrnTables().triOnEdge[c]) ++count, *onEdgeChild = c;
    return count;
}

void TrnChunkTriangulate(TrnChunk* chunk, TrnDims gridDims, TArray<TrnDims>* triangulate,
                         TArray<TrnSendRecord>* send) {
    ASSERT(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
    TrnBoxMapBuildLeafList(&chunk->m_boxes);
    TrnEdgeSplitList* old = TrnEdgeScratchLists();
    for (unsigned d = 0; d < DIRECTIONS; ++d) {
        ASSERT(!old[d].count);
        // The nodes move to the scratch lists for the comparison below; clearing the chunk's list
        // leaves them one owner.
        old[d] = chunk->m_edgeSplits[d];
        chunk->m_edgeSplits[d] = {};
    }
    for (unsigned d = 0; d < DIRECTIONS; ++d)
        if (TrnChunk* n = chunk->m_neighbours[d])
            n->m_splitsReceived = (uint8_t)(n->m_splitsReceived & ~(1u << (d ^ 1)));
    if (!chunk->FlagTest(CHUNK_FLAG_NEAR)) {
        // A fully split chunk needs no triangle work: its triangle store is all ones.
        Mesher mesher = {chunk, gridDims, send};
        Pending().Trim(0);
        uint16_t leaves[1024];
        const unsigned count = TrnChainRead(chunk->m_boxes.leaves, leaves);
        for (unsigned i = 0; i < count; ++i) mesher.BoxTriangulate(leaves[i]);
        // Must follow the loop over the leaves: BoxTriangulate resets a leaf's tree and would wipe
        // out splits forced on it before.
        mesher.WorkOffPending();
    }
    for (unsigned d = 0; d < DIRECTIONS; ++d) {
        TrnChunk* n = chunk->m_neighbours[d];
        // Splits the neighbour received before may no longer be wanted: it starts over.
        if (n && n->FlagTest(CHUNK_FLAG_BUILT) && !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION) &&
            ListShrank(old[d], chunk->m_edgeSplits[d])) {
            n->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
            triangulate->Add(n->coord);
        }
        TrnEdgeListEmpty(&old[d]);
    }
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_UNREFINED);
    chunk->m_drawBoxes = &chunk->m_boxes;
    TrnChainClear(&chunk->m_prevBoxes.leaves);
}

void TrnChunkReceiveSplits(TrnChunk* sender, TrnDims gridDims, TrnChunk* receiver, unsigned direction,
                           TArray<TrnSendRecord>* send) {
    ASSERT(direction < DIRECTIONS);
    sender->m_splitsToBeSent = (uint8_t)(sender->m_splitsToBeSent & ~(1u << direction));
    Pending().Trim(0);
    Mesher mesher = {receiver, gridDims, send};
    // direction is the sender's view; the receiver is split along its opposite side.
    const uint32_t edge = TrnEdgeFromDirection(direction ^ 1);
    for (const TrnEdgeSplitNode* n = sender->m_edgeSplits[direction].head; n; n = n->next)
        mesher.ForceEdgeSplit(n->box, edge);
    mesher.WorkOffPending();
}

void TrnChunkRequestResend(TrnChunk* chunk, TArray<TrnSendRecord>* send) {
    for (unsigned d = 0; d < DIRECTIONS; ++d) {
        if (!(chunk->m_splitsReceived & (1u << d))) continue;
        TrnChunk* n = chunk->m_neighbours[d];
        const unsigned back = d ^ 1;
        if (!n || !n->FlagTest(CHUNK_FLAG_BUILT) || (n->m_splitsToBeSent & (1u << back))) continue;
        n->m_splitsToBeSent = (uint8_t)(n->m_splitsToBeSent | (1u << back));
        send->Add({n->coord.x, n->coord.y, back});
    }
}

void TrnMeshScratchRelease() {
    Pending().Clear();
}
