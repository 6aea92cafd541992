// TrnChunkBox.cpp: the box and triangle tables, box maps and leaf chains.
#include "Engine/Map/Terrain/TrnChunkBox.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Map/Terrain/TrnData.h"

#include <cstring>

namespace {

// Builds the constant tables of the box quadtree and the triangle tree, then keeps the box maps,
// leaf chains and edge-split lists that work on them. The first call of TrnTables fills the tables
// from one geometry array. A box map starts as one box and is split box by box,
// TrnBoxMapBuildLeafList then writes its leaves into a chain, and TrnTriMap addresses the triangle
// bits of one leaf. Chains take their blocks from a shared buffer by index, with 0 as the end
// mark. Edge-split lists take their nodes from a single pool, which frees its memory only as a
// whole.
struct Pt {
    int x, y;
};

// Level L starts at node 2^(L+1) - 2, because there are two roots and each level doubles. Nodes 0
// and 1 are level 0, nodes 2 to 5 level 1, and the last nodes, 2046 to 4093, level 10.
unsigned NodeLevel(unsigned node) {
    return MathHighBitPos(node + 2) - 1;
}

// Node geometry of the side-32 tree: apex, left, right in grid coordinates.
void BuildNodeGeometry(Pt (*geo)[3]) {
    geo[0][0] = {0, 0}, geo[0][1] = {32, 0}, geo[0][2] = {0, 32};
    geo[1][0] = {32, 32}, geo[1][1] = {0, 32}, geo[1][2] = {32, 0};
    // Parents come before their children in the numbering, so one forward pass finds each parent's
    // corners already filled in.
    for (unsigned t = 0; 2 * t + 3 < TRN_TRI_NODE_COUNT; ++t) {
        const Pt a = geo[t][0], l = geo[t][1], r = geo[t][2];
        const Pt m = {(l.x + r.x) / 2, (l.y + r.y) / 2};
        Pt* c0 = geo[2 * t + 2];
        Pt* c1 = geo[2 * t + 3];
        // Both children have the hypotenuse midpoint as apex; which half gets the lower number
        // alternates by level. Node 0 with corners (0,0), (32,0), (0,32) gives node 2 with
        // (16,16), (0,32), (0,0) and node 3 with (16,16), (0,0), (32,0).
        if (NodeLevel(t) % 2 == 0) {
            c0[0] = m, c0[1] = r, c0[2] = a;
            c1[0] = m, c1[1] = a, c1[2] = l;
        } else {
            c0[0] = m, c0[1] = a, c0[2] = l;
            c1[0] = m, c1[1] = r, c1[2] = a;
        }
    }
}

// Numbers the grid points in the order in which splitting reaches them: the four corners, then the
// hypotenuse midpoints in node order. The centre (16,16) becomes vertex 4 and (0,16), from node 2,
// vertex 5, so the vertices of a coarser level have lower numbers than those a finer level adds.
void VertexTablesInit(TrnBoxTables* t, const Pt (*geo)[3]) {
    int number[TRN_VERTEX_COUNT];
    for (int& n : number) n = -1;
    unsigned count = 0;
    auto assign = [&](Pt p) {
        int& n = number[p.y * TRN_GRID_SIDE + p.x];
        // Two nodes that share a hypotenuse reach the same midpoint; the first visit fixes its
        // number.
        if (n >= 0) return;
        n = (int)count;
        t->vertPos[count++] = {(uint8_t)p.x, (uint8_t)p.y};
    };
    const Pt corners[4] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}};
    for (const Pt& p : corners) assign(p);
    for (unsigned n = 0; n < TRN_TRI_NODE_COUNT / 2 - 1; ++n) { // the nodes that have children
        const Pt l = geo[n][1], r = geo[n][2];
        // Hypotenuses are diagonal on even levels and run along an axis on odd ones; the midpoint
        // division below is exact for both.
        if (NodeLevel(n) % 2 == 0) {
            if (!(l.x != r.x && l.y != r.y)) ASSERT_TEXT("vert2.x != vert3.x && vert2.y != vert3.y");
        } else if (l.x != r.x && l.y != r.y) {
            ASSERT_TEXT("No hypotenuse found\n");
        }
        assign({(l.x + r.x) / 2, (l.y + r.y) / 2});
    }
    // Each grid point must have been reached, or the lookups below would use a number of -1.
    ASSERT(count == TRN_VERTEX_COUNT);
    for (unsigned v = 0; v < TRN_VERTEX_COUNT; ++v)
        t->gridVertex[t->vertPos[v].y * TRN_GRID_SIDE + t->vertPos[v].x] = (uint16_t)v;
    for (unsigned n = 0; n < TRN_TRI_NODE_COUNT; ++n)
        for (unsigned k = 0; k < 3; ++k)
            t->triVerts[n][k] = (uint16_t)number[geo[n][k].y * TRN_GRID_SIDE + geo[n][k].x];
}

void TriTablesInit(TrnBoxTables* t, const Pt (*geo)[3]) {
    // Nodes of one level that share a hypotenuse midpoint (taken modulo 32; kept doubled so that the
    // midpoints of half-cell hypotenuses stay whole) are each other's base.
    static int s_partner[12][64][64];
    memset(s_partner, -1, sizeof(s_partner));
    for (unsigned n = 0; n < TRN_TRI_NODE_COUNT; ++n) {
        const Pt l = geo[n][1], r = geo[n][2];
        const unsigned level = NodeLevel(n);
        // The modulo folds opposite box sides together, so a node on one side finds its base on
        // the other. Node 2 has the doubled midpoint (0,32) and node 4 has (64,32), which folds to
        // (0,32), so they become each other's base.
        int& slot = s_partner[level][(l.y + r.y) % 64][(l.x + r.x) % 64];
        if (slot < 0) {
            slot = (int)n;
        } else {
            t->triBase[n] = (uint16_t)slot;
            t->triBase[slot] = (uint16_t)n;
        }
        bool onEdge = false;
        for (unsigned k = 0; k < 3; ++k) {
            const Pt p = geo[n][k], q = geo[n][(k + 1) % 3];
            if ((p.x == q.x && (p.x == 0 || p.x == 32)) || (p.y == q.y && (p.y == 0 || p.y == 32)))
                onEdge = true;
        }
        t->triOnEdge[n] = onEdge;
        // Two levels share one square size: levels 0 and 1 give 32, levels 2 and 3 give 16, and
        // level 10 gives 1.
        const unsigned size = 32u >> (level / 2);
        t->triSize[n] = (uint8_t)size;
        int minX = 32, minY = 32;
        for (unsigned k = 0; k < 3; ++k) {
            if (geo[n][k].x < minX) minX = geo[n][k].x;
            if (geo[n][k].y < minY) minY = geo[n][k].y;
        }
        // An odd-level triangle may cover only the far half of its square, so its minimum is
        // rounded down to a multiple of the size. Node 4 has minimum x 16 in a square of 32, which
        // gives origin x 0.
        t->triBoxOrigin[n] = {(uint8_t)(minX - minX % (int)size), (uint8_t)(minY - minY % (int)size)};
    }
}

unsigned BoxDepth(unsigned box) {
    unsigned depth = 0, end = 1; // boxes of depth d end at (4^(d + 1) - 1) / 3
    while (box >= end) end += 1u << (2 * ++depth);
    return depth;
}

// The point at distance d along a Hilbert curve over n x n cells whose first quadrants are top-left,
// top-right, bottom-right, bottom-left.
Pt HilbertPoint(unsigned n, unsigned d) {
    unsigned x = 0, y = 0;
    for (unsigned s = 1; s < n; s *= 2) {
        const unsigned rx = 1 & (d / 2), ry = 1 & (d ^ rx);
        if (ry == 0) {
            if (rx == 1) x = s - 1 - x, y = s - 1 - y;
            const unsigned swap = x;
            x = y, y = swap;
        }
        x += s * rx, y += s * ry;
        d /= 4;
    }
    return {(int)y, (int)x};
}

void BoxTablesInit(TrnBoxTables* t, const Pt (*geo)[3]) {
    static uint16_t s_index[6][32][32]; // depth, origin -> box
    t->boxSize[0] = 32, t->boxOrigin[0] = {0, 0}, t->boxBitOffset[0] = 0;
    for (unsigned b = 0; b < TRN_SPLIT_BOX_COUNT; ++b) {
        const unsigned half = t->boxSize[b] / 2u;
        for (unsigned p = 0; p < 4; ++p) {
            // Children of box b are 4b + 1 to 4b + 4, with bit 0 of p choosing the right half and
            // bit 1 the lower half.
            const unsigned c = 4 * b + 1 + p;
            t->boxSize[c] = (uint8_t)half;
            t->boxOrigin[c] = {(uint8_t)(t->boxOrigin[b].x + (p & 1) * half),
                               (uint8_t)(t->boxOrigin[b].y + (p >> 1) * half)};
            // A box of side s owns 4 s^2 bits and its children divide that same region, so a box
            // and its descendants must not use their triangle bits at the same time. The children
            // of box 0 start at bits 0, 1024, 2048 and 3072.
            t->boxBitOffset[c] = (uint16_t)(t->boxBitOffset[b] + p * 4 * half * half);
        }
    }
    for (unsigned b = 0; b < TRN_BOX_COUNT; ++b)
        s_index[BoxDepth(b)][t->boxOrigin[b].y][t->boxOrigin[b].x] = (uint16_t)b;
    for (unsigned b = 0; b < TRN_BOX_COUNT; ++b) {
        const unsigned s = t->boxSize[b], x = t->boxOrigin[b].x, y = t->boxOrigin[b].y, depth = BoxDepth(b);
        const bool on[4] = {x == 0, x + s == 32, y == 0, y + s == 32};
        // Adding 32 before subtracting keeps the unsigned value from wrapping below zero. Box 1,
        // of side 16 at the origin, gets x = 16 on its left, which is box 2.
        const unsigned nx[4] = {(x + 32 - s) % 32, (x + s) % 32, x, x};
        const unsigned ny[4] = {y, y, (y + 32 - s) % 32, (y + s) % 32};
        t->boxEdgeMask[b] = 0;
        for (unsigned d = 0; d < 4; ++d) {
            t->boxOnEdge[d][b] = on[d];
            t->boxEdgeMask[b] = (uint8_t)(t->boxEdgeMask[b] | (on[d] << d));
            t->boxNeighbour[d][b] = s_index[depth][ny[d]][nx[d]];
        }
    }
    // The two nodes of the level that cuts squares of box g's side whose union is box g.
    for (unsigned g = 0; g < TRN_SPLIT_BOX_COUNT; ++g) {
        const int s = t->boxSize[g], x = t->boxOrigin[g].x, y = t->boxOrigin[g].y;
        // The triangle tree needs two levels to halve a square, so boxes of depth d match node
        // level 2d. Box 0 searches nodes 0 and 1, its four children nodes 6 to 13...
        const unsigned level = 2 * BoxDepth(g), first = (2u << level) - 2, end = (4u << level) - 2;
        unsigned found = 0;
        for (unsigned n = first; n < end && found < 2; ++n) {
            bool inside = true, left = false;
            for (unsigned k = 0; k < 3; ++k) {
                const Pt p = geo[n][k];
                if (p.x < x || p.x > x + s || p.y < y || p.y > y + s) inside = false;
                // The diagonal leaves just one of the two triangles with a whole side on the box's
                // left side; that node goes in the even slot, the other in the odd one.
                if (p.x == x && geo[n][(k + 1) % 3].x == x) left = true;
            }
            if (!inside) continue;
            t->boxTriPair[2 * g + (left ? 0 : 1)] = (uint16_t)n;
            ++found;
        }
        ASSERT(found == 2);
    }
}

// Needs boxSize and boxOrigin, so it runs after BoxTablesInit.
void BoxOrderInit(TrnBoxTables* t) {
    static unsigned s_rank[32][32];
    for (unsigned d = 0; d < 1024; ++d) {
        const Pt p = HilbertPoint(32, d);
        s_rank[p.y][p.x] = d;
    }
    t->boxNext[TRN_BOX_COUNT] = 0;
    for (unsigned b = 0; b < TRN_SPLIT_BOX_COUNT; ++b) {
        unsigned order[4] = {0, 1, 2, 3};
        auto rank = [&](unsigned p) {
            const TrnPoint8 o = t->boxOrigin[4 * b + 1 + p];
            // The curve finishes an aligned square of side s in s^2 consecutive steps before
            // leaving it, so dividing by the area gives the square's own place on the curve,
            // whichever of its cells is looked up.
            return s_rank[o.y][o.x] / (t->boxSize[4 * b + 1] * t->boxSize[4 * b + 1]);
        };
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = i + 1; j < 4; ++j)
                if (rank(order[j]) < rank(order[i])) {
                    const unsigned swap = order[i];
                    order[i] = order[j], order[j] = swap;
                }
        t->boxFirstChild[b] = (uint8_t)order[0];
        // Siblings form a ring, the last leading back to the first, so a walk must count four
        // steps. Under box 0 the ring is 1, 2, 4, 3.
        for (unsigned i = 0; i < 4; ++i)
            t->boxNext[4 * b + 1 + order[i]] = (uint16_t)(4 * b + 1 + order[(i + 1) % 4]);
    }
    for (unsigned b = TRN_SPLIT_BOX_COUNT; b < TRN_BOX_COUNT; ++b) t->boxFirstChild[b] = 0;
    t->boxNext[0] = 0;
}

TrnBoxTables* BuildTables() {
    static TrnBoxTables s_tables;
    static Pt s_geo[TRN_TRI_NODE_COUNT][3];
    BuildNodeGeometry(s_geo);
    TriTablesInit(&s_tables, s_geo);
    VertexTablesInit(&s_tables, s_geo);
    BoxTablesInit(&s_tables, s_geo);
    BoxOrderInit(&s_tables);
    return &s_tables;
}

// Box map bits: bit (b - 1) of the bytes after byte 0 marks box b as existing.
bool BoxBit(const uint8_t* data, unsigned box) {
    const unsigned bit = box - 1;
    return (data[1 + bit / 8] >> (bit % 8)) & 1;
}

// The child bits of box b are 4b to 4b + 3, so they fill exactly one half byte. For box 3 they are
// bits 12 to 15, the high half of byte 2.
unsigned ChildNibble(const uint8_t* data, unsigned box) {
    return (data[1 + box / 2] >> ((box & 1) * 4)) & 0xF;
}

} // namespace

const TrnBoxTables& TrnTables() {
    static const TrnBoxTables* s_tables = BuildTables();
    return *s_tables;
}

unsigned TrnEdgeDirection(uint32_t edge) {
    switch (edge) {
    case EDGE_LEFT:
        return 0;
    case EDGE_RIGHT:
        return 1;
    case EDGE_TOP:
        return 2;
    case EDGE_BOTTOM:
        return 3;
    default:
        ASSERT_TEXT("Unknown edge type.");
    }
}

uint32_t TrnEdgeOpposite(uint32_t edge) {
    // Directions are paired as 0 with 1 and 2 with 3, so flipping the lowest bit gives the
    // opposite side: top is 2 and becomes 3, bottom.
    return TrnEdgeFromDirection(TrnEdgeDirection(edge) ^ 1);
}

uint32_t TrnEdgeFromDirection(unsigned dir) {
    static const uint32_t s_codes[DIRECTIONS] = {EDGE_LEFT, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM};
    ASSERT(dir < DIRECTIONS);
    return s_codes[dir];
}

// ---- Leaf chains
// --------------------------------------------------------------------------------------------

uint16_t TrnChainAlloc(TArray<TrnChainBlock>* buffer, unsigned entries) {
    if (!buffer->Count()) buffer->Add(TrnChainBlock{}); // block 0 heads the free list
    uint16_t previous = 0;
    for (unsigned done = 0; done < entries; done += TRN_CHAIN_BLOCK_ENTRIES) {
        uint16_t block = (*buffer)[0].link;
        if (block) {
            (*buffer)[0].link = (*buffer)[block].link;
        } else {
            // Links are 16 bits wide, so the index of a new block must fit in them.
            ASSERT(buffer->Count() < (1 << 16) - 1);
            block = (uint16_t)buffer->Count();
            buffer->Add(TrnChainBlock{});
        }
        (*buffer)[block].link = previous;
        previous = block;
    }
    return previous;
}

void TrnChainRelease(TArray<TrnChainBlock>* buffer, uint16_t firstBlock) {
    while (firstBlock) {
        ASSERT(firstBlock < buffer->Count());
        // The next link must be read before the block joins the free list, which overwrites it.
        const uint16_t next = (*buffer)[firstBlock].link;
        (*buffer)[firstBlock].link = (*buffer)[0].link;
        (*buffer)[0].link = firstBlock;
        firstBlock = next;
    }
}

// A chain without an allocator can own no blocks and is only zeroed. The inline entries keep their
// old values, which the zero count makes meaningless.
void TrnChainClear(TrnChain* chain) {
    if (chain->m_allocator) TrnChainRelease(chain->m_allocator, chain->firstBlock);
    chain->firstBlock = chain->iterBlock = chain->count = chain->iterCount = 0;
}

void TrnChainMove(TrnChain* dest, TrnChain* source) {
    // The destination's own blocks go back first, since overwriting firstBlock would lose them.
    TrnChainClear(dest);
    // firstBlock is an index into one particular buffer and would mean another block in a
    // different one.
    ASSERT(source->m_allocator == dest->m_allocator);
    memcpy(dest->inlineEntries, source->inlineEntries, sizeof(dest->inlineEntries));
    dest->firstBlock = source->firstBlock;
    dest->count = source->count;
    // The blocks now belong to dest; the source must forget them, or they would be released twice.
    source->firstBlock = source->iterBlock = source->count = source->iterCount = 0;
}

unsigned TrnChainRead(const TrnChain& chain, uint16_t* out) {
    unsigned i = 0;
    for (; i < chain.count && i < TRN_CHAIN_INLINE; ++i) out[i] = chain.inlineEntries[i];
    // The index i carries on from the inline entries, so a chain of four or fewer never touches
    // the buffer.
    for (uint16_t block = chain.firstBlock; i < chain.count; block = (*chain.m_allocator)[block].link) {
        ASSERT(block && block < chain.m_allocator->Count());
        const TrnChainBlock& b = (*chain.m_allocator)[block];
        for (unsigned k = 0; k < TRN_CHAIN_BLOCK_ENTRIES && i < chain.count; ++k) out[i++] = b.entries[k];
    }
    return i;
}

// ---- Box maps
// -----------------------------------------------------------------------------------------------

void TrnBoxMapInit(TrnBoxMap* map, TArray<TrnChainBlock>* allocator) {
    // Box bits and triangle store share one allocation, so TrnBoxMapCopy copies both at once and
    // TrnBoxMapDestroy frees both with one delete. The triangle store is not initialised here;
    // TrnTriMap::Reset prepares it box by box.
    map->data = new uint8_t[TRN_BOX_DATA_BYTES];
    map->triStore = map->data + TRN_BOX_MAP_BYTES;
    map->leaves = TrnChain{};
    map->leaves.m_allocator = allocator;
    TrnBoxMapReset(map);
}

void TrnBoxMapDestroy(TrnBoxMap* map) {
    TrnChainClear(&map->leaves);
    delete[] map->data;
    map->data = map->triStore = nullptr;
}

void TrnBoxMapReset(TrnBoxMap* map) {
    map->leafCount = 1;
    map->hash = 0;
    memset(map->data, 0, TRN_BOX_MAP_BYTES);
    // Byte 0 carries no box bits and is set again after the clearing above.
    map->data[0] = 0xFF;
}

void TrnBoxMapClear(TrnBoxMap* map) {
    TrnChainClear(&map->leaves);
    TrnBoxMapReset(map);
}

bool TrnBoxMapExists(const TrnBoxMap& map, unsigned box) {
    // Box 0 has no bit of its own, so it must be answered before BoxBit subtracts 1 from the
    // index.
    return box == 0 || BoxBit(map.data, box);
}

// Creates all four children at once by setting their half byte. The box must exist and have side 2
// or more, and must not be split yet, since a second call would count its leaves again.
void TrnBoxMapSplit(TrnBoxMap* map, unsigned box) {
    if (box) {
        ASSERT(BoxBit(map->data, box));
        ASSERT(box < TRN_SPLIT_BOX_COUNT);
    }
    map->data[1 + box / 2] = (uint8_t)(map->data[1 + box / 2] | (0xF << ((box & 1) * 4)));
    // One leaf is replaced by four.
    map->leafCount += 3;
    // The hash uses the leaf count after the split, so the order of splits matters. After box 0,
    // splitting 1 then 2 adds 0x3000E, while 2 then 1 adds 0x30010.
    map->hash += (map->leafCount ^ box) | (box << 16);
}

bool TrnBoxMapIsSplit(const TrnBoxMap& map, unsigned box) {
    // Boxes of side 1 have no child bits; without the range check, box 342 would already read from
    // the triangle store.
    return box < TRN_SPLIT_BOX_COUNT && ChildNibble(map.data, box) != 0;
}

// Marks all boxes and triangle bits as existing, leaving 1,024 leaves of side 1. The leaf chain is
// not touched and must be rebuilt separately.
void TrnBoxMapSplitAll(TrnBoxMap* map) {
    memset(map->data, 0xFF, TRN_BOX_DATA_BYTES);
    map->leafCount = 1024;
    map->hash = 0xFFFFFFFF;
}

// Climbs through the parents until a box exists, ending at box 0 at the latest. A box that exists
// is returned as it is, even when it is split.
unsigned TrnBoxMapFindLeaf(const TrnBoxMap& map, unsigned box) {
    while (box && !BoxBit(map.data, box)) box = (box - 1) / 4;
    return box;
}

// Copies the bits, count and hash but moves the leaf chain, so the source keeps its splits and
// loses its leaf list.
void TrnBoxMapCopy(TrnBoxMap* dest, TrnBoxMap* source) {
    ASSERT(source != dest);
    dest->leafCount = source->leafCount;
    TrnChainMove(&dest->leaves, &source->leaves);
    memcpy(dest->data, source->data, TRN_BOX_DATA_BYTES);
    dest->hash = source->hash;
}

void TrnBoxMapTakeLeaves(TrnBoxMap* dest, TrnBoxMap* source) {
    ASSERT(source != dest);
    TrnChainMove(&dest->leaves, &source->leaves);
}

void TrnBoxMapBuildLeafList(TrnBoxMap* map) {
    const TrnBoxTables& t = TrnTables();
    uint16_t leaves[1024];
    // Each split box takes one entry off the stack and puts four on, a net gain of three, which
    // bounds the depth by this size.
    uint16_t stack[TRN_SPLIT_BOX_COUNT * 3 + 1];
    unsigned count = 0, top = 0;
    stack[top++] = 0;
    while (top) {
        const unsigned b = stack[--top];
        if (!TrnBoxMapIsSplit(*map, b)) {
            leaves[count++] = (uint16_t)b;
            continue;
        }
        unsigned order[4];
        order[0] = 4 * b + 1 + t.boxFirstChild[b];
        for (unsigned i = 1; i < 4; ++i) order[i] = t.boxNext[order[i - 1]];
        // Children are pushed last to first, so that the first in curve order is popped next.
        for (unsigned i = 4; i-- > 0;) stack[top++] = (uint16_t)order[i];
    }
    TrnChain& chain = map->leaves;
    TrnChainClear(&chain);
    for (unsigned i = 0; i < count && i < TRN_CHAIN_INLINE; ++i) chain.inlineEntries[i] = leaves[i];
    if (count > TRN_CHAIN_INLINE) {
        chain.firstBlock = TrnChainAlloc(chain.m_allocator, count - TRN_CHAIN_INLINE);
        unsigned i = TRN_CHAIN_INLINE;
        // Fills the blocks in link order, the same order in which TrnChainRead walks them.
        for (uint16_t block = chain.firstBlock; block; block = (*chain.m_allocator)[block].link) {
            TrnChainBlock& b = (*chain.m_allocator)[block];
            for (unsigned k = 0; k < TRN_CHAIN_BLOCK_ENTRIES && i < count; ++k) b.entries[k] = leaves[i++];
        }
    }
    chain.count = (uint16_t)count;
}

TrnTriMap::TrnTriMap(const TrnBoxMap& map, unsigned box)
    : store(map.triStore), m_bitOffset(TrnTables().boxBitOffset[box]),
      nodeCount(4u * TrnTables().boxSize[box] * TrnTables().boxSize[box] - 2) {}

void TrnTriMap::Reset() {
    if (nodeCount == 2) {
        // A side-1 box owns half a byte; its neighbour may own the other half.
        if (m_bitOffset % 8) ASSERT(m_bitOffset % 8 == 4);
        const unsigned shift = m_bitOffset % 8;
        uint8_t& byte = store[m_bitOffset / 8];
        // Clears the box's own four bits and sets its two roots, keeping the other half. With
        // shift 4, bits 4 and 5 are set and bits 0 to 3 stay.
        byte = (uint8_t)((byte & ~(0xF << shift)) | (0x3 << shift));
        return;
    }
    // Regions of boxes of side 2 or more start and end on whole bytes.
    memset(store + m_bitOffset / 8, 0, (nodeCount + 2) / 8);
    Set(0);
    Set(1);
}

// ---- Edge-split lists
// ---------------------------------------------------------------------------------------

namespace {

constexpr unsigned EDGE_NODES_PER_BLOCK = 32;

struct EdgeBlock {
    EdgeBlock* link;
    TrnEdgeSplitNode nodes[EDGE_NODES_PER_BLOCK];
};

// Free nodes of all blocks are mixed in one list, so a single block cannot be given back; blocks
// are only freed together.
struct EdgePool {
    EdgeBlock* blocks = nullptr;
    TrnEdgeSplitNode* freeList = nullptr;
    unsigned users = 0; // lists beyond the scratch lists
    unsigned blockCount = 0;
    TrnEdgeSplitList scratch[DIRECTIONS];

    ~EdgePool() { TrnEdgeNodesFree(); }
};

EdgePool& Pool() {
    static EdgePool s_pool;
    return s_pool;
}

} // namespace

// Registers lists in advance; each must later be dropped with one TrnEdgeListRelease.
void TrnEdgeListsAdd(unsigned lists) {
    Pool().users += lists;
}

// Puts the box at the head, so a list is read back newest first. Duplicates are not checked for;
// TrnEdgeListHas can tell beforehand.
void TrnEdgeListPush(TrnEdgeSplitList* list, uint32_t box) {
    EdgePool& pool = Pool();
    if (!pool.freeList) {
        EdgeBlock* block = new EdgeBlock;
        block->link = pool.blocks;
        pool.blocks = block;
        ++pool.blockCount;
        for (TrnEdgeSplitNode& node : block->nodes) {
            node.next = pool.freeList;
            pool.freeList = &node;
        }
    }
    TrnEdgeSplitNode* node = pool.freeList;
    pool.freeList = node->next;
    node->box = box;
    node->next = list->head;
    list->head = node;
    ++list->count;
}

void TrnEdgeListEmpty(TrnEdgeSplitList* list) {
    EdgePool& pool = Pool();
    while (TrnEdgeSplitNode* node = list->head) {
        // The head moves on before the node's link is reused for the free list.
        list->head = node->next;
        node->next = pool.freeList;
        pool.freeList = node;
    }
    list->count = 0;
}

void TrnEdgeListRelease(TrnEdgeSplitList* list) {
    TrnEdgeListEmpty(list);
    EdgePool& pool = Pool();
    ASSERT(pool.users);
    if (!--pool.users) TrnEdgeNodesRelease();
}

bool TrnEdgeListHas(const TrnEdgeSplitList& list, uint32_t box) {
    for (const TrnEdgeSplitNode* node = list.head; node; node = node->next)
        if (node->box == box) return true;
    return false;
}

TrnEdgeSplitList* TrnEdgeScratchLists() {
    return Pool().scratch;
}

void TrnEdgeNodesRelease() {
    EdgePool& pool = Pool();
    for (TrnEdgeSplitList& list : pool.scratch) TrnEdgeListEmpty(&list);
    // Nodes of lists still in use lie inside the blocks, so these stay while a registered list
    // remains.
    if (!pool.users) TrnEdgeNodesFree();
}

// Frees the blocks without looking at the user count, so a list that still holds nodes would be
// left pointing at freed memory.
void TrnEdgeNodesFree() {
    EdgePool& pool = Pool();
    while (EdgeBlock* block = pool.blocks) {
        pool.blocks = block->link;
        delete block;
    }
    pool.freeList = nullptr;
    pool.blockCount = 0;
    // The scratch lists are simply reset, because their nodes went with the blocks and can no
    // longer be walked.
    for (TrnEdgeSplitList& list : pool.scratch) list = {};
}

unsigned TrnEdgeNodesBlockCount() {
    return Pool().blockCount;
}
