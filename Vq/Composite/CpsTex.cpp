// CpsTex.cpp: part textures copied region by region into a composite model's blit textures (plainly, or
// coloured through a work copy with the part's mask), a component's blit, and the tabard and team-colour
// emblem painted into an emblem texture.
#include "Vq/Composite/CpsTex.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Vq/Composite/CpsCache.h"
#include "Vq/Composite/CpsComponent.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"

#include <algorithm>

namespace {

// Divisors indexed by resolution: 0 keeps full size, 1 halves it. Region tables and blit sizes are
// held in full-size pixels, so each use at resolution 1 has to divide by this first.
constexpr unsigned s_scaleR[CPS_TEX_RESOLUTIONS] = {1, 2};
constexpr uint32_t CPS_TEX_HALF_FLAG = 0x8;
constexpr uint32_t CPS_TEX_WORK_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
constexpr unsigned CPS_TEX_PROFESSIONS = 11;
constexpr uint32_t CPS_TEX_GUILD_COLORS = 256; // packed guild colours 0..255
// In full-size pixels; the emblem's position is worked out at full size and only then divided by
// the resolution's divisor.
constexpr unsigned CPS_TEX_EMBLEM_SIDE = 64;

// Copy modes of GrTextureCopy and blt flags of GrTextureBlt as the compositing passes them.
constexpr uint32_t CPS_TEX_COPY_PLAIN = 0, CPS_TEX_COPY_BLEND = 3, CPS_TEX_COPY_ALPHA = 4, CPS_TEX_COPY_PREPARE = 5;
constexpr uint32_t CPS_TEX_BLT_BLEND = 3;

// Indexed directly by tabard style, which is why row 0 exists although style 0 paints no pattern.
// The columns follow the argument order of GrTextureAdjustColor: brightness, contrast, hue,
// saturation, lightness.
const float s_styleValues[CPS_TEX_STYLES][5] = {
    {0, 0, 0, 0, 0},             // no style
    {0.15f, 0.6f, 0, 0, 1.0f},   {0.15f, 1.0f, 0.8f, 0.65f, 1.0f}, {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
    {0.15f, 0.9f, 0, 0.9f, 0.35f}, {0.15f, 1.0f, 3.8f, 0.8f, 0.5f}, {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f}, {0.15f, 1.0f, 0.5f, 0.8f, 0.7f}, {0.15f, 0, 0, 0, 0},
    {0.3f, 0.8f, 0, 0, 1.0f},    {0.15f, 1.0f, 5.8f, 0.7f, 0.6f}, {0.3f, 1.0f, 0, 0, 1.0f},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};

// Run by both blit paths before anything else, because they then index s_scaleR directly with
// resolution instead of going through CpsTexGetScale.
void CpsTexCheck(unsigned profession, unsigned blit, unsigned component, unsigned resolution) {
    if (blit >= MODEL_NUM_TEX_BLITIDS) ASSERT_TEXT("blitId < MODEL_NUM_TEX_BLITIDS");
    if (component >= COMPOSITE_COMPONENTS) ASSERT_TEXT("component < COMPOSITE_COMPONENTS");
    if (profession >= CPS_TEX_PROFESSIONS) ASSERT_TEXT("profession < CHAR_PROFESSIONS");
    if (resolution >= CPS_TEX_RESOLUTIONS) ASSERT_TEXT("resolution < arrsize(s_scaleR)");
}

// The model's instance texture of blit (null: none).
HGrTexture CpsTexGetTarget(HModel model, unsigned blit) {
    // Starts as null so that a lookup that stores nothing reads as "no texture". A non-null result
    // has to be closed by the caller, on early returns too.
    HGrTexture target = nullptr;
    ModelGetTexture(model, blit, &target, nullptr);
    return target;
}

// Each edge is divided separately and rounds down, the same way CpsTexRegionPlace divides region
// edges, so regions and box stay aligned: edges 10 and 21 at divisor 2 give 5 and 10. The inverted
// box of a component without regions stays inverted here, which ITextureBlit relies on to detect
// it.
GrPixelRect CpsTexScaledBounds(unsigned profession, unsigned sex, unsigned blit, unsigned component, unsigned d) {
    const GrPixelRect b = CpsTexGetRegionBounds(profession, sex, blit, component);
    return {(int32_t)((uint32_t)b.x0 / d), (int32_t)((uint32_t)b.y0 / d), (int32_t)((uint32_t)b.x1 / d),
            (int32_t)((uint32_t)b.y1 / d)};
}

// Destination position and source rectangle of region r at divisor d within bounds b (already divided).
void CpsTexRegionPlace(const ConstCompositeRect& r, unsigned d, const GrPixelRect& b, GrPixel* position,
                       GrPixelRect* source) {
    *position = {(int32_t)(r.left / d), (int32_t)(r.top / d)};
    *source = {(int32_t)(r.left / d) - b.x0, (int32_t)(r.top / d) - b.y0, (int32_t)(r.right / d) - b.x0,
               (int32_t)(r.bottom / d) - b.y0};
}

// Rounds up to a power of two and leaves exact powers alone: 64 & 63 is 0, so 64 stays 64, while
// 100 has its highest bit at position 6 and becomes 1 << 7 = 128. Zero stays zero.
unsigned CpsTexPowerOfTwo(unsigned value) {
    return (value & (value - 1)) ? 1u << (MathHighBitPos(value) + 1) : value;
}

void CpsTexAdjust(HGrTexture texture, const float values[5]) {
    GrTextureAdjustColor(texture, values[0], values[1], values[2], values[3], values[4]);
}

void CpsTexAdjust(HGrTexture texture, const ConstColorTint& tint) {
    GrTextureAdjustColor(texture, tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness);
}

// A tabard's packed colour; one out of range (server data) reads as colour 0.
ConstColorTint CpsTexGuildTint(uint32_t packed, const char* which) {
    // 255 is the last colour accepted; 256 is logged and replaced before the lookup, so
    // ConstColorGuildGetTint only gets 0..255.
    if (packed >= CPS_TEX_GUILD_COLORS) {
        LogMsg(LOG_ERROR, "CpsTexComposeEmblem: %s colour %u is out of range; colour 0 used", which, packed);
        packed = 0;
    }
    ConstColorTint tint;
    ConstColorGuildGetTint(packed, &tint);
    return tint;
}

// A new texture of fileId from the cache in mode, cloned so that it can be changed alone.
HGrTexture CpsTexCloneCached(uint32_t fileId, unsigned mode) {
    uint32_t interim = 0;
    // The handle from the cache is closed once the clone exists, and the caller closes the clone.
    // Colouring the cached texture itself would change the picture for its other users.
    HGrTexture cached = CpsCacheGetTexture(fileId, mode, &interim);
    HGrTexture clone = GrTextureClone(cached);
    HandleClose(cached);
    return clone;
}

// Copies picture (coloured by tint) into target at position through the prepare and blend copies.
void CpsTexLayer(HGrTexture target, const GrPixel* position, HGrTexture picture, const float values[5]) {
    // The order matters: the prepare copy takes the picture before it is coloured, and the blend
    // copy takes it after colouring and unpacking. The picture itself is changed, so callers pass
    // a clone of their own.
    GrTextureCopy(target, position, picture, CPS_TEX_COPY_PREPARE);
    CpsTexAdjust(picture, values);
    GrTextureUnpack(picture, 1);
    GrTextureCopy(target, position, picture, CPS_TEX_COPY_BLEND);
}

} // namespace

unsigned CpsTexGetScale(unsigned resolution) {
    if (resolution >= CPS_TEX_RESOLUTIONS) ASSERT_TEXT("resolution < arrsize(s_scaleR)");
    return s_scaleR[resolution];
}

HGrTexture CpsTexCreateBlitTexture(unsigned blit, unsigned resolution, uint32_t flags) {
    const unsigned d = CpsTexGetScale(resolution);
    const ConstCompositeDims full = ConstCompositeGetDims(blit);
    const GrImageDims dims = {full.width / d, full.height / d};
    // The half flag is added here, so callers pass the same flags for either resolution.
    if (resolution == 1) flags |= CPS_TEX_HALF_FLAG;
    return GrTextureCreateEmpty(ConstCompositeGetFormat(blit), &dims, 0, flags);
}

// Returns the smallest box around all regions of the component, in full-size pixels; x1 - x0 is
// its width. Regions spanning 0..64 and 32..128 across give 0..128. Without regions the starting
// values come back unchanged, an inverted box of (width, height, 0, 0).
GrPixelRect CpsTexGetRegionBounds(unsigned profession, unsigned sex, unsigned blit, unsigned component) {
    const ConstCompositeDims dims = ConstCompositeGetDims(blit);
    uint32_t left = dims.width, top = dims.height, right = 0, bottom = 0;
    unsigned count = 0;
    const ConstCompositeRect* rects = ConstCompositeGetRects(profession, sex, blit, component, &count);
    for (unsigned i = 0; i < count; ++i) {
        left = std::min(left, rects[i].left);
        top = std::min(top, rects[i].top);
        right = std::max(right, rects[i].right);
        bottom = std::max(bottom, rects[i].bottom);
    }
    return {(int32_t)left, (int32_t)top, (int32_t)right, (int32_t)bottom};
}

// The source picture is laid out relative to the component's box: its pixel (0, 0) is the box's
// top left corner, not that of the blit texture. A model without this blit texture is skipped
// silently, whereas ITextureBlit logs it.
void CpsTexBlit(HModel model, HGrTexture source, unsigned profession, unsigned sex, unsigned blit,
                unsigned component, unsigned resolution, uint32_t bltFlags) {
    CpsTexCheck(profession, blit, component, resolution);
    HGrTexture target = CpsTexGetTarget(model, blit);
    if (!target) return;
    const unsigned d = s_scaleR[resolution];
    const GrPixelRect b = CpsTexScaledBounds(profession, sex, blit, component, d);
    unsigned count = 0;
    const ConstCompositeRect* rects = ConstCompositeGetRects(profession, sex, blit, component, &count);
    for (unsigned i = 0; i < count; ++i) {
        GrPixel position;
        GrPixelRect rect;
        // With a region of 100..140 across, a box starting at 80 and divisor 2, the target x is 50
        // and the source spans 50 - 40 = 10 to 70 - 40 = 30.
        CpsTexRegionPlace(rects[i], d, b, &position, &rect);
        GrTextureBlt(target, &position, source, &rect, 0, bltFlags);
    }
    HandleClose(target);
}

// Colours a work texture and never the source, which stays usable for other blits. With a mask,
// the plain source is laid down first and the coloured copy is blended over it; without one, a
// coloured clone simply replaces the plain picture.
void Composite::ITextureBlit(HModel model, HGrTexture source, unsigned profession, unsigned sex, unsigned blit,
                             unsigned component, unsigned resolution, uint32_t bltFlags,
                             const CompositeColorAdjust* adjust, HGrTexture mask) {
    CpsTexCheck(profession, blit, component, resolution);
    HGrTexture target = CpsTexGetTarget(model, blit);
    if (!target) {
        LogMsg(LOG_ERROR, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blit);
        return;
    }
    const unsigned d = s_scaleR[resolution];
    const GrPixelRect b = CpsTexScaledBounds(profession, sex, blit, component, d);
    if (mask && !(b.x1 > b.x0 && b.y1 > b.y0)) {
        // Why: a component without regions has no box to lay its mask in; there is nothing to colour.
        LogMsg(LOG_ERROR, "Composite::ITextureBlit(): no valid region box for component %u of blit %u; copied plainly",
               component, blit);
        // CpsTexBlit looks up the target again for itself, so this reference is released first.
        HandleClose(target);
        CpsTexBlit(model, source, profession, sex, blit, component, resolution, bltFlags);
        return;
    }
    HGrTexture work = nullptr;
    if (mask) {
        // The work texture gets power-of-two sides, with the width raised to at least the height:
        // a 100 x 60 box gives 128 x 64, and a 30 x 60 box gives 64 x 64. The source still starts
        // at (0, 0), so the region rectangles fit unchanged.
        const unsigned w = CpsTexPowerOfTwo((unsigned)(b.x1 - b.x0)), h = CpsTexPowerOfTwo((unsigned)(b.y1 - b.y0));
        const GrImageDims dims = {std::max(w, h), h};
        work = GrTextureCreateEmpty(GR_FORMAT_DXT5, &dims, 0, CPS_TEX_WORK_FLAGS);
        // Colour first, then the mask as alpha; a plain copy made second would replace the mask.
        GrTextureCopy(work, nullptr, source, CPS_TEX_COPY_PLAIN);
        GrTextureCopy(work, nullptr, mask, CPS_TEX_COPY_ALPHA);
    } else {
        work = GrTextureClone(source);
    }
    // A null adjust leaves the work copy in its original colours.
    if (adjust) adjust->Apply(work);
    unsigned count = 0;
    const ConstCompositeRect* rects = ConstCompositeGetRects(profession, sex, blit, component, &count);
    for (unsigned i = 0; i < count; ++i) {
        GrPixel position;
        GrPixelRect rect;
        CpsTexRegionPlace(rects[i], d, b, &position, &rect);
        if (mask) {
            // The caller's flags apply to the plain layer only; the coloured layer has to come
            // second and always blends.
            GrTextureBlt(target, &position, source, &rect, 0, bltFlags);
            GrTextureBlt(target, &position, work, &rect, 0, CPS_TEX_BLT_BLEND);
        } else {
            GrTextureBlt(target, &position, work, &rect, 0, bltFlags);
        }
    }
    HandleClose(work);
    HandleClose(target);
}

// Textures go in pairs of picture and mask: 2 with 3 into the skin blit, 0 with 1 into the armor
// blit. Colouring needs both the component's mask flag and its adjustment; if either is absent,
// the picture is copied plainly.
void CompositeComponent::Blit(HModel model, unsigned profession, unsigned sex, unsigned component,
                              unsigned resolution) const {
    if (!model) ASSERT_TEXT("model");
    if (m_texture[2]) {
        if ((m_flags & COMPOSITE_COMPONENT_MASK2) && m_adjustB)
            Composite::ITextureBlit(model, m_texture[2], profession, sex, CPS_TEX_BLIT_SKIN, component, resolution, 1,
                                    m_adjustB, m_texture[3]);
        else
            CpsTexBlit(model, m_texture[2], profession, sex, CPS_TEX_BLIT_SKIN, component, resolution, 1);
    }
    if (m_texture[0]) {
        if ((m_flags & COMPOSITE_COMPONENT_MASK0) && m_adjustA)
            Composite::ITextureBlit(model, m_texture[0], profession, sex, CPS_TEX_BLIT_ARMOR, component, resolution, 0,
                                    m_adjustA, m_texture[1]);
        else
            CpsTexBlit(model, m_texture[0], profession, sex, CPS_TEX_BLIT_ARMOR, component, resolution, 0);
    }
}

// Style 0 has no values and asserts. The result points at five floats in the static table, so it
// stays valid and is not freed.
const float* CpsTexGetStyleValues(unsigned style) {
    ASSERT(style && style < CPS_TEX_STYLES);
    return s_styleValues[style];
}

namespace {
FCpsTexEmblemObserver s_cpsTexEmblemObserver;
} // namespace

void CpsTexSetEmblemObserver(FCpsTexEmblemObserver observer) {
    s_cpsTexEmblemObserver = observer;
}

// Paints from the bottom up: tinted base, trim, pattern, emblem. A team colour replaces the
// tabard's background and trim colours, while the emblem keeps its own. With a team colour and no
// tabard, only the base of shape 0 is painted.
void CpsTexComposeEmblem(HGrTexture target, unsigned resolution, const CompositeTabard* tabard,
                         uint32_t teamColorId) {
    if (s_cpsTexEmblemObserver) s_cpsTexEmblemObserver(resolution, tabard, teamColorId);
    // One of the two is required because the background colour is read from the tabard when there
    // is no team colour.
    if (!teamColorId && !tabard) ASSERT_TEXT("teamColorId || tabard");
    if (!target) ASSERT_TEXT("target");
    const unsigned d = CpsTexGetScale(resolution);
    const unsigned mode = resolution == 1 ? CPS_CACHE_HALF : CPS_CACHE_FULL;
    const uint32_t* shape = ConstGuildGetPattern(tabard ? tabard->shape : 0); // past the shapes: shape 0
    // Leaves before any texture is fetched, so there is nothing to close and the target keeps its
    // contents.
    if (!shape[0]) {
        LogMsg(LOG_ERROR, "CpsTexComposeEmblem: tabard shape %u has no base picture; nothing painted",
               tabard ? tabard->shape : 0);
        return;
    }
    uint32_t interim = 0;
    HGrTexture base = CpsCacheGetTexture(shape[0], mode, &interim);
    GrTextureCopy(target, nullptr, base, CPS_TEX_COPY_PLAIN);
    const ConstColorTint tint = teamColorId ? ConstColorGetTint(teamColorId) : CpsTexGuildTint(tabard->backgroundColor, "background");
    // The tint goes on the target, not on base: base belongs to the cache, and the trim below
    // clones it uncoloured.
    CpsTexAdjust(target, tint);
    if (tabard) {
        if (const uint32_t trim = *ConstGuildGetCapeId(tabard->trim)) {
            // The trim layer is the base picture with the trim picture as its alpha, so it carries
            // the shape's own shading in the trim colour.
            HGrTexture clone = GrTextureClone(base);
            uint32_t trimInterim = 0;
            HGrTexture picture = CpsCacheGetTexture(trim, mode, &trimInterim);
            GrTextureCopy(clone, nullptr, picture, CPS_TEX_COPY_ALPHA);
            HandleClose(picture);
            // Under a team colour the trim is the same tint made darker, for example brightness
            // 0.5 becomes 0.25, so that it stands out from the background.
            ConstColorTint trimTint = tint;
            if (teamColorId)
                trimTint.brightness -= 0.25f;
            else
                trimTint = CpsTexGuildTint(tabard->trimColor, "trim");
            CpsTexAdjust(clone, trimTint);
            GrTextureCopy(target, nullptr, clone, CPS_TEX_COPY_BLEND);
            HandleClose(clone);
        }
        if (tabard->style >= CPS_TEX_STYLES) {
            // Why: the style comes with the guild's cape from the server; an unknown one paints no pattern.
            LogMsg(LOG_ERROR, "CpsTexComposeEmblem: tabard style %u is unknown; no pattern painted", tabard->style);
        } else if (tabard->style && shape[1]) {
            HGrTexture pattern = CpsTexCloneCached(shape[1], mode);
            CpsTexLayer(target, nullptr, pattern, s_styleValues[tabard->style]);
            HandleClose(pattern);
        }
        if (const uint32_t emblem = *ConstGuildGetEmblemFileId(tabard->emblem)) {
            const unsigned width = ConstCompositeGetDims(CPS_TEX_BLIT_EMBLEM).width;
            // For a width of 256: 2 * 256 / 3 = 170, rounded down to a multiple of four = 168,
            // less 64 = 104; at the reduced resolution 104 / 2 = 52.
            const GrPixel position = {(int32_t)((((2 * width / 3) & ~3u) - CPS_TEX_EMBLEM_SIDE) / d), 0};
            HGrTexture picture = CpsTexCloneCached(emblem, mode);
            const ConstColorTint emblemTint = CpsTexGuildTint(tabard->emblemColor, "emblem");
            const float values[5] = {emblemTint.brightness, emblemTint.contrast, emblemTint.hue,
                                     emblemTint.saturation, emblemTint.lightness};
            CpsTexLayer(target, &position, picture, values);
            HandleClose(picture);
        }
    }
    // Closed only here because the trim step still clones it after the target has been painted.
    HandleClose(base);
}
