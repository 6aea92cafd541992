// TrnTexturingSteps.cpp: the texture task's phases: shadow mask, light rows and their compression, the
// low-resolution blend and its mips, and the material step.
#include "Engine/Map/Terrain/TrnSteps.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Map/Terrain/TrnBlend.h"
#include "Engine/Map/Terrain/TrnMaterial.h"
#include "Engine/Map/Terrain/TrnTexture.h"

#include <climits>

namespace {

// Costs are in the same units as the caller's budget. The cap means that a budget of 1000 can pay
// for any step charged through PayCapped, whatever the tables say.
constexpr int64_t SHADOW_COST = 300, MIP_COST = 265, STEP_COST_CAP = 1000;
// Lies above any row step number, so task->step alone tells the light phase whether it is filling
// rows or compressing.
constexpr uint32_t LIGHT_COMPRESS_STEP = 0x10000;

struct LightLevel {
    int64_t rowCost;
    unsigned rowsPerStep, rowSteps;
    int64_t compressCost;
};
// In each entry rowsPerStep x rowSteps is 32, the chunk's tile rows. Level 0 asks 1500 per row
// step but pays the cap, so its two row steps and the compression take 3000 units.
constexpr LightLevel LIGHT_LEVELS[TRN_LIGHT_LEVELS] = {
    {1500, 16, 2, 1000}, {1300, 32, 1, 601}, {210, 32, 1, 151}, {125, 32, 1, 38}};

struct BlendLevel {
    int64_t blocksPerTileRow;
    unsigned rowsPerStep;
    int64_t costPer1024;
};
// Blocks per tile row are 32 tiles x (8 >> level) squared: 32 x 64 = 2048 at level 0, 32 x 1 at
// level 3.
constexpr BlendLevel BLEND_LEVELS[TILE_LEVELS] = {
    {2048, 1, 700}, {512, 4, 748}, {128, 16, 983}, {32, 32, 1147}};

// All or nothing: on false the units are untouched. Callers pay before they change the task, so an
// unpaid step returns 0 and can be tried again later.
bool PayCapped(int64_t* units, int64_t cost) {
    if (cost > STEP_COST_CAP) cost = STEP_COST_CAP;
    if (*units < cost) return false;
    *units -= cost;
    return true;
}

// Without the light-map buffers there is nothing to make: the task goes straight to its material step.
bool Textured(const TrnTerrain* terrain) {
    return terrain->texState && terrain->texState->light;
}

// A detailed chunk uses level 0 whatever its textureLevel holds; the range is checked only for the
// others, as the result indexes the cost tables.
unsigned ChunkLevel(const TrnChunk* chunk) {
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED)) return 0;
    ASSERT(chunk->textureLevel >= 0 && chunk->textureLevel < (int32_t)TRN_LIGHT_LEVELS);
    return (unsigned)chunk->textureLevel;
}

unsigned LoSide(unsigned level) {
    return 1024u >> level;
}

// Byte offset of level (0 = side) in a DXT1 chain.
unsigned LevelOffset(unsigned side, unsigned level) {
    unsigned offset = 0;
    for (unsigned l = 0; l < level; ++l, side /= 2) {
        // A side below 4 texels still takes one whole block. From side 1024, level 1 starts at 256
        // x 256 x 8 = 524288 bytes.
        const unsigned n = side / 4 ? side / 4 : 1;
        offset += n * n * 8;
    }
    return offset;
}

unsigned MakeMaterial(TrnTerrain* terrain, TrnChunk* chunk, int64_t* units, bool detailed) {
    if (!Textured(terrain)) return 1;
    if (!GrDeviceIsCreated()) {
        // No device to draw with: the chunk stays without a material and the bits go.
        TrnTexFreeBuffers(terrain->texState);
        return 1;
    }
    // The material makers count in int, so a larger budget is clamped for the call and only what
    // they spent is taken from the 64-bit units.
    int budget = *units > INT_MAX ? INT_MAX : (int)*units;
    const int before = budget;
    const unsigned made =
        detailed ? TrnTexCreateHiMaterial(terrain, chunk, nullptr, terrain->texState->tiles.atlas, &budget)
                 : TrnTexCreateLoMaterial(terrain, chunk, nullptr, &budget);
    *units -= before - budget;
    return made;
}

} // namespace

// First step of the chain, and the one that tests for the light-map buffers; the light and blend
// steps use texState without testing it.
unsigned TrnTexShadowStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task, int64_t* units) {
    ASSERT(task);
    ASSERT(chunk);
    if (!Textured(terrain)) {
        task->phase = 5;
        return 1;
    }
    if (!PayCapped(units, SHADOW_COST)) return 0;
    TrnLightDecodeShadow(terrain, chunk->coord, terrain->texState->light);
    task->phase = 2;
    task->step = 0;
    return 1;
}

unsigned TrnTexLightStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task, int64_t* units) {
    ASSERT(task && chunk);
    TrnTexState* state = terrain->texState;
    const unsigned level = ChunkLevel(chunk);
    const LightLevel& l = LIGHT_LEVELS[level];
    if (task->step < LIGHT_COMPRESS_STEP) {
        if (!PayCapped(units, l.rowCost)) return 0;
        // Step number times rows per step gives the first row: at level 0, step 1 fills rows 16 to
        // 31.
        TrnLightFillRows(terrain, chunk->coord, level, task->step * l.rowsPerStep, l.rowsPerStep,
                         state->light);
        if (++task->step == l.rowSteps) task->step = LIGHT_COMPRESS_STEP;
        return 1;
    }
    if (task->step != LIGHT_COMPRESS_STEP) ASSERT_TEXT("No valid case for switch variable 'task->step'");
    if (!PayCapped(units, l.compressCost)) return 0;
    if (state->m_lightMap.Count()) ASSERT_TEXT("!m_lightMap");
    TrnLightCompress(state->light, level, state->shadowColor, &state->m_lightMap);
    task->step = 0;
    // Detailed chunks sample the tile atlas, so they skip the low-resolution blend and its mips.
    task->phase = chunk->FlagTest(CHUNK_FLAG_DETAILED) ? 5 : 3;
    return 1;
}

unsigned TrnTexBlendLoStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task,
                           int64_t* units) {
    ASSERT(task && chunk);
    TrnTexState* state = terrain->texState;
    // The step packs two counters: the high 16 bits are the mip below the chunk's own level, the
    // low 16 bits the next tile row.
    const unsigned chunkLevel = ChunkLevel(chunk), b = chunkLevel + (task->step >> 16);
    ASSERT(b < TILE_LEVELS);
    const BlendLevel& bl = BLEND_LEVELS[b];
    if (!PayCapped(units, (bl.blocksPerTileRow * bl.rowsPerStep * bl.costPer1024) >> 10)) return 0;
    const uint8_t* codes = TrnTexGetCornerCodes(terrain, chunk->coord);
    const unsigned side = LoSide(chunkLevel);
    // True only for the first row of the first level, so the buffer for the whole chain is
    // allocated once and the later steps write into it.
    if (task->step == 0) {
        TrnTexSeedRandom(&state->random, chunk->coord);
        if (state->m_loResBuffer.Count()) ASSERT_TEXT("!m_loResBuffer");
        state->m_loResBuffer.SetCount(TrnTexBlockChainBytes(side, 8));
    }
    // For a level 0 chunk at b = 1: mip 1, 4 blocks per tile side and a pitch of 512 / 4 = 128
    // blocks.
    const unsigned mip = b - chunkLevel, tileBlocks = 8u >> b, pitch = (side >> mip) / 4;
    uint8_t* level = state->m_loResBuffer.Ptr() + LevelOffset(side, mip);
    const unsigned row0 = task->step & 0xFFFF, x0 = chunk->coord.x * CHUNK_SIZE,
                   y0 = chunk->coord.y * CHUNK_SIZE;
    for (unsigned r = row0; r < row0 + bl.rowsPerStep && r < CHUNK_SIZE; ++r) {
        for (unsigned c = 0; c < CHUNK_SIZE; ++c) {
            uint8_t corners[4];
            unsigned stored;
            TrnTileCorners(terrain, x0 + c, y0 + r, corners, &stored);
            TrnTileLayers layers;
            // Takes from the shared random state, which carries over between steps; tiles must be
            // visited in the same row order at every level.
            TrnTileSelectLayers(terrain, corners, codes[r * CHUNK_SIZE + c], stored, &state->random, &layers);
            TrnTexBlendTileLo(&state->tiles, b, layers, level + (r * tileBlocks * pitch + c * tileBlocks) * 8,
                              pitch);
        }
    }
    const unsigned next = row0 + bl.rowsPerStep;
    if (next < CHUNK_SIZE) {
        task->step = (task->step & 0xFFFF0000u) | next;
        return 1;
    }
    // Every level makes the same choices, so a tile keeps its variant at every level.
    TrnTexSeedRandom(&state->random, chunk->coord);
    if (b == TILE_LEVELS - 1) {
        task->step = 0;
        task->phase = 4;
    } else {
        // Moves to the next mip and clears the row counter.
        task->step = (b + 1 - chunkLevel) << 16;
    }
    return 1;
}

unsigned TrnTexBlendLoMipStep(TrnTerrain* terrain, TrnChunk* chunk, ITerrain::TextureTask* task,
                              int64_t* units) {
    ASSERT(task && chunk);
    if (!PayCapped(units, MIP_COST)) return 0;
    TrnTexState* state = terrain->texState;
    const unsigned chunkLevel = ChunkLevel(chunk);
    // The last argument is the index, from the chunk's own top level, of the smallest level the
    // blend step wrote.
    TrnDxt1BuildMips(state->m_loResBuffer.Ptr(), LoSide(chunkLevel), TILE_LEVELS - 1 - chunkLevel);
    task->phase = 5;
    return 1;
}

// Differs from the function MakeMaterial calls only by its parameters: this overload takes the
// task's 64-bit units.
unsigned TrnTexCreateHiMaterial(TrnTerrain* terrain, TrnChunk* chunk, int64_t* units) {
    return MakeMaterial(terrain, chunk, units, true);
}

unsigned TrnTexCreateLoMaterial(TrnTerrain* terrain, TrnChunk* chunk, int64_t* units) {
    return MakeMaterial(terrain, chunk, units, false);
}
