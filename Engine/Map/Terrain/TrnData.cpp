// TrnData.cpp: the terrain object, its block grids and map data, and the chunk records with their reuse.
#include "Engine/Map/Terrain/TrnData.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Terrain/TrnChunkMesh.h"
#include "Engine/Map/Terrain/TrnChunkMeshBuild.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Terrain/TrnTask.h"
#include "Engine/Map/Terrain/TrnUpdate.h"
#include "Engine/Map/Terrain/TrnTexture.h"

#include <cmath>
#include <cstring>

// Builds, queries and frees a terrain: block-wise cell grids with one extra column and row,
// per-chunk height ranges and shadow records, and the grid of chunk pointers. TrnCreate fits the
// map rectangle to whole chunks, has TrnAlloc size all the tables, then fills in defaults. Height
// ranges are derived data and must be recalculated after heights change. Chunk records are made on
// first request; a destroyed one moves to a reuse list with its larger buffers and is freed only
// with the terrain. The stack blocks at the end belong to no terrain but to fixed slots shared by
// all callers.
template <typename T> void TBlockGrid<T>::Init(unsigned width, unsigned height) {
    ASSERT(width && height && !(width % CHUNK_SIZE) && !(height % CHUNK_SIZE));
    w = width;
    h = height;
    const unsigned nbx = w / CHUNK_SIZE, nby = h / CHUNK_SIZE;
    blockCols1 = nbx + 1;
    blockRows1 = nby + 1;
    const size_t interior = (size_t)nbx * nby;
    // The extra column and row are packed, 32 blocks' worth of edge cells to one shared block. The
    // row counts nbx + 1 because it also holds the corner: 32 by 32 blocks need 1 column block and
    // 2 row blocks.
    const size_t columnBlocks = (nby + 31) / 32, rowBlocks = (nbx + 1 + 31) / 32;
    // One allocation holds the interior blocks first, then the column edge, then the row edge; the
    // parentheses zero all cells.
    storage = new T[(interior + columnBlocks + rowBlocks) * TRN_CHUNK_CELLS]();
    table.SetCount(blockCols1 * blockRows1);
    T* edge = storage + interior * TRN_CHUNK_CELLS;
    for (unsigned by = 0; by < nby; ++by) {
        for (unsigned bx = 0; bx < nbx; ++bx)
            table[by * blockCols1 + bx] = storage + ((size_t)by * nbx + bx) * TRN_CHUNK_CELLS;
        // Cell (0, j) of the edge "block" is column by mod 32 of a shared edge block.
        table[by * blockCols1 + nbx] = edge + (by / 32) * TRN_CHUNK_CELLS + by % 32;
    }
    T* rowEdge = edge + columnBlocks * TRN_CHUNK_CELLS;
    // Each entry points at row bx mod 32 of a shared edge block, so only its cells (i, 0) are its
    // own. The last entry, at nbx, is the corner.
    for (unsigned bx = 0; bx <= nbx; ++bx)
        table[nby * blockCols1 + bx] = rowEdge + (bx / 32) * TRN_CHUNK_CELLS + (bx % 32) * 32;
    // The iterator's grid is a byte-pointer copy of the table over the same storage, so it stays
    // valid only as long as this allocation does.
    iterGrid.blocksPerRow = blockCols1;
    iterGrid.blocks.SetCount(table.Count());
    for (unsigned i = 0; i < table.Count(); ++i) iterGrid.blocks[i] = (uint8_t*)table[i];
}

template <typename T> void TBlockGrid<T>::Free() {
    delete[] storage;
    storage = nullptr;
    table.Clear();
    iterGrid.blocks.Clear();
    iterGrid.blocksPerRow = 0;
    w = h = blockCols1 = blockRows1 = 0;
}

// Expects data to hold every interior block in row-major block order, each with TRN_CHUNK_CELLS
// cells. The edge is not part of the data and is made by repeating the last column and row.
template <typename T> void TBlockGrid<T>::LoadBlocks(const uint8_t* data) {
    const unsigned nbx = w / CHUNK_SIZE, nby = h / CHUNK_SIZE;
    for (unsigned by = 0; by < nby; ++by)
        for (unsigned bx = 0; bx < nbx; ++bx, data += TRN_CHUNK_CELLS * sizeof(T))
            memcpy(Block(bx, by), data, TRN_CHUNK_CELLS * sizeof(T));
    for (unsigned y = 0; y < h; ++y) At(w, y) = At(w - 1, y);
    // This pass must follow the column pass: it includes x = w, so the corner copies At(w, h - 1),
    // which was only just written.
    for (unsigned x = 0; x <= w; ++x) At(x, h) = At(x, h - 1);
}

// Interior blocks lie first and without gaps in storage, so a flat loop covers them. The extra
// column and row keep what they held.
template <typename T> void TBlockGrid<T>::FillInterior(T value) {
    const unsigned nbx = w / CHUNK_SIZE, nby = h / CHUNK_SIZE;
    for (size_t i = 0; i < (size_t)nbx * nby * TRN_CHUNK_CELLS; ++i) storage[i] = value;
}

// The member bodies exist only here, so a grid of another cell type needs its own line to link.
template struct TBlockGrid<float>;
template struct TBlockGrid<uint8_t>;

void TrnShadowStore::Init(TrnDims gridDims) {
    chunks = gridDims;
    const unsigned count = gridDims.x * gridDims.y;
    masks.SetCount(count * TRN_SHADOW_MASK_BYTES);
    if (count) memset(masks.Ptr(), 0, masks.Count());
    m_shadowData.SetChunk(256);
    m_shadowData.Clear();
    records.SetCount(count);
    // Each record keeps a raw pointer into masks, so masks must not be resized while the records
    // are in use. There is no run code yet: length is 0 and data null.
    for (unsigned i = 0; i < count; ++i) records[i] = {0, nullptr, masks.Ptr() + i * TRN_SHADOW_MASK_BYTES};
}

// The left and top edges stay where the map put them; the right and bottom edges move to fit whole
// chunks, so chunk (0, 0) keeps its corner. On refusal neither output is written.
unsigned TrnAdjustDims(const MathRect& mapRect, TrnDims* adjDims, MathRect* adjRect) {
    const float extent[2] = {mapRect.x1 - mapRect.x0, mapRect.y1 - mapRect.y0};
    unsigned dims[2];
    for (unsigned i = 0; i < 2; ++i) {
        const float cells = extent[i] / (float)XY_DIST;
        // Map data can hold any rectangle; refuse one that no grid can cover instead of asserting.
        if (!std::isfinite(cells) || cells < 0 || cells > (float)TRN_MAX_CREATE_DIM) {
            LogMsg(LOG_ERROR, "Terrain: map rectangle %g x %g cannot be covered.", (double)extent[0],
                   (double)extent[1]);
            return 0;
        }
        unsigned n = MathRoundUnsigned(cells);
        // Rounds up to whole chunks: with a CHUNK_SIZE of 32, 100 cells become 128. An extent that
        // rounds to no cells gets 64, since TrnAlloc and TBlockGrid::Init assert nonzero dims.
        n = n ? (n + CHUNK_SIZE - 1) / CHUNK_SIZE * CHUNK_SIZE : 64;
        dims[i] = n;
    }
    *adjDims = {dims[0], dims[1]};
    *adjRect = {mapRect.x0, mapRect.y1 - (float)(XY_DIST * dims[1]), mapRect.x0 + (float)(XY_DIST * dims[0]),
                mapRect.y1};
    return 1;
}

// Takes dims already rounded to whole chunks, as TrnAdjustDims returns them. Cells, ranges and
// marks start as zero; real contents are the caller's task.
TrnTerrain* TrnAlloc(TrnDims dims, const MathRect& mapRect, uint32_t flags) {
    ASSERT(dims.x && dims.y && !(dims.x % CHUNK_SIZE) && !(dims.y % CHUNK_SIZE));
    TrnTerrain* t = new TrnTerrain{};
    t->type = TERRAIN_TYPE_CLIENT;
    t->dims = dims;
    t->gridDims = {dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE};
    t->flags = flags;
    t->mapRect = mapRect;
    TrnMapMgr& m = t->mapMgr;
    m.dims = dims;
    m.heights.Init(dims.x, dims.y);
    m.ranges.SetCount(t->gridDims.x * t->gridDims.y);
    memset(m.ranges.Ptr(), 0, m.ranges.Bytes());
    m.tileIds.Init(dims.x, dims.y);
    m.intensity.Init(dims.x, dims.y);
    m.shadows.Init(t->gridDims);
    m.markDims = dims;
    m.marks.SetCount(dims.x * dims.y / 4);
    memset(m.marks.Ptr(), 0, m.marks.Count());
    t->chunkMgr.m_gridDims = t->gridDims;
    t->chunkMgr.grid.SetCount(t->gridDims.x * t->gridDims.y);
    // A null entry means that no chunk exists there, which TrnChunkGetOrCreate relies on.
    memset(t->chunkMgr.grid.Ptr(), 0, t->chunkMgr.grid.Bytes());
    TrnTaskMgrCreate(&t->taskMgr);
    TrnTexInit(t, t->tex.quality);
    // Why: chunks are made for the current texture quality from the start.
    TrnPrefsApply(t);
    return t;
}

// Returns null when the rectangle is refused; otherwise the caller owns the terrain and ends it
// with TrnFree.
TrnTerrain* TrnCreate(const MathRect& mapRect, uint32_t flags) {
    TrnDims dims;
    MathRect rect;
    if (!TrnAdjustDims(mapRect, &dims, &rect)) return nullptr;
    TrnTerrain* t = TrnAlloc(dims, rect, flags);
    TrnMapMgr& m = t->mapMgr;
    m.heights.FillInterior(-100.0f);
    // The fresh tile id grid is all zeros, so one kind and one type are enough for each cell to
    // find an entry.
    const uint8_t zero = 0;
    TrnMapSetTileKinds(t, 1, &zero);
    const uint32_t zeroType = 0;
    TrnMapSetTileTypes(t, 1, &zeroType);
    TrnMapResetShadows(t);
    // Brightness of the default light, scaled to a byte. The clamp matters: 1.2 would give 306,
    // which wraps to 50 in a uint8_t.
    float v = sinf(TRN_DEFAULT_LIGHT_ANGLE) * TRN_DEFAULT_DIFFUSE + TRN_DEFAULT_AMBIENT;
    if (v > 1.0f) v = 1.0f;
    m.intensity.FillInterior((uint8_t)MathRoundUnsigned(v * 255.0f));
    TrnMapCalcHeightRanges(t);
    TrnTexApplyParams(t);
    return t;
}

// Closes the handles and drops the indices and leaf chains; the peak block, box map storage and edge-split
// lists stay with the record for its reuse.
template <class H> static void CloseHandle(H* handle) {
    HandleCloseIfValid(*handle);
    *handle = nullptr;
}

// Runs twice on a record that is destroyed and later freed, once from TrnChunkDestroy and once
// from FreeChunk. Each field must therefore be left in a state this function can take again, which
// is why the index buffer is reset after its memory is freed.
static void ReleaseChunk(TrnChunk* chunk) {
    CloseHandle(&chunk->geoset);
    CloseHandle(&chunk->pendingGeoset);
    CloseHandle(&chunk->material);
    CloseHandle(&chunk->pendingMaterial);
    CloseHandle(&chunk->model);
    CloseHandle(&chunk->lightMap);
    CloseHandle(&chunk->outlineModel);
    MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer = {};
    TrnChainClear(&chunk->m_boxes.leaves);
    TrnChainClear(&chunk->m_prevBoxes.leaves);
}

static void FreeChunk(TrnChunk* chunk) {
    ReleaseChunk(chunk);
    // m_errorField points into this same block, so it must not be deleted separately.
    delete[] chunk->m_peakField;
    for (TrnEdgeSplitList& list : chunk->m_edgeSplits) TrnEdgeListRelease(&list);
    TrnBoxMapDestroy(&chunk->m_boxes);
    TrnBoxMapDestroy(&chunk->m_prevBoxes);
    delete chunk;
}

void TrnFree(TrnTerrain* terrain) {
    ASSERT(terrain);
    TrnFlush(terrain);
    delete terrain->update.geometry;
    TrnTaskMgrDestroy(&terrain->taskMgr);
    TrnChunkMgr& c = terrain->chunkMgr;
    for (unsigned i = 0; i < c.grid.Count(); ++i)
        if (c.grid[i]) FreeChunk(c.grid[i]);
    // Destroyed records are no longer in the grid, so the two loops never meet the same chunk.
    // next is read before the record that holds it is freed.
    while (TrnChunk* chunk = c.reusable) {
        c.reusable = chunk->next;
        FreeChunk(chunk);
    }
    TrnTexDestroy(terrain);
    TrnEdgeNodesRelease();
    TrnMeshScratchRelease();
    TrnQueryScratchRelease();
    TrnMapMgr& m = terrain->mapMgr;
    m.intensity.Free();
    m.tileIds.Free();
    m.heights.Free();
    delete terrain;
}

static void IterBegin(GridBlockIter* iter, const GridBlocks* grid, const TrnTerrain* terrain,
                      const TrnRect& rect, bool bytes) {
    // The bounds are exclusive and may be one beyond dims, because the grids store an extra column
    // and row. bytes selects the iterator variant for one-byte cells; heights use the other.
    ASSERT(rect.x1 <= terrain->dims.x + 1);
    ASSERT(rect.y1 <= terrain->dims.y + 1);
    ASSERT(rect.x0 <= rect.x1);
    ASSERT(rect.y0 <= rect.y1);
    iter->grid = grid;
    iter->x0 = rect.x0;
    iter->y0 = rect.y0;
    iter->x1 = rect.x1;
    iter->y1 = rect.y1;
    if (bytes)
        GridBlockIterBeginBytes(iter, rect.x0, rect.y0);
    else
        GridBlockIterBegin(iter, rect.x0, rect.y0);
}

void TrnMapHeightIterBegin(GridBlockIter* iter, const TrnTerrain* terrain, const TrnRect& rect) {
    ASSERT(terrain);
    IterBegin(iter, &terrain->mapMgr.heights.iterGrid, terrain, rect, false);
}

void TrnMapTileIterBegin(GridBlockIter* iter, const TrnTerrain* terrain, const TrnRect& rect) {
    IterBegin(iter, &terrain->mapMgr.tileIds.iterGrid, terrain, rect, true);
}

unsigned TrnMapGetTileType(const TrnTerrain* terrain, TrnDims cell) {
    ASSERT(terrain);
    // Equality is allowed: it addresses the extra column or row.
    ASSERT(cell.x <= terrain->dims.x && cell.y <= terrain->dims.y);
    const unsigned tileId = terrain->mapMgr.tileIds.At(cell.x, cell.y);
    // Tile ids come from map data: an id beyond the tables reads as tile type 0 instead of ending the
    // process.
    if (tileId >= terrain->mapMgr.GetTileCount()) return 0;
    return terrain->mapMgr.tileTypes[tileId];
}

// The pointer leads into the terrain's own array, so do not keep it across a TrnMapSetTileTypes
// call.
const uint32_t* TrnMapGetTileTypes(const TrnTerrain* terrain, unsigned* count) {
    ASSERT(terrain);
    ASSERT(count);
    *count = terrain->mapMgr.GetTileCount();
    return terrain->mapMgr.tileTypes.Ptr();
}

// Turns block order into plain rows of dims.x heights and leaves out the extra column and row.
void TrnMapCopyHeights(const TrnTerrain* terrain, TrnDims* outDims, TArray<float>* heights) {
    *outDims = terrain->dims;
    heights->SetCount(terrain->dims.x * terrain->dims.y);
    float* out = heights->Ptr();
    for (unsigned y = 0; y < terrain->dims.y; ++y)
        for (unsigned x = 0; x < terrain->dims.x; ++x) *out++ = terrain->mapMgr.heights.At(x, y);
}

// Fills box with low x, low y, high x, high y, lowest and highest height. Rows count downward from
// the top edge, so chunk row 2 spans y1 - 3 * size to y1 - 2 * size. The heights are as current as
// the last TrnMapCalcHeightRanges.
void TrnMapGetChunkBounds(const TrnTerrain* terrain, TrnDims chunk, float box[6]) {
    ASSERT(chunk.x < terrain->gridDims.x && chunk.y < terrain->gridDims.y);
    const float size = (float)(XY_DIST * CHUNK_SIZE);
    box[0] = terrain->mapRect.x0 + size * (float)chunk.x;
    box[2] = box[0] + size;
    box[3] = terrain->mapRect.y1 - size * (float)chunk.y;
    box[1] = box[3] - size;
    const TrnHeightRange& r = terrain->mapMgr.ranges[chunk.y * terrain->gridDims.x + chunk.x];
    box[4] = r.min;
    box[5] = r.max;
}

void TrnMapCalcHeightRanges(TrnTerrain* terrain, const TrnRect& chunks) {
    ASSERT(chunks.x1 <= terrain->gridDims.x && chunks.y1 <= terrain->gridDims.y);
    const TBlockGrid<float>& heights = terrain->mapMgr.heights;
    for (unsigned cy = chunks.y0; cy < chunks.y1; ++cy) {
        for (unsigned cx = chunks.x0; cx < chunks.x1; ++cx) {
            TrnHeightRange r = {INFINITY, -INFINITY};
            // The inclusive bounds take in the first column and row of the next chunks, since
            // neighbours share their border vertices. A changed height on a border therefore
            // affects the ranges of the chunks on both sides, up to four at a corner, and rect has
            // to include them all.
            for (unsigned y = cy * CHUNK_SIZE; y <= cy * CHUNK_SIZE + CHUNK_SIZE; ++y) {
                for (unsigned x = cx * CHUNK_SIZE; x <= cx * CHUNK_SIZE + CHUNK_SIZE; ++x) {
                    const float h = heights.At(x, y);
                    if (h < r.min) r.min = h;
                    if (h > r.max) r.max = h;
                }
            }
            terrain->mapMgr.ranges[cy * terrain->gridDims.x + cx] = r;
        }
    }
}

void TrnMapCalcHeightRanges(TrnTerrain* terrain) {
    TrnMapCalcHeightRanges(terrain, {0, 0, terrain->gridDims.x, terrain->gridDims.y});
}

// image must hold TRN_SHADOW_SIZE rows of TRN_SHADOW_STRIDE bytes, 9,248 in all. On a 0 return it
// may be partly written.
unsigned TrnMapDecodeChunkShadow(const TrnTerrain* terrain, TrnDims chunk, uint8_t* image) {
    ASSERT(chunk.x < terrain->gridDims.x && chunk.y < terrain->gridDims.y);
    const TrnShadowRecord& r = terrain->mapMgr.shadows.records[chunk.y * terrain->gridDims.x + chunk.x];
    return TrnShadowDecode(r.data, r.length, image, TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE, TRN_SHADOW_SIZE);
}

void TrnMapResetShadows(TrnTerrain* terrain) {
    TrnShadowStore& s = terrain->mapMgr.shadows;
    static const uint8_t s_clear[TRN_SHADOW_SIZE * TRN_SHADOW_STRIDE] = {};
    // Two bytes per row suffice: a clear row of 272 pixels codes as 255, 18, so the image fills
    // exactly 544 bytes.
    uint8_t code[TRN_SHADOW_SIZE * 2];
    unsigned length = 0;
    TrnShadowEncode(s_clear, TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE, TRN_SHADOW_SIZE, code, sizeof(code),
                    &length);
    s.m_shadowData.Assign(code, length);
    // All chunks share this one code. The pointer is taken after Assign, which may have moved the
    // storage.
    for (unsigned i = 0; i < s.records.Count(); ++i)
        s.records[i].length = length, s.records[i].data = s.m_shadowData.Ptr();
    if (s.masks.Count()) memset(s.masks.Ptr(), 0, s.masks.Count());
}

void TrnMapSetTileKinds(TrnTerrain* terrain, unsigned count, const uint8_t* bytes) {
    terrain->mapMgr.tileKinds.Assign(bytes, count);
}

void TrnMapSetTileTypes(TrnTerrain* terrain, unsigned count, const uint32_t* values) {
    terrain->mapMgr.tileTypes.Assign(values, count);
}

// Returns null where no chunk has been created.
TrnChunk* TrnChunkGet(TrnTerrain* terrain, TrnDims coord) {
    const TrnChunkMgr& c = terrain->chunkMgr;
    ASSERT(coord.x < c.m_gridDims.x);
    ASSERT(coord.y < c.m_gridDims.y);
    return c.grid[coord.y * c.m_gridDims.x + coord.x];
}

// Drops handles and the index pointer without closing or freeing them, so a reused record must
// have gone through ReleaseChunk first. Assigning flags afresh also clears CHUNK_FLAG_DESTROYED.
static void ChunkReset(TrnChunk* chunk) {
    // Only a new record gets here. One allocation serves both fields, with the errors behind the
    // peaks; a reused record keeps the block with its old contents.
    if (!chunk->m_peakField) {
        ASSERT(!chunk->m_errorField);
        chunk->m_peakField = new uint8_t[TRN_PEAK_BYTES]();
        chunk->m_errorField = chunk->m_peakField + TRN_PEAK_ENTRIES * 2;
    }
    chunk->coord = {};
    chunk->corner = {};
    for (TrnChunk*& n : chunk->m_neighbours) n = nullptr;
    chunk->cameraDist = 0;
    for (float& h : chunk->cornerHeights) h = 0;
    chunk->heightMax = chunk->heightMin = 0;
    chunk->flags = CHUNK_FLAG_FRESH | CHUNK_FLAG_UNREFINED;
    chunk->detailLevel = -1;
    chunk->textureLevel = -1;
    chunk->triangleCount = 0;
    chunk->next = nullptr;
    TrnBoxMapClear(&chunk->m_boxes);
    TrnBoxMapClear(&chunk->m_prevBoxes);
    chunk->m_drawBoxes = &chunk->m_boxes;
    for (TrnEdgeSplitList& list : chunk->m_edgeSplits) TrnEdgeListEmpty(&list);
    chunk->m_splitsReceived = chunk->m_splitsToBeSent = 0;
    chunk->m_indexBuffer = {};
    chunk->geoset = chunk->pendingGeoset = nullptr;
    chunk->material = chunk->pendingMaterial = nullptr;
    chunk->model = chunk->outlineModel = nullptr;
    chunk->lightMap = nullptr;
}

// A chunk made here still has coord (0, 0) and a zero corner whatever slot it sits in, until
// TrnChunkSetCoord is called.
TrnChunk* TrnChunkGetOrCreate(TrnTerrain* terrain, TrnDims coord) {
    TrnChunk*& slot = terrain->chunkMgr.grid[coord.y * terrain->chunkMgr.m_gridDims.x + coord.x];
    if (TrnChunk* chunk = TrnChunkGet(terrain, coord)) return chunk;
    TrnChunk* chunk = terrain->chunkMgr.reusable;
    if (chunk) {
        ASSERT(chunk->FlagTest(CHUNK_FLAG_DESTROYED));
        terrain->chunkMgr.reusable = chunk->next;
    } else {
        chunk = new TrnChunk{};
        // Box maps are set up once per record; reuse keeps their storage, and ChunkReset merely
        // clears them.
        TrnBoxMapInit(&chunk->m_boxes, &terrain->chunkMgr.m_chunkBuffer);
        TrnBoxMapInit(&chunk->m_prevBoxes, &terrain->chunkMgr.m_chunkBuffer);
        TrnEdgeListsAdd(DIRECTIONS);
    }
    ChunkReset(chunk);
    slot = chunk;
    return chunk;
}

// Sets the position fields only, with corner as the chunk's top left in map space. The grid slot
// does not change, so coord has to be the one the chunk was created for.
void TrnChunkSetCoord(TrnTerrain* terrain, TrnChunk* chunk, TrnDims coord) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    const float size = (float)(XY_DIST * CHUNK_SIZE);
    chunk->coord = coord;
    chunk->corner = {terrain->mapRect.x0 + size * (float)coord.x,
                     terrain->mapRect.y1 - size * (float)coord.y};
}

// The record itself stays allocated, flagged and linked through next at the head of the reuse
// list. Old pointers to it will later see a different chunk.
void TrnChunkDestroy(TrnTerrain* terrain, TrnDims coord) {
    TrnChunk* chunk = TrnChunkGet(terrain, coord);
    ASSERT(chunk);
    ReleaseChunk(chunk);
    chunk->flags |= CHUNK_FLAG_DESTROYED;
    chunk->next = terrain->chunkMgr.reusable;
    terrain->chunkMgr.reusable = chunk;
    terrain->chunkMgr.grid[coord.y * terrain->chunkMgr.m_gridDims.x + coord.x] = nullptr;
}

void TrnChunkSetCornerHeights(TrnChunk* chunk, float topLeft, float topRight, float bottomLeft,
                              float bottomRight) {
    chunk->cornerHeights[0] = topLeft;
    chunk->cornerHeights[1] = topRight;
    chunk->cornerHeights[2] = bottomLeft;
    chunk->cornerHeights[3] = bottomRight;
}

// Each quad has four vertices of its own and two triangles sharing the edge between its second and
// third. Quad 1 gives 4, 5, 6 and 6, 5, 7. The highest vertex number is 4,095, which fits 16 bits.
void TrnChunkBuildQuadIndices(uint16_t indices[6144]) {
    for (unsigned q = 0; q < 1024; ++q) {
        const uint16_t b = (uint16_t)(4 * q);
        const uint16_t quad[6] = {
            b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1), (uint16_t)(b + 3)};
        memcpy(indices + 6 * q, quad, sizeof(quad));
    }
}

// The slot gets its own duplicate, so the caller keeps and closes the handle it passed. A null
// handle just empties the slot.
template <class H> static void ReplaceHandle(TrnChunk* chunk, H* slot, H handle) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    HandleCloseIfValid(*slot);
    *slot = handle ? HandleCast<H>(HandleDuplicate(handle)) : nullptr;
}

// Records whether the chunk was detailed at the moment the resource was set. CHUNK_FLAG_DETAILED
// must thus be up to date before TrnChunkSetGeoset or TrnChunkSetMaterial is called.
static void CopyDetailed(TrnChunk* chunk, uint32_t flag) {
    chunk->flags = chunk->FlagTest(CHUNK_FLAG_DETAILED) ? chunk->flags | flag : chunk->flags & ~flag;
}

void TrnChunkSetGeoset(TrnChunk* chunk, HGrGeoset geoset) {
    ReplaceHandle(chunk, &chunk->pendingGeoset, geoset);
    CopyDetailed(chunk, CHUNK_FLAG_GEOSET_DETAILED);
}

void TrnChunkSetMaterial(TrnChunk* chunk, HGrMaterial material) {
    ReplaceHandle(chunk, &chunk->pendingMaterial, material);
    CopyDetailed(chunk, CHUNK_FLAG_MATERIAL_DETAILED);
}

void TrnChunkSetLightMap(TrnChunk* chunk, HGrTexture lightMap) {
    ReplaceHandle(chunk, &chunk->lightMap, lightMap);
}

void TrnChunkIterBegin(TrnTerrain* terrain, const TrnRect& rect, TrnChunkIter* iter) {
    TrnChunkMgr* mgr = &terrain->chunkMgr;
    ASSERT(rect.x1 <= mgr->m_gridDims.x && rect.y1 <= mgr->m_gridDims.y);
    ASSERT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0);
    *iter = {mgr, rect, rect.x0, rect.y0};
}

// Walks the rectangle row by row and returns the address of each grid slot. The slot may hold null
// where no chunk exists, so callers test it as well as the returned pointer.
TrnChunk** TrnChunkIterNext(TrnChunkIter* iter) {
    const TrnRect& r = iter->rect;
    // An empty width needs its own test: x is compared with x1 only after being incremented, so it
    // would step past it and never wrap.
    if (r.x0 == r.x1 || iter->y >= r.y1) return nullptr;
    TrnChunk** slot = &iter->m_mgr->grid[iter->y * iter->m_mgr->m_gridDims.x + iter->x];
    if (++iter->x == r.x1) iter->x = r.x0, ++iter->y;
    return slot;
}

// One block per index, shared by the whole process and without a lock. A slot must be allocated,
// used and freed in that order, and allocating a slot still in use asserts.
static void* s_stack[TRN_STACK_BLOCKS];

void* TrnChunkStackAlloc(unsigned index) {
    ASSERT(index < TRN_STACK_BLOCKS);
    ASSERT(!s_stack[index]);
    // The bytes are not initialised, so write them before reading.
    s_stack[index] = new uint8_t[TRN_STACK_BYTES];
    return s_stack[index];
}

void* TrnChunkStackGet(unsigned index) {
    ASSERT(index < TRN_STACK_BLOCKS);
    ASSERT(s_stack[index]);
    return s_stack[index];
}

void TrnChunkStackFree(unsigned index) {
    ASSERT(index < TRN_STACK_BLOCKS);
    ASSERT(s_stack[index]);
    // The cast restores the type the block was allocated with, which delete[] needs. Nulling the
    // slot afterwards lets the index be allocated again.
    delete[](uint8_t*) s_stack[index];
    s_stack[index] = nullptr;
}
