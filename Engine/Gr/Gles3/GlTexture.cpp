// GlTexture.cpp: the GL texture of each DDI texture id: format choice from a fixed table, immutable storage
// and upload, the CPU copy that partial updates write into, touches and stage binding with the frame's memory
// count, render targets with depth textures shared by size, the detail setting's estimate, and release.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Gles3/Gles3Local.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace IGles3;

namespace {

// Flags of a table row. The first switches size arithmetic and upload to 4 x 4 blocks; the second
// admits the format to texSupportedRenderTargets.
constexpr uint32_t FORMAT_COMPRESSED = 0x2, FORMAT_RENDER_TARGET = 0x4;
// Texture flags the back end reads: start one level finer than the quality; made early after a reset.
constexpr uint32_t TEXTURE_LOD_FINER = 0x8, TEXTURE_PRELOAD = 0x200;
// An error code can never be a real internal format, so it marks rows GL is not asked to hold.
// IGlTextureSetupFormats leaves them out of both masks, and ChooseFormat then passes them over.
constexpr GLenum UNSUPPORTED = GL_INVALID_ENUM;

// The three GL enums are the ones storage and upload calls take. Bits are per texel, also for
// block formats: 4 bits over 16 texels make an 8-byte block.
struct FormatRow {
    GLenum internalFormat, format, type;
    uint32_t bits, flags;
};
// The row index is the format number the core uses and the bit number in the support masks. Rows
// therefore cannot be reordered, and the 32-bit masks limit the table to 32 of them.
constexpr FormatRow FORMATS[] = {
    {UNSUPPORTED, 0, 0, 32, FORMAT_RENDER_TARGET},                                           // 0 ARGB 8888
    {UNSUPPORTED, 0, 0, 32, FORMAT_RENDER_TARGET},                                           // 1 XRGB 8888
    {UNSUPPORTED, 0, 0, 16, FORMAT_RENDER_TARGET},                                           // 2 ARGB 4444
    {UNSUPPORTED, 0, 0, 16, FORMAT_RENDER_TARGET},                                           // 3 ARGB 1555
    {UNSUPPORTED, 0, 0, 24, FORMAT_RENDER_TARGET},                                           // 4 RGB 888
    {UNSUPPORTED, 0, 0, 16, FORMAT_RENDER_TARGET},                                           // 5 RGB 565
    {UNSUPPORTED, 0, 0, 16, FORMAT_RENDER_TARGET},                                           // 6 RGB 555
    {GL_R32F, GL_RED, GL_FLOAT, 32, 0},                                                      // 7 R 32F
    {UNSUPPORTED, 0, 0, 16, 0},                                                              // 8 AL 88
    {UNSUPPORTED, 0, 0, 8, 0},                                                               // 9 AL 44
    {UNSUPPORTED, 0, 0, 8, 0},                                                               // 10 AL 8
    {UNSUPPORTED, 0, 0, 8, 0},                                                               // 11 L 8
    {UNSUPPORTED, 0, 0, 8, 0},                                                               // 12 A 8
    {UNSUPPORTED, 0, 0, 8, 0},                                                               // 13 P 8
    {UNSUPPORTED, 0, 0, 16, 0},                                                              // 14 VU 88
    {UNSUPPORTED, 0, 0, 4, FORMAT_COMPRESSED},                                               // 15 DXT1
    {UNSUPPORTED, 0, 0, 8, FORMAT_COMPRESSED},                                               // 16 DXT2
    {UNSUPPORTED, 0, 0, 8, FORMAT_COMPRESSED},                                               // 17 DXT3
    {UNSUPPORTED, 0, 0, 8, FORMAT_COMPRESSED},                                               // 18 DXT4
    {UNSUPPORTED, 0, 0, 8, FORMAT_COMPRESSED},                                               // 19 DXT5
    {UNSUPPORTED, 0, 0, 4, FORMAT_COMPRESSED},                                               // 20 DXTA
    {UNSUPPORTED, 0, 0, 8, FORMAT_COMPRESSED},                                               // 21 DXTL
    {UNSUPPORTED, 0, 0, 8, FORMAT_COMPRESSED},                                               // 22 DXTN
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 32, FORMAT_RENDER_TARGET}, // 23 INTZ
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 32, FORMAT_RENDER_TARGET},                         // 24 ABGR 8888
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 24, FORMAT_RENDER_TARGET},                           // 25 BGR 888
    {GL_RG8_SNORM, GL_RG, GL_BYTE, 16, 0},                                                   // 26 UV 88
};
// Catches a row added or dropped, though not two rows swapped. GR_FORMATS, one past the last row,
// also serves as the m_format of a texture for which no format was found.
static_assert(sizeof(FORMATS) / sizeof(FORMATS[0]) == GR_FORMATS);

// The stand-in of a texture no supported format was offered for: 4 x 4 transparent texels of ABGR 8888.
constexpr uint32_t PLACEHOLDER_FORMAT = 24, PLACEHOLDER_SIDE = 4;

// Reads the record's own flags. IGlTextureCreate clears this one for a placeholder, which is then
// no longer treated as a target anywhere here.
bool IsRenderTarget(const GlTexture* texture) {
    return (texture->flags & DDI_TEXTURE_RENDER_TARGET) != 0;
}

// A texture without a usable format has m_format equal to GR_FORMATS, which would index past the
// table; it gets the row its placeholder was stored in.
const FormatRow& RowOf(const GlTexture* texture) {
    return FORMATS[texture->m_format < GR_FORMATS ? texture->m_format : PLACEHOLDER_FORMAT];
}

GLenum TargetOf(uint32_t type) {
    return type == DDI_TEXTURE_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

// Mip sides halve but never drop below one texel: a 16 x 4 texture at level 3 is 2 x 1, although 4
// >> 3 is 0.
uint32_t Side(uint32_t side, uint32_t level) {
    return std::max(side >> level, 1u);
}

// Bytes of one row and of one level of a format at a size (block formats by whole 4 x 4 blocks).
uint32_t RowBytes(const FormatRow& row, uint32_t width) {
    // Widths round up to whole blocks. A DXT1 row 10 texels wide takes 3 blocks, 3 * 4 * 16 / 8 =
    // 24 bytes; a BGR 888 row of 5 texels takes 15 bytes with no padding.
    const uint32_t block = (row.flags & FORMAT_COMPRESSED) ? 4 : 1;
    return std::max((width + block - 1) / block, 1u) * row.bits * block * block / 8;
}
// Rows are counted in blocks as well: DXT1 at 10 x 6 is two block rows of 24 bytes, 48 in all.
uint32_t LevelBytes(const FormatRow& row, uint32_t width, uint32_t height) {
    const uint32_t block = (row.flags & FORMAT_COMPRESSED) ? 4 : 1;
    return RowBytes(row, width) * std::max((height + block - 1) / block, 1u);
}

// An estimate for the memory count, not the size of the GL storage, which has every level whatever
// lod says. At 256 x 256 and 32 bits with mips, lod 0 gives 349525 bytes and lod 1 gives 87381.
uint32_t MemBytes(const GlTexture* texture, uint32_t lod) {
    const uint32_t level = texture->levels > 1 ? lod : 0;
    // Computed in 64 bits and capped on return, so a large texture gives the highest count rather
    // than a small wrapped one. The 4/3 stands for the sum of a full mip chain, 1 + 1/4 + 1/16 and
    // so on.
    uint64_t bytes = (uint64_t)Side(texture->dims.width, level) * Side(texture->dims.height, level) *
                     texture->bitCount / 8;
    if (texture->levels > 1) bytes = bytes * 4 / 3;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)bytes;
}

// The array is indexed directly by texture id, and a null entry means no record. New entries are
// cleared explicitly because Find and IGlTextureCreate trust that meaning. It only grows here.
void GrowTexArray(CContext* context, uint32_t count) {
    const unsigned old = context->texArray.Count();
    if (count <= old) return;
    context->texArray.SetCount(count);
    memset(context->texArray.Ptr() + old, 0, (count - old) * sizeof(GlTexture*));
}

// Looks up without creating; an id past the end of the array is simply unknown.
GlTexture* Find(CContext* context, uint32_t textureId) {
    return textureId < context->texArray.Count() ? context->texArray[textureId] : nullptr;
}

// Growing first makes the index valid. The id must be a real one: textureId + 1 would wrap to 0
// for the highest 32-bit value.
GlTexture* FindOrCreate(CContext* context, uint32_t textureId) {
    GrowTexArray(context, textureId + 1);
    GlTexture* texture = context->texArray[textureId];
    return texture ? texture : IGlTextureCreate(context, textureId);
}

// Creation and updates bind their texture on the active unit; the unit gets back what the stage cache says
// it holds, so that the draw code's skipping of unchanged stages stays right.
void RestoreActiveUnit(CContext* context, GLenum target) {
    // The held texture may be of another type than the target just used, so the target is emptied
    // first and the stage's texture is then bound to its own target. A stage past stageCount, or
    // one without a texture, leaves that target empty.
    const uint32_t unit = context->activeUnit;
    const GlTexture* held = unit < context->stageCount && context->stageIds[unit] != DDI_INVALID_ID
                                ? Find(context, context->stageIds[unit])
                                : nullptr;
    g_glApi.glBindTexture(target, 0);
    if (held && held->name) IGlTextureBindUnit(context, unit, held->m_type, held->name);
}

// Takes the first of the core's candidates that the support mask admits, so the core's order is
// the order of preference. If 15 is offered before 24, 15 is skipped because its row is
// unsupported, and 24 is taken.
void ChooseFormat(CContext* context, GlTexture* texture) {
    const bool target = IsRenderTarget(texture);
    uint32_t format = 0, bits = 0;
    for (uint32_t attempt = 0; g_services.textureGetFormat(texture->m_textureId, attempt, &format, &bits);
         ++attempt) {
        // Ends the search, and also keeps the shift of the 32-bit mask below within range.
        // m_format then keeps the GR_FORMATS it was given at creation.
        if (format >= GR_FORMATS) break;
        // Render targets pass over 16-bit candidates even where the mask would admit them.
        if (target && bits == 16) continue;
        const uint32_t mask = target ? context->texSupportedRenderTargets : context->texSupportedFormats;
        if (mask >> format & 1) {
            texture->m_format = format;
            texture->bitCount = bits;
            return;
        }
    }
}

// Immutable storage for the texture; false (the texture left without a name) when GL refuses it.
bool AllocateStorage(CContext* context, GlTexture* texture, uint32_t width, uint32_t height) {
    const GLenum target = TargetOf(texture->m_type);
    // Clears an error left by earlier calls, so that the one read after glTexStorage2D belongs to
    // this texture.
    g_glApi.glGetError();
    g_glApi.glGenTextures(1, &texture->name);
    g_glApi.glBindTexture(target, texture->name);
    g_glApi.glTexStorage2D(target, (GLsizei)texture->levels, RowOf(texture).internalFormat, (GLsizei)width,
                           (GLsizei)height);
    const GLenum error = g_glApi.glGetError();
    // On success the texture stays bound on the active unit, which the upload that follows depends
    // on. IGlTextureCreate restores the unit afterwards.
    if (error == GL_NO_ERROR) return true;
    LogMsg(LOG_ERROR, "IGlTextureCreate: storage of texture %u (%u x %u, %u levels) refused, error 0x%04x",
           texture->m_textureId, width, height, texture->levels, (unsigned)error);
    RestoreActiveUnit(context, target);
    g_glApi.glDeleteTextures(1, &texture->name);
    // A zero name marks a record without GL storage: stages do not bind it, partial updates ignore
    // it, and IGlTextureSetupFormats tries it again.
    texture->name = 0;
    return false;
}

// Fills one whole level of the texture currently bound on the active unit. Data must be tightly
// packed, matching RowBytes and an unpack alignment of 1. Storage is immutable, so only the
// sub-image calls can fill it.
void UploadLevel(const GlTexture* texture, uint32_t face, uint32_t level, const void* data) {
    const FormatRow& row = RowOf(texture);
    // The six cube face targets have consecutive values, so face 0 to 5 is added to the first.
    const GLenum target =
        texture->m_type == DDI_TEXTURE_CUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    const uint32_t width = Side(texture->dims.width, level), height = Side(texture->dims.height, level);
    if (row.flags & FORMAT_COMPRESSED)
        g_glApi.glCompressedTexSubImage2D(target, (GLint)level, 0, 0, (GLsizei)width, (GLsizei)height,
                                          row.internalFormat, (GLsizei)LevelBytes(row, width, height), data);
    else
        g_glApi.glTexSubImage2D(target, (GLint)level, 0, 0, (GLsizei)width, (GLsizei)height, row.format,
                                row.type, data);
}

// Fetches each level from the core into a CPU buffer and passes it on to GL. A 2D texture without
// the transfer flag keeps the buffer for IGlTextureUpdateRect; for others it is scratch memory.
void Upload(GlTexture* texture) {
    const FormatRow& row = RowOf(texture);
    const bool keep = texture->m_type == DDI_TEXTURE_2D && !(texture->flags & DDI_TEXTURE_TRANSFER_DEVICE);
    uint64_t total = 0;
    for (uint32_t level = 0; level < texture->levels; ++level)
        total += LevelBytes(row, Side(texture->dims.width, level), Side(texture->dims.height, level));
    // A kept copy needs room for all levels one after another, while scratch space needs only
    // level 0, the largest. A 4 x 4 texture of 32 bits with three levels takes 64 + 16 + 4 = 84
    // bytes kept, or 64 as scratch.
    uint8_t* buffer =
        (uint8_t*)MEM_ALLOC(keep ? total : LevelBytes(row, texture->dims.width, texture->dims.height));
    const uint32_t faces = texture->m_type == DDI_TEXTURE_CUBE ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face) {
        uint8_t* data = buffer;
        for (uint32_t level = 0; level < texture->levels; ++level) {
            const uint32_t width = Side(texture->dims.width, level),
                           height = Side(texture->dims.height, level);
            if (texture->m_type == DDI_TEXTURE_CUBE)
                g_services.textureCubeBlt(texture->m_textureId, face, data, texture->m_format,
                                          RowBytes(row, width), level);
            else
                g_services.textureBlt(texture->m_textureId, data, texture->m_format, RowBytes(row, width),
                                      level);
            UploadLevel(texture, face, level, data);
            // Advancing only for a kept copy lays the levels end to end, the layout
            // IGlTextureUpdateRect walks again. Otherwise each level overwrites the previous one,
            // which GL has already read by the time the upload call returns.
            if (keep) data += LevelBytes(row, width, height);
        }
    }
    // Ownership passes to the record, and IGlTextureDestroy frees the buffer.
    if (keep)
        texture->m_buffer = buffer;
    else
        MemFree(buffer);
    // Comes last because the blits above still need the core's bits.
    if (texture->flags & DDI_TEXTURE_TRANSFER_DEVICE) g_services.textureReleaseBits(texture->m_textureId);
}

// Relies on the caller having set dims to 4 x 4 for the moment, since UploadLevel takes its size
// from the record. Zero bytes mean black with zero alpha.
void UploadPlaceholder(GlTexture* texture) {
    const uint8_t clear[PLACEHOLDER_SIDE * PLACEHOLDER_SIDE * 4] = {};
    const uint32_t faces = texture->m_type == DDI_TEXTURE_CUBE ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face) UploadLevel(texture, face, 0, clear);
}

// Counts a texture's memory at most once per frame, however often it is touched. Within a frame
// the smallest metric wins: touches with 5 and then 2 leave 2. A null metric leaves the stored one
// alone.
void MarkUsed(CContext* context, GlTexture* texture, const float* metric) {
    if (texture->lastUsedFrame == context->frameCount) {
        if (metric) texture->metric = std::min(texture->metric, *metric);
    } else {
        texture->lastUsedFrame = context->frameCount;
        context->frameResourceBytes += texture->memBytes;
        if (metric) texture->metric = *metric;
    }
    // Moving the record to the tail keeps the list in order of use, with the textures longest
    // unused at the head.
    context->textures.Unlink(texture);
    context->textures.LinkTail(texture);
}

// Skips the GL call when the unit is already active. This holds only as long as the active unit is
// changed through here or activeUnit is kept in step.
void ActivateUnit(CContext* context, uint32_t unit) {
    if (unit == context->activeUnit) return;
    g_glApi.glActiveTexture(GL_TEXTURE0 + unit);
    context->activeUnit = unit;
}

// Stage numbers double as texture unit numbers. Invalidating the id makes the next
// IGlTextureSetStages bind again even if it asks for the texture that was here before.
void ClearStage(CContext* context, uint32_t stage) {
    ActivateUnit(context, stage);
    g_glApi.glBindTexture(GL_TEXTURE_2D, 0);
    context->stageIds[stage] = DDI_INVALID_ID;
}

// Targets of exactly the same width and height share one depth texture, counted by reference. Its
// contents are therefore shared too: what one target draws into it, another of that size finds
// there.
GlDepthTexture* AcquireDepth(CContext* context, uint32_t width, uint32_t height) {
    for (unsigned i = 0; i < context->depthTextures.Count(); ++i) {
        GlDepthTexture* depth = context->depthTextures[i];
        if (depth->width == width && depth->height == height) {
            ++depth->m_refCount;
            return depth;
        }
    }
    GlDepthTexture* depth = (GlDepthTexture*)MEM_ALLOC_ZERO(sizeof(GlDepthTexture));
    depth->width = width;
    depth->height = height;
    depth->m_refCount = 1;
    g_glApi.glGenTextures(1, &depth->name);
    g_glApi.glBindTexture(GL_TEXTURE_2D, depth->name);
    g_glApi.glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH24_STENCIL8, (GLsizei)width, (GLsizei)height);
    // The new texture was bound on whatever unit was active, so that unit has to get its stage's
    // texture back.
    RestoreActiveUnit(context, GL_TEXTURE_2D);
    context->depthTextures.Add(depth);
    return depth;
}

void ReleaseDepth(CContext* context, GlDepthTexture* depth) {
    if (!depth->m_refCount) ASSERT_TEXT("m_refCount.count");
    // Other targets of this size still use the texture; only the last release deletes it.
    if (--depth->m_refCount) return;
    g_glApi.glDeleteTextures(1, &depth->name);
    for (unsigned i = 0; i < context->depthTextures.Count(); ++i) {
        if (context->depthTextures[i] != depth) continue;
        // The last entry fills the gap, so the order of the array changes. That is harmless
        // because AcquireDepth searches by size, and the loop stops here as the count has just
        // changed.
        context->depthTextures[i] = *context->depthTextures.Top();
        context->depthTextures.Trim(context->depthTextures.Count() - 1);
        break;
    }
    MemFree(depth);
}

} // namespace

// ---- Records ------------------------------------------------------------------------------------------

GlTexture* IGles3::IGlTextureCreate(CContext* context, uint32_t textureId) {
    // Builds the record, picks a format, makes storage and fills it. It always returns a record,
    // even if GL refused the storage; callers have to test name before binding.
    if (Find(context, textureId)) ASSERT_TEXT("!context->texArray[textureId]");
    GrowTexArray(context, textureId + 1);
    GlTexture* texture = new (MEM_ALLOC_ZERO(sizeof(GlTexture))) GlTexture;
    texture->context = context;
    // With infinity as the start, the first metric given in the creating frame wins the minimum in
    // MarkUsed.
    texture->metric = std::numeric_limits<float>::infinity();
    // Stays in place if ChooseFormat finds nothing, and is the test for the placeholder path below
    // and in IGlTextureUpdateRect.
    texture->m_format = GR_FORMATS;
    texture->lastUsedFrame = context->frameCount;
    texture->m_textureId = textureId;
    texture->m_type = g_services.textureGetType(textureId);
    g_services.textureGetDesc(textureId, &texture->dims, &texture->levels, &texture->flags);
    ChooseFormat(context, texture);
    if (texture->m_format == GR_FORMATS) {
        // Why: a texture none of whose candidates GL can hold is drawn as a transparent stand-in, as on the
        // other back end, rather than ending the process over the core's format list.
        LogMsg(LOG_ERROR,
               "IGlTextureCreate: texture %u offers no format GL ES 3 takes; a 4 x 4 placeholder "
               "is drawn instead",
               textureId);
        texture->flags &= ~DDI_TEXTURE_RENDER_TARGET;
        // Storage and upload take levels and size from the record, so it describes the placeholder
        // while they run. The real values are put back afterwards, and IGlTextureGetDims reports
        // the size the core knows.
        const GrImageDims dims = texture->dims;
        const uint32_t levels = texture->levels;
        texture->dims = {PLACEHOLDER_SIDE, PLACEHOLDER_SIDE};
        texture->levels = 1;
        if (AllocateStorage(context, texture, PLACEHOLDER_SIDE, PLACEHOLDER_SIDE)) UploadPlaceholder(texture);
        texture->dims = dims;
        texture->levels = levels;
    } else {
        if (IsRenderTarget(texture) && !(context->texSupportedRenderTargets >> texture->m_format & 1))
            ASSERT_TEXT("context->texSupportedRenderTargets & (1 << m_format)");
        // Render targets get storage but no upload, as their contents come from drawing.
        if (AllocateStorage(context, texture, texture->dims.width, texture->dims.height) &&
            !IsRenderTarget(texture))
            Upload(texture);
    }
    // When storage was refused, AllocateStorage has already restored the unit.
    if (texture->name) RestoreActiveUnit(context, TargetOf(texture->m_type));
    texture->memBytes = MemBytes(texture, texture->lod);
    // Entered only once finished, so until then Find does not return a half-built record for this
    // id.
    context->texArray[textureId] = texture;
    context->textures.LinkTail(texture);
    g_services.idMarkCreated(context->contextIndex, DDI_TEXTURE, textureId);
    return texture;
}

// Undoes creation: the id's slot, stage entries, GL name, CPU copy, depth reference and list link
// all go before the memory does. The pointer is invalid afterwards.
void IGles3::IGlTextureDestroy(GlTexture* texture) {
    CContext* context = texture->context;
    if (Find(context, texture->m_textureId) != texture)
        ASSERT_TEXT("this == m_context->texArray[m_textureId]");
    // Frees the slot for a later IGlTextureCreate of the same id, which asserts that it is empty.
    context->texArray[texture->m_textureId] = nullptr;
    if (texture->lod > context->quality && context->overReducedCount) --context->overReducedCount;
    // Why: GL unbinds a deleted texture from every unit; the stage cache must not claim it any longer.
    for (uint32_t stage = 0; stage < context->stageCount; ++stage)
        if (context->stageIds[stage] == texture->m_textureId) context->stageIds[stage] = DDI_INVALID_ID;
    if (texture->name) g_glApi.glDeleteTextures(1, &texture->name);
    MemFree(texture->m_buffer);
    if (texture->depth) ReleaseDepth(context, texture->depth);
    context->textures.Unlink(texture);
    // The record was built by placement new in memory from MEM_ALLOC_ZERO, so destructor and
    // release are two separate steps.
    texture->~GlTexture();
    MemFree(texture);
}

// Rebuilds the support masks from the table, then makes again the textures that have no GL name.
// The masks must be complete first, since creation chooses formats by them.
void IGles3::IGlTextureSetupFormats(CContext* context) {
    context->texSupportedFormats = context->texSupportedRenderTargets = 0;
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        if (FORMATS[format].internalFormat == UNSUPPORTED) continue;
        context->texSupportedFormats |= 1u << format;
        if (FORMATS[format].flags & FORMAT_RENDER_TARGET) context->texSupportedRenderTargets |= 1u << format;
    }
    // Why: rows are uploaded tight (a BGR 888 row of one texel is 3 bytes), not padded to four.
    g_glApi.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Collected before anything is changed, because destroying and creating alters the very list
    // being walked.
    TArray<GlTexture*> lost;
    for (GlTexture* texture = context->textures.Head(); texture; texture = context->textures.Next(texture))
        if (!texture->name) lost.Add(texture);
    // Render targets come first, then textures flagged for preloading, then larger before smaller.
    // The sort is stable, so equals keep their order in the list.
    std::stable_sort(lost.Ptr(), lost.Term(), [](const GlTexture* a, const GlTexture* b) {
        if (IsRenderTarget(a) != IsRenderTarget(b)) return IsRenderTarget(a);
        const bool aPreload = (a->flags & TEXTURE_PRELOAD) != 0, bPreload = (b->flags & TEXTURE_PRELOAD) != 0;
        if (aPreload != bPreload) return aPreload;
        return a->memBytes > b->memBytes;
    });
    for (unsigned i = 0; i < lost.Count(); ++i) {
        // Read before the destroy call, which frees the record. The id stays the same while the
        // record behind it is new, so older GlTexture pointers must not be kept across this
        // function.
        const uint32_t id = lost[i]->m_textureId;
        IGlTextureDestroy(lost[i]);
        IGlTextureCreate(context, id);
    }
}

// ---- Touch and stages ---------------------------------------------------------------------------------

uint32_t IGles3::IGlTextureTouch(CContext* context, const DdiCmdTouchTextures& cmd) {
    // Why: the words are read only as far as the record reaches, whatever its count says.
    const uint32_t words = std::min(cmd.count, (cmd.bytes - (uint32_t)sizeof(cmd)) / 4);
    // Grown once for the highest id the words can name, so the lookups below need not grow it step
    // by step: 3 words cover ids 0 to 95.
    GrowTexArray(context, words * 32 + 1);
    // Each set bit names a texture: bit 3 of word 1 is id 35. Clearing the lowest set bit each
    // round visits only the bits that are set. A texture not yet known is created here.
    for (uint32_t word = 0; word < words; ++word)
        for (uint32_t bits = cmd.words[word]; bits; bits &= bits - 1)
            MarkUsed(context, FindOrCreate(context, word * 32 + (uint32_t)__builtin_ctz(bits)), nullptr);
    return DDI_STATUS_OK;
}

// Leaves the given unit active and does not touch stageIds, so a caller that assigns a stage
// records the id itself.
void IGles3::IGlTextureBindUnit(CContext* context, uint32_t unit, uint32_t type, GLuint name) {
    ActivateUnit(context, unit);
    switch (type) {
    case DDI_TEXTURE_2D:
        g_glApi.glBindTexture(GL_TEXTURE_2D, name);
        break;
    case 1:
        g_glApi.glBindTexture(GL_TEXTURE_3D, name);
        break;
    case DDI_TEXTURE_CUBE:
        g_glApi.glBindTexture(GL_TEXTURE_CUBE_MAP, name);
        break;
    default:
        ASSERT_NO_CASE(type);
    }
}

// Brings the units to the given list with as few binds as possible. With {5, 6, 9} bound and {5,
// 7} asked for, stage 2 is cleared, stage 1 gets 7 and stage 0 is left alone.
void IGles3::IGlTextureSetStages(CContext* context, uint32_t count, const uint32_t* textureIds,
                                 float metric) {
    if (count > SHADER_MAX_STAGES) ASSERT_TEXT("samplerCount <= SHADER_MAX_STAGES");
    // Entries past stageCount are leftovers, so they are reset before being compared with
    // anything.
    for (uint32_t stage = context->stageCount; stage < count; ++stage)
        context->stageIds[stage] = DDI_INVALID_ID;
    const uint32_t cached = std::max(context->stageCount, count);
    for (uint32_t stage = 0; stage < cached; ++stage) {
        // The first test also guards the second: textureIds has only count entries.
        const bool clear = stage >= count || textureIds[stage] == DDI_INVALID_ID;
        if (clear && context->stageIds[stage] != DDI_INVALID_ID) ClearStage(context, stage);
    }
    // Set before the binding loop because creating a texture there calls RestoreActiveUnit, which
    // looks only at stages below stageCount. It does not shrink here; only unbinding or releasing
    // everything returns it to 0.
    context->stageCount = cached;
    for (uint32_t stage = count; stage-- > 0;) {
        const uint32_t id = textureIds[stage];
        // An unchanged stage is skipped entirely, including MarkUsed. Stages wanted empty end here
        // too, as they were invalidated above.
        if (id == context->stageIds[stage]) continue;
        if (id == DDI_INVALID_ID) ASSERT_TEXT("textureId[index] != DDI_INVALID_ID");
        GlTexture* texture = FindOrCreate(context, id);
        MarkUsed(context, texture, &metric);
        context->stageIds[stage] = id;
        if (texture->name) IGlTextureBindUnit(context, stage, texture->m_type, texture->name);
    }
}

// Clears occupied stages only, then forgets the count; the next IGlTextureSetStages initialises
// its entries anew.
void IGles3::IGlTextureUnbindStages(CContext* context) {
    for (uint32_t stage = context->stageCount; stage-- > 0;)
        if (context->stageIds[stage] != DDI_INVALID_ID) ClearStage(context, stage);
    context->stageCount = 0;
}

// Never creates a texture: for an unknown id it returns 0 and leaves dims unwritten.
uint32_t IGles3::IGlTextureGetDims(CContext* context, uint32_t textureId, GrImageDims* dims) {
    const GlTexture* texture = Find(context, textureId);
    if (!texture) return 0;
    *dims = texture->dims;
    return 1;
}

// ---- Render targets -----------------------------------------------------------------------------------

uint32_t IGles3::IGlTextureGetRenderTarget(CContext* context, uint32_t textureId, bool readBack,
                                           bool requireRenderTarget, uint32_t* format, GrImageDims* dims,
                                           GLuint* textureName, GLuint* depthName) {
    // Creates the texture if needed. Format, size and a zero name are written before the first
    // refusal, so these three are defined on every return; depthName is written only on success.
    GlTexture* texture = FindOrCreate(context, textureId);
    *format = texture->m_format;
    *dims = texture->dims;
    *textureName = 0;
    if (requireRenderTarget && !IsRenderTarget(texture)) return DDI_STATUS_NOT_POSSIBLE;
    if (texture->m_type != DDI_TEXTURE_2D) ASSERT_TEXT("m_type == DDI_TEXTURE_2D");
    if (!texture->name) return 8;
    // A render target is refused for reading back, while an ordinary 2D texture passes.
    if (readBack && IsRenderTarget(texture)) return DDI_STATUS_NOT_POSSIBLE;
    *textureName = texture->name;
    // Depth is attached the first time it is asked for and stays until the texture is destroyed. A
    // texture that is not a render target reports depth name 0.
    if (depthName) {
        if (IsRenderTarget(texture) && !texture->depth)
            texture->depth = AcquireDepth(context, texture->dims.width, texture->dims.height);
        *depthName = texture->depth ? texture->depth->name : 0;
    }
    return DDI_STATUS_OK;
}

// ---- Release and the detail setting -------------------------------------------------------------------

uint32_t IGles3::IGlTextureRelease(CContext* context, uint32_t textureId) {
    // Releasing an unknown id succeeds, so a repeated release does no harm. The current device
    // render target must not be released.
    GlTexture* texture = Find(context, textureId);
    if (!texture) return DDI_STATUS_OK;
    if (textureId == context->devRenderTarget) ASSERT_TEXT("textureId != IGlDeviceGetRenderTarget(context)");
    IGlTextureDestroy(texture);
    if (Find(context, textureId)) ASSERT_TEXT("!context->texArray[textureId]");
    return DDI_STATUS_OK;
}

void IGles3::IGlTextureReleaseAll(CContext* context, bool all) {
    // With all false nothing is released. Otherwise each destroy unlinks the head, which ends the
    // loop, and the array is cleared only afterwards because IGlTextureDestroy checks its slot
    // there.
    if (!all) return;
    while (GlTexture* texture = context->textures.Head()) IGlTextureDestroy(texture);
    context->texArray.Clear();
    context->stageCount = 0;
}

// Recomputes lod and the memory estimate of the existing textures. GL storage stays as it is, with
// its full set of levels.
void IGles3::IGlTextureSetQuality(CContext* context, uint32_t quality) {
    if (quality == context->quality) return;
    context->quality = quality;
    uint32_t reduced = 0;
    for (GlTexture* texture = context->textures.Head(); texture; texture = context->textures.Next(texture)) {
        // The quality is the number of fine levels left out: at quality 2 a flagged texture gets
        // 1. The test for zero keeps quality - 1 from wrapping.
        const uint32_t lod = (texture->flags & TEXTURE_LOD_FINER) && quality > 0 ? quality - 1 : quality;
        // No texture can start past its coarsest level, so one with 3 levels stops at 2 and one
        // with a single level stays at 0.
        texture->lod = std::min(lod, texture->levels ? texture->levels - 1 : 0);
        texture->memBytes = MemBytes(texture, texture->lod);
        reduced += texture->lod > quality;
    }
    // Why: counted from the textures themselves; decrementing a count just zeroed would wrap.
    context->overReducedCount = reduced;
}

// ---- Partial updates ----------------------------------------------------------------------------------

uint32_t IGles3::IGlTextureUpdateRect(CContext* context, const DdiCmdUpdateTextureRect& cmd) {
    // The core writes the changed rectangle into the CPU copy for each level, and the same areas
    // then go from the copy to GL. An unknown texture is not created: its first use uploads the
    // current contents anyway.
    GlTexture* texture = Find(context, cmd.textureId);
    // Why: the placeholder of a texture without a usable format keeps no copy to write into.
    if (!texture || !texture->name || texture->m_format == GR_FORMATS) return DDI_STATUS_OK;
    if (context->devSurface == EGL_NO_SURFACE) return DDI_STATUS_NO_ADAPTER;
    if (!texture->m_buffer) ASSERT_TEXT("m_buffer");
    if (texture->m_type != DDI_TEXTURE_2D) ASSERT_TEXT("m_type == DDI_TEXTURE_2D");
    const FormatRow& row = RowOf(texture);
    if (row.flags & FORMAT_COMPRESSED) ASSERT_TEXT("!(format.flags & FORMAT_COMPRESSED)");
    // Clipped to the texture, with x1 and y1 exclusive. A rectangle that is empty or wholly
    // outside ends up with x0 >= x1 or y0 >= y1 and returns below.
    const GrPixelRect rect = {std::max(cmd.x0, 0), std::max(cmd.y0, 0),
                              std::min(cmd.x1, (int32_t)texture->dims.width),
                              std::min(cmd.y1, (int32_t)texture->dims.height)};
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return DDI_STATUS_OK;
    constexpr uint32_t MAX_LEVELS = 32;
    // Bounds the two arrays; halving a 32-bit size cannot yield more than 32 levels.
    const uint32_t levels = std::min(texture->levels, MAX_LEVELS);
    void* bits[MAX_LEVELS] = {};
    uint32_t pitches[MAX_LEVELS] = {};
    uint8_t* data = texture->m_buffer;
    // Repeats the layout Upload used, tight levels end to end, so both must change together.
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t width = Side(texture->dims.width, level), height = Side(texture->dims.height, level);
        bits[level] = data;
        pitches[level] = RowBytes(row, width);
        data += LevelBytes(row, width, height);
    }
    const GrPixel origin = {rect.x0, rect.y0};
    g_services.textureBltRect(texture->m_textureId, bits, texture->m_format, &origin, &texture->dims, pitches,
                              &rect, levels);
    g_glApi.glBindTexture(GL_TEXTURE_2D, texture->name);
    // Whole bytes, since block formats were ruled out above and the supported rows have 16, 24 or
    // 32 bits.
    const uint32_t bytesPerTexel = row.bits / 8;
    for (uint32_t level = 0; level < levels; ++level) {
        // Why: a coarse texel covers 2^level fine ones; every coarse texel the rectangle touches changes, so
        // the range runs from x0 >> level up to x1 / 2^level rounded up (likewise y).
        const uint32_t width = Side(texture->dims.width, level), height = Side(texture->dims.height, level);
        const uint32_t x0 = (uint32_t)rect.x0 >> level, y0 = (uint32_t)rect.y0 >> level;
        // For x from 5 to 10 at level 2, x0 is 1 and x1 is (10 + 3) >> 2 = 3, so texels 1 and 2
        // are sent. The clamp matters for odd sizes: a width of 5 gives 3 at level 1, where only 2
        // texels exist.
        const uint32_t x1 = std::min(((uint32_t)rect.x1 + (1u << level) - 1) >> level, width);
        const uint32_t y1 = std::min(((uint32_t)rect.y1 + (1u << level) - 1) >> level, height);
        // The source rows are as long as the whole level while the area sent is narrower, so GL
        // must be told the distance from one row to the next.
        g_glApi.glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)width);
        g_glApi.glTexSubImage2D(GL_TEXTURE_2D, (GLint)level, (GLint)x0, (GLint)y0, (GLsizei)(x1 - x0),
                                (GLsizei)(y1 - y0), row.format, row.type,
                                (const uint8_t*)bits[level] + y0 * pitches[level] + x0 * bytesPerTexel);
    }
    // Back to 0, meaning rows as long as the upload is wide, which UploadLevel relies on.
    g_glApi.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    RestoreActiveUnit(context, GL_TEXTURE_2D);
    return DDI_STATUS_OK;
}
