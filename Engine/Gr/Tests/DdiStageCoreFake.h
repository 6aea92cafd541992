// DdiStageCoreFake.h: the core's answer to a stage shader's pass requests, scripted per shader id: each pass
// offers descriptions of several record counts, and the core answers the largest that fits the budget it is
// given (0 when none does). The budgets asked are kept.
#pragma once

#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrMaterial.h"

#include <cstring>
#include <map>
#include <vector>

struct StageFakePass {
    std::vector<std::vector<GrStageDef>> descriptions; // each: texture stages, then the closing record
    uint32_t coreFlags = 0;
    uint32_t targetMask = 0;
    bool claimsMore = false; // answers one record more than the budget (writing only what fits)
};
struct StageFakeCore {
    std::map<uint32_t, std::vector<StageFakePass>> shaders;
    std::vector<uint32_t> budgets; // every budget asked, in order
};
inline StageFakeCore g_stageCore;

inline uint32_t StageFakeGetPass(uint32_t shaderId, uint32_t pass, uint32_t* stageCounts, void* stageDefs,
                                 uint32_t* shaderFlags, uint32_t* targetMask, uint32_t* lastPass) {
    g_stageCore.budgets.push_back(stageCounts[pass]);
    const std::vector<StageFakePass>& passes = g_stageCore.shaders[shaderId];
    if (pass >= passes.size()) return 0;
    const std::vector<GrStageDef>* best = nullptr;
    for (const auto& description : passes[pass].descriptions)
        if (description.size() <= stageCounts[pass] && (!best || description.size() > best->size()))
            best = &description;
    if (!best) return 0;
    memcpy(stageDefs, best->data(), best->size() * sizeof(GrStageDef));
    stageCounts[pass] = passes[pass].claimsMore ? stageCounts[pass] + 1 : (uint32_t)best->size();
    *shaderFlags = passes[pass].coreFlags;
    *targetMask = passes[pass].targetMask;
    *lastPass = pass + 1 == passes.size();
    return 1;
}

// A texture stage: colour and alpha of texture slot `slot` (coordinate set 0) modulated by the vertex colour.
inline GrStageDef StageModulate(int32_t slot) {
    return {0x1 | 0x2 | 0x400 | 0x800, 13, 13, 0, slot, 0, -1, -1, -1};
}
// The closing record of a pass with frame-buffer operation bufferOp.
inline GrStageDef StageClose(uint32_t bufferOp) {
    return {0, bufferOp, GR_TEXOPS, 0, -1, GR_STAGE_NO_ARRAY, -1, -1, -1};
}
