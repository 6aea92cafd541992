// TrnStepStubs.cpp: the chunk geometry, level-of-detail, texturing and lighting steps until they are built.
// They keep the chunk flags moving the way the real steps do, so that the queues run their whole course:
// a predecimate puts an unrefined chunk on the triangulate list, the triangulation refines it, index
// building clears its modelling mark and the install moves the pending geoset and material in. Texture
// steps charge a flat cost each.
#include "Engine/Map/Terrain/TrnSteps.h"

#include "Engine/Gr/GrFvf.h"

namespace {
constexpr unsigned TRN_DETAILED_VERTICES = 4096;
constexpr uint32_t TRN_DETAILED_FVF = 0xF05;
constexpr int64_t TEX_STEP_COST = 250;

unsigned TexStep(ITerrain::TextureTask* task, int64_t* units) {
    if (*units < TEX_STEP_COST) return 0;
    *units -= TEX_STEP_COST;
    ++task->phase;
    return 1;
}
} // namespace

void TrnBuildDetailedGeometry(TrnTerrain* terrain, TrnChunk*) {
    const size_t bytes = (size_t)TRN_DETAILED_VERTICES * GrFvfGetVertexSize(TRN_DETAILED_FVF);
    delete[] terrain->update.detailedVertices;
    terrain->update.detailedVertices = new uint8_t[bytes]();
}

void TrnBuildVertexGrid(TrnTerrain* terrain, TrnChunk* chunk) {
    terrain->update.decimatedChunk[0] = (int32_t)chunk->coord.x;
    terrain->update.decimatedChunk[1] = (int32_t)chunk->coord.y;
}

void TrnComputeNodeErrors(TrnTerrain*, TrnChunk*) {}
void TrnChunkCalcPeaks(TrnTerrain*, TrnChunk*) {}

void TrnChunkPredecimate(TrnTerrain*, TrnChunk* chunk, const MathVec3&, TArray<TrnDims>* triangulateList) {
    if (!chunk->FlagTest(CHUNK_FLAG_UNREFINED) || chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) return;
    chunk->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    triangulateList->Add(chunk->coord);
}

void TrnChunkTriangulate(TrnTerrain*, TrnChunk* chunk, TArray<TrnDims>*, TArray<TrnSendEntry>*) {
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_UNREFINED);
}

void TrnChunkRequestResend(TrnChunk*, TArray<TrnSendEntry>*) {}
void TrnChunkReceiveSplits(TrnTerrain*, TrnChunk*, TrnChunk*, unsigned, TArray<TrnSendEntry>*) {}

void TrnChunkBuildIndices(TrnTerrain*, TrnChunk* chunk) {
    chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
}

void TrnChunkInstall(TrnTerrain*, TrnChunk* chunk) {
    if (chunk->pendingGeoset) {
        HandleCloseIfValid(chunk->geoset);
        chunk->geoset = chunk->pendingGeoset;
        chunk->pendingGeoset = nullptr;
    }
    if (chunk->pendingMaterial) {
        HandleCloseIfValid(chunk->material);
        chunk->material = chunk->pendingMaterial;
        chunk->pendingMaterial = nullptr;
    }
    chunk->flags &= ~CHUNK_FLAG_AWAITING_INSTALL;
}

void TrnChunkUpdateOutline(TrnChunk*, TrnTerrain*) {}
void TrnIntensityUpdateRect(TrnTerrain*, const TrnRect&) {}
void TrnTexComputeCornerCodes(TrnTerrain*, TrnChunk*) {}

unsigned TrnTexShadowStep(TrnTerrain*, TrnChunk*, ITerrain::TextureTask* task, int64_t* units) {
    return TexStep(task, units);
}
unsigned TrnTexLightStep(TrnTerrain*, TrnChunk*, ITerrain::TextureTask* task, int64_t* units) {
    return TexStep(task, units);
}
unsigned TrnTexBlendLoStep(TrnTerrain*, TrnChunk*, ITerrain::TextureTask* task, int64_t* units) {
    return TexStep(task, units);
}
unsigned TrnTexBlendLoMipStep(TrnTerrain*, TrnChunk*, ITerrain::TextureTask* task, int64_t* units) {
    return TexStep(task, units);
}

unsigned TrnTexCreateHiMaterial(TrnTerrain*, TrnChunk*) {
    return 1;
}
unsigned TrnTexCreateLoMaterial(TrnTerrain*, TrnChunk*) {
    return 1;
}

void TrnTexSetQuality(TrnTerrain* terrain, unsigned quality) {
    terrain->tex.quality = quality;
}
void TrnTexFreeBuffers(TrnTerrain*) {}
