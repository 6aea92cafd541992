// Img.h: the image library's core: pixel formats, mip-chain memory, palettes, the converter registry with its
// conversion driver, the DXT block codec and bicubic rescaling. Everything here is stateless or read-only
// after start-up, so any thread may convert images it owns.
#pragma once

#include "Base/Rtl/Types.h"

// ---- Pixel formats ------------------------------------------------------------------------------------
enum : unsigned {
    GR_FORMAT_ARGB_8888 = 0, // the hub of every conversion: blue, green, red, alpha bytes
    GR_FORMAT_XRGB_8888 = 1,
    GR_FORMAT_ARGB_4444 = 2,
    GR_FORMAT_ARGB_1555 = 3,
    GR_FORMAT_RGB_888 = 4,
    GR_FORMAT_RGB_565 = 5,
    GR_FORMAT_RGB_555 = 6,
    GR_FORMAT_R_32F = 7,
    GR_FORMAT_AL_88 = 8,
    GR_FORMAT_AL_44 = 9,
    GR_FORMAT_AL_8 = 10,
    GR_FORMAT_L_8 = 11,
    GR_FORMAT_A_8 = 12,
    GR_FORMAT_P_8 = 13,
    GR_FORMAT_VU_88 = 14,
    GR_FORMAT_DXT1 = 15,
    GR_FORMAT_DXT2 = 16,
    GR_FORMAT_DXT3 = 17,
    GR_FORMAT_DXT4 = 18,
    GR_FORMAT_DXT5 = 19,
    GR_FORMAT_DXTA = 20,
    GR_FORMAT_DXTL = 21,
    GR_FORMAT_DXTN = 22,
    GR_FORMAT_INTZ = 23,
    GR_FORMAT_ABGR_8888 = 24,
    GR_FORMAT_BGR_888 = 25,
    GR_FORMAT_UV_88 = 26,
    GR_FORMATS = 27, // "no format" where a search finds none
};

// Class flags of a format (ImgFmtClassify).
enum : uint32_t {
    IMG_FMT_COMPRESSED = 0x1,       // 4x4 blocks
    IMG_FMT_PACKED_COLOR = 0x2,     // packed colour/alpha channels
    IMG_FMT_PACKED_LUMINANCE = 0x4, // packed luminance (and alpha)
    IMG_FMT_PALETTED = 0x8,         // indexes a 256-entry ARGB 8888 palette
    IMG_FMT_COLOR = 0x10,
    IMG_FMT_ALPHA = 0x20,
    IMG_FMT_ALPHA_1BIT = 0x40,
    IMG_FMT_ALPHA_GRADED = 0x80,
    IMG_FMT_LUMINANCE = 0x100,
    IMG_FMT_RED_IN_ALPHA = 0x200,
    IMG_FMT_SIGNED_UV = 0x400,
    IMG_FMT_SWAP_RB = 0x800,
};

// Width and height of an image or block, in pixels.
struct Coord2u {
    uint32_t x;
    uint32_t y;
};

// Channel masks of a packed format within one pixel word.
struct ImgFmtMasks {
    uint32_t blue;
    uint32_t green;
    uint32_t red;
    uint32_t alpha;
};

// Every call below asserts "format < GR_FORMATS"; all are pure and callable from any thread.
uint32_t ImgFmtClassify(unsigned format);
unsigned ImgFmtGetBitCount(unsigned format); // bits per pixel, also for block formats (DXT1: 4)
unsigned ImgFmtGetAlphaBits(unsigned format);
Coord2u* ImgFmtGetBlockSize(Coord2u* blockSize, unsigned format); // {4, 4} or {1, 1}; returns blockSize
const wchar* ImgFmtGetName(unsigned format);                      // static text, e.g. u"ARGB 8888"
ImgFmtMasks* ImgFmtGetMasks(ImgFmtMasks* masks, unsigned format); // returns masks
// First packed format (luminance ones when luminance != 0) with exactly these masks; GR_FORMATS if none.
unsigned ImgFmtFindByMasks(const ImgFmtMasks& masks, unsigned luminance);
// One packed pixel between two packed formats. ARGB 8888 and ABGR 8888 (and RGB 888 / BGR 888) share one
// mask record, so between them the value comes back unchanged. Non-packed formats are fatal.
uint32_t ImgFmtConvertPixel(unsigned destFormat, unsigned sourceFormat, uint32_t value);

// Widening (bit replication) and rounded narrowing of channel values between bit widths.
constexpr uint32_t EQ_UP(uint32_t to, uint32_t from, uint32_t a) {
    return (a << (to - from)) | (a >> (2 * from - to));
}
constexpr uint32_t EQ_DN(uint32_t to, uint32_t from, uint32_t a) {
    return (a - (a >> to) + (1u << (from - to - 1))) >> (from - to);
}

// The 1,104 entries of the channel-precision table, in twelve segments (see ImgPrec.cpp for the offsets).
constexpr unsigned IMG_PREC_ENTRIES = 1104;
extern const uint32_t g_imgPrecTable[IMG_PREC_ENTRIES];
void ImgPrecInit(); // recomputes every entry; a mismatch is fatal. Runs once at start-up by itself.

// ---- Level arithmetic and image memory --------------------------------------------------------------
// Image memory is one block: a table of level pointers (bits[level], null after the last level), the
// palette of a P 8 image, then the levels smallest first. One MemFree of the table releases it all.

// Most levels any chain has: a 16-bit side gives up to 17.
constexpr unsigned MAX_LEVEL_COUNT = 17;

// Limits for images built from outside data (the file readers check them before allocating): sides and the
// whole mip chain's bytes. Fuzzing builds use lower values so the fuzzer does not spend its time on memory.
#if IMG_FUZZ_BUILD
constexpr uint32_t IMG_LOAD_MAX_SIDE = 2048;
constexpr uint64_t IMG_LOAD_MAX_CHAIN_BYTES = 16ull << 20;
#else
constexpr uint32_t IMG_LOAD_MAX_SIDE = 16384;
constexpr uint64_t IMG_LOAD_MAX_CHAIN_BYTES = 256ull << 20;
#endif

unsigned ImgCalcLevelCount(const Coord2u& dims); // levels of the full chain; zero sides are fatal
uint64_t ImgCalcLevelSize(unsigned bitCount, const Coord2u& blockSize, const Coord2u& dims, unsigned level);
uint64_t ImgCalcFormatLevelSize(unsigned format, const Coord2u& dims, unsigned level);
// Bytes of levels 0 .. levels - 1 (0: the full chain), in 64 bits.
uint64_t ImgCalcChainSize(unsigned format, const Coord2u& dims, unsigned levels);
// 1 when an image of outside origin fits the load limits above (non-zero sides within the side limit, the
// chain within the byte limit), else 0. Never fatal: for the readers of files.
unsigned ImgCalcFitsLoadLimits(unsigned format, const Coord2u& dims, unsigned levels);

// New image memory (pixels not initialised); levels 0 or above the full chain mean the full chain. With a
// paletted format and a non-null palette pointer the 1,024-byte palette is part of the block and its address
// is stored there; otherwise the pointer receives null. Never null (out of memory is fatal).
void** ImgMemAlloc(unsigned format, const Coord2u& dims, unsigned levels, void** palette);
void** ImgMemAllocRaw(unsigned bitCount, const Coord2u& blockSize, const Coord2u& dims, unsigned levels,
                      void** palette);
// Six faces in one block: faces[f] is image memory without a palette. Paletted formats are fatal.
void*** ImgMemAllocCube(unsigned format, const Coord2u& dims, unsigned levels);
// Grows or shrinks the chain at its large end to levels of the new level-0 dims; consumes bits and returns
// the memory that replaces it (the same block when it could be resized in place). Paletted formats are fatal.
void** ImgMemSetLevelCount(void** bits, unsigned format, const Coord2u& dims, unsigned levels);
// 1 when bits is image memory of exactly this shape, else 0 (never fatal for a mismatch).
unsigned ImgMemValidate(void* const* bits, unsigned format, const Coord2u& dims, unsigned levels,
                        unsigned withPalette);
unsigned ImgMemValidateCube(void* const* const* faces, unsigned format, const Coord2u& dims, unsigned levels);

// ---- Palettes -----------------------------------------------------------------------------------------
constexpr unsigned IMG_PAL_INVERSE_BYTES = 65537;
// Inverse table of a 256-entry ARGB 8888 palette: byte i (0..65535) is the entry nearest to RGB 565 colour i
// among entries of alpha >= 128, byte 65536 the first entry of lowest alpha. A palette without such an entry
// maps every colour to 0. Owned by the caller; release with ImgPalFreeInverse.
uint8_t* ImgPalFindNearest(const uint32_t* palette);
void ImgPalFreeInverse(uint8_t* inverse);         // null is fatal
unsigned ImgPalHasAlpha(const uint32_t* palette); // 1 when any alpha is not 255

// ---- Converter registry and conversion driver --------------------------------------------------------
enum : uint32_t {
    GR_BLT_BLEND = 1,               // blend the source over the destination by source alpha
    GR_BLT_PRESERVE_DEST_ALPHA = 2, // keep the destination's alpha
    GR_BLT_PRESERVE_DEST_RGB = 4,   // keep the destination's colour
};

// One converter: turns one level region of sourceFormat into destFormat under flags. Registered by
// constructing a static object; the registry is complete before main and read-only afterwards.
class ImgBltConverter {
public:
    ImgBltConverter(unsigned destFormat, unsigned sourceFormat, uint32_t flags);
    // Pitches are bytes between rows of pixels (or of blocks); levelDims are in pixels. Cannot fail.
    virtual void Convert(void* destBits, const uint32_t* destPalette, const uint8_t* inverse,
                         unsigned destPitch, const void* sourceBits, const uint32_t* sourcePalette,
                         unsigned sourcePitch, const Coord2u& levelDims) const = 0;

    const unsigned destFormat;
    const unsigned sourceFormat;
    const uint32_t flags;
    uint32_t m_key = 0;
    const ImgBltConverter* m_next = nullptr; // in the registry's slot

protected:
    ~ImgBltConverter() = default;
};

struct ImgBltTriple {
    unsigned destFormat;
    unsigned sourceFormat;
    uint32_t flags;
};

const ImgBltConverter* ImgBltRegistryFind(const ImgBltTriple& triple); // exact triple, or null
unsigned ImgBltRegistryCount();                                        // registrations made at start-up
// The converter, or the two passes through ARGB 8888; a pair neither serves is fatal ("*passOne"/"*passTwo").
void ImgBltFindConverter(unsigned destFormat, unsigned sourceFormat, uint32_t flags, unsigned palettesEqual,
                         const ImgBltConverter** passOne, const ImgBltConverter** passTwo);
// Tight row pitch of each level, width halving per level.
void ImgBltCalcPitches(unsigned format, uint32_t width, unsigned levels, unsigned* pitches);
// Converts levels 0 .. levels - 1 (at most MAX_LEVEL_COUNT) of image memory; null pitch arrays mean tight
// rows. passes (may be null) receives 1 or 2. Palettes are required for P 8 sides.
void ImgBltConvert(void* const* destBits, uint32_t* destPalette, unsigned destFormat,
                   const unsigned* destPitches, const void* const* sourceBits, const uint32_t* sourcePalette,
                   unsigned sourceFormat, const unsigned* sourcePitches, const Coord2u& dims, unsigned levels,
                   uint32_t flags, unsigned* passes);

// A rectangle in pixels (or blocks where a call says so); x1 and y1 are exclusive.
struct ImgRect {
    uint32_t x0, y0, x1, y1;
};
// Converts sourceRect of each source level into the destination at destPos of the same level, levels 0 ..
// levels - 1 (below MAX_LEVEL_COUNT); positions, rectangle and dims are level-0 pixels, the sides powers of
// two, the rectangle's edges on both formats' block grids. At each level the part that maps whole blocks onto
// whole blocks is converted and the border blocks are rebuilt from the level above with the mip filter; once
// the grids no longer line up the rest of the chain is rebuilt. A rectangle without a whole block is fatal.
void ImgBltConvertRect(void* const* destBits, uint32_t* destPalette, unsigned destFormat,
                       const Coord2u& destPos, const Coord2u& destDims, const unsigned* destPitches,
                       const void* const* sourceBits, const uint32_t* sourcePalette, unsigned sourceFormat,
                       const ImgRect& sourceRect, const Coord2u& sourceDims, const unsigned* sourcePitches,
                       unsigned levels, uint32_t bltFlags, unsigned* passes);
// Rebuilds a rectangle of whole blocks of one level (at least 1) from the level above with the mip filter.
void ImgBltRebuildRect(void* const* destBits, unsigned destFormat, const Coord2u& destDims,
                       const unsigned* destPitches, const Coord2u& blockSize, unsigned blockBytes,
                       const ImgRect& rect, unsigned level);

// The performance hook the driver calls for a conversion that needed two passes (the call site, a label and
// the two formats). It has no effect: a place to watch for slow conversions from a debugger or profiler.
void GrPerfBltHook(const char* file, int line, const char* label, unsigned destFormat, unsigned sourceFormat,
                   unsigned reserved);

// ---- Mip generation -----------------------------------------------------------------------------------
// Fills levels levelsProvided .. levelsRequested - 1 of image memory in place, each from the finished level
// above it (sides of power-of-two chains, or even / 1 sides for a single rebuilt level). pitches may be null,
// and an entry 0, for packed rows. Answers 1; a format without mip routines (paletted, R 32F, VU 88, DXTN,
// INTZ, UV 88) answers 0 with one Error line and nothing written. levelsProvided 0 or above levelsRequested
// is fatal.
unsigned ImgMipBuild(void* const* bits, unsigned format, const Coord2u& dims, const unsigned* pitches,
                     unsigned levelsProvided, unsigned levelsRequested);
// Alpha-weighted averages of ARGB 8888 pixels: a box average with the alpha kept when all alphas are equal,
// otherwise each colour weighted by its alpha and the alpha averaged (truncated).
uint32_t ImgMipAverage2(uint32_t a, uint32_t b);
uint32_t ImgMipAverage4(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// A premultiplied ARGB 8888 value made straight, truncating: each colour min(c * 255 / a, 255); alpha 0
// stays.
uint32_t ImgMipUnpremultiply(uint32_t value);

// ---- Flips ---------------------------------------------------------------------------------------------
// Mirrors levels 0 .. levels - 1 of image memory in place (width and height are level 0's): horizontal
// reverses each row, vertical the rows, both turn by 180 degrees. Block levels move blocks and index bits
// without loss; a level that neither fits whole blocks nor one block is decoded, flipped and encoded again.
// DXTN and INTZ are fatal. Neither direction touches nothing.
void ImgFlipLevels(void* const* levelBits, unsigned format, uint32_t width, uint32_t height, unsigned levels,
                   unsigned horizontal, unsigned vertical);

// ---- Colour adjustment ---------------------------------------------------------------------------------
// An affine colour map: rows produce blue, green, red; columns 0-2 multiply blue, green, red (0..255) and
// column 3 adds a constant in the same units. The builders add their transform after those already in m.
struct ImgAdjMatrix {
    float m[3][4];
};
void ImgAdjIdentity(ImgAdjMatrix* m);
void ImgAdjConcat(const ImgAdjMatrix& t, ImgAdjMatrix* m); // m = t x m
void ImgAdjBrightnessContrastRgb(float blue, float green, float red, float contrast, ImgAdjMatrix* m);
void ImgAdjBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* m); // brightness 1 adds 256
void ImgAdjScaleRgb(float blue, float green, float red, ImgAdjMatrix* m);
void ImgAdjHueSaturationValue(float hue, float saturation, float value, ImgAdjMatrix* m); // hue in radians
// Adjusts levels 0 .. levels - 1 of a colour or luminance image in place (packed levels; alpha never
// changes); each result is clamped to 0..255 and truncated. Formats without a routine, paletted ones and a
// null matrix are fatal.
void ImgAdjApply(void* const* bits, unsigned format, const Coord2u& dims, unsigned levels,
                 const ImgAdjMatrix* matrix);

// ---- Alpha unpacking and sampling -----------------------------------------------------------------------
// Rewrites the alpha of levels 0 .. levels - 1 in place (ARGB 8888 or DXT5; any other format is fatal): mode
// 1 stretches alphas below 128 over 0..255 (a < 128: 2a, else 255), mode 0 the upper half (a < 128: 0, else
// 2a - 256). Colours never change; DXT5 blocks whose first alpha endpoint is 0 stay as they are.
void ImgUnpackApply(void* const* bits, unsigned format, const Coord2u& dims, unsigned levels, unsigned mode);

struct ImgUv {
    float x, y;
};
// The alpha (0..255) of the texel nearest below uv (0..1 each) of one DXT5 level, without decoding the level.
unsigned ImgSampleDxt5(const void* bits, unsigned format, const Coord2u& dims, const ImgUv& uv);

// ---- DXT block codec ----------------------------------------------------------------------------------
constexpr unsigned DXT_BLOCK_CX = 4;
constexpr unsigned DXT_BLOCK_CY = 4;
enum : unsigned {
    DXT_ALPHA_NONE = 0,         // encoding only: every pixel opaque, no alpha half
    DXT_ALPHA_BIT = 1,          // DXT1: alpha below 128 is transparent
    DXT_ALPHA_EXPLICIT = 2,     // 4 bits per pixel
    DXT_ALPHA_INTERPOLATED = 3, // two 8-bit endpoints, 3-bit indices
};
enum : unsigned {
    DXT_COLOR_STRAIGHT = 0,
    DXT_COLOR_PREMULTIPLIED = 1,
    DXT_COLOR_INTENSITY = 2,
    DXT_COLOR_NONE = 3,
};

// Encodes 16 ARGB pixels (raster order; used as scratch and left altered) into 0, 2 or 4 words.
void ImgDxtEncodeBlock(uint32_t* out, unsigned* wordCount, uint32_t* pixels, unsigned alphaEnc,
                       unsigned colorMode);
// Decodes one block into 16 ARGB pixels; alphaEnc 1 (colour half at byte 0), 2 or 3 (alpha half first).
void ImgDxtDecodeBlock(uint32_t* pixels, const void* block, unsigned alphaEnc, unsigned colorMode);
// Colour half for 16 pixels of one colour (alpha ignored); three-colour mode only when allowed.
void ImgDxtCompress(uint32_t* out, uint32_t color, unsigned allowThreeColour);
void ImgDxtEncodeAlphaBlock(uint32_t* out, unsigned alpha); // interpolated half of one alpha (<= 255)
void ImgDxtEncodeInterpAlpha(uint32_t* out, const uint32_t* pixels);
void ImgDxtDecodeInterpAlpha(uint32_t* pixels, const void* half); // replaces only the alpha bytes

// ---- Rescaling ----------------------------------------------------------------------------------------
// Resamples an ARGB 8888 image (tight rows, the source a repeating tile) with a cubic kernel of the given
// sharpness. Sides at least 1.
void ImgScaleBicubic(uint32_t* dest, const Coord2u& destDims, const uint32_t* source,
                     const Coord2u& sourceDims, float sharpness);
