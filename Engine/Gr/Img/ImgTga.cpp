// ImgTga.cpp: TGA files: an 18-byte header, an image id, an optional colour map, plain or run-length coded
// pixels in the memory layout of the matching formats, and the optional footer.
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgLocal.h"

#include <cstddef>
#include <cstring>

namespace {

// Recognises, decodes and produces TGA images held in memory. The probe checks header fields,
// colour map and footer offsets against the byte count and reports a format and size. The read
// takes the same bytes with that format and size and repeats few of those checks, so it has to
// follow a successful probe. Both locate the pixels through ReadLayout, and Placer turns stored
// order into picture order. The writer appends to its output array, tries run-length coding in
// place and falls back to plain rows when coding saves nothing.
constexpr unsigned TGA_HEADER_BYTES = 18;
constexpr unsigned TGA_FOOTER_BYTES = 26;
constexpr char SIGNATURE[] = "TRUEVISION-XFILE."; // with its zero: the footer's last 18 bytes
constexpr unsigned SIGNATURE_BYTES = sizeof(SIGNATURE);
constexpr unsigned TGA_PALETTE_ENTRIES = 256;
constexpr uint8_t TYPE_MAPPED = 1, TYPE_TRUE_COLOR = 2, TYPE_GREY = 3, TYPE_RLE = 8;
constexpr uint8_t DESC_RIGHT_TO_LEFT = 0x10, DESC_TOP_DOWN = 0x20;

struct Layout {
    unsigned type;
    unsigned depth;
    uint64_t pixelStart; // after the header, the id and the colour map
    uint64_t plainEnd;   // pixelStart plus the plain pixel bytes
};

// Needs a full 18-byte header at d. The type is kept raw here, run-length bit included, while the
// probe masks that bit off for its own checks.
Layout ReadLayout(const uint8_t* d) {
    Layout l;
    l.type = d[2];
    l.depth = d[16];
    // Entry bits round up to whole bytes, so 256 entries of 15 bits take 256 * 2 = 512 bytes. A
    // map is counted whenever its flag is set, even for an image that doesn't index it, because
    // the pixels still start behind it.
    const unsigned mapBytes = (d[1] & 1) ? Load16(d + 5) * ((d[7] + 7u) / 8) : 0;
    l.pixelStart = (uint64_t)TGA_HEADER_BYTES + d[0] + mapBytes;
    // The product is 64-bit because two 16-bit sides times the pixel bytes can pass 32 bits.
    l.plainEnd = l.pixelStart + (uint64_t)Load16(d + 12) * Load16(d + 14) * ((l.depth + 7) / 8);
    return l;
}

// The signature is compared with its letters folded to upper case and with its closing zero. A
// file of 26 bytes or fewer has no footer, so callers may subtract the footer size from the byte
// count after a true result.
bool HasFooter(const uint8_t* d, uint32_t bytes) {
    if (bytes <= TGA_FOOTER_BYTES) return false;
    const uint8_t* s = d + bytes - SIGNATURE_BYTES;
    for (unsigned i = 0; i < SIGNATURE_BYTES; ++i) {
        const uint8_t c = s[i] >= 'a' && s[i] <= 'z' ? (uint8_t)(s[i] - 'a' + 'A') : s[i];
        if (c != (uint8_t)SIGNATURE[i]) return false;
    }
    return true;
}

unsigned FormatOfImageType(unsigned type, unsigned depth, unsigned alphaBits) {
    // This test has to come before the depth test: a mapped image has depth 8 too, and the writer
    // stores 8 alpha bits for it, which would otherwise select A_8.
    if (type == TYPE_MAPPED) return GR_FORMAT_P_8;
    if (depth == 8) return alphaBits == 8 ? GR_FORMAT_A_8 : GR_FORMAT_L_8;
    switch (depth) {
    case 15:
        return GR_FORMAT_RGB_555;
    case 16:
        return alphaBits ? GR_FORMAT_ARGB_1555 : GR_FORMAT_RGB_555;
    case 24:
        return GR_FORMAT_RGB_888;
    default:
        return GR_FORMAT_ARGB_8888;
    }
}

bool DepthAllowed(unsigned type, unsigned depth, bool mapped) {
    switch (type) {
    case TYPE_MAPPED:
        return mapped && depth == 8;
    case TYPE_TRUE_COLOR:
        return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    case TYPE_GREY:
        return depth == 8;
    default:
        return false;
    }
}

} // namespace

// Returns 1 and fills the outputs, or returns 0 and leaves them untouched.
unsigned ImgTgaProbe(const void* data, uint32_t bytes, unsigned* format, Coord2u* dims, unsigned* levels) {
    ASSERT(data && format && dims && levels);
    const uint8_t* d = (const uint8_t*)data;
    if (bytes < TGA_HEADER_BYTES) return 0;
    const bool mapped = d[1] & 1;
    // The mask drops the run-length bit, so coded type 10 is checked as type 2.
    const unsigned type = d[2] & 7, depth = d[16], alphaBits = d[17] & 15;
    if (!DepthAllowed(type, depth, mapped)) return 0;
    if (alphaBits > depth || alphaBits > 8) return 0;
    if ((depth == 15 || depth == 16 || depth == 24) && alphaBits > 1) return 0;
    if (mapped) {
        const unsigned first = Load16(d + 3), length = Load16(d + 5), entryBits = d[7];
        // The map has to fit the 256-entry palette: first 250 with length 6 passes, length 7 is
        // refused.
        if (!length || first + length > TGA_PALETTE_ENTRIES) return 0;
        if (entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32) return 0;
    }
    const Coord2u fileDims = {Load16(d + 12), Load16(d + 14)};
    if (!fileDims.x || !fileDims.y) return 0;
    const Layout l = ReadLayout(d);
    // The header doesn't tell how long coded data is, so a coded file only has to reach its first
    // pixel byte, while a plain file has to hold all of its pixels.
    const uint64_t minimum = (d[2] & TYPE_RLE) ? l.pixelStart : l.plainEnd;
    if (minimum > bytes) return 0;
    if (HasFooter(d, bytes)) {
        const uint8_t* footer = d + bytes - TGA_FOOTER_BYTES;
        const uint32_t extension = Load32(footer), developer = Load32(footer + 4);
        if (minimum + TGA_FOOTER_BYTES > bytes || extension >= bytes || developer >= bytes) return 0;
        // A zero offset means the area is absent. Otherwise it has to lie at or behind the
        // minimum, since the read uses these offsets as the end of the coded pixels.
        if ((extension && extension < minimum) || (developer && developer < minimum)) return 0;
    }
    const unsigned fileFormat = FormatOfImageType(type, depth, alphaBits);
    if (!ImgCalcFitsLoadLimits(fileFormat, fileDims, 1)) return 0;
    *format = fileFormat;
    *dims = fileDims;
    *levels = 1;
    return 1;
}

// Fills all 256 entries. Those outside the stored range become opaque black, so any 8-bit index
// finds a defined colour. mapData points at entry number first, not at entry 0: with first 16,
// palette[16] comes from its first bytes.
void ImgTgaReadColorMap(uint32_t* palette, const uint8_t* mapData, unsigned first, unsigned length,
                        unsigned entryBits) {
    ASSERT(palette && mapData && first + length <= TGA_PALETTE_ENTRIES);
    const unsigned entryBytes = (entryBits + 7) / 8;
    for (unsigned i = 0; i < TGA_PALETTE_ENTRIES; ++i) {
        if (i < first || i >= first + length) {
            palette[i] = 0xFF000000u;
            continue;
        }
        const uint8_t* e = mapData + (size_t)(i - first) * entryBytes;
        switch (entryBytes) {
        case 2: {
            const uint32_t v = Load16(e);
            // A 15-bit entry has no alpha bit and is opaque whatever its top bit holds; a 16-bit
            // entry is opaque when the bit is set and fully transparent when it is clear.
            const uint32_t alpha = entryBits == 15 || (v & 0x8000) ? 0xFF : 0;
            palette[i] = alpha << 24 | Up5((v >> 10) & 31) << 16 | Up5((v >> 5) & 31) << 8 | Up5(v & 31);
            break;
        }
        case 3:
            palette[i] = 0xFF000000u | e[2] << 16 | e[1] << 8 | e[0];
            break;
        default:
            palette[i] = Load32(e);
            break;
        }
    }
}

namespace {

// Where the stored pixels go: stored order is row by row from the first stored row, which is the top or
// the bottom of the picture, each row left to right or right to left.
struct Placer {
    uint8_t* dest;
    Coord2u dims;
    unsigned pixelBytes;
    bool topDown;
    bool rightToLeft;
    // For a 4 x 3 picture, index 9 is stored row 2, column 1. Bottom-up that is y = 3 - 1 - 2 = 0,
    // and right to left it is x = 4 - 1 - 1 = 2, so the result is dest plus 2 pixels. The width
    // must not be zero.
    uint8_t* At(uint64_t index) const {
        const uint32_t row = (uint32_t)(index / dims.x), col = (uint32_t)(index % dims.x);
        const uint32_t y = topDown ? row : dims.y - 1 - row, x = rightToLeft ? dims.x - 1 - col : col;
        return dest + ((size_t)y * dims.x + x) * pixelBytes;
    }
};

// The stored order walked one pixel at a time.
struct Cursor {
    // Held by reference, so the placer has to outlive the cursor.
    const Placer& to;
    uint64_t left;
    uint32_t col = 0, row = 0;
    uint8_t* at;
    ptrdiff_t step;
    explicit Cursor(const Placer& placer)
        : to(placer), left((uint64_t)placer.dims.x * placer.dims.y), at(placer.At(0)),
          step(placer.rightToLeft ? -(ptrdiff_t)placer.pixelBytes : (ptrdiff_t)placer.pixelBytes) {}
    // Inside a row the pointer just steps, and a division is needed only at a row change. After
    // the last pixel the pointer stays where it is, so no address outside the picture is formed;
    // callers must test left before writing.
    void Next() {
        --left;
        if (++col < to.dims.x) {
            at += step;
        } else if (left) {
            col = 0;
            at = to.At((uint64_t)++row * to.dims.x);
        }
    }
};

// Packets until every pixel is placed; short data and packets past the last pixel are cut off, and the
// pixels no packet reached stay zero.
template <unsigned N> void DecodeRle(const Placer& to, const uint8_t* p, const uint8_t* end) {
    Cursor c(to);
    while (c.left && p < end) {
        const uint8_t header = *p++;
        // The low seven bits hold the count less one, so a packet covers 1 to 128 pixels. With
        // 3-byte pixels, 0x82 is followed by one pixel to be repeated three times, and 0x02 by
        // three pixels of their own. Packets may run over a row end, because the cursor handles
        // the turn.
        unsigned count = (header & 0x7F) + 1u;
        if (header & 0x80) {
            if ((size_t)(end - p) < N) break;
            for (; count && c.left; --count, c.Next()) memcpy(c.at, p, N);
            p += N;
        } else {
            for (; count && c.left; --count, c.Next(), p += N) {
                if ((size_t)(end - p) < N) return;
                memcpy(c.at, p, N);
            }
        }
    }
}

// Turns the run-time pixel size into a template argument, so the inner copies have a constant
// length.
void DecodeRle(const Placer& to, const uint8_t* p, const uint8_t* end) {
    switch (to.pixelBytes) {
    case 1:
        return DecodeRle<1>(to, p, end);
    case 2:
        return DecodeRle<2>(to, p, end);
    case 3:
        return DecodeRle<3>(to, p, end);
    default:
        return DecodeRle<4>(to, p, end);
    }
}

} // namespace

// bits[0] has to hold the whole picture in tightly packed rows. A caller that passes a palette
// gets it filled in either case: from the file's map, or with opaque black when there is none.
void ImgTgaRead(const void* data, uint32_t bytes, unsigned format, const Coord2u& dims, unsigned levels,
                void* const* bits, uint32_t* palette) {
    ASSERT(data && bits);
    if (levels != 1) ASSERT_TEXT("levels == 1");
    const uint8_t* d = (const uint8_t*)data;
    const Layout l = ReadLayout(d);
    if (palette && (d[1] & 1)) {
        ImgTgaReadColorMap(palette, d + TGA_HEADER_BYTES + d[0], Load16(d + 3), Load16(d + 5), d[7]);
    } else if (palette) {
        for (unsigned i = 0; i < TGA_PALETTE_ENTRIES; ++i) palette[i] = 0xFF000000u;
    }
    // Coded pixels end at the nearest of the file's end, the footer and the two areas the footer
    // points to. In a 1000-byte file with an extension area at 700 and no developer area, decoding
    // stops at 700 and doesn't take that area for packets.
    uint64_t termOffset = bytes;
    if (HasFooter(d, bytes)) {
        termOffset = bytes - TGA_FOOTER_BYTES;
        for (unsigned at = 0; at < 8; at += 4) {
            const uint32_t offset = Load32(d + bytes - TGA_FOOTER_BYTES + at);
            if (offset && offset < termOffset) termOffset = offset;
        }
    }
    const unsigned pixelBytes = ImgFmtGetBitCount(format) / 8;
    const Placer to = {(uint8_t*)bits[0], dims, pixelBytes, (d[17] & DESC_TOP_DOWN) != 0,
                       (d[17] & DESC_RIGHT_TO_LEFT) != 0};
    if (d[2] & TYPE_RLE) {
        // The decoder writes just the pixels its packets reach, so the clearing has to come first.
        memset(bits[0], 0, (size_t)dims.x * dims.y * pixelBytes);
        DecodeRle(to, d + l.pixelStart, d + (termOffset > l.pixelStart ? termOffset : l.pixelStart));
        return;
    }
    ASSERT(l.pixelStart + (uint64_t)dims.x * dims.y * pixelBytes <= bytes);
    const uint8_t* p = d + l.pixelStart;
    const uint64_t total = (uint64_t)dims.x * dims.y;
    if (!to.rightToLeft) {
        const size_t rowBytes = (size_t)dims.x * pixelBytes;
        // Rows running left to right keep their byte order and can be copied whole; only their
        // vertical place may change. Mirrored rows have to be placed pixel by pixel below.
        for (uint32_t row = 0; row < dims.y; ++row)
            memcpy(to.At((uint64_t)row * dims.x), p + rowBytes * row, rowBytes);
        return;
    }
    for (uint64_t i = 0; i < total; ++i, p += pixelBytes) memcpy(to.At(i), p, pixelBytes);
}

// ---- Writing --------------------------------------------------------------------------------------------

uint32_t ImgTgaEncodeRle(uint8_t* out, const uint8_t* outEnd, const uint8_t* source, unsigned bytesPerPixel,
                         const Coord2u& dims) {
    ASSERT(out && out <= outEnd && source && bytesPerPixel);
    const uint64_t total = (uint64_t)dims.x * dims.y;
    const size_t rowBytes = (size_t)dims.x * bytesPerPixel;
    auto pixel = [&](uint64_t i) {
        const uint64_t row = i / dims.x;
        return source + (dims.y - 1 - row) * rowBytes + (i % dims.x) * bytesPerPixel;
    };
    uint32_t stored = 0;
    auto put = [&](const uint8_t* bytes, unsigned n) {
        for (unsigned k = 0; k < n; ++k)
            if (out + stored < outEnd) out[stored++] = bytes[k];
    };
    // The open raw packet: where its header went (when it fitted) and how many pixels it holds.
    uint32_t rawAt = 0;
    unsigned rawCount = 0;
    bool rawStored = false;
    for (uint64_t i = 0; i < total;) {
        const uint8_t* p = pixel(i);
        // Counts the further pixels equal to this one, 127 at most, which is also the value the
        // header needs. Five equal pixels give equal = 4, header 0x84 and an advance of 5.
        unsigned equal = 0;
        while (equal < 127 && i + 1 + equal < total && !memcmp(pixel(i + 1 + equal), p, bytesPerPixel))
            ++equal;
        if (equal) {
            const uint8_t header = (uint8_t)(0x80 | equal);
            put(&header, 1);
            put(p, bytesPerPixel);
            // A run closes the open raw packet, so the next single pixel has to start a new
            // header.
            rawCount = 0;
            i += equal + 1;
            continue;
        }
        if (!rawCount || rawCount == 128) {
            const uint8_t header = 0;
            rawAt = stored;
            rawStored = out + stored < outEnd;
            put(&header, 1);
            rawCount = 0;
        } else if (rawStored) {
            // Before the increment rawCount is already the new count less one: the third pixel
            // finds 2 and stores 2. The guard keeps a header that didn't fit from being patched.
            out[rawAt] = (uint8_t)rawCount;
        }
        ++rawCount;
        put(p, bytesPerPixel);
        ++i;
    }
    return stored;
}

namespace {

// These are the formats FormatOfImageType can return, so what is written can be described again by
// the probe.
bool TgaWritable(unsigned format) {
    switch (format) {
    case GR_FORMAT_ARGB_8888:
    case GR_FORMAT_ARGB_1555:
    case GR_FORMAT_RGB_888:
    case GR_FORMAT_RGB_555:
    case GR_FORMAT_L_8:
    case GR_FORMAT_A_8:
    case GR_FORMAT_P_8:
        return true;
    default:
        return false;
    }
}

} // namespace

unsigned ImgTgaWrite(const void* const* bits, const uint32_t* palette, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData) {
    ASSERT(bits && fileData && format < GR_FORMATS);
    if (levels != 1 || !TgaWritable(format)) return 0;
    // Why: the sides are 16-bit fields.
    if (!dims.x || !dims.y || dims.x > 0xFFFF || dims.y > 0xFFFF) return 0;
    const bool paletted = format == GR_FORMAT_P_8;
    ASSERT(palette || !paletted);
    const bool mapAlpha = paletted && ImgPalHasAlpha(palette);
    // An opaque palette drops its alpha byte: 256 * 3 = 768 map bytes instead of 1024.
    const unsigned entryBytes = mapAlpha ? 4 : 3, mapBytes = paletted ? TGA_PALETTE_ENTRIES * entryBytes : 0;
    const unsigned pixelBytes = ImgFmtGetBitCount(format) / 8;
    const uint64_t plainBytes = (uint64_t)dims.x * dims.y * pixelBytes;
    const uint64_t pixelStart = TGA_HEADER_BYTES + mapBytes;
    const unsigned start = fileData->Count();
    // Reserves room for the plain form, the largest one kept, and trims it at the end. The pointer
    // below is taken after this call because resizing may move the array.
    fileData->SetCount(ArrayCheckCount(start + pixelStart + plainBytes + TGA_FOOTER_BYTES, 1));
    uint8_t* d = fileData->Ptr() + start;
    memset(d, 0, TGA_HEADER_BYTES);
    d[1] = paletted ? 1 : 0;
    uint8_t type = paletted ? TYPE_MAPPED : pixelBytes == 1 ? TYPE_GREY : TYPE_TRUE_COLOR;
    if (paletted) {
        Store16(d + 5, TGA_PALETTE_ENTRIES);
        d[7] = (uint8_t)(entryBytes * 8);
        for (unsigned i = 0; i < TGA_PALETTE_ENTRIES; ++i)
            memcpy(d + TGA_HEADER_BYTES + i * entryBytes, &palette[i], entryBytes);
    }
    Store16(d + 12, dims.x);
    Store16(d + 14, dims.y);
    d[16] = (uint8_t)(pixelBytes * 8);
    // The two direction bits stay clear, which declares rows bottom-up and left to right, the
    // order both pixel paths below produce.
    d[17] = (uint8_t)(paletted ? 8 : ImgFmtGetAlphaBits(format));
    const uint8_t* source = (const uint8_t*)bits[0];
    uint8_t* pixels = d + pixelStart;
    const uint32_t coded = ImgTgaEncodeRle(pixels, pixels + plainBytes, source, pixelBytes, dims);
    uint64_t pixelBytesStored = plainBytes;
    // Equality counts as failure. Four different L_8 pixels would need 5 coded bytes, the coder
    // stops at the 4 available, and the plain rows then overwrite them.
    if (coded < plainBytes) {
        type |= TYPE_RLE;
        pixelBytesStored = coded;
    } else {
        const size_t rowBytes = (size_t)dims.x * pixelBytes;
        for (uint32_t r = 0; r < dims.y; ++r)
            memcpy(pixels + rowBytes * r, source + rowBytes * (dims.y - 1 - r), rowBytes);
    }
    d[2] = type;
    uint8_t* footer = pixels + pixelBytesStored;
    // Zero offsets declare no extension or developer area, so a reader takes the footer itself as
    // the end of the pixels.
    memset(footer, 0, 8);
    memcpy(footer + 8, SIGNATURE, SIGNATURE_BYTES);
    fileData->SetCount(start + (unsigned)(pixelStart + pixelBytesStored + TGA_FOOTER_BYTES));
    return 1;
}
