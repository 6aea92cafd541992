// Dx9Texture.cpp: the Direct3D 9 texture of each DDI texture id: format choice and creation on first need,
// upload through locks, touches and stage binding with the frame's memory count, render-target surfaces and
// their read-back copies, partial updates, release, and re-creation after a device reset.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Local.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace IDx9;

namespace {

// Engine format -> Direct3D format (0: none) and whether it has alpha (render targets with alpha).
struct FormatRow {
    uint32_t d3d;
    bool alpha;
};
// The row number is the engine's format number and also the bit number in texSupportedFormats and
// texSupportedRenderTargets, so rows must not be reordered. A row whose d3d is 0 is skipped by the
// probe and so gets no bit in either mask.
constexpr FormatRow FORMATS[] = {
    {PLAT_D3DFMT_A8R8G8B8, true},
    {PLAT_D3DFMT_X8R8G8B8, false},
    {PLAT_D3DFMT_A4R4G4B4, true},
    {PLAT_D3DFMT_A1R5G5B5, true},
    {PLAT_D3DFMT_R8G8B8, false},
    {PLAT_D3DFMT_R5G6B5, false},
    {PLAT_D3DFMT_X1R5G5B5, false},
    {PLAT_D3DFMT_R32F, false},
    {PLAT_D3DFMT_A8L8, true},
    {PLAT_D3DFMT_A4L4, true},
    {0, false},
    {PLAT_D3DFMT_L8, false},
    {PLAT_D3DFMT_A8, true},
    {0, false},
    {PLAT_D3DFMT_V8U8, false},
    {PLAT_D3DFMT_DXT1, true},
    {PLAT_D3DFMT_DXT2, true},
    {PLAT_D3DFMT_DXT3, true},
    {PLAT_D3DFMT_DXT4, true},
    {PLAT_D3DFMT_DXT5, true},
    {0, true},
    {PLAT_D3DFMT_DXT5, false},
    {PLAT_D3DFMT_DXT5, false},
    {PLAT_D3DFMT_INTZ, false},
    {0, true},
    {0, false},
    {0, false},
};
static_assert(sizeof(FORMATS) / sizeof(FORMATS[0]) == GR_FORMATS);

// Row numbers in FORMATS. Rows 15 to 22 are handled as block-compressed by the partial update, so
// a new block format has to fall inside that range.
constexpr uint32_t FORMAT_DXT1 = 15, FORMAT_DXTN = 22, FORMAT_INTZ = 23;

// GR_FORMATS, the mark for "no format chosen", gives 0 just like an empty row, so callers test for
// 0 alone.
uint32_t D3dFormat(uint32_t format) {
    return format < GR_FORMATS ? FORMATS[format].d3d : 0;
}

bool IsRenderTarget(const DxTexture* texture) {
    return (texture->flags & DDI_TEXTURE_RENDER_TARGET) != 0;
}

// Takes the Direct3D value, as found in backBufferDesc, not the engine's format number.
bool Is16BitBackBuffer(uint32_t format) {
    return format == PLAT_D3DFMT_R5G6B5 || format == PLAT_D3DFMT_X1R5G5B5 || format == PLAT_D3DFMT_A1R5G5B5 ||
           format == PLAT_D3DFMT_A4R4G4B4 || format == PLAT_D3DFMT_X4R4G4B4;
}

// Grows texArray to hold count entries, the new ones empty.
void GrowTexArray(CContext* context, uint32_t count) {
    const unsigned old = context->texArray.Count();
    if (count <= old) return;
    context->texArray.SetCount(count);
    // A null entry is how Find and FindOrCreate recognise an id without a texture, so the new tail
    // must be cleared before anyone looks at it.
    memset(context->texArray.Ptr() + old, 0, (count - old) * sizeof(DxTexture*));
}

DxTexture* Find(CContext* context, uint32_t textureId) {
    return textureId < context->texArray.Count() ? context->texArray[textureId] : nullptr;
}

// Grows the array just far enough for the id: id 40 in an array of 10 makes it 41 entries long.
// The id must therefore be a real one, checked by the caller.
DxTexture* FindOrCreate(CContext* context, uint32_t textureId) {
    GrowTexArray(context, textureId + 1);
    DxTexture* texture = context->texArray[textureId];
    return texture ? texture : IDxTextureCreate(context, textureId);
}

// The first of the core's candidates the device takes; GR_FORMATS when none.
void ChooseFormat(CContext* context, DxTexture* texture) {
    const bool target = IsRenderTarget(texture);
    const uint32_t compat = context->info.compatFlags;
    uint32_t format = 0, bits = 0;
    // The core is asked for attempt 0, 1, 2 and so on until it returns 0. A skipped candidate
    // still advances the count. If nothing fits, m_format keeps the GR_FORMATS that
    // IDxTextureCreate stored before the call.
    for (uint32_t attempt = 0; g_services.textureGetFormat(texture->m_textureId, attempt, &format, &bits);
         ++attempt) {
        // A number outside the table can be neither shifted nor looked up, so it ends the search
        // rather than being skipped.
        if (format >= GR_FORMATS) break;
        if (format == FORMAT_DXT1 && (texture->flags & TEXTURE_NO_DXT1) && (compat & COMPAT_NO_DXT1_FLAG_80))
            continue;
        // On devices with this flag, a 16-bit render target is considered only while the back
        // buffer is 16-bit too.
        if (target && bits == 16 && (compat & COMPAT_RT16_NEEDS_16BIT_BB) &&
            !Is16BitBackBuffer(context->backBufferDesc.format))
            continue;
        const uint32_t mask = target ? context->texSupportedRenderTargets : context->texSupportedFormats;
        // The format number selects the bit: format 15 tests 0x8000. Targets and plain textures
        // are tested against different masks, so one format may be accepted for the one and
        // refused for the other.
        if (mask >> format & 1) {
            texture->m_format = format;
            texture->bitCount = bits;
            return;
        }
    }
}

// The pool is read from the record, so the caller must set it first. A cube takes its edge from
// width, and height is ignored.
int32_t CreateObject(CContext* context, DxTexture* texture, uint32_t width, uint32_t height, uint32_t levels,
                     uint32_t usage, uint32_t format) {
    CPlatD3d9Device* device = context->device;
    if (texture->m_type == DDI_TEXTURE_CUBE)
        return device->CreateCubeTexture(width, levels, usage, format, texture->pool, &texture->texture);
    if (texture->m_type != DDI_TEXTURE_2D) ASSERT_TEXT("0");
    return device->CreateTexture(width, height, levels, usage, format, texture->pool, &texture->texture);
}

void CreateDeviceTexture(CContext* context, DxTexture* texture) {
    const uint32_t d3d = D3dFormat(texture->m_format);
    if (!d3d) {
        // Why: nothing the device can show was offered; a small transparent stand-in keeps draws valid.
        LogMsg(LOG_ERROR,
               "IDxTextureCreate: texture %u offers no format this device takes; a 4 x 4 placeholder "
               "is drawn instead",
               texture->m_textureId);
        // Without the flag the rest of the code treats the placeholder as an ordinary managed
        // texture. m_format is left alone, so D3dFormat still gives 0 for it, which is how later
        // code tells a placeholder from a real texture.
        texture->flags &= ~DDI_TEXTURE_RENDER_TARGET;
        texture->pool = PLAT_D3DPOOL_MANAGED;
        CreateObject(context, texture, 4, 4, 1, 0, PLAT_D3DFMT_A4R4G4B4);
        return;
    }
    if (!IsRenderTarget(texture)) {
        CreateObject(context, texture, texture->dims.width, texture->dims.height, texture->levels, 0, d3d);
        return;
    }
    // Direct3D 9 accepts render-target and depth-stencil usage in the default pool only. Such
    // objects do not survive a device reset, and IDxTextureReleaseAll picks them out by this pool
    // value.
    texture->pool = PLAT_D3DPOOL_DEFAULT;
    const uint32_t usage =
        texture->m_format == FORMAT_INTZ ? PLAT_D3DUSAGE_DEPTHSTENCIL : PLAT_D3DUSAGE_RENDERTARGET;
    // A failed creation frees memory and is tried once more. If the second try fails too,
    // texture->texture stays null; users of the record test for that, and IDxTextureRecreateLost
    // takes it as a texture to make again.
    for (unsigned attempt = 0; attempt < 2; ++attempt) {
        if (!PlatD3dFailed(CreateObject(context, texture, texture->dims.width, texture->dims.height,
                                        texture->levels, usage, d3d)))
            return;
        texture->texture = nullptr;
        context->device->EvictManagedResources();
        // Buffers are given up as well, but not while a draw batch is open.
        if (!context->drawBatchOpen) IDxBufferDestroyAll(context);
    }
}

void Upload(DxTexture* texture) {
    const uint32_t faces = texture->m_type == DDI_TEXTURE_CUBE ? 6 : 1;
    // The count is taken from the created object, so the loop locks just the levels that exist.
    const uint32_t levels = texture->texture->GetLevelCount();
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < levels; ++level) {
            PlatD3dLockedRect locked = {};
            // A level that cannot be locked is skipped and the others are still filled.
            if (PlatD3dFailed(texture->texture->LockRect(face, level, &locked, 0))) continue;
            if (texture->m_type == DDI_TEXTURE_CUBE)
                g_services.textureCubeBlt(texture->m_textureId, face, locked.bits, texture->m_format,
                                          (uint32_t)locked.pitch, level);
            else
                g_services.textureBlt(texture->m_textureId, locked.bits, texture->m_format,
                                      (uint32_t)locked.pitch, level);
            texture->texture->UnlockRect(face, level);
        }
    }
    // This must come after the last level, because the copies above fetch the image from the core
    // by texture id.
    if (texture->flags & DDI_TEXTURE_TRANSFER_DEVICE) g_services.textureReleaseBits(texture->m_textureId);
}

// Marks a texture used in this frame: counted once per frame, moved to the end of the list.
void MarkUsed(CContext* context, DxTexture* texture, const float* metric) {
    // The first use in a frame adds the texture's bytes to the frame total and replaces the
    // metric; later uses only lower it. Metrics 5, 3 and 8 in one frame leave 3, and the bytes are
    // counted once.
    if (texture->lastUsedFrame == context->frameCount) {
        if (metric) texture->metric = std::min(texture->metric, *metric);
    } else {
        texture->lastUsedFrame = context->frameCount;
        context->frameResourceBytes += texture->memBytes;
        if (metric) texture->metric = *metric;
    }
    // Moving each used texture to the tail leaves the least recently used ones at the head of the
    // list.
    context->textures.Unlink(texture);
    context->textures.LinkTail(texture);
}

// Changes the device and stageIds together, so the cache goes on matching what is bound.
// stageCount is left to the caller.
void SetStageNone(CContext* context, uint32_t stage) {
    IDX_CHECK(context->device->SetTexture(stage, nullptr));
    context->stageIds[stage] = DDI_INVALID_ID;
}

} // namespace

// ---- Records ------------------------------------------------------------------------------------------

uint32_t IDx9::IDxTextureMemBytes(const DxTexture* texture, uint32_t lod) {
    // A texture with a single level has nothing to drop, so its lod is ignored.
    const uint32_t level = texture->levels > 1 ? lod : 0;
    // A shift past the last bit gives 0, but a level is at least one texel wide and high: 4 >> 3
    // counts as 1.
    const uint64_t width = std::max(texture->dims.width >> level, 1u);
    const uint64_t height = std::max(texture->dims.height >> level, 1u);
    // Example: 256 x 256 at 32 bits with several levels and lod 1 gives 128 * 128 * 32 / 8 = 65536
    // bytes, and the smaller levels add about a third, 87381 in all. The 64-bit arithmetic keeps
    // large sizes from wrapping before the clamp.
    uint64_t bytes = width * height * texture->bitCount / 8;
    if (texture->levels > 1) bytes = bytes * 4 / 3;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)bytes;
}

DxTexture* IDx9::IDxTextureCreate(CContext* context, uint32_t textureId) {
    if (textureId < context->texArray.Count() && context->texArray[textureId])
        ASSERT_TEXT("!context->texArray[textureId]");
    GrowTexArray(context, textureId + 1);
    // The memory comes from the engine's allocator, so IDxTextureDestroy calls the destructor and
    // MemFree itself instead of using delete.
    DxTexture* texture = new (MEM_ALLOC_ZERO(sizeof(DxTexture))) DxTexture;
    texture->context = context;
    // The record is stamped with the current frame below, so a MarkUsed in this frame takes the
    // smaller of two metrics. Starting from infinity lets the first real metric win.
    texture->metric = std::numeric_limits<float>::infinity();
    texture->pool = PLAT_D3DPOOL_MANAGED;
    // Means "no format yet"; ChooseFormat overwrites it only when a candidate fits.
    texture->m_format = GR_FORMATS;
    texture->lastUsedFrame = context->frameCount;
    texture->m_textureId = textureId;
    texture->m_type = g_services.textureGetType(textureId);
    g_services.textureGetDesc(textureId, &texture->dims, &texture->levels, &texture->flags);
    if (texture->m_type == DDI_TEXTURE_CUBE && !(context->info.caps & CAPS_CUBE_MIPMAP)) texture->levels = 1;
    ChooseFormat(context, texture);
    // ChooseFormat takes a target's format from this same mask, so the branch is entered only if
    // that rule is broken.
    if (IsRenderTarget(texture) && texture->m_format != GR_FORMATS &&
        !(context->texSupportedRenderTargets >> texture->m_format & 1)) {
        LogMsg(LOG_ERROR, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x",
               texture->m_format, context->backBufferDesc.format, context->texSupportedFormats,
               context->texSupportedRenderTargets, context->info.caps);
        ASSERT_TEXT("context->texSupportedRenderTargets & (1 << m_format)");
    }
    // Without a device the record is still made, with a null object, and IDxTextureRecreateLost
    // can fill it in later.
    if (context->device) CreateDeviceTexture(context, texture);
    // A placeholder has an object but no engine format, so it gets neither a lod nor an upload
    // from the core.
    const bool placeholder = !D3dFormat(texture->m_format);
    if (texture->texture && !placeholder) {
        if (texture->flags & TEXTURE_PRELOAD) {
            texture->texture->SetPriority(1);
            texture->texture->PreLoad();
        }
        // SetLOD works on managed textures only, which leaves out render targets. Textures of at
        // most 4 x 4 stay at full detail.
        if (context->quality && texture->pool == PLAT_D3DPOOL_MANAGED &&
            !(texture->flags & TEXTURE_NEVER_REDUCED) &&
            (texture->dims.width > 4 || texture->dims.height > 4)) {
            // quality is the number of top levels to drop, and the finer flag drops one fewer:
            // quality 2 gives lod 1. The test above ensures quality is not 0, so the subtraction
            // cannot wrap. The clamp below keeps at least the last level.
            const uint32_t lod =
                (texture->flags & TEXTURE_LOD_FINER) ? context->quality - 1 : context->quality;
            texture->lod = std::min(lod, texture->levels - 1);
            texture->texture->SetLOD(texture->lod);
        }
        if (!IsRenderTarget(texture)) Upload(texture);
    }
    // Computed after the lod is settled, because dropped levels are left out of the size.
    texture->memBytes = IDxTextureMemBytes(texture, texture->lod);
    context->texArray[textureId] = texture;
    context->textures.LinkTail(texture);
    g_services.idMarkCreated(context->contextIndex, DDI_TEXTURE, textureId);
    return texture;
}

// Does not touch stageIds or the device's bindings; callers must clear those themselves, as
// IDxTextureRelease and IDxTextureReleaseAll do before calling.
void IDx9::IDxTextureDestroy(DxTexture* texture) {
    CContext* context = texture->context;
    if (Find(context, texture->m_textureId) != texture)
        ASSERT_TEXT("this == m_context->texArray[m_textureId]");
    context->texArray[texture->m_textureId] = nullptr;
    // A texture reduced further than the context's quality takes its share of the count with it;
    // the count stops at 0.
    if (texture->lod > context->quality && context->overReducedCount) --context->overReducedCount;
    if (texture->texture) texture->texture->Release();
    if (texture->staging) texture->staging->Release();
    context->textures.Unlink(texture);
    texture->~DxTexture();
    MemFree(texture);
}

// ---- Formats ------------------------------------------------------------------------------------------

namespace {

// A format check's answer: only "yes" and "not available" are expected of the device.
bool Supported(int32_t result) {
    // An unexpected result is reported and then counts as "not supported".
    if (result != PLAT_D3D_OK && result != PLAT_D3DERR_NOTAVAILABLE)
        ASSERT_TEXT("(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
    return result == PLAT_D3D_OK;
}

} // namespace

void IDx9::IDxTextureProbeFormats(CContext* context) {
    CPlatD3d9* d3d = IDxBindGet();
    CPlatD3d9Surface* depthBuffer = nullptr;
    context->device->GetDepthStencilSurface(&depthBuffer);
    if (!depthBuffer) ASSERT_TEXT("depthBuffer");
    PlatD3dSurfaceDesc depth = {};
    depthBuffer->GetDesc(&depth);
    // GetDepthStencilSurface adds a reference, which must be given back; only the description is
    // needed from here on.
    depthBuffer->Release();
    PlatD3dDisplayMode mode = {};
    IDX_CHECK(context->device->GetDisplayMode(&mode));
    const uint32_t adapter = context->info.ordinal, type = context->info.deviceType;
    const uint32_t compat = context->info.compatFlags;
    // The probe runs again after a reset, so both masks and the two render-target caps start empty
    // each time.
    context->texSupportedFormats = context->texSupportedRenderTargets = 0;
    context->info.caps &= ~(CAPS_RT_FORMATS | CAPS_RT_ALPHA);
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        const uint32_t d3dFormat = FORMATS[format].d3d;
        if (!d3dFormat) continue;
        // Formats 0, 1 and 4 are the 8-bit-per-channel colour formats. Skipping here rules them
        // out as render targets too.
        if ((compat & COMPAT_NO_32BIT_TEXTURES) && (format == 0 || format == 1 || format == 4)) continue;
        if (Supported(
                d3d->CheckDeviceFormat(adapter, type, mode.format, 0, PLAT_D3DRTYPE_TEXTURE, d3dFormat)))
            context->texSupportedFormats |= 1u << format;
        if (compat & COMPAT_NO_RENDER_TARGETS) continue;
        // The depth texture is probed with depth-stencil usage and needs no match against the
        // depth buffer, since it is itself one. It sets its own cap and leaves the colour-target
        // caps alone.
        if (format == FORMAT_INTZ) {
            if (Supported(d3d->CheckDeviceFormat(adapter, type, mode.format, PLAT_D3DUSAGE_DEPTHSTENCIL,
                                                 PLAT_D3DRTYPE_TEXTURE, d3dFormat))) {
                context->info.caps |= CAPS_DEPTH_TEXTURE;
                context->texSupportedRenderTargets |= 1u << format;
            }
            continue;
        }
        // A colour target must both be renderable and work together with the depth buffer now in
        // use, so the answer depends on that buffer's format.
        if (Supported(d3d->CheckDeviceFormat(adapter, type, mode.format, PLAT_D3DUSAGE_RENDERTARGET,
                                             PLAT_D3DRTYPE_TEXTURE, d3dFormat)) &&
            Supported(d3d->CheckDepthStencilMatch(adapter, type, mode.format, d3dFormat, depth.format))) {
            context->texSupportedRenderTargets |= 1u << format;
            context->info.caps |= CAPS_RT_FORMATS | (FORMATS[format].alpha ? CAPS_RT_ALPHA : 0);
        }
    }
}

// ---- Touch and stages ---------------------------------------------------------------------------------

uint32_t IDx9::IDxTextureTouch(CContext* context, const DdiCmdTouchTextures& cmd) {
    if (!context->device) return IDxDeviceMissing(context, "TOUCH_TEXTURES");
    // Why: the words are read only as far as the record reaches, whatever its count says.
    const uint32_t room = (cmd.bytes - (uint32_t)sizeof(cmd)) / 4;
    const uint32_t words = std::min(cmd.count, room);
    // Grown once for the whole record: 3 words cover ids 0 to 95, and the array gets at least 97
    // entries.
    GrowTexArray(context, words * 32 + 1);
    for (uint32_t word = 0; word < words; ++word) {
        // Each pass handles the lowest set bit and then clears it. For word 2 holding 0x28 the ids
        // are 2 * 32 + 3 = 67 and then 69.
        for (uint32_t bits = cmd.words[word]; bits; bits &= bits - 1) {
            const uint32_t id = word * 32 + (uint32_t)__builtin_ctz(bits);
            MarkUsed(context, FindOrCreate(context, id), nullptr);
        }
    }
    return DDI_STATUS_OK;
}

void IDx9::IDxTextureSetStages(CContext* context, uint32_t count, const uint32_t* textureIds, float metric) {
    if (count > SHADER_MAX_STAGES) ASSERT_TEXT("samplerCount <= SHADER_MAX_STAGES");
    // Entries past stageCount may hold old ids, so they are set to "none" before being compared.
    for (uint32_t stage = context->stageCount; stage < count; ++stage)
        context->stageIds[stage] = DDI_INVALID_ID;
    const uint32_t cached = std::max(context->stageCount, count);
    // The first pass only unbinds: stages beyond count and stages asked to be empty. With 4 cached
    // stages and a count of 2, stages 2 and 3 are cleared.
    for (uint32_t stage = 0; stage < cached; ++stage) {
        const bool clear = stage >= count || textureIds[stage] == DDI_INVALID_ID;
        if (clear && context->stageIds[stage] != DDI_INVALID_ID) SetStageNone(context, stage);
    }
    // The count never shrinks here; cleared stages stay in the cache as "none" until
    // IDxTextureUnbindStages or IDxTextureReleaseAll resets it.
    context->stageCount = cached;
    for (uint32_t stage = count; stage-- > 0;) {
        const uint32_t id = textureIds[stage];
        // An unchanged stage skips both the device call and MarkUsed. Stages asked to be empty
        // also leave here, because the first pass has already made their cached id invalid, which
        // is why the check below holds.
        if (id == context->stageIds[stage]) continue;
        if (id == DDI_INVALID_ID) ASSERT_TEXT("textureId[index] != DDI_INVALID_ID");
        DxTexture* texture = FindOrCreate(context, id);
        MarkUsed(context, texture, &metric);
        if (texture->texture) IDX_CHECK(context->device->SetTexture(stage, texture->texture));
        context->stageIds[stage] = id;
    }
}

void IDx9::IDxTextureUnbindStages(CContext* context) {
    for (uint32_t stage = context->stageCount; stage-- > 0;)
        if (context->stageIds[stage] != DDI_INVALID_ID) SetStageNone(context, stage);
    context->stageCount = 0;
}

// Looks the texture up without creating it; for an unknown id it returns 0 and leaves dims
// untouched.
uint32_t IDx9::IDxTextureGetDims(CContext* context, uint32_t textureId, GrImageDims* dims) {
    const DxTexture* texture = Find(context, textureId);
    if (!texture) return 0;
    *dims = texture->dims;
    return 1;
}

// ---- Render targets -----------------------------------------------------------------------------------

uint32_t IDx9::IDxTextureGetSurface(CContext* context, uint32_t textureId, bool readBack,
                                    bool requireRenderTarget, uint32_t* format, GrImageDims* dims,
                                    CPlatD3d9Surface** surface) {
    *surface = nullptr;
    DxTexture* texture = FindOrCreate(context, textureId);
    if (!texture) ASSERT_TEXT("texture");
    *format = texture->m_format;
    *dims = texture->dims;
    // The format and size are already filled in when a texture that is no render target is
    // refused.
    if (requireRenderTarget && !IsRenderTarget(texture)) return DDI_STATUS_NOT_POSSIBLE;
    if (texture->m_type != DDI_TEXTURE_2D) ASSERT_TEXT("m_type == DDI_TEXTURE_2D");
    if (!texture->texture) return STATUS_NO_DEPTH_MEMORY;
    CPlatD3d9Surface* level = nullptr;
    // GetSurfaceLevel adds a reference. It passes to the caller when this surface is returned, and
    // is released on the other paths below.
    IDX_CHECK(texture->texture->GetSurfaceLevel(0, &level));
    if (!level) ASSERT_TEXT("textureSurface");
    if (!readBack || !IsRenderTarget(texture)) {
        *surface = level;
        return DDI_STATUS_OK;
    }
    // The system-memory copy is made on the first read-back and kept with the record until
    // IDxTextureDestroy. It has the target's size and format because GetRenderTargetData requires
    // both to match.
    if (!texture->staging && PlatD3dFailed(context->device->CreateTexture(
                                 texture->dims.width, texture->dims.height, 1, 0,
                                 D3dFormat(texture->m_format), PLAT_D3DPOOL_SYSTEMMEM, &texture->staging))) {
        // Left null so that the next read-back tries again.
        texture->staging = nullptr;
        level->Release();
        return STATUS_NO_DEPTH_MEMORY;
    }
    CPlatD3d9Surface* staging = nullptr;
    IDX_CHECK(texture->staging->GetSurfaceLevel(0, &staging));
    const int32_t result = context->device->GetRenderTargetData(level, staging);
    level->Release();
    uint32_t status = DDI_STATUS_OK;
    if (result == PLAT_D3DERR_DRIVERINTERNALERROR) {
        context->resourceFailed = 1;
        status = DDI_STATUS_NOT_READY;
    } else if (result == PLAT_D3DERR_DEVICELOST) {
        status = DDI_STATUS_DEVICE_LOST;
    } else if (result == PLAT_D3DERR_NOTAVAILABLE) {
        status = DDI_STATUS_NOT_POSSIBLE;
    } else {
        IDX_CHECK(result);
    }
    // The caller gets no surface with an error status, so the reference must be dropped here; the
    // copy itself stays for later use.
    if (status != DDI_STATUS_OK) {
        staging->Release();
        return status;
    }
    *surface = staging;
    return DDI_STATUS_OK;
}

// ---- Release, device loss, reset ----------------------------------------------------------------------

uint32_t IDx9::IDxTextureRelease(CContext* context, uint32_t textureId) {
    DxTexture* texture = Find(context, textureId);
    if (!texture) return DDI_STATUS_OK;
    if (textureId == context->devRenderTarget) ASSERT_TEXT("textureId != IDxDeviceGetRenderTarget(context)");
    // Unbinding comes before the destroy so that no cached stage still names the id. Otherwise a
    // new texture under the same id would be taken as already bound.
    for (uint32_t stage = 0; stage < context->stageCount; ++stage)
        if (context->stageIds[stage] == textureId && context->device) SetStageNone(context, stage);
    IDxTextureDestroy(texture);
    if (Find(context, textureId)) ASSERT_TEXT("!context->texArray[textureId]");
    return DDI_STATUS_OK;
}

void IDx9::IDxTextureReleaseAll(CContext* context, bool all) {
    // Why: the device forgets its stage bindings with the objects; the cache must not claim them.
    context->stageCount = 0;
    // Each destroy unlinks the head, which is what moves this loop on.
    if (all) {
        while (DxTexture* texture = context->textures.Head()) IDxTextureDestroy(texture);
        context->texArray.Clear();
        return;
    }
    // Only default-pool objects are released, as Direct3D 9 requires before a device reset. Their
    // records stay listed with a null object, the mark IDxTextureRecreateLost looks for.
    for (DxTexture* texture = context->textures.Head(); texture; texture = context->textures.Next(texture)) {
        if (texture->pool != PLAT_D3DPOOL_DEFAULT || !texture->texture) continue;
        texture->texture->Release();
        texture->texture = nullptr;
    }
}

void IDx9::IDxTextureRecreateLost(CContext* context) {
    // The masks must be fresh before anything is created, because ChooseFormat picks from them.
    IDxTextureProbeFormats(context);
    TArray<DxTexture*> lost;
    // Collected first because destroying and creating change the list being walked.
    for (DxTexture* texture = context->textures.Head(); texture; texture = context->textures.Next(texture))
        if (!texture->texture) lost.Add(texture);
    // Render targets first, then the textures asked to stay resident, then the largest.
    std::stable_sort(lost.Ptr(), lost.Term(), [](const DxTexture* a, const DxTexture* b) {
        if (IsRenderTarget(a) != IsRenderTarget(b)) return IsRenderTarget(a);
        const bool aPreload = (a->flags & TEXTURE_PRELOAD) != 0, bPreload = (b->flags & TEXTURE_PRELOAD) != 0;
        if (aPreload != bPreload) return aPreload;
        return a->memBytes > b->memBytes;
    });
    for (unsigned i = 0; i < lost.Count(); ++i) {
        // The id is saved because the destroy frees the record. The new record asks the core again
        // for type, size, flags and format, so the format may differ from before.
        const uint32_t id = lost[i]->m_textureId;
        IDxTextureDestroy(lost[i]);
        IDxTextureCreate(context, id);
    }
}

// ---- Partial updates ----------------------------------------------------------------------------------

uint32_t IDx9::IDxTextureUpdateRect(CContext* context, const DdiCmdUpdateTextureRect& cmd) {
    DxTexture* texture = Find(context, cmd.textureId);
    // Why: only a lockable (managed) texture of a real format has levels to write into; a placeholder or a
    // render target has nothing of the core's image.
    if (!texture || !texture->texture || !D3dFormat(texture->m_format) ||
        texture->pool != PLAT_D3DPOOL_MANAGED)
        return DDI_STATUS_OK;
    if (texture->m_type != DDI_TEXTURE_2D) ASSERT_TEXT("m_type == DDI_TEXTURE_2D");
    GrPixelRect rect = {std::max(cmd.x0, 0), std::max(cmd.y0, 0),
                        std::min(cmd.x1, (int32_t)texture->dims.width),
                        std::min(cmd.y1, (int32_t)texture->dims.height)};
    // A rectangle that is empty, reversed or wholly outside the texture ends here without a lock.
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return DDI_STATUS_OK;
    // Example: x from 5 to 9 becomes 4 to 12, or 4 to 10 in a texture 10 texels wide.
    if (texture->m_format >= FORMAT_DXT1 && texture->m_format <= FORMAT_DXTN) {
        // Why: block formats convert whole 4 x 4 blocks; the rectangle grows to the blocks it touches.
        rect = {rect.x0 & ~3, rect.y0 & ~3, std::min((rect.x1 + 3) & ~3, (int32_t)texture->dims.width),
                std::min((rect.y1 + 3) & ~3, (int32_t)texture->dims.height)};
    }
    const uint32_t levels = texture->texture->GetLevelCount();
    void* bits[MAX_LEVEL_COUNT] = {};
    uint32_t pitches[MAX_LEVEL_COUNT] = {};
    // The levels are locked together because textureBltRect writes them in one call and takes
    // arrays of pointers and pitches.
    for (uint32_t level = 0; level < levels && level < MAX_LEVEL_COUNT; ++level) {
        PlatD3dLockedRect locked = {};
        // The flag keeps the lock from marking the whole level as changed; AddDirtyRect below
        // marks just the part written. Without that call the new texels might not reach the
        // device's copy.
        texture->texture->LockRect(0, level, &locked, PLAT_D3DLOCK_NO_DIRTY_UPDATE);
        if (!locked.bits) ASSERT_TEXT("lock.pBits");
        bits[level] = locked.bits;
        pitches[level] = (uint32_t)locked.pitch;
    }
    const GrPixel origin = {rect.x0, rect.y0};
    g_services.textureBltRect(texture->m_textureId, bits, texture->m_format, &origin, &texture->dims, pitches,
                              &rect, levels);
    for (uint32_t level = 0; level < levels && level < MAX_LEVEL_COUNT; ++level)
        texture->texture->UnlockRect(0, level);
    // Given in texels of level 0, after widening to whole blocks.
    const PlatD3dRect dirty = {rect.x0, rect.y0, rect.x1, rect.y1};
    texture->texture->AddDirtyRect(&dirty);
    return DDI_STATUS_OK;
}

// Counts one surface without any smaller levels. A format not listed counts as 0 bytes.
uint32_t IDx9::IDxSurfaceBytes(const PlatD3dSurfaceDesc& desc) {
    uint32_t bits = 0;
    switch (desc.format) {
    case PLAT_D3DFMT_R8G8B8:
        bits = 24;
        break;
    case PLAT_D3DFMT_A8R8G8B8:
    case PLAT_D3DFMT_X8R8G8B8:
    case PLAT_D3DFMT_G16R16:
    case PLAT_D3DFMT_V16U16:
        bits = 32;
        break;
    case PLAT_D3DFMT_R5G6B5:
    case PLAT_D3DFMT_X1R5G5B5:
    case PLAT_D3DFMT_A1R5G5B5:
    case PLAT_D3DFMT_A4R4G4B4:
    case PLAT_D3DFMT_A8R3G3B2:
    case PLAT_D3DFMT_X4R4G4B4:
    case PLAT_D3DFMT_A8P8:
    case PLAT_D3DFMT_V8U8:
        bits = 16;
        break;
    case PLAT_D3DFMT_R3G3B2:
    case PLAT_D3DFMT_A8:
    case PLAT_D3DFMT_DXT2:
    case PLAT_D3DFMT_DXT3:
    case PLAT_D3DFMT_DXT4:
    case PLAT_D3DFMT_DXT5:
        bits = 8;
        break;
    case PLAT_D3DFMT_DXT1:
        bits = 4;
        break;
    default:
        break;
    }
    // 640 x 480 at 32 bits gives 1228800 bytes, and 256 x 256 DXT1 at 4 bits gives 32768. The
    // product is formed in 64 bits because the count in bits can pass 32 bits before the division.
    return (uint32_t)((uint64_t)bits * desc.width * desc.height / 8);
}
