// TrnStandIn.cpp: the terrain until it is built: any payload is accepted and kept as it is, the terrain is
// flat at altitude 0 and draws nothing.
#include "Engine/Map/Terrain/Trn.h"

#include "Engine/Services/Grid.h"

struct TrnTerrain {
    uint32_t flags;
};

TrnTerrain* TrnCreate(const MapParams*, uint32_t flags) {
    return new TrnTerrain{flags};
}

TrnTerrain* TrnImport(const MapParams*, uint32_t flags, unsigned, const void*, const TArray<wchar>*,
                      MsProgress*) {
    return new TrnTerrain{flags};
}

unsigned TrnBloat(MapBloatState*, unsigned bytes, const void* data, MsProgress*, TArray<uint8_t>* out) {
    out->Add((const uint8_t*)data, data ? bytes : 0);
    return 1;
}

void TrnDestroy(TrnTerrain* terrain) {
    delete terrain;
}

// The preferences are kept, so that the map's preferences read back what they set.
static unsigned s_reflections = 2, s_texQuality = 3;

void TrnPrefSet(unsigned pref, unsigned value) {
    if (pref == 1) {
        if (!(value < 4)) ASSERT_TEXT("s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
        s_reflections = value;
    } else if (pref == 2) {
        if (!(value < 5)) ASSERT_TEXT("s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
        s_texQuality = value;
    }
}

unsigned TrnPrefGet(unsigned pref) {
    if (pref == 1) return s_reflections;
    if (pref == 2) return s_texQuality;
    ASSERT_NO_CASE(pref);
}

void TrnApplyTexQuality(TrnTerrain*) {}
void TrnSetBudget(TrnTerrain*, unsigned level) {
    ASSERT(level < MAP_TERRAIN_BUDGETS);
}
void TrnSetSuspended(TrnTerrain*, unsigned) {}
void TrnSetDetailLevel(unsigned) {}
void TrnSetLodScale(TrnTerrain*, float) {}

// A flat terrain at altitude 0: one block of zero heights, which the iterator falls back to everywhere.
void TrnHeightIter(GridBlockIter* iter, const TrnTerrain*, unsigned x0, unsigned y0, unsigned x1,
                   unsigned y1) {
    static float s_zeros[GRID_BLOCK_CELLS * GRID_BLOCK_CELLS];
    static GridBlocks s_flat = {1, {}};
    if (!s_flat.blocks.Count()) s_flat.blocks.Add((uint8_t*)s_zeros);
    iter->grid = &s_flat;
    iter->x0 = x0;
    iter->y0 = y0;
    iter->x1 = x1;
    iter->y1 = y1;
    GridBlockIterBegin(iter, x0, y0);
}

// No textures: every cell reads texture 0 and there is no colour for it, so pictures of the terrain leave
// its colours out.
void TrnTextureIter(GridBlockIter* iter, const TrnTerrain*, unsigned x0, unsigned y0, unsigned x1,
                    unsigned y1) {
    static uint8_t s_zeros[GRID_BLOCK_CELLS * GRID_BLOCK_CELLS];
    static GridBlocks s_none = {1, {}};
    if (!s_none.blocks.Count()) s_none.blocks.Add(s_zeros);
    iter->grid = &s_none;
    iter->x0 = x0;
    iter->y0 = y0;
    iter->x1 = x1;
    iter->y1 = y1;
    GridBlockIterBeginBytes(iter, x0, y0);
}

const uint16_t* TrnGetColorTable(const TrnTerrain*, unsigned* count) {
    *count = 0;
    return nullptr;
}

// The terrain's texture chunks come with the terrain; until then the container stays empty.
void TrnTexFileFill(HRiff, const uint32_t*) {}
