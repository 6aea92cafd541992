// GrImage.cpp: the graphics core's image calls over the image library: memory, conversion, mips, flips,
// rescaling, and the file front end that probes the readers in turn and picks a writer by extension.
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Path/PlatPath.h"

namespace {

// Image operations built on the image library's level-table blocks, plus a file front end that
// decodes and encodes whole images. Loading walks a table of probes, and the first reader to
// accept the bytes also decodes them into new image memory; saving picks a writer by extension,
// encodes in memory and only then touches the disk. Mip building and rescaling run on ARGB 8888
// pixels, so other formats take a round trip through a temporary block. No state is kept between
// calls: the only shared data are the constant reader and writer tables.
constexpr unsigned FILE_GROWTH_BYTES = 65536;

// Clamps a caller's level count to the chain that dims allow, with 0 meaning all of it. For a
// chain of 7 levels, 0, 7 and 9 all give 7, while 3 stays 3.
unsigned LevelsOf(const Coord2u& dims, unsigned levels) {
    const unsigned chain = ImgCalcLevelCount(dims);
    return levels && levels < chain ? levels : chain;
}

// Halves each side once per level and stops at 1, so a long thin image keeps a valid size after
// its short side runs out: 64 x 16 at level 5 shifts to 2 x 0 and returns 2 x 1.
Coord2u LevelDims(const Coord2u& dims, unsigned level) {
    const uint32_t x = dims.x >> level, y = dims.y >> level;
    return {x ? x : 1, y ? y : 1};
}

// Clearing the lowest set bit leaves nothing only when there was a single bit: 64 & 63 is 0, but
// 96 & 95 is 64. Zero would pass that test too, hence the separate check for it.
bool MathIsPow2(uint32_t v) {
    return v && !(v & (v - 1));
}

// The caller passes the assertion text so that the message names its own argument. A null palette
// is accepted for formats that are not paletted.
void AssertPalette(const void* palette, unsigned format, const char* text) {
    if (!palette && (ImgFmtClassify(format) & IMG_FMT_PALETTED)) ASSERT_TEXT(text);
}

} // namespace

// The palette pointer handed out points into the same block as the levels. It must not be freed by
// itself and is dead once GrImageFree has taken the level table.
void** GrImageAlloc(unsigned format, const Coord2u& dims, unsigned levels, uint32_t** palette) {
    void* block = nullptr;
    void** bits = ImgMemAlloc(format, dims, levels, palette ? &block : nullptr);
    if (palette) *palette = (uint32_t*)block;
    return bits;
}

void GrImageFree(void** bits) {
    MemFree(bits);
}

unsigned GrImageCalcLevelCount(const Coord2u& dims) {
    return ImgCalcLevelCount(dims);
}

void GrImageBlt(void* const* destBits, uint32_t* destPalette, unsigned destFormat,
                const void* const* sourceBits, const uint32_t* sourcePalette, unsigned sourceFormat,
                const Coord2u& dims, unsigned levels, uint32_t flags) {
    AssertPalette(destPalette, destFormat, "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    AssertPalette(sourcePalette, sourceFormat,
                  "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
    ImgBltConvert(destBits, destPalette, destFormat, nullptr, sourceBits, sourcePalette, sourceFormat,
                  nullptr, dims, LevelsOf(dims, levels), flags, nullptr);
}

void GrImageBltRect(void* const* destBits, uint32_t* destPalette, unsigned destFormat, const Coord2u& destPos,
                    const Coord2u& destDims, const void* const* sourceBits, const uint32_t* sourcePalette,
                    unsigned sourceFormat, const ImgRect& sourceRect, const Coord2u& sourceDims,
                    unsigned levels, uint32_t flags) {
    AssertPalette(destPalette, destFormat, "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    AssertPalette(sourcePalette, sourceFormat,
                  "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
    // The block sides serve as bit masks below, which relies on them being powers of two. ORing
    // the values first tests them together, since a stray low bit in one of them survives: with a
    // block side of 4 the mask is 3, so position 8 with width 64 gives 72 & 3 = 0 and passes,
    // while position 6 gives 70 & 3 = 2 and asserts.
    Coord2u destBlock;
    ImgFmtGetBlockSize(&destBlock, destFormat);
    if ((destPos.x | destDims.x) & (destBlock.x - 1))
        ASSERT_TEXT("!((destPos.x | destDims.x) & (destBlock.x - 1))");
    if ((destPos.y | destDims.y) & (destBlock.y - 1))
        ASSERT_TEXT("!((destPos.y | destDims.y) & (destBlock.y - 1))");
    // The source edges are held to the destination's block size, not to the source format's own.
    if ((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1))
        ASSERT_TEXT("!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1))");
    if ((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1))
        ASSERT_TEXT("!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1))");
    if (!MathIsPow2(destDims.x)) ASSERT_TEXT("MathIsPow2(destDims.x)");
    if (!MathIsPow2(destDims.y)) ASSERT_TEXT("MathIsPow2(destDims.y)");
    if (!MathIsPow2(sourceDims.x)) ASSERT_TEXT("MathIsPow2(sourceDims.x)");
    if (!MathIsPow2(sourceDims.y)) ASSERT_TEXT("MathIsPow2(sourceDims.y)");
    // Both images step down together, so the shorter chain sets the limit. With chains of 7 and 9
    // levels the limit is 7; a request for 3 lowers it to 3, and a request for 0 or 8 leaves it at
    // 7.
    const unsigned destLevels = ImgCalcLevelCount(destDims), sourceLevels = ImgCalcLevelCount(sourceDims);
    unsigned shared = destLevels < sourceLevels ? destLevels : sourceLevels;
    if (levels && levels <= shared) shared = levels;
    ImgBltConvertRect(destBits, destPalette, destFormat, destPos, destDims, nullptr, sourceBits,
                      sourcePalette, sourceFormat, sourceRect, sourceDims, nullptr, shared, flags, nullptr);
}

// Keeps the caller's first levelsProvided levels as they are and derives the rest from the last of
// them. Formats other than ARGB 8888 are expanded into a temporary chain, scaled there and
// converted back, so the provided levels are read but never rewritten.
void GrImageBuildMips(void* const* bits, uint32_t* palette, unsigned format, const Coord2u& dims,
                      unsigned levelsProvided, unsigned levelsRequested, float sharpness) {
    if (format >= GR_FORMATS) ASSERT_TEXT("format < GR_FORMATS");
    if (!levelsProvided) ASSERT_TEXT("levelsProvided");
    const unsigned chain = ImgCalcLevelCount(dims);
    if (!levelsRequested || levelsRequested > chain) levelsRequested = chain;
    // Nothing is missing, so leave before a temporary chain is allocated.
    if (levelsProvided >= levelsRequested) return;
    // ImgScaleBicubic takes 32-bit pixels, so only an ARGB 8888 image can be scaled in the
    // caller's own memory.
    const bool separate = format != GR_FORMAT_ARGB_8888;
    void* const* work = bits;
    void** own = nullptr;
    if (separate) {
        own = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, levelsRequested, nullptr);
        // Only the provided levels hold pixels yet; the remaining levels of the temporary chain
        // are filled by the scaling loop.
        ImgBltConvert(own, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, palette, format, nullptr, dims,
                      levelsProvided, 0, nullptr);
        work = own;
    }
    // The order must be ascending, because each pass reads what the previous one wrote: with 1
    // level provided and 4 requested, level 1 comes from 0, 2 from 1 and 3 from 2. level - 1 is
    // valid because at least one level is provided.
    for (unsigned level = levelsProvided; level < levelsRequested; ++level)
        ImgScaleBicubic((uint32_t*)work[level], LevelDims(dims, level), (const uint32_t*)work[level - 1],
                        LevelDims(dims, level - 1), sharpness);
    if (!separate) return;
    // Back into the caller's format, level by level from the first new one.
    for (unsigned level = levelsProvided; level < levelsRequested; ++level) {
        // ImgBltConvert takes level tables, so each level is wrapped in a table of one entry and
        // passed with its own size and a level count of 1.
        void* dest[1] = {bits[level]};
        const void* source[1] = {own[level]};
        ImgBltConvert(dest, palette, format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                      LevelDims(dims, level), 1, 0, nullptr);
    }
    MemFree(own);
}

// Splits the two flag bits into separate 0 or 1 arguments: flags 1 gives 1 and 0, flags 2 gives 0
// and 1, flags 3 gives both. Higher bits are ignored.
void GrImageFlip(void* const* bits, unsigned format, const Coord2u& dims, unsigned levels, uint32_t flags) {
    if (format >= GR_FORMATS) ASSERT_TEXT("format < GR_FORMATS");
    ImgFlipLevels(bits, format, dims.x, dims.y, LevelsOf(dims, levels), flags & 1, (flags >> 1) & 1);
}

// Works in up to three steps: expand the source to ARGB 8888, rescale, convert to the destination
// format. Each conversion, with its temporary block, is left out when that side is ARGB 8888
// already.
void GrImageScale(void* destPixels, uint32_t* destPalette, unsigned destFormat, const Coord2u& destDims,
                  const void* sourcePixels, const uint32_t* sourcePalette, unsigned sourceFormat,
                  const Coord2u& sourceDims, float sharpness) {
    if (destFormat >= GR_FORMATS) ASSERT_TEXT("destFormat < GR_FORMATS");
    if (!destDims.x) ASSERT_TEXT("destDims.x");
    if (!destDims.y) ASSERT_TEXT("destDims.y");
    if (sourceFormat >= GR_FORMATS) ASSERT_TEXT("sourceFormat < GR_FORMATS");
    if (!sourceDims.x) ASSERT_TEXT("sourceDims.x");
    if (!sourceDims.y) ASSERT_TEXT("sourceDims.y");
    void** sourceTemp = nullptr;
    const void* source = sourcePixels;
    if (sourceFormat != GR_FORMAT_ARGB_8888) {
        sourceTemp = ImgMemAlloc(GR_FORMAT_ARGB_8888, sourceDims, 1, nullptr);
        const void* from[1] = {sourcePixels};
        ImgBltConvert(sourceTemp, nullptr, GR_FORMAT_ARGB_8888, nullptr, from, sourcePalette, sourceFormat,
                      nullptr, sourceDims, 1, 0, nullptr);
        source = sourceTemp[0];
    }
    // Stays null when the destination can take the scaled pixels directly; the null also marks
    // below that no final conversion is due.
    void** destTemp =
        destFormat != GR_FORMAT_ARGB_8888 ? ImgMemAlloc(GR_FORMAT_ARGB_8888, destDims, 1, nullptr) : nullptr;
    ImgScaleBicubic((uint32_t*)(destTemp ? destTemp[0] : destPixels), destDims, (const uint32_t*)source,
                    sourceDims, sharpness);
    MemFree(sourceTemp);
    if (!destTemp) return;
    void* to[1] = {destPixels};
    ImgBltConvert(to, destPalette, destFormat, nullptr, destTemp, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                  destDims, 1, 0, nullptr);
    MemFree(destTemp);
}

// ---- Decoding ----------------------------------------------------------------------------------------

namespace {

// A probe returns non-zero when it accepts the data, and then has filled in format, size and level
// count. Those same values size the memory and are handed on to the matching FRead.
typedef unsigned (*FProbe)(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                           unsigned* levels);
typedef void (*FRead)(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                      void* const* bits, uint32_t* palette);

// Fits ImgDdsProbe to the FProbe signature by dropping the kind it reports. The cube loader needs
// that kind and so calls ImgDdsProbe itself.
unsigned DdsProbe2d(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels) {
    unsigned kind;
    return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

struct Reader {
    FProbe probe;
    FRead read;
};

// In the order they are tried; TGA, which has no signature, comes last.
const Reader READERS[] = {
    {ImgAtexProbe, ImgAtexRead}, {DdsProbe2d, ImgDdsRead},  {ImgBmpProbe, ImgBmpRead},
    {ImgDcxProbe, ImgDcxRead},   {ImgPcxProbe, ImgPcxRead}, {ImgPsdProbe, ImgPsdRead},
    {ImgTgaProbe, ImgTgaRead},
};

// Runs before any decoding so that every failure path leaves defined outputs. Each pointer may be
// null.
void ClearOutputs(void*** bits, uint32_t** palette, unsigned* format, Coord2u* dims, unsigned* levels) {
    if (bits) *bits = nullptr;
    if (palette) *palette = nullptr;
    if (format) *format = GR_FORMATS;
    if (dims) *dims = {0, 0};
    if (levels) *levels = 0;
}

// Turns a decoded paletted block into true colour (or only names the format, when decoded is not wanted).
void** Depalettize(void** paletted, const uint32_t* palette, const Coord2u& dims, unsigned levels,
                   bool keepBits, unsigned* format) {
    *format = ImgPalHasAlpha(palette) ? GR_FORMAT_ARGB_8888 : GR_FORMAT_RGB_888;
    // Remains null when only the format name was asked for; the paletted block is released either
    // way.
    void** result = nullptr;
    if (keepBits) {
        result = ImgMemAlloc(*format, dims, levels, nullptr);
        ImgBltConvert(result, nullptr, *format, nullptr, paletted, palette, GR_FORMAT_P_8, nullptr, dims,
                      levels, 0, nullptr);
    }
    // Must come last: the palette lies inside this block, and both the alpha test and the
    // conversion read it.
    MemFree(paletted);
    return result;
}

} // namespace

// Probes first, then allocates and decodes only if the caller's outputs need pixels, and fills the
// outputs at the end. The returned bits belong to the caller, who releases them with GrImageFree.
unsigned GrImageLoadFromMemory(uint32_t bytes, const void* data, void*** bits, uint32_t** palette,
                               unsigned* format, Coord2u* dims, unsigned* levels) {
    if (!bits && palette) ASSERT_TEXT("bits || !palette");
    ClearOutputs(bits, palette, format, dims, levels);
    if (!bytes || !data) {
        LogMsg(LOG_ERROR, "GrImageLoadFromMemory: no data to decode");
        return 0;
    }
    const Reader* reader = nullptr;
    unsigned fileFormat = GR_FORMATS, fileLevels = 0;
    Coord2u fileDims = {};
    // The first match wins, so the order of READERS decides for data that more than one probe
    // would accept.
    for (const Reader& r : READERS) {
        if (r.probe(data, bytes, &fileFormat, &fileDims, &fileLevels)) {
            reader = &r;
            break;
        }
    }
    if (!reader) {
        LogMsg(LOG_ERROR, "GrImageLoadFromMemory: %u bytes are no image file this program reads", bytes);
        return 0;
    }
    const bool paletted = ImgFmtClassify(fileFormat) & IMG_FMT_PALETTED;
    void** decoded = nullptr;
    uint32_t* decodedPalette = nullptr;
    // A paletted file has to be decoded even when just the format is wanted: without a palette
    // pointer the reported format is ARGB 8888 or RGB 888, and that depends on the alpha of the
    // palette entries.
    if (bits || (format && paletted)) {
        decoded = GrImageAlloc(fileFormat, fileDims, fileLevels, paletted ? &decodedPalette : nullptr);
        reader->read(data, bytes, fileFormat, fileDims, fileLevels, decoded, decodedPalette);
    }
    // The caller gave no place for a palette, so the indices would be useless to it. This also
    // changes fileFormat to the true-colour format that is reported below.
    if (paletted && !palette && decoded) {
        decoded = Depalettize(decoded, decodedPalette, fileDims, fileLevels, bits != nullptr, &fileFormat);
        // The palette went with the paletted block that Depalettize freed.
        decodedPalette = nullptr;
    }
    if (bits) {
        *bits = decoded;
    } else {
        MemFree(decoded);
    }
    if (palette) *palette = decodedPalette;
    if (format) *format = fileFormat;
    if (dims) *dims = fileDims;
    if (levels) *levels = fileLevels;
    return 1;
}

unsigned GrImageLoadFromFile(const wchar* fileName, void*** bits, uint32_t** palette, unsigned* format,
                             Coord2u* dims, unsigned* levels) {
    ASSERT(fileName);
    ClearOutputs(bits, palette, format, dims, levels);
    // Why the file layer: content names its images by archive path as often as by disk path, and only
    // FileOpen finds both.
    HFile file = FileOpen(fileName, FILE_OPEN_READ, nullptr);
    unsigned bytes = 0;
    const void* data = file ? FileLock(file, &bytes) : nullptr;
    unsigned result = 0;
    if (data && bytes) {
        result = GrImageLoadFromMemory(bytes, data, bits, palette, format, dims, levels);
    } else if (file || ExtractArchiveFileId(fileName, nullptr)) {
        // Why not for a disk file that did not open: the file layer has logged that one already.
        FileNameRec name;
        FileNameRecInit(&name, fileName);
        LogMsg(LOG_ERROR, u"GrImageLoadFromFile: cannot read %s", name.name);
    }
    // The pixels were decoded into memory of their own, so nothing returned points into the locked
    // file data. The lock is given up before the handle it came from.
    if (data) FileUnlock(file, data);
    if (file) HandleClose(file);
    return result;
}

unsigned GrImageLoadCubeFromMemory(uint32_t bytes, const void* data, void**** faces, unsigned* format,
                                   Coord2u* dims, unsigned* levels) {
    if (faces) *faces = nullptr;
    if (format) *format = GR_FORMATS;
    if (dims) *dims = {0, 0};
    if (levels) *levels = 0;
    unsigned fileFormat, fileLevels, kind;
    Coord2u fileDims;
    // The order of the tests matters: kind and the other values are set by the probe, so kind may
    // be read only after the probe has accepted the data.
    if (!bytes || !data || !ImgDdsProbe(data, bytes, &fileFormat, &fileDims, &fileLevels, &kind) ||
        kind != IMG_DDS_KIND_CUBE) {
        LogMsg(LOG_ERROR, "GrImageLoadCubeFromMemory: %u bytes are no cube-map file", bytes);
        return 0;
    }
    if (faces) {
        *faces = ImgMemAllocCube(fileFormat, fileDims, fileLevels);
        ImgDdsReadLevel(data, bytes, fileFormat, fileDims, fileLevels, *faces);
    }
    if (format) *format = fileFormat;
    if (dims) *dims = fileDims;
    if (levels) *levels = fileLevels;
    return 1;
}

unsigned GrImageReadProgressive(uint32_t bytes, const void* data, ImgFileData* fileData,
                                ImgAtexProgress** progress) {
    // The size test comes first because Load32 reads four bytes; a file of 3 bytes or fewer must
    // not get that far.
    if (bytes <= 3 || !data || Load32((const uint8_t*)data) != IMG_ATEX_MAGIC) {
        LogMsg(LOG_ERROR, "GrImageReadProgressive: %u bytes are no texture file", bytes);
        return 0;
    }
    return ImgAtexReadProgressive(bytes, data, fileData, progress);
}

// ---- Encoding ----------------------------------------------------------------------------------------

namespace {

typedef unsigned (*FWrite)(const void* const* bits, const uint32_t* palette, unsigned format,
                           const Coord2u& dims, unsigned levels, ImgFileData* fileData);

struct Writer {
    const wchar* extension;
    FWrite write;
};

// Extensions are stored without the dot and matched ignoring case. One format may have several
// entries with different encoders, as bmp and rle do.
const Writer WRITERS[] = {
    {u"atex", ImgAtexWriteAtex}, {u"attx", ImgAtexWriteAttx}, {u"bmp", ImgBmpWrite}, {u"dcx", ImgDcxWrite},
    {u"dds", ImgDdsWrite},       {u"jpg", ImgJpegWrite},      {u"pcx", ImgPcxWrite}, {u"psd", ImgPsdWrite},
    {u"raw", ImgRawWrite},       {u"rle", ImgBmpWriteRle},    {u"tga", ImgTgaWrite},
};

// Accepts a file name or a bare extension: "shot.TGA" is cut to "TGA" and matches tga, and plain
// "tga" has no extension, so the whole name is compared. Null means that no writer goes by that
// name.
FWrite FindWriter(const wchar* fileName) {
    const wchar* extension = PathFindExtension(fileName);
    if (!*extension) extension = fileName;
    if (*extension == u'.') ++extension;
    for (const Writer& w : WRITERS)
        if (!StrCmpI(extension, w.extension)) return w.write;
    return nullptr;
}

} // namespace

unsigned GrImageEncode(ImgFileData* fileData, const wchar* fileName, const void* const* bits,
                       const uint32_t* palette, unsigned format, const Coord2u& dims, unsigned levels) {
    if (!fileData) ASSERT_TEXT("fileData");
    AssertPalette(palette, format, "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT(fileName && bits);
    const FWrite writer = FindWriter(fileName);
    // Leaves before fileData is touched, so an unknown extension keeps its earlier contents.
    if (!writer) return 0;
    fileData->SetChunk(FILE_GROWTH_BYTES);
    fileData->SetCount(0);
    return writer(bits, palette, format, dims, LevelsOf(dims, levels), fileData);
}

// Encodes the whole image in memory before the file is opened. An unknown extension or an image
// the writer refuses therefore leaves an existing file of that name untouched.
unsigned GrImageSaveFile(const wchar* fileName, const void* const* bits, const uint32_t* palette,
                         unsigned format, const Coord2u& dims, unsigned levels) {
    ImgFileData fileData;
    if (!GrImageEncode(&fileData, fileName, bits, palette, format, dims, levels)) {
        LogMsg(LOG_ERROR, u"GrImageSaveFile: no writer for %s takes a %s image; nothing written", fileName,
               ImgFmtGetName(format));
        return 0;
    }
    char path[PLAT_PATH_NATIVE_BYTES];
    // A name that cannot be turned into a native path yields -1 and so shares the error path of a
    // failed open.
    const int file = PlatPathToNative(path, sizeof(path), fileName)
                         ? PlatFileOpen(path, PLAT_FILE_WRITE, 0, PLAT_FILE_CREATE_ALWAYS, 0)
                         : -1;
    if (file < 0) {
        LogMsg(LOG_ERROR, u"GrImageSaveFile: cannot create %s; nothing written", fileName);
        return 0;
    }
    bool ok = PlatFileWriteAll(file, fileData.Ptr(), fileData.Count());
    // The close stands on the left so that it runs even after a failed write; with the operands
    // swapped, a write error would leave the file open. A failed close counts as a failed save.
    ok = PlatFileClose(file) && ok;
    if (!ok) {
        // Why: a cut file would pass for an image of its own; better none at all.
        PlatFileDelete(path);
        LogMsg(LOG_ERROR, u"GrImageSaveFile: writing %s failed; the file was removed", fileName);
        return 0;
    }
    return 1;
}
