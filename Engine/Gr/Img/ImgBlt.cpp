// ImgBlt.cpp: the converter registry and the whole-level conversion driver: a direct converter for the exact
// (destination, source, flags) triple, else two passes through ARGB 8888.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Mem.h"

namespace {

constexpr unsigned REGISTRY_SLOTS = 1024;
// Converters are global objects in several source files and add themselves while those are being
// initialised, in no fixed order between files. Constant initialisation makes the table ready
// before the first of them runs.
constinit TImgRegistry<ImgBltConverter, REGISTRY_SLOTS> s_registry = {};

// The fields are 3 bits wide, so keys are not unique: destination 9 with source 0 gives 72, and so
// does destination 1 with source 1. A lookup must compare the full triple as well as the key.
uint32_t BlitKey(unsigned destFormat, unsigned sourceFormat, uint32_t flags) {
    return ((sourceFormat << 3) | destFormat) << 3 | flags;
}

const ImgBltConverter* Find(unsigned destFormat, unsigned sourceFormat, uint32_t flags) {
    return ImgBltRegistryFind({destFormat, sourceFormat, flags});
}

} // namespace

ImgBltConverter::ImgBltConverter(unsigned dest, unsigned source, uint32_t blitFlags)
    : destFormat(dest), sourceFormat(source), flags(blitFlags) {
    ASSERT(dest < GR_FORMATS && source < GR_FORMATS);
    // The duplicate check has to come before Add, or the converter would find itself. The registry
    // links the object by address, so it must stay in place as long as lookups happen.
    ASSERT(!ImgBltRegistryFind({dest, source, blitFlags}));
    s_registry.Add(this, BlitKey(dest, source, blitFlags));
}

const ImgBltConverter* ImgBltRegistryFind(const ImgBltTriple& t) {
    const uint32_t key = BlitKey(t.destFormat, t.sourceFormat, t.flags);
    for (const ImgBltConverter* c = s_registry.First(key); c; c = c->m_next)
        if (c->m_key == key && c->destFormat == t.destFormat && c->sourceFormat == t.sourceFormat &&
            c->flags == t.flags)
            return c;
    return nullptr;
}

unsigned ImgBltRegistryCount() {
    return s_registry.count;
}

// Leaves passTwo null when one converter does the whole job; callers use that to tell the cases
// apart. On the two-pass route the first pass goes to ARGB with no flags and the second carries
// them, because blending needs the real destination. A triple with neither route fails the
// assertions.
void ImgBltFindConverter(unsigned destFormat, unsigned sourceFormat, uint32_t flags, unsigned palettesEqual,
                         const ImgBltConverter** passOne, const ImgBltConverter** passTwo) {
    *passOne = nullptr;
    *passTwo = nullptr;
    // A P 8 copy between two different palettes must re-match every colour, so it takes the two passes.
    const bool samePaletteNeeded = destFormat == sourceFormat && !(flags & GR_BLT_BLEND) && !palettesEqual;
    if (!samePaletteNeeded) {
        *passOne = Find(destFormat, sourceFormat, flags);
        if (*passOne) return;
    }
    *passOne = Find(GR_FORMAT_ARGB_8888, sourceFormat, 0);
    *passTwo = Find(destFormat, GR_FORMAT_ARGB_8888, flags);
    ASSERT(*passOne);
    ASSERT(*passTwo);
}

// Writes one pitch per level, in bytes per row of blocks. Width 10 with 4x4 blocks at 4 bits per
// texel is rounded up to 12, and 12 * 4 * 4 / 8 gives 24 bytes, three blocks of 8. The mask
// requires block.x to be a power of two, and 64-bit arithmetic lets the assertion see a pitch too
// large for 32 bits.
void ImgBltCalcPitches(unsigned format, uint32_t width, unsigned levels, unsigned* pitches) {
    Coord2u block;
    ImgFmtGetBlockSize(&block, format);
    const uint64_t bits = ImgFmtGetBitCount(format);
    for (unsigned level = 0; level < levels; ++level) {
        const uint64_t stored = ((uint64_t)width + block.x - 1) & ~(uint64_t)(block.x - 1);
        const uint64_t pitch = stored * block.y * bits / 8;
        ASSERT(pitch <= 0xFFFFFFFFu);
        pitches[level] = (unsigned)pitch;
        width = width > 1 ? width >> 1 : 1;
    }
}

void ImgBltConvert(void* const* destBits, uint32_t* destPalette, unsigned destFormat,
                   const unsigned* destPitches, const void* const* sourceBits, const uint32_t* sourcePalette,
                   unsigned sourceFormat, const unsigned* sourcePitches, const Coord2u& dims, unsigned levels,
                   uint32_t flags, unsigned* passes) {
    // Palettes passed for formats without one are dropped, so the pointer comparison below finds
    // both null and equal for two unpaletted formats.
    if (ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)
        ASSERT(destPalette);
    else
        destPalette = nullptr;
    if (ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)
        ASSERT(sourcePalette);
    else
        sourcePalette = nullptr;
    // Why: a 16-bit side makes up to 17 levels; the arrays below hold that many.
    ASSERT(levels <= MAX_LEVEL_COUNT);

    unsigned destPitch[MAX_LEVEL_COUNT], sourcePitch[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, dims.x, levels, destPitch);
        destPitches = destPitch;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, dims.x, levels, sourcePitch);
        sourcePitches = sourcePitch;
    }

    const ImgBltConverter *passOne, *passTwo;
    // Palettes are compared by address, not content: two identical copies count as different and
    // take the slower route through ARGB.
    ImgBltFindConverter(destFormat, sourceFormat, flags, destPalette == sourcePalette, &passOne, &passTwo);

    uint32_t* scratch = nullptr;
    if (passTwo) {
        GrPerfBltHook(__FILE__, __LINE__, "ImgBltConvert", destFormat, sourceFormat, 0);
        // Sized for level 0 and reused by the later, smaller levels. The product is taken in 64
        // bits because 65536 x 65536 texels at 4 bytes would wrap to 0 in 32.
        const uint64_t bytes = (uint64_t)dims.x * dims.y * 4;
        if (!(bytes < MAX_ALLOC)) ASSERT_TEXT("bytes < MAX_ALLOC");
        if (bytes) scratch = (uint32_t*)MEM_ALLOC((unsigned)bytes);
    }
    // Built once for all levels and freed after the loop. It goes to the pass that writes the
    // destination, never to the one that fills scratch.
    uint8_t* inverse = destPalette ? ImgPalFindNearest(destPalette) : nullptr;

    Coord2u levelDims = dims;
    for (unsigned level = 0; level < levels; ++level) {
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        if (!passTwo) {
            passOne->Convert(destBits[level], destPalette, inverse, destPitches[level], sourceBits[level],
                             sourcePalette, sourcePitches[level], levelDims);
        } else {
            passOne->Convert(scratch, nullptr, nullptr, levelDims.x * 4, sourceBits[level], sourcePalette,
                             sourcePitches[level], levelDims);
            passTwo->Convert(destBits[level], destPalette, inverse, destPitches[level], scratch, nullptr,
                             levelDims.x * 4, levelDims);
        }
        // Must halve in the same way as ImgBltCalcPitches, or pitches and sizes would drift apart.
        // A 5x2 image goes to 2x1 and then 1x1.
        levelDims.x = levelDims.x > 1 ? levelDims.x >> 1 : 1;
        levelDims.y = levelDims.y > 1 ? levelDims.y >> 1 : 1;
    }
    if (inverse) ImgPalFreeInverse(inverse);
    if (passes) *passes = passTwo ? 2 : 1;
    MemFree(scratch);
}

// Called when a conversion needs two passes. Its effect is limited to the two name lookups; the
// other arguments are ignored.
void GrPerfBltHook(const char* file, int line, const char* label, unsigned destFormat, unsigned sourceFormat,
                   unsigned reserved) {
    (void)file, (void)line, (void)label, (void)reserved;
    // The names are looked up (which checks the formats) and dropped.
    (void)ImgFmtGetName(destFormat);
    (void)ImgFmtGetName(sourceFormat);
}
