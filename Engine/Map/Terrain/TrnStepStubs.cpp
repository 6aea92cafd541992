// TrnStepStubs.cpp: the texture-state steps until they are built. Each phase charges a flat cost and makes
// no texture, so that texture tasks run their whole course; the material steps make no material.
#include "Engine/Map/Terrain/TrnSteps.h"

namespace {
constexpr int64_t TEX_STEP_COST = 250;

unsigned TexStep(ITerrain::TextureTask* task, int64_t* units) {
    if (*units < TEX_STEP_COST) return 0;
    *units -= TEX_STEP_COST;
    ++task->phase;
    return 1;
}
} // namespace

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
