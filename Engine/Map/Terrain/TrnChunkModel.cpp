// TrnChunkModel.cpp: chunk index buffers.
#include "Engine/Map/Terrain/TrnChunkModel.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrModel.h"

// Builds a chunk's index buffer from its triangulated leaf boxes and puts finished parts into the
// model that is drawn. TrnChunkBuildIndices collects the triangles and leaves the block with the
// chunk; TrnChunkInstall hands it to the geoset in use or frees it. Geosets and materials wait in
// pending handles until they fit the kind of the model, or until both are there for a new one. The
// outline is a separate model, made on request and dropped when a geoset is pending at install.
unsigned TrnBoxEmitTriangles(const TrnChunk* chunk, unsigned box, uint16_t* out) {
    const TrnBoxTables& t = TrnTables();
    const TrnTriMap tri(chunk->m_boxes, box);
    // The triangle tables are on the scale of a 32-cell box. For a box of side 8 the shift is 5 -
    // 3 = 2, so 32 becomes 8.
    const unsigned shift = CHUNK_SIZE_LOG2 - MathHighBitPos(t.boxSize[box]);
    const unsigned ox = t.boxOrigin[box].x, oy = t.boxOrigin[box].y;
    uint16_t stack[2 * CHUNK_SIZE_LOG2 * 2 + 4];
    unsigned top = 0, written = 0;
    // Root 1 goes below root 0, and later the second child below the first, so the walk is depth
    // first with the lower node first.
    stack[top++] = 1;
    stack[top++] = 0;
    while (top) {
        const unsigned node = stack[--top];
        // A node is drawn when it is a unit, which has no further split, or when it exists and is
        // not split.
        if (tri.IsUnit(node) || (tri.Exists(node) && !tri.IsTriSplit(node))) {
            for (unsigned k = 0; k < 3; ++k) {
                const TrnPoint8 p = t.vertPos[t.triVerts[node][k]];
                out[written++] = t.gridVertex[(oy + (p.y >> shift)) * TRN_GRID_SIDE + ox + (p.x >> shift)];
            }
            continue;
        }
        stack[top++] = (uint16_t)(2 * node + 3);
        stack[top++] = (uint16_t)(2 * node + 2);
    }
    return written;
}

void TrnChunkBuildIndices(TrnChunk* chunk) {
    ASSERT(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING));
    // The previous block must have gone through TrnChunkInstall, which nulls the pointer.
    ASSERT(!chunk->m_indexBuffer.indices);
    chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
    // 4096 is 32 x 32 cells of four vertices; indices stays null, so the install skips the block.
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED)) {
        // The detailed form draws its own quads.
        chunk->m_indexBuffer.count = 4096;
        return;
    }
    static uint16_t s_indices[TRN_MAX_CHUNK_INDICES];
    uint16_t leaves[1024];
    const unsigned leafCount = TrnChainRead(chunk->m_boxes.leaves, leaves);
    unsigned count = 0;
    for (unsigned i = 0; i < leafCount; ++i)
        count += TrnBoxEmitTriangles(chunk, leaves[i], s_indices + count);
    ASSERT(count <= TRN_MAX_CHUNK_INDICES);
    // The vertex count is the highest index used plus one: highest index 80 gives 81. Without
    // triangles it is 1.
    unsigned highest = 0;
    for (unsigned i = 0; i < count; ++i) highest = s_indices[i] > highest ? s_indices[i] : highest;
    // A MemAlloc block, so that the geoset can take it over at install.
    uint16_t* indices = (uint16_t*)MEM_ALLOC(count * (unsigned)sizeof(uint16_t));
    if (count) MemCopy(indices, s_indices, count * (unsigned)sizeof(uint16_t));
    chunk->m_indexBuffer = {count, highest + 1, indices};
}

namespace {

// Model draw category of terrain chunks.
constexpr unsigned TRN_MODEL_CATEGORY = 5;

bool SameKind(const TrnChunk* chunk, uint32_t flagA, uint32_t flagB) {
    return chunk->FlagTest(flagA) == chunk->FlagTest(flagB);
}

// Moves ownership: the old handle is closed and the pending one cleared, so one field holds the
// new handle.
template <class H> void Take(H* inUse, H* pending) {
    HandleCloseIfValid(*inUse);
    *inUse = *pending;
    *pending = nullptr;
}

} // namespace

void TrnChunkInstall(TrnChunk* chunk, const TrnTerrain* terrain, unsigned displayMode) {
    ASSERT(chunk->FlagTest(CHUNK_FLAG_BUILT) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL));
    // The outline was laid over the old ground; TrnChunkUpdateOutline makes it again when asked.
    if (chunk->pendingGeoset) {
        HandleCloseIfValid(chunk->outlineModel);
        chunk->outlineModel = nullptr;
        // A part of the model's own kind is swapped in place. A detailed geoset for a decimated
        // model stays pending, and the old model remains until a detailed material is there too.
        if (chunk->model && SameKind(chunk, CHUNK_FLAG_GEOSET_DETAILED, CHUNK_FLAG_MODEL_DETAILED)) {
            Take(&chunk->geoset, &chunk->pendingGeoset);
            GrModelSetSubmodelGeoset(chunk->model, 0, chunk->geoset);
        }
    }
    if (chunk->pendingMaterial && chunk->model &&
        SameKind(chunk, CHUNK_FLAG_MATERIAL_DETAILED, CHUNK_FLAG_MODEL_DETAILED)) {
        Take(&chunk->material, &chunk->pendingMaterial);
        GrModelSetSubmodelMaterial(chunk->model, 0, chunk->material);
    }
    // A change of kind needs a new model, made once both of its parts are there.
    if (chunk->pendingGeoset && chunk->pendingMaterial &&
        SameKind(chunk, CHUNK_FLAG_GEOSET_DETAILED, CHUNK_FLAG_MATERIAL_DETAILED)) {
        Take(&chunk->geoset, &chunk->pendingGeoset);
        Take(&chunk->material, &chunk->pendingMaterial);
        HandleCloseIfValid(chunk->model);
        chunk->model = GrModelCreate(1, &chunk->geoset, &chunk->material, nullptr, nullptr);
        // The vertices already hold map coordinates, so the model needs no placing.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(chunk->model, 0);
        GrModelSetCategory(chunk->model, TRN_MODEL_CATEGORY);
        chunk->flags = chunk->FlagTest(CHUNK_FLAG_GEOSET_DETAILED)
                           ? chunk->flags | CHUNK_FLAG_MODEL_DETAILED
                           : chunk->flags & ~CHUNK_FLAG_MODEL_DETAILED;
    }
    TrnChunk::IndexBuffer& ib = chunk->m_indexBuffer;
    if (ib.indices) {
        const bool detailed =
            chunk->FlagTest(CHUNK_FLAG_MODEL_DETAILED) || chunk->FlagTest(CHUNK_FLAG_DETAILED);
        if (detailed || !chunk->geoset) {
            // Without a geoset in use the indices have nothing to go to; a new geoset brings new ones.
            MemFree(ib.indices);
        } else {
            GrGeosetSetIndices(chunk->geoset, ib.count, ib.indices, ib.vertexCount, GR_GEOSET_ADOPT_INDICES);
            chunk->triangleCount = ib.count / 3;
        }
        ib.indices = nullptr;
    }
    chunk->flags &= ~(CHUNK_FLAG_REFINE | CHUNK_FLAG_AWAITING_INSTALL);
    if (chunk->model && displayMode == 1) {
        // The overlay spans the whole map: this chunk's part of it.
        const float gx = (float)terrain->gridDims.x, gy = (float)terrain->gridDims.y;
        // 1 / (64 gx) is half a cell, a chunk being 32 cells wide. With gx 4, column 1 gets 0.25 -
        // 0.0039 = 0.2461.
        const MathVec3 offset = {(float)chunk->coord.x / gx - 1.0f / (64 * gx),
                                 (float)chunk->coord.y / gy - 1.0f / (64 * gy), 0};
        const MathVec3 scale = {1.0f / gx, 1.0f / gy, 0};
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
        GrModelSetTextureTransform(chunk->model, 0);
    }
}

namespace {

constexpr uint32_t OUTLINE_SIDE_COLOR = 0x6000FF00;
constexpr uint32_t OUTLINE_MIDDLE_COLOR = 0x600F0FFF;
constexpr float OUTLINE_RAISE = 50;      // units above the ground
constexpr float OUTLINE_HALF_WIDTH = 12; // units to either side of the line

// The geometry of one submodel. A line adds 32 x 6 = 192 vertices, so two lines make 384, well
// within 16-bit indices.
struct Band {
    TArray<MathVec3> vertices;
    TArray<uint16_t> indices;
};

// Adds a line of 32 cell steps from grid point (x, y) of the chunk, along x or along y, to the band: per
// step the ground points at both ends and two raised points on either side of each, four triangles.
void AddLine(Band* band, const TrnChunk* chunk, const TrnTerrain* terrain, unsigned x, unsigned y,
             bool alongX) {
    const TBlockGrid<float>& heights = terrain->mapMgr.heights;
    auto ground = [&](unsigned c, unsigned r) {
        return MathVec3{chunk->corner.x + (float)(XY_DIST * c), chunk->corner.y - (float)(XY_DIST * r),
                        heights.At(chunk->coord.x * CHUNK_SIZE + c, chunk->coord.y * CHUNK_SIZE + r)};
    };
    // p is a copy, moved across the line's direction; subtracting from z lifts it.
    auto raised = [&](MathVec3 p, float side) {
        (alongX ? p.y : p.x) += side * OUTLINE_HALF_WIDTH;
        p.z -= OUTLINE_RAISE;
        return p;
    };
    for (unsigned step = 0; step < CHUNK_SIZE; ++step) {
        const MathVec3 p0 = alongX ? ground(x + step, y) : ground(x, y + step);
        const MathVec3 p1 = alongX ? ground(x + step + 1, y) : ground(x, y + step + 1);
        const uint16_t base = (uint16_t)band->vertices.Count();
        // The order has to match the enum below, through which tris names the points.
        const MathVec3 points[6] = {p0, p1, raised(p0, 1), raised(p0, -1), raised(p1, 1), raised(p1, -1)};
        band->vertices.Add(points, 6);
        enum { P0, P1, Q0A, Q0B, Q1A, Q1B };
        // Two triangles on either side of the line from p0 to p1, forming a shallow trough with
        // the line at the bottom.
        const uint16_t tris[12] = {P0, Q1B, Q0B, P0, P1, Q1B, P0, Q1A, P1, P0, Q0A, Q1A};
        for (uint16_t v : tris) band->indices.Add((uint16_t)(base + v));
    }
}

void MakeSubmodel(const Band& band, uint32_t color, HGrGeoset* geoset, HGrMaterial* material) {
    // The geoset takes both blocks.
    const unsigned vertexBytes = band.vertices.Bytes(), indexBytes = band.indices.Bytes();
    void* vertices = MEM_ALLOC(vertexBytes);
    MemCopy(vertices, band.vertices.Ptr(), vertexBytes);
    uint16_t* indices = (uint16_t*)MEM_ALLOC(indexBytes);
    MemCopy(indices, band.indices.Ptr(), indexBytes);
    *geoset = GrGeosetCreate(band.vertices.Count(), GR_FVF_POSITION, vertices, band.indices.Count(), indices,
                             GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    HGrTexture texture = GrTextureCreateColor(&color);
    const uint32_t operation = 7;
    *material = GrMaterialCreate(1, &texture, &operation, nullptr, nullptr, nullptr, 0xC0, 0);
    HandleClose(texture);
}

} // namespace

HGrModel TrnChunkUpdateOutline(TrnChunk* chunk, const TrnTerrain* terrain, unsigned show) {
    if (!show) {
        HandleCloseIfValid(chunk->outlineModel);
        chunk->outlineModel = nullptr;
        return nullptr;
    }
    // Reused until show is 0 or an install with a pending geoset closes it; the chunk keeps the
    // ownership.
    if (chunk->outlineModel) return chunk->outlineModel;
    Band bands[3];
    uint32_t colors[3] = {OUTLINE_SIDE_COLOR, OUTLINE_MIDDLE_COLOR, OUTLINE_MIDDLE_COLOR};
    unsigned count = 1;
    // The side band holds the lines along row 0 and column 0; the sides at 32 are not drawn here.
    AddLine(&bands[0], chunk, terrain, 0, 0, true);
    AddLine(&bands[0], chunk, terrain, 0, 0, false);
    const TrnDims grid = terrain->gridDims, c = chunk->coord;
    const bool innerRow = c.y > 0 && c.y + 1 < grid.y, innerColumn = c.x > 0 && c.x + 1 < grid.x;
    // A middle line marks the chunks one step in from the border: with a grid of 6 x 6, columns 1
    // and 4 in rows 1 to 4. A corner such as (1, 1) gets both middle lines, hence three bands at
    // most.
    if ((c.x == 1 || c.x + 2 == grid.x) && innerRow) AddLine(&bands[count++], chunk, terrain, 16, 0, false);
    if ((c.y == 1 || c.y + 2 == grid.y) && innerColumn) AddLine(&bands[count++], chunk, terrain, 0, 16, true);
    HGrGeoset geosets[3];
    HGrMaterial materials[3];
    for (unsigned i = 0; i < count; ++i) MakeSubmodel(bands[i], colors[i], &geosets[i], &materials[i]);
    chunk->outlineModel = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(chunk->outlineModel, 0);
    for (unsigned i = 0; i < count; ++i) {
        // The chunk keeps the model alone, so the handles made here are given up.
        HandleClose(geosets[i]);
        HandleClose(materials[i]);
    }
    return chunk->outlineModel;
}
