// TrnChunkBox.h: the two nested trees a chunk's level of detail works on (a quadtree of 1,365 boxes over the
// chunk's 32 x 32 cells and a tree of right isosceles triangles inside every leaf box), their constant
// tables, the per-selection box map and the chained leaf list. The game thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr unsigned TRN_BOX_COUNT = 1365;      // boxes of sides 32, 16, 8, 4, 2, 1
constexpr unsigned TRN_SPLIT_BOX_COUNT = 341; // boxes of side 2 or more
constexpr unsigned TRN_TRI_NODE_COUNT = 4094; // nodes of the side-32 triangle tree
constexpr unsigned TRN_GRID_SIDE = 33;        // grid points along a chunk side
constexpr unsigned TRN_VERTEX_COUNT = TRN_GRID_SIDE * TRN_GRID_SIDE;
constexpr unsigned TRN_BOX_MAP_BYTES = 172; // byte 0, then one bit per box after the first
constexpr unsigned TRN_TRI_STORE_BYTES = 512;
constexpr unsigned TRN_BOX_DATA_BYTES = TRN_BOX_MAP_BYTES + TRN_TRI_STORE_BYTES;
constexpr unsigned TRN_CHAIN_INLINE = 4;
constexpr unsigned TRN_CHAIN_BLOCK_ENTRIES = 16;

// Directions are those of TrnData.h (0 left, 1 right, 2 up, 3 down); an edge code adds its orientation.
enum : uint32_t {
    EDGE_VERTICAL = 0x10,
    EDGE_HORIZONTAL = 0x20,
    EDGE_LEFT = 0x11,
    EDGE_RIGHT = 0x12,
    EDGE_TOP = 0x24,
    EDGE_BOTTOM = 0x28,
};

unsigned TrnEdgeDirection(uint32_t edge);    // 0..3; asserts a valid code
uint32_t TrnEdgeOpposite(uint32_t edge);     // left <-> right, top <-> bottom
uint32_t TrnEdgeFromDirection(unsigned dir); // 0..3 -> the side's code

struct TrnPoint8 {
    uint8_t x, y;
};

// Computed once, on first use, and read-only afterwards. A "node" is a node of the side-32 triangle tree;
// a box of side s uses the first 4 s^2 - 2 nodes with coordinates shifted right by 5 - log2 s.
struct TrnBoxTables {
    TrnPoint8 vertPos[TRN_VERTEX_COUNT];        // vertex number -> grid point, coarse first
    uint16_t gridVertex[TRN_VERTEX_COUNT];      // grid point (y * 33 + x) -> vertex number
    uint16_t triVerts[TRN_TRI_NODE_COUNT][3];   // apex, left, right vertex numbers
    uint16_t triBase[TRN_TRI_NODE_COUNT];       // the node of the same level across the hypotenuse
    uint8_t triOnEdge[TRN_TRI_NODE_COUNT];      // 1 when a side lies on the box boundary
    uint8_t triSize[TRN_TRI_NODE_COUNT];        // side of the square that holds the node
    TrnPoint8 triBoxOrigin[TRN_TRI_NODE_COUNT]; // origin of that square
    uint8_t boxSize[TRN_BOX_COUNT];
    TrnPoint8 boxOrigin[TRN_BOX_COUNT];
    uint16_t boxBitOffset[TRN_BOX_COUNT];         // start of the box's region in the triangle store
    uint8_t boxEdgeMask[TRN_BOX_COUNT];           // direction bits of the chunk sides the box touches
    uint16_t boxNeighbour[4][TRN_BOX_COUNT];      // same-size box across each side, with period 32
    uint8_t boxOnEdge[4][TRN_BOX_COUNT];          // 1 when that side lies on the chunk side
    uint8_t boxFirstChild[TRN_BOX_COUNT];         // leaf order: first child is 4b + 1 + value
    uint16_t boxNext[TRN_BOX_COUNT + 1];          // leaf order: the sibling visited next
    uint16_t boxTriPair[2 * TRN_SPLIT_BOX_COUNT]; // box g of a leaf's subtree -> its two nodes
};

const TrnBoxTables& TrnTables();

// ---- Leaf chains
// --------------------------------------------------------------------------------------------

// One block of the chunk manager's chain buffer; block 0 is reserved and its link heads the free list.
struct TrnChainBlock {
    uint16_t link; // next block of the chain or of the free list; 0 ends it
    uint16_t entries[TRN_CHAIN_BLOCK_ENTRIES];
};

struct TrnChain {
    TArray<TrnChainBlock>* m_allocator = nullptr;
    uint16_t inlineEntries[TRN_CHAIN_INLINE] = {};
    uint16_t firstBlock = 0;
    uint16_t iterBlock = 0;
    uint16_t count = 0;
    uint16_t iterCount = 0;
};

// The first of entries / 16 (rounded up) blocks linked together, 0 for none.
uint16_t TrnChainAlloc(TArray<TrnChainBlock>* buffer, unsigned entries);
void TrnChainRelease(TArray<TrnChainBlock>* buffer, uint16_t firstBlock);
void TrnChainClear(TrnChain* chain); // returns the blocks; the chain is left empty
void TrnChainMove(TrnChain* dest, TrnChain* source);
// Copies the chain's entries in order into out (room for count entries); returns the count.
unsigned TrnChainRead(const TrnChain& chain, uint16_t* out);

// ---- Box maps
// -----------------------------------------------------------------------------------------------

struct TrnBoxMap {
    uint32_t leafCount = 1;
    TrnChain leaves;
    uint8_t* data = nullptr; // byte 0, the box bits, then the triangle store
    uint32_t hash = 0;
    uint8_t* triStore = nullptr;
};

void TrnBoxMapInit(TrnBoxMap* map, TArray<TrnChainBlock>* allocator);
void TrnBoxMapDestroy(TrnBoxMap* map);
// Back to one unsplit box: leaf count 1, hash 0, box bits clear; the leaf chain is released.
void TrnBoxMapClear(TrnBoxMap* map);
// Back to one unsplit box, keeping the leaf chain (it was moved away before a new selection).
void TrnBoxMapReset(TrnBoxMap* map);
void TrnBoxMapSplit(TrnBoxMap* map, unsigned box);
bool TrnBoxMapIsSplit(const TrnBoxMap& map, unsigned box);
bool TrnBoxMapExists(const TrnBoxMap& map, unsigned box); // box 0, or a box whose parent is split
void TrnBoxMapSplitAll(TrnBoxMap* map);
unsigned TrnBoxMapFindLeaf(const TrnBoxMap& map, unsigned box);
void TrnBoxMapCopy(TrnBoxMap* dest, TrnBoxMap* source);
void TrnBoxMapTakeLeaves(TrnBoxMap* dest, TrnBoxMap* source);
// Lists the leaf boxes along a Hilbert curve: consecutive leaves share a side.
void TrnBoxMapBuildLeafList(TrnBoxMap* map);

// The triangle tree bits of one box inside a box map's triangle store.
struct TrnTriMap {
    uint8_t* store;
    unsigned m_bitOffset;
    unsigned nodeCount; // 4 s^2 - 2

    TrnTriMap(const TrnBoxMap& map, unsigned box);
    bool Exists(unsigned node) const {
        const unsigned bit = m_bitOffset + node;
        return (store[bit >> 3] >> (bit & 7)) & 1;
    }
    void Set(unsigned node) {
        const unsigned bit = m_bitOffset + node;
        store[bit >> 3] = (uint8_t)(store[bit >> 3] | (1u << (bit & 7)));
    }
    bool IsUnit(unsigned node) const { return node >= (nodeCount + 2) / 2 - 2; }
    bool IsTriSplit(unsigned node) const {
        return !IsUnit(node) && (Exists(2 * node + 2) || Exists(2 * node + 3));
    }
    void Reset(); // only the two roots exist
};

// ---- Edge-split lists
// --------------------------------------------------------------------------------------- Lists of box
// indices that one chunk forces on a neighbour, in nodes from one process-wide pool. The pool counts the
// lists in existence beyond the triangulation's own four; when the last such list is released, every block of
// nodes is freed.

struct TrnEdgeSplitNode {
    uint32_t box;
    TrnEdgeSplitNode* next;
};

struct TrnEdgeSplitList {
    uint32_t count = 0;
    TrnEdgeSplitNode* head = nullptr;
};

void TrnEdgeListsAdd(unsigned lists);
void TrnEdgeListPush(TrnEdgeSplitList* list, uint32_t box);
void TrnEdgeListEmpty(TrnEdgeSplitList* list);   // returns the nodes to the pool
void TrnEdgeListRelease(TrnEdgeSplitList* list); // empties the list and drops it from the count
bool TrnEdgeListHas(const TrnEdgeSplitList& list, uint32_t box);
// The triangulation's own four lists; empty between triangulations.
TrnEdgeSplitList* TrnEdgeScratchLists();
// At terrain destruction: empties the scratch lists and frees every block when no other list is left.
void TrnEdgeNodesRelease();
void TrnEdgeNodesFree();
unsigned TrnEdgeNodesBlockCount();
