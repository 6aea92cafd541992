// ImgDds.cpp: DDS files. The level bytes of a DDS file are those of image memory, so reading and writing
// copy levels; the work is in the header.
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgLocal.h"

#include <cstring>

namespace {

// Recognises, reads and writes DDS data held in memory. The probe checks the header and reports
// format, size, level count and kind; a caller passes those results to one of the two readers,
// which find the pixel data from the header size again and copy level after level. The readers
// bound their copies only by an assertion, so their arguments must be ones the probe returned for
// the same bytes. Writing appends a header and one chain of levels to a growing array, with fields
// set so that the probe accepts them.
constexpr uint32_t DDS_HEADER_BYTES = 128; // magic and the 124-byte header
// Height, width and pixel-format bits. The caps bit 0x1 is not demanded here, although the writer
// sets it (0x1007).
constexpr uint32_t FLAGS_REQUIRED = 0x1006;
constexpr uint32_t FLAG_MIPMAP_COUNT = 0x20000;
constexpr uint32_t PF_ALPHA_PIXELS = 0x1, PF_ALPHA_ONLY = 0x2, PF_FOURCC = 0x4, PF_RGB = 0x40,
                   PF_LUMINANCE = 0x20000, PF_BUMP = 0x80000;
constexpr uint32_t CAPS2_CUBE = 0x200, CAPS2_ALL_FACES = 0xFC00, CAPS2_VOLUME = 0x200000;
constexpr unsigned CUBE_FACES = 6;

// The first character lands in the lowest byte, so "DDS " becomes 0x20534444. The array size of 5
// admits four characters plus the terminator.
constexpr uint32_t FourCc(const char (&t)[5]) {
    return (uint32_t)t[0] | (uint32_t)t[1] << 8 | (uint32_t)t[2] << 16 | (uint32_t)t[3] << 24;
}
constexpr uint32_t DDS_MAGIC = FourCc("DDS ");
// DXT1 .. DXTN are formats 15 .. 22 in this order.
constexpr uint32_t FOURCCS[] = {FourCc("DXT1"), FourCc("DXT2"), FourCc("DXT3"), FourCc("DXT4"),
                                FourCc("DXT5"), FourCc("DXTA"), FourCc("DXTL"), FourCc("DXTN")};

// Finds the first packed format whose bit count and four masks equal the header's, or returns
// GR_FORMATS when none does. Where two formats share masks, the lower number wins.
unsigned FormatFromMasks(const uint8_t* d, uint32_t pfFlags) {
    const uint32_t bitCount = Load32(d + 88);
    ImgFmtMasks want = {Load32(d + 100), Load32(d + 96), Load32(d + 92), 0};
    // Masks the flags do not claim are cleared, so stray values in those header words cannot spoil
    // the comparison. A luminance file carries its one mask in the red word.
    if (pfFlags & PF_ALPHA_ONLY) {
        want.blue = want.green = want.red = 0;
    } else if (pfFlags & PF_LUMINANCE) {
        want.blue = want.green = 0;
    }
    if (pfFlags & (PF_ALPHA_PIXELS | PF_ALPHA_ONLY)) want.alpha = Load32(d + 104);
    const uint32_t packedClass = (pfFlags & PF_LUMINANCE) ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (unsigned format = 0; format < GR_FORMATS; ++format) {
        if (!(ImgFmtClassify(format) & packedClass) || ImgFmtGetBitCount(format) != bitCount) continue;
        ImgFmtMasks masks;
        ImgFmtGetMasks(&masks, format);
        if (!memcmp(&masks, &want, sizeof(masks))) return format;
    }
    return GR_FORMATS;
}

// The FourCC flag is tested first, then the bump flag, and only then the masks. GR_FORMATS means
// the format is not supported.
unsigned FormatFromHeader(const uint8_t* d) {
    const uint32_t pfFlags = Load32(d + 80);
    if (pfFlags & PF_FOURCC) {
        // The position in the table is the distance from GR_FORMAT_DXT1: "DXT5" is entry 4, so
        // format 15 + 4 = 19.
        for (unsigned i = 0; i < sizeof(FOURCCS) / sizeof(FOURCCS[0]); ++i)
            if (Load32(d + 84) == FOURCCS[i]) return GR_FORMAT_DXT1 + i;
        return GR_FORMATS;
    }
    if (pfFlags & PF_BUMP)
        return Load32(d + 88) == 16 && Load32(d + 92) == 0xFF && Load32(d + 96) == 0xFF00 ? GR_FORMAT_VU_88
                                                                                          : GR_FORMATS;
    return FormatFromMasks(d, pfFlags);
}

// Bytes of one face's levels 0 .. levels - 1 under the file's own level arithmetic.
uint64_t FaceBytes(unsigned format, const Coord2u& dims, unsigned levels) {
    // The sum is 64-bit so that it can be compared with a file size without wrapping.
    uint64_t sum = 0;
    for (unsigned level = 0; level < levels; ++level) sum += ImgCalcFormatLevelSize(format, dims, level);
    return sum;
}

// Copies one face and leaves the offset just behind its last level, which lets a caller go
// straight on with the next face. Each bits[level] must have room for that whole level.
void CopyLevels(const uint8_t* d, uint32_t bytes, uint64_t* offset, unsigned format, const Coord2u& dims,
                unsigned levels, void* const* bits) {
    for (unsigned level = 0; level < levels; ++level) {
        const uint64_t size = ImgCalcFormatLevelSize(format, dims, level);
        ASSERT(*offset + size <= bytes);
        memcpy(bits[level], d + *offset, (size_t)size);
        *offset += size;
    }
}

} // namespace

// Returns 1 with all four outputs set, or 0 with none of them touched, since they are written only
// after the last check.
unsigned ImgDdsProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels,
                     unsigned* kind) {
    ASSERT(data && format && dims && levels && kind);
    const uint8_t* d = (const uint8_t*)data;
    if (bytes < DDS_HEADER_BYTES || Load32(d) != DDS_MAGIC) return 0;
    const uint32_t headerSize = Load32(d + 4);
    // The size excludes the 4-byte magic: 120 puts the pixels at byte 124, and 124 puts them at
    // byte 128.
    if (headerSize != 120 && headerSize < 124) return 0;
    const uint32_t flags = Load32(d + 8);
    if ((flags & FLAGS_REQUIRED) != FLAGS_REQUIRED) return 0;
    // A count that is flagged as present but is zero is refused, not read as one level.
    if ((flags & FLAG_MIPMAP_COUNT) && !Load32(d + 28)) return 0;
    const uint32_t pfFlags = Load32(d + 80);
    // The FourCC flag and a non-zero code must come together; either one without the other is
    // refused.
    if (Load32(d + 76) != 32 || !(pfFlags & PF_FOURCC) != !Load32(d + 84)) return 0;
    const uint32_t caps2 = Load32(d + 112);
    unsigned fileKind = IMG_DDS_KIND_2D;
    // A cube is accepted only with all six face bits, because the cube reader copies six faces.
    if (caps2 & CAPS2_CUBE) {
        if ((caps2 & CAPS2_ALL_FACES) != CAPS2_ALL_FACES) return 0;
        fileKind = IMG_DDS_KIND_CUBE;
    } else if (caps2 & CAPS2_VOLUME) {
        fileKind = IMG_DDS_KIND_VOLUME;
    }
    const unsigned fileFormat = FormatFromHeader(d);
    const Coord2u fileDims = {Load32(d + 16), Load32(d + 12)};
    if (fileFormat == GR_FORMATS || !fileDims.x || !fileDims.y) return 0;
    // Why: the count is the file's word; it is capped at the chain before any sum is taken over it.
    const unsigned chain = ImgCalcFitsLoadLimits(fileFormat, fileDims, 1) ? ImgCalcLevelCount(fileDims) : 0;
    if (!chain) return 0;
    const uint32_t announced = (flags & FLAG_MIPMAP_COUNT) ? Load32(d + 28) : 1;
    unsigned count = announced < chain ? (unsigned)announced : chain;
    // Widened before adding, as a header size near 2^32 would otherwise wrap to a small offset.
    const uint64_t dataStart = (uint64_t)headerSize + 4;
    if (fileKind == IMG_DDS_KIND_CUBE) {
        // Why: faces lie one after another with all their levels, so a cube is whole or unusable: dropping
        // levels would misplace every face after the first.
        if (dataStart + CUBE_FACES * FaceBytes(fileFormat, fileDims, count) > bytes) return 0;
    }
    while (count && dataStart + FaceBytes(fileFormat, fileDims, count) > bytes) --count;
    // The loop above drops the smallest levels of a cut-off file first; zero means that not even
    // level 0 is whole. The earlier limit check covered a single level, so it is repeated for the
    // final count.
    if (!count || !ImgCalcFitsLoadLimits(fileFormat, fileDims, count)) return 0;
    *format = fileFormat;
    *dims = fileDims;
    *levels = count;
    *kind = fileKind;
    return 1;
}

// Reads a single face. No format the probe can report brings a palette, so a caller that passes
// one trips the assertion.
void ImgDdsRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette) {
    ASSERT(data && bits);
    if (palette) ASSERT_TEXT("!palette");
    uint64_t offset = (uint64_t)Load32((const uint8_t*)data + 4) + 4;
    CopyLevels((const uint8_t*)data, bytes, &offset, format, dims, levels, bits);
}

// Reads all six faces of a cube into faces[face][level]. One offset runs through every call,
// matching the file order of face 0 with all its levels, then face 1.
void ImgDdsReadLevel(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                     void* const* const* faces) {
    ASSERT(data && faces);
    uint64_t offset = (uint64_t)Load32((const uint8_t*)data + 4) + 4;
    for (unsigned face = 0; face < CUBE_FACES; ++face)
        CopyLevels((const uint8_t*)data, bytes, &offset, format, dims, levels, faces[face]);
}

namespace {

// The counterpart of FormatFromHeader. Signed UV yields the bump flag alone, and alpha counts as
// "alpha only" when neither colour nor luminance is present; luminance with alpha gives 0x20001.
uint32_t PixelFormatFlags(uint32_t cls) {
    if (cls & IMG_FMT_SIGNED_UV) return PF_BUMP;
    if ((cls & IMG_FMT_ALPHA) && !(cls & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE))) return PF_ALPHA_ONLY;
    return ((cls & IMG_FMT_COLOR) ? PF_RGB : 0) | ((cls & IMG_FMT_LUMINANCE) ? PF_LUMINANCE : 0) |
           ((cls & IMG_FMT_ALPHA) ? PF_ALPHA_PIXELS : 0);
}

// ABGR 8888 and BGR 888 share their masks with ARGB 8888 and RGB 888, which a reader finds first: their
// pixels are stored with red and blue exchanged so that the file reads back with the same colours.
void CopyLevelOut(uint8_t* out, const void* level, unsigned format, uint64_t size) {
    // The exchange below works on the copy, so the caller's image stays as it was.
    memcpy(out, level, (size_t)size);
    if (format != GR_FORMAT_ABGR_8888 && format != GR_FORMAT_BGR_888) return;
    const unsigned step = format == GR_FORMAT_ABGR_8888 ? 4 : 3;
    // Bytes 0 and 2 of each pixel change places, so 10 20 30 becomes 30 20 10; green and a fourth
    // byte stay put.
    for (uint64_t i = 0; i + step <= size; i += step) {
        const uint8_t t = out[i];
        out[i] = out[i + 2];
        out[i + 2] = t;
    }
}

} // namespace

// Appends after whatever fileData already holds and writes a plain 2D chain. A paletted format
// returns 0 before the array is touched.
unsigned ImgDdsWrite(const void* const* bits, const uint32_t*, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData) {
    ASSERT(bits && fileData && format < GR_FORMATS && levels);
    const uint32_t cls = ImgFmtClassify(format);
    if (cls & IMG_FMT_PALETTED) return 0;
    const uint64_t total = DDS_HEADER_BYTES + ImgCalcChainSize(format, dims, levels);
    const unsigned start = fileData->Count();
    fileData->SetCount(ArrayCheckCount(start + total, 1));
    uint8_t* d = fileData->Ptr() + start;
    // Fields not stored below must read as zero. The probe needs a zero FourCC for uncompressed
    // formats, and zero in the second caps word marks the file as 2D.
    memset(d, 0, DDS_HEADER_BYTES);
    Store32(d, DDS_MAGIC);
    Store32(d + 4, 124);
    const bool compressed = cls & IMG_FMT_COMPRESSED;
    // The word at byte 20 is a total size for compressed formats (0x80000) and a row pitch
    // otherwise (0x8): 256 pixels of 32 bits give 1024.
    Store32(d + 8, 0x1007 | (compressed ? 0x80000 : 0x8) | (levels > 1 ? FLAG_MIPMAP_COUNT : 0));
    Store32(d + 12, dims.y);
    Store32(d + 16, dims.x);
    const unsigned bitCount = ImgFmtGetBitCount(format);
    Store32(d + 20, compressed ? (uint32_t)ImgCalcFormatLevelSize(format, dims, 0)
                               : (uint32_t)((uint64_t)bitCount * dims.x / 8));
    if (levels > 1) Store32(d + 28, levels);
    Store32(d + 76, 32);
    if (compressed) {
        // Keeps the index into FOURCCS inside the table.
        if (format < GR_FORMAT_DXT1 || format > GR_FORMAT_DXTN)
            ASSERT_TEXT("No valid case for switch variable 'format'");
        Store32(d + 80, PF_FOURCC);
        Store32(d + 84, FOURCCS[format - GR_FORMAT_DXT1]);
    } else {
        ImgFmtMasks masks;
        ImgFmtGetMasks(&masks, format);
        Store32(d + 80, PixelFormatFlags(cls));
        Store32(d + 88, bitCount);
        Store32(d + 92, masks.red);
        Store32(d + 96, masks.green);
        Store32(d + 100, masks.blue);
        Store32(d + 104, masks.alpha);
    }
    // 0x1000 marks a texture; 0x400008 adds the mipmap and complex bits when there is more than
    // one level.
    Store32(d + 108, 0x1000 | (levels > 1 ? 0x400008 : 0));
    uint64_t offset = DDS_HEADER_BYTES;
    for (unsigned level = 0; level < levels; ++level) {
        const uint64_t size = ImgCalcFormatLevelSize(format, dims, level);
        ASSERT(offset + size <= total);
        CopyLevelOut(d + offset, bits[level], format, size);
        offset += size;
    }
    return 1;
}
