// Dx9TextureDetail.cpp: the first mip level managed textures use: the detail setting, and the video-memory
// budget that drops levels from the frame's textures under pressure and gives them back once it passes.
#include "Engine/Gr/Dx9/Dx9Local.h"

#include <algorithm>

using namespace IDx9;

namespace {

constexpr unsigned SHED_PER_FRAME = 4;
constexpr uint32_t RESTORE_AFTER_FRAMES = 600;
constexpr uint64_t RESTORE_SPARE_BYTES = 1048576;

// A texture the budget may move: used in this frame, budgeted, reducible and managed.
bool Budgeted(const CContext* context, const DxTexture* texture) {
    return texture->lastUsedFrame == context->frameCount &&
           !(texture->flags & (TEXTURE_NEVER_REDUCED | TEXTURE_NOT_BUDGETED)) &&
           texture->pool == PLAT_D3DPOOL_MANAGED;
}

// Managed textures whose lod is above the quality, counted afresh.
uint32_t CountOverReduced(const CContext* context) {
    uint32_t count = 0;
    for (const DxTexture* texture = context->textures.Head(); texture;
         texture = context->textures.Next(texture))
        count += texture->pool == PLAT_D3DPOOL_MANAGED && texture->lod > context->quality;
    return count;
}

// Over budget: one level off up to four of the frame's textures, least reduced and least important first.
void Shed(CContext* context, uint64_t budget, uint64_t surfaces, uint64_t frame) {
    context->lastReduceFrame = context->frameCount;
    TArray<DxTexture*> candidates;
    for (DxTexture* texture = context->textures.Head(); texture; texture = context->textures.Next(texture))
        if (Budgeted(context, texture) && texture->lod + 1 < texture->levels) candidates.Add(texture);
    std::stable_sort(candidates.Ptr(), candidates.Term(), [](const DxTexture* a, const DxTexture* b) {
        if (a->lod != b->lod) return a->lod < b->lod;
        return a->metric > b->metric;
    });
    unsigned changed = 0;
    for (unsigned i = 0; i < candidates.Count() && surfaces + frame > budget && changed < SHED_PER_FRAME;
         ++i) {
        DxTexture* texture = candidates[i];
        const uint32_t before = texture->memBytes;
        if (!IDxTextureSetLod(texture, texture->lod + 1)) continue;
        ++changed;
        frame -= std::min<uint64_t>(frame, before - texture->memBytes);
    }
}

// Pressure long gone: one level back to the most reduced, most important texture that fits with room spare.
void Restore(CContext* context, uint64_t ceiling, uint64_t surfaces, uint64_t frame) {
    TArray<DxTexture*> candidates;
    for (DxTexture* texture = context->textures.Head(); texture; texture = context->textures.Next(texture))
        if (Budgeted(context, texture) && texture->lod > context->quality) candidates.Add(texture);
    std::stable_sort(candidates.Ptr(), candidates.Term(), [](const DxTexture* a, const DxTexture* b) {
        if (a->lod != b->lod) return a->lod > b->lod;
        return a->metric < b->metric;
    });
    for (unsigned i = 0; i < candidates.Count(); ++i) {
        DxTexture* texture = candidates[i];
        const uint64_t grown = frame - std::min<uint64_t>(frame, texture->memBytes) +
                               IDxTextureMemBytes(texture, texture->lod - 1);
        if (surfaces + grown >= ceiling) continue;
        if (IDxTextureSetLod(texture, texture->lod - 1)) return;
    }
}

} // namespace

uint32_t IDx9::IDxTextureSetLod(DxTexture* texture, uint32_t lod) {
    if (!texture->texture || texture->m_format == GR_FORMATS || (texture->flags & TEXTURE_NEVER_REDUCED) ||
        texture->pool != PLAT_D3DPOOL_MANAGED || (texture->dims.width <= 4 && texture->dims.height <= 4))
        return 0;
    lod = std::min(lod, texture->levels ? texture->levels - 1 : 0);
    if (lod == texture->lod) return 0;
    CContext* context = texture->context;
    const bool wasOver = texture->lod > context->quality, isOver = lod > context->quality;
    texture->lod = lod;
    texture->texture->SetLOD(lod);
    if (wasOver && !isOver && context->overReducedCount) --context->overReducedCount;
    if (!wasOver && isOver) ++context->overReducedCount;
    texture->memBytes = IDxTextureMemBytes(texture, lod);
    return 1;
}

void IDx9::IDxTextureSetQuality(CContext* context, uint32_t quality) {
    if (quality == context->quality) return;
    context->quality = quality;
    if (!context->devLost) {
        for (DxTexture* texture = context->textures.Head(); texture;
             texture = context->textures.Next(texture)) {
            const bool finer = (texture->flags & TEXTURE_LOD_FINER) && quality > 0;
            IDxTextureSetLod(texture, finer ? quality - 1 : quality);
        }
    }
    // Why: counting while re-levelling drifts (a texture can pass below the new quality without meeting it),
    // so the count is taken again from the textures themselves.
    context->overReducedCount = CountOverReduced(context);
}

void IDx9::IDxTextureManageMemory(CContext* context, uint64_t surfaceBytes) {
    // Why: budgets reach 0xDFFFFFFF; every sum and fraction is taken in 64 bits.
    const uint64_t budget = context->texBudget;
    const uint64_t frame = context->frameResourceBytes;
    if (!budget || surfaceBytes >= budget * 7 / 8) return;
    if (budget < surfaceBytes + frame) {
        Shed(context, budget, surfaceBytes, frame);
        return;
    }
    if (context->overReducedCount && context->frameCount - context->lastReduceFrame > RESTORE_AFTER_FRAMES &&
        budget > RESTORE_SPARE_BYTES && surfaceBytes + frame < budget - RESTORE_SPARE_BYTES)
        Restore(context, budget - RESTORE_SPARE_BYTES, surfaceBytes, frame);
}
